// forecourt-console: the operator's view of a forecourt controller (see ConsoleOptions.h for the
// command line). Exit status 0; 2 for a bad command line; with --run-for, 1 when the screenshot
// could not be written and 3 when the console never logged on.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "ConsoleOptions.h"
#include "ConsoleSettings.h"
#include "MainWindow.h"

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    {
        // --help is answered before the application exists, so on a machine without a display
        // too. Everything else is read below, from the arguments Qt leaves (-platform, ...).
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        console::ConsoleOptions options;
        QString error, usage;
        if (!console::ParseConsoleOptions(arguments, options, error, usage) && error.isEmpty()) {
            // Without an application Qt knows no program name.
            usage.replace(QStringLiteral("<executable_name>"), QStringLiteral("forecourt-console"));
            std::fputs(qPrintable(usage), stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Talvorne"));
    QApplication::setApplicationName(QStringLiteral("forecourt-console"));

    console::ConsoleOptions options;
    QString error, usage;
    if (!console::ParseConsoleOptions(QApplication::arguments(), options, error, usage)) {
        if (error.isEmpty()) {
            std::fputs(qPrintable(usage), stdout);
            return 0;
        }
        std::fprintf(stderr, "forecourt-console: %s\n\n%s", qPrintable(error), qPrintable(usage));
        return 2;
    }

    console::ConsoleSettings settings(options.settingsFile);
    console::MainWindow window(options, settings);
    bool everLoggedOn = false;
    QObject::connect(&window.Link(), &console::Session::Ready, [&] { everLoggedOn = true; });
    if (options.reportPaint) {
        QObject::connect(&window.View(), &console::ForecourtView::FirstPainted, [&] {
            std::printf("Forecourt painted after %lld ms: %zu pumps, %zu tanks\n",
                        static_cast<long long>(started.elapsed()), window.View().Pumps().size(),
                        window.View().Tanks().size());
            std::fflush(stdout);
        });
    }
    window.Start();
    window.show();

    int status = 0;
    if (options.runForMs > 0) {
        QTimer::singleShot(options.runForMs, &window, [&] {
            if (!options.screenshot.isEmpty()) {
                QSize size;
                if (window.SaveScreenshot(options.screenshot, &size)) {
                    if (options.summary) {
                        std::printf("Screenshot: %s (%d x %d)\n", qPrintable(options.screenshot),
                                    size.width(), size.height());
                    }
                } else {
                    std::fprintf(stderr, "forecourt-console: cannot write %s\n",
                                 qPrintable(options.screenshot));
                    status = 1;
                }
            }
            if (!everLoggedOn) status = 3;
            window.close();
        });
    }
    const int exitCode = QApplication::exec();
    if (options.summary) {
        std::printf("Deliveries seen: %d\n", window.Tiles().DeliveriesSeen());
        std::printf("Sales cleared: %d\n", window.Sales().ClearedCount());
        std::fflush(stdout);
    }
    return status != 0 ? status : exitCode;
}
