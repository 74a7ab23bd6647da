#include "Session.h"

namespace console {
namespace {

// The event kinds the console follows: pump and tank status (1, 13), deliveries (2), server and
// client events (3, 4), the database's log, logged, cleared and stacked deliveries (5 to 8),
// configuration changes (10), attendants (11, 12), zero deliveries (17), card reads (22), log
// events (24) and sale items (25). Hose totals (9) and device reports are left out.
constexpr int32_t MaskOf(std::initializer_list<int> kinds) {
    int32_t mask = 0;
    for (int k : kinds) mask |= 1 << (k - 1);
    return mask;
}
constexpr int32_t kEventMask = MaskOf({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 17, 22, 24, 25});
constexpr int16_t kClientType = 1;
constexpr int16_t kInternalCategory = 1;

}  // namespace

Session::Session(const ConsoleOptions& options, QWidget* host)
    : QObject(host),
      options_(options),
      component_(new Varnel::Quendril(host)),
      since_(QDateTime::currentDateTime()) {
    component_->hide();
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &Session::TryLogon);
    connect(component_, &Varnel::Quendril::ServerConnectionBroken, this,
            [this] { SetState(Link::kBroken); });
    connect(component_, &Varnel::Quendril::ServerReconnected, this, [this] {
        SetState(Link::kReconnected);
        emit Ready();
    });
}

QString Session::ServerText() const {
    return QStringLiteral("%1:%2").arg(options_.server).arg(options_.callPort);
}

void Session::Start(int retryMs) {
    retry_.setInterval(retryMs);
    TryLogon();
}

void Session::TryLogon() {
    // The ports travel as 16-bit signed numbers holding the unsigned port.
    const auto callPort = static_cast<int16_t>(options_.callPort);
    const auto eventsPort = static_cast<int16_t>(options_.eventsPort);
    const int32_t result =
        options_.InternalLogon()
            ? component_->InternalClientLogon(options_.clientId, kClientType, options_.clientName,
                                              kInternalCategory, options_.hashKey, kEventMask,
                                              options_.server, callPort, eventsPort,
                                              options_.callTimeoutMs)
            : component_->ClientLogonEx(options_.clientId, kClientType, options_.server, callPort,
                                        eventsPort, options_.callTimeoutMs);
    lastLogonResult_ = result;
    if (result != 0) {
        SetState(Link::kNotConnected);
        retry_.start();
        return;
    }
    SetState(Link::kConnected);
    emit Ready();
}

int32_t Session::Check(int32_t result) {
    if (IsLossCode(result) && Usable()) SetState(Link::kLost);
    return result;
}

void Session::NoticeOfflineSweep() {
    if (Usable()) SetState(Link::kLost);
}

void Session::SetState(Link state) {
    const bool changed = state != state_;
    state_ = state;
    since_ = QDateTime::currentDateTime();
    // A failed retry repeats kNotConnected: the status line still shows its new result.
    if (changed || state == Link::kNotConnected) emit StateChanged(state);
}

}  // namespace console
