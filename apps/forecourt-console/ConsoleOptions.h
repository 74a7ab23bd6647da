// The console's command line:
//
//   forecourt-console [options] SERVER
//     --call-port N, --events-port N   the server's ports (5123, 5124)
//     --client-id N                    the client ID to log on as (21)
//     --hash-key KEY                   log on as an internal client with this key (else a plain
//                                      logon, which receives the default events only)
//     --client-name NAME               the internal client's name ("Forecourt console")
//     --call-timeout MS                how long a call waits for the server (10000)
//     --settings FILE                  keep the settings in this INI file instead of the user's
//     --window-size WxH                open the window at this size (else as it was left)
//     --autopilot                      authorise calling pumps and clear completed sales itself
//     --run-for MS                     quit after MS milliseconds (with --screenshot: take it
//     first)
//     --screenshot FILE.png            the window's picture, written when --run-for ends
//     --summary                        print what was seen when the console quits
//     --report-paint                   print one line when the forecourt was first painted
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace console {

struct ConsoleOptions {
    QString server;
    uint16_t callPort = 5123;
    uint16_t eventsPort = 5124;
    int32_t clientId = 21;
    QString hashKey;  // empty: plain logon
    QString clientName = QStringLiteral("Forecourt console");
    int32_t callTimeoutMs = 10000;
    QString settingsFile;
    QSize windowSize;  // invalid: the remembered one
    bool autopilot = false;
    int runForMs = 0;  // 0: until the window is closed
    QString screenshot;
    bool summary = false;
    bool reportPaint = false;

    bool InternalLogon() const { return !hashKey.isEmpty(); }
};

// Reads `arguments` (the program's name first). False with `error` set (or with an empty error
// for --help, `error` then holding the usage text in `usage`) when the console must not start.
bool ParseConsoleOptions(const QStringList& arguments, ConsoleOptions& options, QString& error,
                         QString& usage);

}  // namespace console
