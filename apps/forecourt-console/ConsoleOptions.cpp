/*
 * Parses the console's argument list into ConsoleOptions with a QCommandLineParser: one positional
 * server address and a set of options, each checked as it is read. The numeric options share one
 * table of range, error wording and setter, so each one is read, checked and stored the same way.
 * The window size is split and checked side by side. The first problem stops parsing and leaves
 * its text in `error`. Options that are not given keep the struct's defaults, though the string
 * options are overwritten with an empty value.
 */
#include "ConsoleOptions.h"

#include <QCommandLineParser>
#include <functional>

namespace console {
namespace {

// The text must parse wholly as an integer and lie in min..max inclusive. For example, "0" is
// refused for a port (min 1) and "65535" is taken. `out` is left untouched on refusal.
bool ReadNumber(const QString& text, long min, long max, long& out) {
    bool ok = false;
    const long v = text.toLong(&ok);
    if (!ok || v < min || v > max) return false;
    out = v;
    return true;
}

}  // namespace

bool ParseConsoleOptions(const QStringList& arguments, ConsoleOptions& options, QString& error,
                         QString& usage) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The forecourt console: pumps, tanks and unpaid sales of a server."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("server"), QStringLiteral("the server's address"));
    const QCommandLineOption callPort(QStringLiteral("call-port"),
                                      QStringLiteral("calls port (5123)"), QStringLiteral("N"));
    const QCommandLineOption eventsPort(QStringLiteral("events-port"),
                                        QStringLiteral("events port (5124)"), QStringLiteral("N"));
    const QCommandLineOption clientId(QStringLiteral("client-id"), QStringLiteral("client ID (21)"),
                                      QStringLiteral("N"));
    const QCommandLineOption hashKey(
        QStringLiteral("hash-key"),
        QStringLiteral("log on as an internal client with this hash key"), QStringLiteral("KEY"));
    const QCommandLineOption clientName(QStringLiteral("client-name"),
                                        QStringLiteral("the internal client's name"),
                                        QStringLiteral("NAME"));
    const QCommandLineOption callTimeout(
        QStringLiteral("call-timeout"),
        QStringLiteral("how long a call waits for the server (10000)"), QStringLiteral("MS"));
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("settings in this INI file"),
                                      QStringLiteral("FILE"));
    const QCommandLineOption windowSize(QStringLiteral("window-size"),
                                        QStringLiteral("open the window at this size"),
                                        QStringLiteral("WxH"));
    const QCommandLineOption autopilot(
        QStringLiteral("autopilot"),
        QStringLiteral("authorise calling pumps and clear completed sales"));
    const QCommandLineOption runFor(QStringLiteral("run-for"),
                                    QStringLiteral("quit after MS milliseconds"),
                                    QStringLiteral("MS"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("write the window's picture when --run-for ends"), QStringLiteral("FILE"));
    const QCommandLineOption summary(QStringLiteral("summary"),
                                     QStringLiteral("print what was seen on quitting"));
    const QCommandLineOption reportPaint(
        QStringLiteral("report-paint"),
        QStringLiteral("print a line when the forecourt was first painted"));
    parser.addOptions({callPort, eventsPort, clientId, hashKey, clientName, callTimeout, settings,
                       windowSize, autopilot, runFor, screenshot, summary, reportPaint});

    // Taken before parsing, so the caller has the usage text on every failure as well as for
    // --help.
    usage = parser.helpText();
    // parse(), not process(): an unknown option or a missing value comes back as error text
    // instead of ending the program.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // An empty error with false is how the caller tells --help from a real failure.
    if (parser.isSet(QStringLiteral("help"))) {
        error.clear();
        return false;
    }
    const QStringList positional = parser.positionalArguments();
    // Exactly one non-empty address: none, two, or an empty quoted argument are all refused.
    if (positional.size() != 1 || positional[0].isEmpty()) {
        error = QStringLiteral("give one server address");
        return false;
    }
    options.server = positional[0];

    // The numeric options, each checked against its range when given.
    struct NumberOption {
        // A reference to the option objects above, so the table is only valid inside this
        // function.
        const QCommandLineOption& option;
        const char* kind;  // in the error: "--NAME must be KIND MIN..MAX"
        long min, max;
        // Each range fits the target type before the cast, for example 65535 fits uint16_t and 24
        // h (86400000 ms) fits int.
        std::function<void(long)> store;
    };
    const NumberOption numbers[] = {
        {callPort, "a port number", 1, 65535,
         [&](long n) { options.callPort = static_cast<uint16_t>(n); }},
        {eventsPort, "a port number", 1, 65535,
         [&](long n) { options.eventsPort = static_cast<uint16_t>(n); }},
        {clientId, "a number", 1, INT32_MAX,
         [&](long n) { options.clientId = static_cast<int32_t>(n); }},
        {callTimeout, "milliseconds", 100, 600000,
         [&](long n) { options.callTimeoutMs = static_cast<int32_t>(n); }},
        {runFor, "milliseconds", 1, 24L * 3600 * 1000,
         [&](long n) { options.runForMs = static_cast<int>(n); }},
    };
    // The first bad value stops the loop; options read before it have already been stored into
    // `options`.
    for (const NumberOption& number : numbers) {
        if (!parser.isSet(number.option)) continue;
        long n = 0;
        if (!ReadNumber(parser.value(number.option), number.min, number.max, n)) {
            // For example "--call-port must be a port number 1..65535", built from the option's
            // first name and the table row.
            error = QStringLiteral("--%1 must be %2 %3..%4")
                        .arg(number.option.names().first(), QLatin1String(number.kind))
                        .arg(number.min)
                        .arg(number.max);
            return false;
        }
        number.store(n);
    }
    if (parser.isSet(windowSize)) {
        // "1024x768" gives two parts. "1024X768" (the split is case-sensitive) and "1x2x3" do not
        // give two parts and are refused.
        const QStringList wh = parser.value(windowSize).split(QLatin1Char('x'));
        long w = 0, h = 0;
        if (wh.size() != 2 || !ReadNumber(wh[0], 200, 10000, w) ||
            !ReadNumber(wh[1], 200, 10000, h)) {
            error = QStringLiteral("--window-size must be WxH, each 200..10000");
            return false;
        }
        options.windowSize = QSize(static_cast<int>(w), static_cast<int>(h));
    }
    // The picture is taken when --run-for ends, so without it there would be no moment to write
    // the file.
    if (parser.isSet(screenshot) && !parser.isSet(runFor)) {
        error = QStringLiteral("--screenshot needs --run-for");
        return false;
    }
    // An option that is not set reads as an empty string: here that means a plain logon, and below
    // it means no settings file and no screenshot.
    options.hashKey = parser.value(hashKey);
    // Only overwritten when given, so the struct's default name stays otherwise.
    if (parser.isSet(clientName)) options.clientName = parser.value(clientName);
    options.settingsFile = parser.value(settings);
    options.screenshot = parser.value(screenshot);
    options.autopilot = parser.isSet(autopilot);
    options.summary = parser.isSet(summary);
    options.reportPaint = parser.isSet(reportPaint);
    return true;
}

}  // namespace console
