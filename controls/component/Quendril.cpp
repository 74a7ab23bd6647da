// Quendril: construction, logon and renewal, the two timers, the notification channel, the
// connection-loss check, the widget registry, the current pump and the version texts.
#include "controls/Quendril.h"

#include <fcntl.h>
#include <unistd.h>

#include <QPaintEvent>
#include <QPainter>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "controls/VQPump.h"
#include "controls/VQTank.h"
#include "controls/component/PackageVersion.h"
#include "platform/bstr.h"
#include "quendril/include/quendril.h"

namespace Varnel {

namespace {

constexpr int32_t kNoSession = 8;
constexpr int32_t kConnectionClosed = -14;
constexpr int32_t kTimeout = -23;
constexpr int32_t kEventHandle = -1;
constexpr int32_t kTopBits = static_cast<int32_t>(0xF0000000u);

// A BSTR for one library call, released when it goes.
class BStrArg {
public:
    explicit BStrArg(const QString& s) : b_(String2BSTR(s)) {}
    ~BStrArg() { SysFreeString(b_); }
    BStrArg(const BStrArg&) = delete;
    BStrArg& operator=(const BStrArg&) = delete;
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

// The ports travel as unsigned 16-bit numbers: -1 is port 65535.
uint16_t Port(int16_t port) { return static_cast<uint16_t>(port); }

QPixmap LoadLogo() {
    QImage image(QStringLiteral(":/Varnel/QuendrilLG.bmp"));
    QPixmap pixmap = QPixmap::fromImage(image);
    if (!pixmap.isNull()) pixmap.setMask(pixmap.createMaskFromColor(QColor(128, 0, 128), Qt::MaskInColor));
    return pixmap;
}

// Calls `visit` on each widget of `registered` in registration order until it returns false. A
// widget's sink, or a host's handler of its events, may unregister or delete widgets: the walk
// goes over a copy and skips those no longer registered.
template <typename Widget, typename Visit>
void ForEachRegistered(const std::vector<Widget*>& registered, Visit visit) {
    const std::vector<Widget*> widgets = registered;
    for (Widget* widget : widgets) {
        if (std::find(registered.begin(), registered.end(), widget) == registered.end()) continue;
        if (!visit(widget)) return;
    }
}

}  // namespace

int16_t Quendril::_reLogonTimeout = 10000;
int16_t Quendril::_eventTimeout = 5000;

Quendril::Quendril(QWidget* parent) : QWidget(parent) {
    // Precise: the renewal and the poll come when they are due, not up to 5% early or late.
    _nTimer.setTimerType(Qt::PreciseTimer);
    _eventTimer.setTimerType(Qt::PreciseTimer);
    connect(&_nTimer, &QTimer::timeout, this, &Quendril::OnLogonTimer);
    connect(&_eventTimer, &QTimer::timeout, this, &Quendril::OnEventTimer);
    _logoBMP = LoadLogo();
    resize(_logoBMP.isNull() ? QSize(46, 34) : _logoBMP.size());
    _clientEventType = kDefaultEventMask;
    _clientCategory = 0;
    _callsPort = 5123;
    _eventsPort = 5124;
    _callTimeout = 10000;
}

Quendril::~Quendril() {
    // The widgets outlive their component unbound (and shown offline), never holding it freed.
    for (VQPump* pump : std::exchange(_VQPumpsList, {})) pump->SetQuendril(nullptr);
    for (VQTank* tank : std::exchange(_VQTanksList, {})) tank->SetQuendril(nullptr);
    ClientLogoff();
}

void Quendril::SetTimerIntervals(int16_t reLogonTimeout, int16_t eventTimeout) {
    _reLogonTimeout = reLogonTimeout;
    _eventTimeout = eventTimeout;
}

QSize Quendril::sizeHint() const { return _logoBMP.isNull() ? QSize(46, 34) : _logoBMP.size(); }

void Quendril::paintEvent(QPaintEvent*) {
    if (_logoBMP.isNull()) return;
    if (size() != _logoBMP.size()) resize(_logoBMP.size());
    QPainter painter(this);
    painter.drawPixmap(0, 0, _logoBMP);
}

// ---- the notification channel ------------------------------------------------------------

Quendril::Channel Quendril::OpenChannel() {
    Channel channel;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return channel;  // no channel: the library writes nothing
    // Non-blocking at both ends: the library never blocks on a full channel, it drops the record
    // (the queue stays), and the reader stops when the channel is empty.
    channel.read = fds[0];
    channel.write = fds[1];
    return channel;
}

void Quendril::CloseChannel(Channel& channel) {
    if (channel.notifier != nullptr) {
        // Possibly in the middle of its own signal: disabled now, deleted once back in the loop.
        channel.notifier->setEnabled(false);
        channel.notifier->disconnect(this);
        channel.notifier->deleteLater();
    }
    if (channel.read >= 0) ::close(channel.read);
    if (channel.write >= 0) ::close(channel.write);
    channel = Channel{};
}

int32_t Quendril::LogonWithChannel(const std::function<int32_t(int64_t window)>& logon) {
    Channel fresh = OpenChannel();
    const int32_t res = logon(fresh.write >= 0 ? fresh.write : 0);
    if (res != 0) {
        CloseChannel(fresh);
        return res;
    }
    CloseChannel(_channel);
    _channel = fresh;
    if (_channel.read >= 0) {
        _channel.notifier = new QSocketNotifier(_channel.read, QSocketNotifier::Read, this);
        connect(_channel.notifier, &QSocketNotifier::activated, this, &Quendril::OnNotification);
    }
    return res;
}

void Quendril::OnNotification() {
    const QSocketNotifier* const current = _channel.notifier;
    QuendrilNotification records[64];
    while (_channel.notifier == current && current != nullptr) {
        const ssize_t n = ::read(_channel.read, records, sizeof records);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        const size_t count = static_cast<size_t>(n) / sizeof(QuendrilNotification);
        // Handling a record may end the session (and close its channel) or start another one:
        // the rest of what was read belongs to a session that is gone.
        for (size_t i = 0; i < count && _channel.notifier == current; ++i) {
            if (records[i].MessageNo == kMessageNo) HandleMessage(records[i].LParam);
        }
        if (static_cast<size_t>(n) < sizeof records) return;
    }
}

void Quendril::HandleMessage(int64_t lParam) {
    if (::CheckSocketClosed(lParam) == kConnectionClosed) {
        CheckResult(kConnectionClosed);
    } else {
        CheckEvents();
    }
}

// ---- logon -------------------------------------------------------------------------------

void Quendril::StartEventTimer() {
    _eventTimer.setInterval(_eventTimeout);
    _eventTimer.start();
}

int32_t Quendril::ClientLogon(int32_t ClientID, int16_t ClientType) {
    const int32_t res = LogonWithChannel(
        [&](int64_t window) { return ::ClientLogon(ClientID, ClientType, kEventHandle, window, kMessageNo); });
    if (res != 0) return res;
    _clientID = ClientID;
    _clientType = ClientType;
    _callsPort = 5123;
    _eventsPort = 5124;
    _callTimeout = 10000;
    _serverName = QLatin1String("");
    _clientName = QLatin1String("");
    _hashKey = QLatin1String("");
    _clientEventType = kDefaultEventMask;
    _clientCategory = 0;
    StartEventTimer();
    return res;
}

int32_t Quendril::ClientLogonEx(int32_t ClientID, int16_t ClientType, const QString& ServerName, int16_t CallPortNo,
                                int16_t EventsPortNo, int32_t CallTimeout) {
    const int32_t res = LogonWithChannel([&](int64_t window) {
        BStrArg server(ServerName);
        return ::ClientLogonEx(ClientID, ClientType, server, Port(CallPortNo), Port(EventsPortNo), CallTimeout,
                               kEventHandle, window, kMessageNo);
    });
    if (res != 0) return res;
    _clientID = ClientID;
    _clientType = ClientType;
    _serverName = ServerName;
    _callsPort = CallPortNo;
    _eventsPort = EventsPortNo;
    _callTimeout = CallTimeout;
    _clientName = QLatin1String("");
    _hashKey = QLatin1String("");
    _clientEventType = kDefaultEventMask;
    _clientCategory = 0;
    StartEventTimer();
    return res;
}

int32_t Quendril::InternalClientLogon(int32_t ClientID, int16_t ClientType, const QString& ClientName,
                                      int16_t ClientCategory, const QString& HashKey, int32_t EventMask,
                                      const QString& ServerName, int16_t CallPortNo, int16_t EventsPortNo,
                                      int32_t CallTimeout) {
    const int32_t res = LogonWithChannel([&](int64_t window) {
        BStrArg name(ClientName);
        BStrArg key(HashKey);
        BStrArg server(ServerName);
        return ::InternalClientLogon(ClientID, ClientType, name, ClientCategory, key, EventMask, server,
                                     Port(CallPortNo), Port(EventsPortNo), CallTimeout, kEventHandle, window,
                                     kMessageNo);
    });
    if (res != 0) return res;
    _clientID = ClientID;
    _clientType = ClientType;
    _clientName = ClientName;
    _clientCategory = ClientCategory;
    _hashKey = HashKey;
    _clientEventType = EventMask;
    _serverName = ServerName;
    _callsPort = CallPortNo;
    _eventsPort = EventsPortNo;
    _callTimeout = CallTimeout;
    StartEventTimer();
    return res;
}

int32_t Quendril::ClientLogoff() {
    _clientID = -1;
    _clientType = 0;
    _nTimer.stop();
    _eventTimer.stop();
    const int32_t res = ::ClientLogoff();
    CloseChannel(_channel);
    return res;
}

void Quendril::StoreClientKey(int32_t ClientKey) {
    if (ClientKey != 0 && (ClientKey & kTopBits) == 0) _clientEventType = ClientKey;
}

// ---- connection loss and renewal ---------------------------------------------------------

int32_t Quendril::CheckResult(int32_t res) {
    if (res != kNoSession && res != kConnectionClosed && res != kTimeout) return res;
    // A widget told it is offline may call the component (a pump with no number reloads), and
    // that call fails too: the loss in hand is handled once, not again from inside.
    if (_handlingLoss) return res;
    _handlingLoss = true;
    ForEachRegistered(_VQPumpsList, [](VQPump* pump) {
        pump->StatusEventSink(0, 1, -1, -1, 0, 0, -1, 0, QLatin1String(""), QLatin1String(""), 1, 0.0, 0.0, 0.0, 0,
                              QLatin1String(""), -1, -1, -1, 1, 2, 0, -1, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0,
                              QLatin1String(""), -1, -1, 0, QLatin1String(""), -1, -1.0, -1.0);
        return true;
    });
    ForEachRegistered(_VQTanksList, [](VQTank* tank) {
        tank->StatusEventSink(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, QLatin1String(""), -1, QLatin1String(""), 0, 0.0,
                              0.0, -1, 0, 6, 0);
        return true;
    });
    _handlingLoss = false;
    if (res == kConnectionClosed) emit ServerConnectionBroken();
    ::ClientLogoff();
    CloseChannel(_channel);
    _eventTimer.stop();
    _nTimer.setInterval(_reLogonTimeout);
    _nTimer.start();
    return res;
}

void Quendril::OnLogonTimer() {
    _nTimer.stop();
    if (_clientID == -1) return;
    const int32_t res = LogonWithChannel([this](int64_t window) {
        if (_clientCategory > 0) {
            BStrArg name(_clientName);
            BStrArg key(_hashKey);
            BStrArg server(_serverName);
            return ::InternalClientLogon(_clientID, _clientType, name, _clientCategory, key, _clientEventType,
                                         server, Port(_callsPort), Port(_eventsPort), _callTimeout, kEventHandle,
                                         window, kMessageNo);
        }
        if (!_serverName.isNull()) {
            BStrArg server(_serverName);
            return ::ClientLogonEx(_clientID, _clientType, server, Port(_callsPort), Port(_eventsPort), _callTimeout,
                                   kEventHandle, window, kMessageNo);
        }
        return ::ClientLogon(_clientID, _clientType, kEventHandle, window, kMessageNo);
    });
    if (res == 0) {
        StartEventTimer();
        emit ServerReconnected();
        if (_clientEventType != kDefaultEventMask) ::SetClientType(_clientEventType);
        RefreshWidgets();
    } else {
        _nTimer.setInterval(_reLogonTimeout);
        _nTimer.start();
    }
}

void Quendril::OnEventTimer() {
    CheckEvents();
    CheckResult(::TestConnection());
    if (::WasReconnected() != 0) {
        emit ServerReconnected();
        RefreshWidgets();
    }
}

// The widgets still show the offline values the loss gave them, and an object that does not
// change sends no event to correct them (an idle pump may stay quiet for hours): each reads its
// pump or tank again, as when it was bound.
void Quendril::RefreshWidgets() {
    // A host's handler of ServerReconnected may have logged off, and a read may lose the new
    // session again (the loss then set every widget offline): the rest keep their offline values.
    auto sessionUp = [this] { return _clientID != -1 && _eventTimer.isActive(); };
    ForEachRegistered(_VQPumpsList, [&](VQPump* pump) {
        if (!sessionUp()) return false;
        pump->RenewStatus();
        return true;
    });
    ForEachRegistered(_VQTanksList, [&](VQTank* tank) {
        if (!sessionUp()) return false;
        tank->RenewStatus();
        return true;
    });
}

// ---- widgets and the current pump --------------------------------------------------------

// A widget that goes while registered (a host may register one itself, and delete it without
// removing it) leaves the list as it goes: the component never calls a freed widget. The
// handler compares the pointer only; the widget is half destroyed by then.
bool Quendril::AddVQPump(VQPump* pVQPump) {
    if (pVQPump == nullptr || std::find(_VQPumpsList.begin(), _VQPumpsList.end(), pVQPump) != _VQPumpsList.end()) {
        return false;
    }
    _VQPumpsList.push_back(pVQPump);
    connect(pVQPump, &QObject::destroyed, this, [this, pVQPump] { RemoveVQPump(pVQPump); });
    return true;
}

bool Quendril::RemoveVQPump(VQPump* pVQPump) {
    auto it = std::find(_VQPumpsList.begin(), _VQPumpsList.end(), pVQPump);
    if (it == _VQPumpsList.end()) return false;
    _VQPumpsList.erase(it);
    disconnect(pVQPump, &QObject::destroyed, this, nullptr);
    return true;
}

bool Quendril::AddVQTank(VQTank* pVQTank) {
    if (pVQTank == nullptr || std::find(_VQTanksList.begin(), _VQTanksList.end(), pVQTank) != _VQTanksList.end()) {
        return false;
    }
    _VQTanksList.push_back(pVQTank);
    connect(pVQTank, &QObject::destroyed, this, [this, pVQTank] { RemoveVQTank(pVQTank); });
    return true;
}

bool Quendril::RemoveVQTank(VQTank* pVQTank) {
    auto it = std::find(_VQTanksList.begin(), _VQTanksList.end(), pVQTank);
    if (it == _VQTanksList.end()) return false;
    _VQTanksList.erase(it);
    disconnect(pVQTank, &QObject::destroyed, this, nullptr);
    return true;
}

void Quendril::SetCurrentPump(int32_t value) {
    if (value == _currentPumpID) return;
    const std::vector<VQPump*> pumps = _VQPumpsList;
    for (VQPump* pump : pumps) {
        if (pump->ID() == _currentPumpID) pump->SetIsCurrentPump(false);
        if (pump->ID() == value) pump->SetIsCurrentPump(true);
    }
    _currentPumpID = value;
    emit CurrentPumpEvent(value);
}

int32_t Quendril::GetNETVersion(QString& pVersionStr) {
    pVersionStr = PackageVersionText();
    return 0;
}

}  // namespace Varnel
