// Tanks (drops, dips, probe faults, leaks, water), hose totals and periods.
#include <cmath>

#include "quendril/include/quendril.h"
#include "wyrlan/forecourt/model.h"

namespace wyrlan::forecourt {

namespace {

// Used by TankDrop only when a drop gives no duration. For example, 10,000 litres then runs in
// over 10 minutes.
constexpr double kDropLitresPerMinute = 1000.0;  // a tanker's gravity drop
constexpr double kLastDate = 2958465.0;          // 9999-12-31

}  // namespace

Tank* Model::FindTank(int32_t id) {
    return FindIn(tanks_, id);
}

// After a reading or a fault changed: new state and alarms, a log event per alarm that rose or
// fell, the readings kept and pushed.
void Model::TankChanged(Tank& t) {
    // Captured before UpdateStatus so AfterTankStatus can compare the old alarm bits with the
    // recomputed ones.
    const int32_t before = t.alarms;
    t.UpdateStatus();
    AfterTankStatus(t, before);
}

void Model::AfterTankStatus(Tank& t, int32_t alarmsBefore) {
    const int32_t before = alarmsBefore;
    // For example, with LowLevel|ProbeFault before and ProbeFault|Overfill after, rose holds
    // Overfill and fell holds LowLevel. The loop below then logs one alarm and one clearing.
    const int32_t rose = t.alarms & ~before, fell = before & ~t.alarms;
    // Only these four bits produce log events; any other bit in alarms changes silently.
    for (int32_t bit : {kAlarmLowLevel, kAlarmHighWater, kAlarmOverfill, kAlarmProbeFault}) {
        if (rose & bit)
            RaiseLogEvent(kDeviceTank, t.cfg.id, kLevelAlarm, kLogTankAlarm, AlarmText(bit), 0, 0,
                          &t);
        if (fell & bit)
            RaiseLogEvent(kDeviceTank, t.cfg.id, kLevelInfo, kLogTankAlarmCleared, AlarmText(bit),
                          0, 0, &t);
    }
    Ledger::Batch b;
    b.Put(t);
    // savedBase follows the base that last reached the ledger. On a failed commit it keeps the
    // older value, and the readings are pushed anyway.
    if (ledger_.Commit(b)) t.savedBase = t.base;
    PushTank(t);
}

// A positive volume is a delivery and a negative one is a dip reading of -volume litres; zero is
// refused. A minutes value of 0 picks the default drop rate.
int32_t Model::TankDrop(int32_t id, double volume, double invoiceVolume, const std::u16string& note,
                        double minutes) {
    Tank* t = FindTank(id);
    if (!t) return QUENDRIL_NOT_FOUND;
    if (!std::isfinite(volume) || volume == 0 || std::fabs(volume) > 1e8 ||
        !std::isfinite(invoiceVolume) || invoiceVolume < 0 || invoiceVolume > 1e8 ||
        !std::isfinite(minutes) || minutes < 0 || minutes > 24 * 60)
        return QUENDRIL_BAD_ARGUMENT;
    // A capacity of 0 or less is treated as no limit; the 1e12 ceiling lets the capacity checks
    // pass for any accepted volume.
    const double capacity = t->cfg.capacity > 0 ? t->cfg.capacity : 1e12;
    if (volume > 0) {
        // The drop must fit on top of the gauge and whatever earlier drops still have to run in.
        // For example, with capacity 20,000, gauge 12,000 and 3,000 still dropping, at most 5,000
        // more is accepted.
        if (t->Gauge() + t->dropRemaining + volume > capacity + 1e-6) return QUENDRIL_BAD_ARGUMENT;
        // The change is built on a copy and committed first, so a failed ledger commit leaves the
        // live tank untouched.
        Tank copy = *t;
        // theo is credited in full at once, with the invoice figure when one is given and the
        // measured volume otherwise. The level itself rises gradually through dropRemaining.
        copy.theo += invoiceVolume > 0 ? invoiceVolume : volume;
        copy.dropRemaining += volume;
        // For example, 10,000 L with no minutes gives 10 min, which is 600,000 ms. The rate below
        // is then about 0.0167 L/ms.
        const double ms = (minutes > 0 ? minutes : volume / kDropLitresPerMinute) * 60000.0;
        // The rate covers the whole remainder, so a drop added during a running one spreads both
        // over the new duration. The one-second floor keeps very short durations from giving a
        // huge rate.
        copy.dropRatePerMs = copy.dropRemaining / std::max(ms, 1000.0);
        Ledger::Batch b;
        b.Put(copy);
        if (!ledger_.Commit(b)) return QUENDRIL_INTERNAL_ERROR;
        *t = copy;
        RaiseLogEvent(kDeviceTank, id, kLevelInfo, kLogTankDrop,
                      note.empty() ? u"Tank delivery" : note, volume, 0, t);
    } else {
        // A dip reading: the tank holds -volume now (running deliveries included).
        if (-volume > capacity + 1e-6) return QUENDRIL_BAD_ARGUMENT;
        Tank copy = *t;
        // The current draw is added to the dipped figure. For example, a 5,000 L dip with draw 800
        // stores a base of 5,800.
        copy.base = -volume + copy.draw;
        // The dip already counts any running delivery, so its unrun remainder is dropped rather
        // than added later.
        copy.dropRemaining = 0;
        Ledger::Batch b;
        b.Put(copy);
        if (!ledger_.Commit(b)) return QUENDRIL_INTERNAL_ERROR;
        *t = copy;
    }
    // Both branches end here, which recomputes the alarms and commits and pushes the tank once
    // more.
    TankChanged(*t);
    return QUENDRIL_OK;
}

void Model::ReadAllTanks() {
    // Pushes every tank as it stands, with no status update and no ledger write.
    for (auto& [id, t] : tanks_) PushTank(t);
}

int32_t Model::ProbeFault(int32_t id, bool on) {
    Tank* t = FindTank(id);
    if (!t) return QUENDRIL_NOT_FOUND;
    // Set directly on the live tank. TankChanged then recomputes alarms, and the change stays in
    // memory whatever its commit returns.
    t->probeFault = on;
    TankChanged(*t);
    return QUENDRIL_OK;
}

int32_t Model::TankLeak(int32_t id, double litresPerHour) {
    Tank* t = FindTank(id);
    if (!t) return QUENDRIL_NOT_FOUND;
    if (!std::isfinite(litresPerHour) || litresPerHour < 0 || litresPerHour > 1e6)
        return QUENDRIL_BAD_ARGUMENT;
    // Litres per hour become litres per ms over 3.6e6 ms per hour. For example, 3,600 L/h gives
    // 0.001 L/ms.
    t->leakPerMs = litresPerHour / 3.6e6;
    TankChanged(*t);
    return QUENDRIL_OK;
}

int32_t Model::TankWater(int32_t id, double litres) {
    Tank* t = FindTank(id);
    if (!t) return QUENDRIL_NOT_FOUND;
    // Water may not exceed a configured capacity; without one, any finite non-negative amount is
    // accepted.
    if (!std::isfinite(litres) || litres < 0 || (t->cfg.capacity > 0 && litres > t->cfg.capacity))
        return QUENDRIL_BAD_ARGUMENT;
    t->water = litres;
    TankChanged(*t);
    return QUENDRIL_OK;
}

// ---- hoses ----

int32_t Model::SetHoseETotals(int32_t id, double volume, double value) {
    auto it = hoses_.find(id);
    if (it == hoses_.end()) return QUENDRIL_NOT_FOUND;
    if (!std::isfinite(volume) || !std::isfinite(value) || volume < 0 || value < 0 ||
        volume > 1e15 || value > 1e15)
        return QUENDRIL_BAD_ARGUMENT;
    const Pump* p = FindPump(it->second.cfg.pumpId);
    if (p && p->delivery != 0 && FindDelivery(p->delivery) &&
        FindDelivery(p->delivery)->hoseId == id)
        return QUENDRIL_WRONG_STATE;  // its delivery would leave the new totals at once
    // Like the tank setters above, the copy is committed before the live hose is replaced.
    Hose copy = it->second;
    copy.elecVolume = volume;
    copy.elecValue = value;
    Ledger::Batch b;
    b.Put(copy);
    if (!ledger_.Commit(b)) return QUENDRIL_INTERNAL_ERROR;
    it->second = copy;
    PushHoseTotals(copy, 0, 0);
    return QUENDRIL_OK;
}

int32_t Model::HoseDelTotals(int32_t id, double& volume, double& value, double& volume2,
                             int32_t& count) const {
    auto it = hoses_.find(id);
    if (it == hoses_.end()) return QUENDRIL_NOT_FOUND;
    // The outputs are written only when the hose exists; on NOT_FOUND they keep the caller's
    // values.
    volume = it->second.delVolume;
    value = it->second.delValue;
    volume2 = it->second.delVolume2;
    count = it->second.delCount;
    return QUENDRIL_OK;
}

int32_t Model::GetPeriod(int32_t id, int16_t type, Bag& out) const {
    auto it = hoses_.find(id);
    if (it == hoses_.end()) return QUENDRIL_NOT_FOUND;
    // type is 1-based and indexes periods at type - 1.
    if (type < 1 || type > kPeriodTypes) return QUENDRIL_BAD_ARGUMENT;
    const Hose& h = it->second;
    const Period& p = h.periods[type - 1];
    // The last closed period; before the first close, the open one so far.
    out.Set("StartVolume", Value::F64(p.closedOnce ? p.startVolume : p.openVolume));
    out.Set("StartValue", Value::F64(p.closedOnce ? p.startValue : p.openValue));
    // CloseDT is 0 until the period has been closed once.
    out.Set("CloseDT", Value::Date(p.closedOnce ? p.closeDate : 0));
    out.Set("EndVolume", Value::F64(p.closedOnce ? p.endVolume : h.elecVolume));
    out.Set("EndValue", Value::F64(p.closedOnce ? p.endValue : h.elecValue));
    return QUENDRIL_OK;
}

// An id of 0 closes this period type on every hose at one shared date. A closeDate of 0 or less
// takes the model clock's date.
int32_t Model::ClosePeriod(int32_t id, int16_t type, double closeDate) {
    if (type < 1 || type > kPeriodTypes || !std::isfinite(closeDate) || closeDate > kLastDate)
        return QUENDRIL_BAD_ARGUMENT;
    if (id != 0 && !hoses_.count(id)) return QUENDRIL_NOT_FOUND;
    const double when = closeDate > 0 ? closeDate : clock_.Date();
    Ledger::Batch b;
    std::vector<Hose> closed;
    for (const auto& [hid, h] : hoses_) {
        if (id != 0 && hid != id) continue;
        Hose copy = h;
        Period& p = copy.periods[type - 1];
        // The closed period runs from its open readings to the current electronic totals, and the
        // next one opens at those totals. For example, opened at 1,000 L with totals now at 1,250
        // L, it gets start 1,000 and end 1,250, and reopens at 1,250.
        p.closedOnce = true;
        p.startVolume = p.openVolume;
        p.startValue = p.openValue;
        p.endVolume = copy.elecVolume;
        p.endValue = copy.elecValue;
        p.closeDate = when;
        p.openVolume = copy.elecVolume;
        p.openValue = copy.elecValue;
        p.openedDate = when;
        b.Put(copy);
        closed.push_back(copy);
    }
    // All hoses go in one batch. With no hoses nothing is committed and OK is returned, and memory
    // changes only after a successful commit.
    if (!closed.empty() && !ledger_.Commit(b)) return QUENDRIL_INTERNAL_ERROR;
    for (Hose& h : closed) hoses_[h.cfg.id] = h;
    return QUENDRIL_OK;
}

}  // namespace wyrlan::forecourt
