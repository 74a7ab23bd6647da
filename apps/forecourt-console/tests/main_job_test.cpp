// The main job's offscreen path, as a user without a display runs it: scripts/main-job on this
// build starts the simulated demo station, exports its configuration, runs the console for a
// stretch of simulated time, and leaves a screenshot, a summary and nothing running.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>

namespace {

// The tool's ports are fixed: the job gets an address no other test uses.
const QString kAddress = QStringLiteral("127.0.21.1");

bool Listening(const QString& address, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    close(fd);
    return connected;
}

QString Captured(const QString& output, const char* pattern, int group = 1) {
    const QRegularExpressionMatch m =
        QRegularExpression(QLatin1String(pattern), QRegularExpression::MultilineOption)
            .match(output);
    return m.hasMatch() ? m.captured(group) : QString();
}

TEST(MainJob, OffscreenRunExportsTheSiteAndLeavesAScreenshotAndASummary) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the job must choose offscreen itself
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    QProcess job;
    job.setProcessEnvironment(env);
    job.setProcessChannelMode(QProcess::MergedChannels);
    job.start(QStringLiteral("bash"),
              {QStringLiteral(MAIN_JOB_SCRIPT), QStringLiteral("--listen"), kAddress,
               QStringLiteral("--sim-minutes"), QStringLiteral("15"), QStringLiteral("--sim-speed"),
               QStringLiteral("150"), QStringLiteral(MAIN_JOB_BUILD_DIR)});
    ASSERT_TRUE(job.waitForFinished(180000)) << "the job did not end";
    const QString output = QString::fromUtf8(job.readAll());
    SCOPED_TRACE(output.toStdString());
    ASSERT_EQ(job.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(job.exitCode(), 0);

    EXPECT_GE(Captured(output, "^Deliveries seen: (\\d+)$").toInt(), 1);
    EXPECT_GE(Captured(output, "^Sales cleared: (\\d+)$").toInt(), 1);
    const QString exported = Captured(output, "^Configuration exported: (\\S+)");
    QFile ini(exported);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly)) << exported.toStdString();
    const QByteArray content = ini.readAll();
    EXPECT_TRUE(content.contains("[Application]"));
    EXPECT_TRUE(content.contains("[Pump01]"));

    const QString png = Captured(output, "^Screenshot: (\\S+) \\((\\d+) x (\\d+)\\)$");
    QImage shot(png);
    ASSERT_FALSE(shot.isNull()) << png.toStdString();
    EXPECT_EQ(shot.size(), QSize(1280, 800));
    EXPECT_EQ(shot.width(), Captured(output, "^Screenshot: \\S+ \\((\\d+) x", 1).toInt());
    // Not blank: the tiles' artwork and the texts bring many colours.
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    }
    EXPECT_GE(colours.size(), 32u);

    // Nothing it started is left: the server's port is closed again.
    EXPECT_FALSE(Listening(kAddress, 5123)) << "wyrlan still listens";
}

}  // namespace
