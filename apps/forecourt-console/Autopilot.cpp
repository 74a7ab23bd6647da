#include "Autopilot.h"

#include <QPointer>
#include <vector>

#include "States.h"

namespace console {
namespace {

constexpr int kTickMs = 250;
// A pump whose authorisation failed (a sale still unpaid, another client's reservation) is
// tried again no sooner than this.
constexpr int kRetryMs = 1000;
// How long a sale stays on the panel before it is cleared.
constexpr int kClearAfterMs = 2000;

}  // namespace

Autopilot::Autopilot(Operator& op, ForecourtView& view, SalesPanel& sales, TileEvents& tiles,
                     int32_t clientId, QObject* parent)
    : QObject(parent), op_(op), view_(view), sales_(sales), clientId_(clientId) {
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &Autopilot::Tick);
    connect(&tiles, &TileEvents::PumpState, this,
            [this](Varnel::VQPump* pump, int16_t state, int16_t) { OnPumpState(pump, state); });
    connect(&tiles, &TileEvents::PumpSale, this, [this](Varnel::VQPump*, const Sale& sale, bool) {
        if (sale.state == 1 || sale.state == 2) {
            auto [it, added] = listed_.try_emplace(sale.deliveryId);
            if (added) it->second.start();
        } else {
            listed_.erase(sale.deliveryId);
        }
    });
}

void Autopilot::SetAuthorise(bool on) {
    authorise_ = on;
    UpdateTimer();
}

void Autopilot::SetClear(bool on) {
    clear_ = on;
    UpdateTimer();
}

void Autopilot::UpdateTimer() {
    if (authorise_ || clear_) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void Autopilot::OnPumpState(Varnel::VQPump* pump, int16_t state) {
    if (!authorise_ || state != kPumpCalling) return;
    // Not inside the component's event drain that reported the call: right after it.
    QPointer<Varnel::VQPump> guarded(pump);
    QTimer::singleShot(0, this, [this, guarded] {
        if (guarded && guarded->PumpState() == kPumpCalling) {
            lastAttempt_[guarded->ID()].start();
            op_.Authorise(*guarded);
        }
    });
}

void Autopilot::Tick() {
    if (authorise_) {
        for (Varnel::VQPump* pump : view_.Pumps()) {
            if (pump->PumpState() != kPumpCalling) continue;
            QElapsedTimer& last = lastAttempt_[pump->ID()];
            if (last.isValid() && last.elapsed() < kRetryMs) continue;
            last.start();
            op_.Authorise(*pump);
        }
    }
    if (clear_) {
        std::vector<int32_t> due;
        for (const Sale& sale : sales_.Sales()) {
            if (sale.lockedBy != -1 && sale.lockedBy != clientId_) continue;  // another cashier's
            auto it = listed_.find(sale.deliveryId);
            if (it == listed_.end()) {
                listed_[sale.deliveryId].start();
            } else if (it->second.elapsed() >= kClearAfterMs) {
                due.push_back(sale.deliveryId);
                it->second.start();  // a clear that fails is tried again only after as long
            }
        }
        if (!due.empty()) op_.LockAndClear(due);
    }
}

}  // namespace console
