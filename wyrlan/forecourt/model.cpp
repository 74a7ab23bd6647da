// The model's life: configuration, recovery at start, store reads and writes, and time.
#include "wyrlan/forecourt/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "quendril/include/quendril.h"

namespace wyrlan::forecourt {

namespace api = quendril::api;
using F = store::FunctionId;

namespace {

// Asks the store for its date; a failed call, an empty answer or a date of 0 or below gives the
// fixed fallback, so the clock always starts from a positive date.
double StoreNow(store::Store& s) {
    std::vector<Value> out;
    if (store::CallWith(s, F::GetDateTime, {}, out) == 0 && !out.empty() && out[0].AsDouble() > 0)
        return out[0].AsDouble();
    return 45000.0;
}

}  // namespace

// The clock starts at options.startDate when that is above 0, else at the store's date, and is
// manual or follows the host by options.manualClock; nothing else is read from the store until
// Open.
Model::Model(store::Store& store, EventSink& sink, ModelOptions options)
    : store_(store),
      sink_(sink),
      options_(options),
      clock_(options.manualClock ? ModelClock::kManual : ModelClock::kFollowHost, options.speed,
             options.startDate > 0 ? options.startDate : StoreNow(store)),
      ledger_(store) {}

// The pumps count is the probe for whether the store answers; when it fails nothing is loaded and
// `error`, when given, gets the reason. Configuration comes before Restore because Restore looks
// pumps and tanks up by ID.
bool Model::Open(std::string* error) {
    std::vector<Value> out;
    if (store::CallWith(store_, F::GetPumpsCount, {}, out) != 0) {
        if (error) *error = "the forecourt cannot read the pumps from the store";
        return false;
    }
    LoadConfiguration();
    Restore();
    return true;
}

// ---- configuration ------------------------------------------------------------------------

void Model::LoadConfiguration() {
    // Each table is walked by ordinal to collect its IDs, then each ID is read on its own; only
    // tanks pass fresh = true, the one case where their live readings may come back from the
    // ledger.
    for (int32_t id : ListIds(store_, F::GetGradesCount, F::GetGradeByOrdinal)) SyncGrade(id);
    for (int32_t id : ListIds(store_, F::GetTanksCount, F::GetTankByOrdinal)) SyncTank(id, true);
    for (int32_t id : ListIds(store_, F::GetPumpsCount, F::GetPumpByOrdinal)) SyncPump(id);
    for (int32_t id : ListIds(store_, F::GetHosesCount, F::GetHoseByOrdinal)) SyncHose(id);
    for (int32_t id : ListIds(store_, F::GetAttendantsCount, F::GetAttendantByOrdinal))
        SyncAttendant(id);
}

// A grade the store no longer reads is dropped, so the same call serves an edit and a delete.
void Model::SyncGrade(int32_t id) {
    GradeConfig g;
    if (ReadGrade(store_, id, g)) {
        grades_[id] = g;
    } else {
        grades_.erase(id);
    }
}

void Model::SyncAttendant(int32_t id) {
    AttendantConfig a;
    if (ReadAttendant(store_, id, a)) {
        attendants_[id] = a;
    } else {
        // A removed attendant also loses its logged-on pump, so attendantPump_ never names an
        // attendant that attendants_ lacks.
        attendants_.erase(id);
        attendantPump_.erase(id);
    }
}

void Model::SyncPump(int32_t id) {
    PumpConfig c;
    if (!ReadPump(store_, id, c)) {
        pumps_.erase(id);
        return;
    }
    // try_emplace keeps the live state of a known pump and replaces only its configuration;
    // stateSince is set only for a pump new to the model, so the timers measure from when it
    // appeared.
    auto [it, fresh] = pumps_.try_emplace(id);
    it->second.cfg = c;
    if (fresh) it->second.stateSince = clock_.Now();
}

void Model::SyncHose(int32_t id) {
    HoseConfig c;
    if (!ReadHose(store_, id, c)) {
        hoses_.erase(id);
        return;
    }
    auto [it, fresh] = hoses_.try_emplace(id);
    Hose& h = it->second;
    h.cfg = c;
    // The meter totals of the configuration start a hose the model has not met; after that the
    // totals are the model's and move only with deliveries and SetHoseETotals.
    if (fresh && !ledger_.LoadHose(h)) {
        h.elecVolume = c.mtrElecVolume;
        h.elecValue = c.mtrElecValue;
        h.theoVolume = c.mtrTheoVolume;
        h.theoValue = c.mtrTheoValue;
        // Each period of a new hose opens at the starting meter totals and the model's date, so
        // its movement starts at zero.
        for (Period& p : h.periods) {
            p.openVolume = h.elecVolume;
            p.openValue = h.elecValue;
            p.openedDate = clock_.Date();
        }
    }
}

// `fresh` is true only from LoadConfiguration; a tank that appears later through ApplyStoreChanges
// never loads from the ledger and starts from the configuration. A known tank keeps its live
// readings: only cfg is replaced, then its status is worked out again.
void Model::SyncTank(int32_t id, bool fresh) {
    TankConfig c;
    if (!ReadTank(store_, id, c)) {
        tanks_.erase(id);
        return;
    }
    auto [it, created] = tanks_.try_emplace(id);
    Tank& t = it->second;
    t.cfg = c;
    // Likewise the gauge readings of the configuration start a tank the model has not met.
    if (created && !(fresh && ledger_.LoadTank(t))) {
        t.base = c.gaugeVolume;
        // The theoretical volume falls back to the gauge volume when the configuration gives 0 or
        // less, and the temperature falls back to 15.0 when it is 0.
        t.theo = c.theoVolume > 0 ? c.theoVolume : c.gaugeVolume;
        t.water = c.gaugeWaterVolume;
        t.temperature = c.gaugeTemperature != 0 ? c.gaugeTemperature : 15.0;
    }
    t.UpdateStatus();
}

// Only queued, duplicates included; nothing is read until ApplyStoreChanges.
void Model::StoreChanged(int32_t table, int32_t row) {
    storeChanges_.emplace_back(table, row);
}

void Model::ApplyStoreChanges() {
    // The queue is taken whole before the walk, and the clear leaves the moved-from vector in a
    // known empty state for changes queued later.
    auto changes = std::move(storeChanges_);
    storeChanges_.clear();
    std::set<std::pair<int32_t, int32_t>> seen;
    for (auto [table, row] : changes) {
        // Each (table, row) is applied once per call: a pump written three times is synced and
        // pushed once.
        if (!seen.insert({table, row}).second) continue;
        switch (table) {
            // Pumps and tanks are pushed after their sync so clients see the new configuration; a
            // deleted one is no longer found and pushes nothing. Hoses, grades and attendants
            // change silently.
            case store::kTablePumps:
                SyncPump(row);
                if (const Pump* p = FindPump(row)) PushPump(*p);
                break;
            case store::kTableHoses:
                SyncHose(row);
                break;
            case store::kTableTanks:
                SyncTank(row, false);
                if (Tank* t = FindTank(row)) PushTank(*t);
                break;
            case store::kTableGrades:
                SyncGrade(row);
                break;
            case store::kTableAttendants:
                SyncAttendant(row);
                break;
            // Sensors and card clients are only dropped from the model's maps; nothing is read
            // here.
            case store::kTableSensors:
                sensors_.erase(row);
                break;
            case store::kTableCardClients:
                cardClients_.erase(row);
                break;
            // Records which product row was written and at what model date, for
            // LastProductUpdated.
            case store::kTableProducts:
                lastProduct_ = row;
                lastProductDate_ = clock_.Date();
                lastProductKnown_ = true;
                break;
            // The clock is rebased on the store's date, or on the fallback date when that cannot
            // be read.
            case store::kTableClock:
                clock_.Rebase(StoreNow(store_));
                break;
            case store::kTableLogEvents: {
                Bag b;
                // The written row's record is read and pushed with its ID added; an unreadable row
                // pushes nothing.
                if (!ReadBag(store_, F::GetLogEventProperties, {Value::I32(row)}, b)) break;
                b.Set("LogEventID", Value::I32(row));
                Push(24, b);
                break;
            }
            case store::kTableSaleItems: {
                Bag b;
                if (!ReadBag(store_, F::GetSaleItemSummary, {Value::I32(row)}, b)) break;
                b.Set("SaleItemID", Value::I32(row));
                Push(25, b);
                break;
            }
            default:
                break;
        }
    }
}

// The first input is taken as the object's ID; an empty input passes. A pump is refused while its
// nozzle is out, a delivery or authorisation is running, it is reserved or it holds uncleared
// deliveries; a hose only while it is the one its pump has out. Other functions and unknown IDs
// give 0.
int32_t Model::CheckStoreWrite(F f, std::span<const Value> in) const {
    if (in.empty()) return 0;
    const int32_t id = static_cast<int32_t>(in[0].AsInt());
    if (f == F::DeletePump) {
        const Pump* p = FindPump(id);
        if (p && (p->NozzleOut() || p->delivery != 0 || p->auth.active ||
                  p->reserve != kReserveNone || !p->uncleared.empty()))
            return QUENDRIL_WRONG_STATE;
    } else if (f == F::DeleteHose) {
        auto h = hoses_.find(id);
        if (h != hoses_.end()) {
            const Pump* p = FindPump(h->second.cfg.pumpId);
            if (p && p->nozzle == id) return QUENDRIL_WRONG_STATE;
        }
    }
    return 0;
}

// The function is picked by its name's prefix; an ID the model does not hold leaves `out` as the
// store answered it.
void Model::OverlayStoreRead(F f, std::span<const Value> in, std::vector<Value>& out) const {
    if (in.empty()) return;
    const std::string_view name = api::Info(f).name;
    const int32_t id = static_cast<int32_t>(in[0].AsInt());
    Bag live;
    std::vector<std::string_view> fields;
    if (name.starts_with("GetTankProperties") || name.starts_with("GetTankSummary")) {
        auto t = tanks_.find(id);
        if (t == tanks_.end()) return;
        live = TankBag(t->second);
        fields = {
            "TheoVolume", "GaugeVolume",      "GaugeTCVolume",   "GaugeUllage", "GaugeTemperature",
            "GaugeLevel", "GaugeWaterVolume", "GaugeWaterLevel", "State",       "AlarmsMask"};
    } else if (name.starts_with("GetHoseProperties") || name.starts_with("GetHoseSummary")) {
        auto h = hoses_.find(id);
        if (h == hoses_.end()) return;
        live.Set("MtrTheoValue", Value::F64(h->second.theoValue));
        live.Set("MtrTheoVolume", Value::F64(h->second.theoVolume));
        live.Set("MtrElecValue", Value::F64(h->second.elecValue));
        live.Set("MtrElecVolume", Value::F64(h->second.elecVolume));
        fields = {"MtrTheoValue", "MtrTheoVolume", "MtrElecValue", "MtrElecVolume"};
    } else {
        return;
    }
    // `k` counts only out-direction parameters, so out[k] is the k-th out value. It advances past
    // fields not in the list too, keeping later positions aligned; e.g. for a hose,
    // MtrElecVolume's position gets h.elecVolume converted to that parameter's type. k <
    // out.size() guards a shorter answer.
    size_t k = 0;
    for (const api::ParamInfo& p : api::ParamsOf(api::Info(f))) {
        if (p.dir != api::Dir::kOut) continue;
        const std::string_view field = FieldOfParam(p.name);
        if (k < out.size() && std::find(fields.begin(), fields.end(), field) != fields.end()) {
            if (const Value* v = live.Find(field)) out[k] = v->As(p.type);
        }
        ++k;
    }
}

// ---- recovery -------------------------------------------------------------------------------

void Model::Restore() {
    // The next ID is at least one past the highest delivery loaded: a stored next of 10 with
    // delivery 14 present gives 15.
    int32_t next = ledger_.LoadNextDeliveryId();
    for (Delivery& d : ledger_.LoadDeliveries()) {
        next = std::max(next, d.id + 1);
        deliveries_[d.id] = d;
    }
    nextDeliveryId_ = next;

    // A tank delivery that was arriving when the server stopped arrives now, whole.
    for (auto& [id, t] : tanks_) {
        // The whole remaining drop is added at once and committed per tank.
        if (t.dropRemaining <= 0) continue;
        t.base += t.dropRemaining;
        t.dropRemaining = 0;
        Ledger::Batch b;
        b.Put(t);
        ledger_.Commit(b);
    }

    // A delivery that was running when the server stopped is completed with the volume last
    // recorded: its tank and hose have not moved for it yet (they move only at completion).
    for (auto& [id, d] : deliveries_) {
        // External deliveries are left as recorded.
        if (d.state != kDeliveryInProgress || d.external) continue;
        Pump* p = FindPump(d.pumpId);
        Ledger::Batch batch;
        // A volume that rounds to 0 at the pump's volume decimals (3 when the pump is gone), e.g.
        // 0.0004 L, is removed from the ledger and marked -1; erase_if drops it after the loop,
        // since erasing inside this range-for would invalidate the walk.
        if (RoundTo(d.volume, p ? DecimalsOf(p->cfg.volumeFormat) : 3) <= 0) {
            batch.RemoveDelivery(d.id);
            ledger_.Commit(batch);
            d.state = -1;  // forgotten below
            continue;
        }
        Finish(d, batch);
        // The log event is raised only when the completion was committed.
        if (!ledger_.Commit(batch)) continue;
        RaiseLogEvent(kDevicePump, d.pumpId, kLevelWarning, kLogRecovered,
                      u"Delivery completed at start with its last recorded volume", d.volume,
                      d.value);
    }
    std::erase_if(deliveries_, [](const auto& e) { return e.second.state < 0; });
    for (auto& [id, d] : deliveries_) {
        // The pumps' uncleared sets are rebuilt from the deliveries that remain.
        if (!d.Uncleared()) continue;
        if (Pump* p = FindPump(d.pumpId)) p->uncleared.insert(id);
    }
    // Events tell changes: what the tanks read now is where they start from.
    for (auto& [id, t] : tanks_) {
        t.UpdateStatus();
        t.pushedVolume = t.Gauge();
        t.pushedState = t.state;
        t.pushedAlarms = t.alarms;
    }
    // generation_ counts changes to deliveries; loading them is one.
    ++generation_;
}

// ---- time -----------------------------------------------------------------------------------

void Model::Advance(SteadyTime host) {
    // A manual clock moves only through StepClock.
    if (clock_.Manual()) return;
    RunTo(clock_.TargetFor(host), host);
}

int32_t Model::StepClock(int64_t ms) {
    if (!clock_.Manual()) return QUENDRIL_WRONG_STATE;
    // Allowed: 1 ms up to 366 days (31,622,400,000 ms), computed in 64 bits; a clock following the
    // host gives QUENDRIL_WRONG_STATE.
    if (ms < 1 || ms > 366LL * 86'400'000) return QUENDRIL_BAD_ARGUMENT;
    RunTo(clock_.Now() + ms, std::nullopt);
    return QUENDRIL_OK;
}

// The run is cut into steps of at most kMaxStepMs: a target 2.5 steps away runs two full steps and
// a half one. Step sees the old time and Timers the new one. Running deliveries and tanks are
// pushed once after the loop, even when the target was not ahead.
void Model::RunTo(int64_t target, std::optional<SteadyTime> host) {
    while (clock_.Now() < target) {
        const int64_t from = clock_.Now();
        const int64_t dt = std::min(kMaxStepMs, target - from);
        if (onStep) onStep(from, from + dt);
        Step(dt);
        clock_.Set(from + dt);
        Timers();
    }
    PushRunning(host, false);
    PushTanks(host, false);
}

void Model::Timers() {
    const int64_t now = clock_.Now();
    for (auto& [id, p] : pumps_) {
        // The prepay timeout counts from auth.sinceMs, the nozzle-left-out time from stateSince; a
        // pump moves by at most one of the two per call.
        if (p.state == kPumpAuthorised && p.auth.type == kTypePrepay &&
            now - p.auth.sinceMs >= kPrepayTimeoutMs) {
            SetState(p, kPumpPrepayTimedOut);
        } else if (p.state == kPumpFinished && now - p.stateSince >= kNozzleLeftOutMs) {
            SetState(p, kPumpNozzleLeftOut);
        }
    }
    // Ages move by whole seconds: look once a second.
    if (now / 1000 != (now - kMaxStepMs) / 1000 || now % 1000 == 0) {
        const double date = clock_.Date();
        for (auto& [pid, p] : pumps_) {
            for (int32_t did : p.uncleared) {
                Delivery* d = FindDelivery(did);
                // A delivery is marked timed out once, when Age first goes below 0; the flag is
                // committed before it is pushed.
                if (!d || d->timedOut || d->Age(date) >= 0) continue;
                d->timedOut = true;
                Ledger::Batch b;
                b.Put(*d);
                ledger_.Commit(b);
                PushDelivery(*d);
            }
        }
    }
    // Prompts past due are answered and removed; erase returns the next entry, the rest stay.
    for (auto it = prompts_.begin(); it != prompts_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        // Nobody answered the prompt at the pump: result 0 (timed out), no input.
        Bag b;
        b.Set("PumpID", Value::I32(it->pump));
        b.Set("PromptID", Value::I16(it->promptId));
        b.Set("PromptResult", Value::I16(0));
        b.SetText("Input", u"");
        Push(27, b);
        it = prompts_.erase(it);
    }
}

void Model::Step(int64_t dt) {
    // What the running deliveries have drawn from each tank so far.
    for (auto& [id, t] : tanks_) {
        // Draw is rebuilt from scratch each step as the sum of the current deliveries' volumes per
        // tank, since tanks move only at completion; base minus draw is what is left to give.
        t.draw = 0;
        t.flowing = false;
    }
    for (auto& [id, p] : pumps_) {
        if (p.delivery == 0) continue;
        const Delivery* d = FindDelivery(p.delivery);
        if (d) {
            if (Tank* t = FindTank(d->tankId)) t->draw += d->volume;
        }
    }

    for (auto& [id, p] : pumps_) {
        if (!p.Flowing() || !p.NozzleOut()) {
            p.rate = 0;
            continue;
        }
        auto hit = hoses_.find(p.nozzle);
        if (hit == hoses_.end()) continue;
        const Hose& h = hit->second;
        Tank* tank = FindTank(h.cfg.tankId);
        Delivery* d = p.delivery ? FindDelivery(p.delivery) : nullptr;
        const double volume = d ? d->volume : 0.0;
        const double price =
            d ? d->price : (p.auth.price > 0 ? p.auth.price : PriceOf(h, p.auth.priceLevel));

        // The flow follows the trigger, up over kFlowRampMs, down at once.
        double rate = p.demand <= p.rate ? p.demand
                                         : std::min(p.demand, p.rate + p.demand * dt / kFlowRampMs);
        // -1 means no limit. A value limit becomes litres at the price: 50 at price 2 gives 25 L;
        // with no price the limit is ignored.
        double limitVolume = -1;
        if (p.auth.HasLimit()) {
            limitVolume = p.auth.limitType == kLimitVolume
                              ? p.auth.limit
                              : (price > 0 ? p.auth.limit / price : -1);
        }
        if (limitVolume >= 0 && limitVolume - volume <= kLimitNearVolume)
            rate = std::min(rate, kLimitSlowRate);
        // The rate is litres per minute: 40 L/min over 1500 ms gives 1 L. It rises by
        // demand·dt/kFlowRampMs per step, drops to demand at once, and slows to kLimitSlowRate
        // within kLimitNearVolume of the limit.
        double give = rate / 60000.0 * static_cast<double>(dt);
        // The tank caps what is given at what is left after the draws; an empty tank stops the
        // flow with rate 0.
        if (tank) give = std::min(give, std::max(0.0, tank->base - tank->draw));
        bool reached = false;
        // The 1e-9 tolerance lets steps that fall just short still reach the limit, and `give` is
        // cut to exactly what remains.
        if (limitVolume >= 0 && volume + give >= limitVolume - 1e-9) {
            give = std::max(0.0, limitVolume - volume);
            reached = true;
        }
        p.rate = give > 0 ? rate : 0;
        // A pump that gives nothing goes on only when its limit is reached, so it completes even
        // on a zero step.
        if (give <= 0 && !reached) continue;
        if (give > 0) {
            // The delivery opens on the first volume given, not at nozzle lift.
            if (!d) d = &OpenDelivery(p, h);
            d->volume += give;
            if (tank) {
                tank->draw += give;
                tank->flowing = true;
            }
            p.peak = std::max(p.peak, rate);
            d->peakFlowRate = p.peak;
            p.shownVolume = RoundTo(d->volume, DecimalsOf(p.cfg.volumeFormat));
            // The value comes from the rounded shown volume: 12.3456 L at 3 decimals shows 12.346,
            // at price 1.5 that is 18.519, shown as 18.52 at 2 decimals.
            p.shownValue = RoundTo(p.shownVolume * d->price, DecimalsOf(p.cfg.valueFormat));
            if (p.state == kPumpStarting) SetState(p, kPumpDelivering);
            if (p.state == kPumpDelivering && limitVolume >= 0 &&
                limitVolume - d->volume <= kLimitNearVolume)
                SetState(p, kPumpLimitNear);
        }
        if (reached && d) CompleteDelivery(p, true);
    }

    for (auto& [id, t] : tanks_) {
        bool persist = false;
        // A leak lowers base by the step's share, never below 0.
        if (t.leakPerMs > 0) t.base = std::max(0.0, t.base - t.leakPerMs * static_cast<double>(dt));
        if (t.dropRemaining > 0) {
            // A drop flows at dropRatePerMs, never beyond what remains.
            const double in = std::min(t.dropRemaining, t.dropRatePerMs * static_cast<double>(dt));
            t.base += in;
            t.dropRemaining -= in;
            if (t.dropRemaining <= 1e-9) {
                // The drop has arrived whole: clear the rounding its steps added up in `base`
                // (a drop of 15500 L read 15500.000000000909), to the micro-litre.
                t.base = std::round(t.base * 1e6) / 1e6;
                t.dropRemaining = 0;
                persist = true;
            }
        }
        const int32_t before = t.alarms;
        if (t.UpdateStatus()) {
            AfterTankStatus(t, before);
            persist = false;  // kept there
        }
        // A finished drop is committed here only when no status change handed the tank to
        // AfterTankStatus; a step with neither writes nothing.
        if (persist) {
            Ledger::Batch b;
            b.Put(t);
            ledger_.Commit(b);
        }
    }
}

}  // namespace wyrlan::forecourt
