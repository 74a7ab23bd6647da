// The console's session with the server: the Varnel component, the logon the command line asks
// for, and what the console knows of the connection.
//
// The component renews a lost session by itself but tells only part of it: it raises
// ServerConnectionBroken for a closed connection and ServerReconnected after a renewal, while a
// loss it notices through a time-out or a vanished session (results -23 and 8) only turns the
// tiles offline. So the console also counts a loss when a call of its own returns one of those
// codes (Check) or when a tile reports the component's offline sweep (NoticeOfflineSweep).
//
// While the session is being renewed the console makes no calls: a checked result of 8 restarts
// the component's 10-second renewal timer, so calls made meanwhile would keep pushing the renewal
// back.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <cstdint>

#include "ConsoleOptions.h"
#include "controls/Quendril.h"

namespace console {

enum class Link {
    kNotConnected,  // the first logon has not succeeded yet (it is retried)
    kConnected,
    kBroken,       // the server closed the connection; the component renews the session
    kLost,         // the session was lost otherwise (time-out, session gone); renewing
    kReconnected,  // renewed after a loss
};

class Session : public QObject {
    Q_OBJECT

public:
    // The component is made here, a hidden child of `host` (it needs no place on the window).
    Session(const ConsoleOptions& options, QWidget* host);

    Varnel::Quendril* Component() const { return component_; }
    Link State() const { return state_; }
    // When the state last changed.
    const QDateTime& Since() const { return since_; }
    // The server as shown to people, "host:port".
    QString ServerText() const;
    int32_t ClientId() const { return options_.clientId; }
    // The result of the last failed logon attempt (0 when none failed).
    int32_t LastLogonResult() const { return lastLogonResult_; }

    // Calls may be made: logged on and not renewing.
    bool Usable() const { return state_ == Link::kConnected || state_ == Link::kReconnected; }

    // Logs on now; a failed first logon is tried again every `retryMs` until it succeeds.
    void Start(int retryMs = 3000);

    // A result of one of the console's own calls: 8, -14 and -23 mean the session is gone (the
    // component has turned the tiles offline and renews it). Returns `result`.
    int32_t Check(int32_t result);
    // A tile received the component's offline values: the session is gone.
    void NoticeOfflineSweep();

    static bool IsLossCode(int32_t result) { return result == 8 || result == -14 || result == -23; }

signals:
    void StateChanged(console::Link state);
    // Logged on, first or after a renewal: the forecourt is to be read (again).
    void Ready();

private:
    void TryLogon();
    void SetState(Link state);

    ConsoleOptions options_;
    Varnel::Quendril* component_;
    QTimer retry_;
    Link state_ = Link::kNotConnected;
    QDateTime since_;
    int32_t lastLogonResult_ = 0;
};

}  // namespace console
