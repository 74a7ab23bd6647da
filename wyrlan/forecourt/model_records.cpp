// The records of the model's objects by field name (bag.h): what the getters answer and the
// events carry, and the pushes that send them.
#include <algorithm>
#include <cmath>

#include "quendril/include/quendril.h"
#include "wyrlan/forecourt/model.h"

namespace wyrlan::forecourt {

namespace {

Value I16(int64_t v) {
    // The narrowing cast wraps out-of-range values rather than clamping them. Callers clamp first
    // where it matters, as with StackSize.
    return Value::I16(static_cast<int16_t>(v));
}
Value I32(int64_t v) {
    return Value::I32(static_cast<int32_t>(v));
}

}  // namespace

std::u16string AlarmText(int32_t bit) {
    switch (bit) {
        case kAlarmLowLevel:
            return u"Low product level";
        case kAlarmHighWater:
            return u"High water level";
        case kAlarmOverfill:
            return u"Overfill";
        case kAlarmProbeFault:
            return u"Tank probe fault";
        default:
            return u"Tank alarm";
    }
}

const CardClientInfo* Model::CardClient(int32_t id) const {
    // Ids of 0 or less are never looked up.
    if (id <= 0) return nullptr;
    auto it = cardClients_.find(id);
    if (it == cardClients_.end()) {
        CardClientInfo c;
        // Only successful reads are cached. A missing card client is read from the store again on
        // every call.
        if (!ReadCardClient(store_, id, c)) return nullptr;
        it = cardClients_.emplace(id, c).first;
    }
    return &it->second;
}

void Model::Push(int16_t kind, const Bag& b) {
    // Nothing is published when RecordFrame yields an empty frame.
    if (EventFrame f = RecordFrame(kind, b)) sink_.Publish(kind, f);
}

// A running delivery whose figures are about to leave the model (pushed or answered) is
// recorded first, so that what a client saw survives a crash of the server.
void Model::Checkpoint(const Pump& p) {
    // Only a running delivery with volume not yet saved is written. savedVolume moves only after a
    // successful commit, so a failed write is retried on the next push or query.
    if (p.delivery == 0) return;
    Delivery* d = FindDelivery(p.delivery);
    if (!d || d->volume == d->savedVolume) return;
    Ledger::Batch b;
    b.Put(*d);
    if (ledger_.Commit(b)) d->savedVolume = d->volume;
}

void Model::PushPump(const Pump& p) {
    // The checkpoint comes first so that a pushed volume is never ahead of the ledger.
    Checkpoint(p);
    Push(1, PumpBag(p));
}

void Model::PushDelivery(const Delivery& d) {
    Push(2, DeliveryBag(d));
}

void Model::PushTank(Tank& t) {
    // The pushed values are recorded before the push. PushTanks compares against them to detect
    // changes.
    t.pushedVolume = t.Gauge();
    t.pushedState = t.state;
    t.pushedAlarms = t.alarms;
    if (t.base != t.savedBase) {
        Ledger::Batch b;
        b.Put(t);
        // The base is written only when it differs from the saved one, and savedBase follows only
        // a successful commit.
        if (ledger_.Commit(b)) t.savedBase = t.base;
    }
    Push(13, TankBag(t));
}

void Model::PushHoseTotals(const Hose& h, double volume, double value) {
    Bag b;
    b.Set("HoseID", I32(h.cfg.id));
    b.Set("Volume", Value::F64(volume));
    b.Set("Value", Value::F64(value));
    b.Set("VolumeETot", Value::F64(h.elecVolume));
    b.Set("ValueETot", Value::F64(h.elecValue));
    b.Set("HoseNumber", I32(h.cfg.number));
    b.Set("HosePhysicalNumber", I32(h.cfg.physicalNumber));
    const Pump* p = FindPump(h.cfg.pumpId);
    b.Set("PumpID", I32(h.cfg.pumpId));
    // A missing pump, tank or grade gives number 0 and an empty name, so the record is still sent.
    b.Set("PumpNumber", I32(p ? p->cfg.number : 0));
    b.SetText("PumpName", p ? p->cfg.name : u"");
    auto t = tanks_.find(h.cfg.tankId);
    b.Set("TankID", I32(h.cfg.tankId));
    b.Set("TankNumber", I32(t != tanks_.end() ? t->second.cfg.number : 0));
    b.SetText("TankName", t != tanks_.end() ? t->second.cfg.name : u"");
    const int32_t grade = t != tanks_.end() ? t->second.cfg.gradeId : 0;
    auto g = grades_.find(grade);
    b.Set("GradeID", I32(grade));
    b.SetText("GradeName", g != grades_.end() ? g->second.name : u"");
    Push(9, b);
}

void Model::PushRunning(std::optional<SteadyTime> host, bool force) {
    const int64_t now = clock_.Now();
    for (auto& [id, p] : pumps_) {
        // Pumps with no running delivery, or whose shown volume has not moved since the last push,
        // are skipped even when forced.
        if (p.delivery == 0 || p.shownVolume == p.pushedVolume) continue;
        // Phases spread the pumps over the period. For example, id 3 gives 291 modulo
        // kRunningPushMs, so pumps do not all push at the same moment.
        const int64_t phase = (id * 97) % kRunningPushMs;
        if (!force && !p.pushGate.Open(now, host, kRunningPushMs, phase)) continue;
        p.pushGate.Pushed(now, host, kRunningPushMs, phase);
        // Recorded before PushPump, so a pump is not pushed twice for the same volume.
        p.pushedVolume = p.shownVolume;
        PushPump(p);
    }
}

void Model::PushTanks(std::optional<SteadyTime> host, bool force) {
    const int64_t now = clock_.Now();
    for (auto& [id, t] : tanks_) {
        // Gauge changes under 0.0005 do not count. With force set, every tank is pushed even when
        // nothing changed.
        const bool changed = std::fabs(t.Gauge() - t.pushedVolume) >= 0.0005 ||
                             t.state != t.pushedState || t.alarms != t.pushedAlarms;
        if (!force && !changed) continue;
        const int64_t phase = (id * 389) % kTankPushMs;
        if (!force && !t.pushGate.Open(now, host, kTankPushMs, phase)) continue;
        t.pushGate.Pushed(now, host, kTankPushMs, phase);
        PushTank(t);
    }
}

Bag Model::PumpBag(const Pump& p) const {
    Bag b;
    b.Set("PumpID", I32(p.cfg.id));
    b.Set("PumpNumber", I32(p.cfg.number));
    b.Set("State", I16(p.state));
    b.Set("ReservedFor", I16(p.reserve));
    // Reports kNobody for an unreserved pump, so a stale reservedBy is never shown.
    b.Set("ReservedBy", I32(p.reserve != kReserveNone ? p.reservedBy : kNobody));
    const Delivery* running = p.delivery ? FindDelivery(p.delivery) : nullptr;
    // The lifted nozzle's hose wins. After hang-up, the running delivery's hose is shown.
    const int32_t hoseId = p.nozzle ? p.nozzle : (running ? running->hoseId : 0);
    auto h = hoses_.find(hoseId);
    const bool inUse = h != hoses_.end();
    b.Set("HoseID", I32(inUse ? hoseId : kNobody));
    b.Set("HoseNumber", I32(inUse ? h->second.cfg.number : 0));
    b.Set("HosePhysicalNumber", I32(inUse ? h->second.cfg.physicalNumber : 0));
    auto g = grades_.find(p.shownGrade);
    const bool graded = g != grades_.end();
    b.Set("GradeID", I32(graded ? p.shownGrade : kNobody));
    b.Set("GradeNumber", I32(graded ? g->second.number : 0));
    b.SetText("GradeName", graded ? g->second.name : u"");
    b.SetText("ShortGradeName", graded ? g->second.shortName : u"");
    // A shown level of 0 is reported as 1.
    b.Set("PriceLevel", I16(p.shownLevel > 0 ? p.shownLevel : 1));
    b.Set("Price", Value::F64(p.shownPrice));
    b.Set("Volume", Value::F64(p.shownVolume));
    b.Set("Value", Value::F64(p.shownValue));
    b.Set("StackSize", I16(std::min<size_t>(p.uncleared.size(), 32767)));
    b.SetText("PumpName", p.cfg.name);
    b.Set("PhysicalNumber", I32(p.cfg.physicalNumber));
    b.Set("Side", I16(p.cfg.side));
    b.Set("Address", I16(p.cfg.address));
    b.Set("PriceLevel1", I16(p.cfg.priceLevel1));
    b.Set("PriceLevel2", I16(p.cfg.priceLevel2));
    b.Set("Type", I16(p.cfg.type));
    b.Set("PortID", I32(p.cfg.portId));
    b.Set("AuthMode", I16(p.cfg.authMode));
    b.Set("StackMode", I16(p.cfg.stackMode));
    b.Set("PrepayAllowed", I16(p.cfg.prepayAllowed));
    b.Set("PreauthAllowed", I16(p.cfg.preauthAllowed));
    b.Set("PriceFormat", I16(p.cfg.priceFormat));
    b.Set("ValueFormat", I16(p.cfg.valueFormat));
    b.Set("VolumeFormat", I16(p.cfg.volumeFormat));
    b.Set("Tag", Value::I64(p.auth.tag));
    // The attendant of the authorisation wins over the attendant logged on the pump.
    const int32_t attendant = p.auth.attendantId != kNobody ? p.auth.attendantId : p.attendantId;
    auto a = attendants_.find(attendant);
    const bool hasAttendant = a != attendants_.end();
    b.Set("AttendantID", I32(hasAttendant ? attendant : kNobody));
    b.Set("AttendantNumber", I32(hasAttendant ? a->second.number : 0));
    b.SetText("AttendantName", hasAttendant ? a->second.name : u"");
    b.Set("AttendantTag", Value::I64(hasAttendant ? a->second.tag : kNoTag));
    // May read the card client from the store and cache it, even though PumpBag is const.
    const CardClientInfo* c = CardClient(p.auth.cardClientId);
    b.Set("CardClientID", I32(c ? c->id : kNobody));
    b.Set("CardClientNumber", I32(c ? c->number : 0));
    b.SetText("CardClientName", c ? c->name : u"");
    b.Set("CardClientTag", Value::I64(c ? c->tag : kNoTag));
    b.Set("CurFlowRate", Value::F64(p.rate));
    b.Set("PeakFlowRate", Value::F64(p.peak));
    return b;
}

Bag Model::DeliveryBag(const Delivery& d) const {
    Bag b;
    b.Set("DeliveryID", I32(d.id));
    // Aliases let a field be read under an alternate name without storing it twice.
    b.Alias("ID", "DeliveryID");
    auto h = hoses_.find(d.hoseId);
    const bool hasHose = h != hoses_.end();
    b.Set("HoseID", I32(d.hoseId));
    b.Set("HoseNumber", I32(hasHose ? h->second.cfg.number : 0));
    b.Alias("HoseNum", "HoseNumber");
    b.Set("HosePhysicalNumber", I32(hasHose ? h->second.cfg.physicalNumber : 0));
    const Pump* p = FindPump(d.pumpId);
    b.Set("PumpID", I32(d.pumpId));
    b.Set("PumpNumber", I32(p ? p->cfg.number : 0));
    b.SetText("PumpName", p ? p->cfg.name : u"");
    auto t = tanks_.find(d.tankId);
    b.Set("TankID", I32(d.tankId));
    b.Set("TankNumber", I32(t != tanks_.end() ? t->second.cfg.number : 0));
    b.SetText("TankName", t != tanks_.end() ? t->second.cfg.name : u"");
    auto g = grades_.find(d.gradeId);
    const bool graded = g != grades_.end();
    b.Set("GradeID", I32(d.gradeId));
    b.Set("GradeNumber", I32(graded ? g->second.number : 0));
    b.SetText("GradeName", graded ? g->second.name : u"");
    b.SetText("GradeShortName", graded ? g->second.shortName : u"");
    b.Alias("ShortGradeName", "GradeShortName");
    b.SetText("GradeCode", graded ? g->second.code : u"");
    b.Set("DeliveryState", I16(d.state));
    b.Alias("State", "DeliveryState");
    b.Set("DeliveryType", I16(d.type));
    b.Alias("Type", "DeliveryType");
    b.Set("Volume", Value::F64(d.volume));
    b.Set("PriceLevel", I16(d.priceLevel));
    b.Set("Price", Value::F64(d.price));
    b.Set("Value", Value::F64(d.value));
    b.Set("Volume2", Value::F64(d.volume2));
    b.Set("CompletedDT", Value::Date(d.completedDate));
    b.Alias("DeliveryDT", "CompletedDT");
    b.Set("LockedBy", I32(d.lockedBy));
    b.Set("ReservedBy", I32(d.reservedBy));
    b.Set("AttendantID", I32(d.attendantId));
    // Age is computed against the model clock's date at the time the record is built.
    b.Set("Age", I32(d.Age(clock_.Date())));
    b.Set("ClearedDT", Value::Date(d.clearedDate));
    b.Set("OldVolumeETot", Value::F64(d.oldVolumeETot));
    b.Set("OldVolume2ETot", Value::F64(d.oldVolume2ETot));
    b.Set("OldValueETot", Value::F64(d.oldValueETot));
    b.Set("NewVolumeETot", Value::F64(d.newVolumeETot));
    b.Set("NewVolume2ETot", Value::F64(d.newVolume2ETot));
    b.Set("NewValueETot", Value::F64(d.newValueETot));
    // The plain versions report the totals after the delivery.
    b.Alias("VolumeETot", "NewVolumeETot");
    b.Alias("Volume2ETot", "NewVolume2ETot");
    b.Alias("ValueETot", "NewValueETot");
    b.Set("Tag", Value::I64(d.tag));
    b.Set("Duration", I32(d.duration));
    auto a = attendants_.find(d.attendantId);
    const bool hasAttendant = a != attendants_.end();
    b.Set("AttendantNumber", I32(hasAttendant ? a->second.number : 0));
    b.SetText("AttendantName", hasAttendant ? a->second.name : u"");
    b.Set("AttendantTag", Value::I64(hasAttendant ? a->second.tag : kNoTag));
    b.SetText("AttendantIDNumber", hasAttendant ? a->second.idNumber : u"");
    const CardClientInfo* c = CardClient(d.cardClientId);
    b.Set("CardClientID", I32(d.cardClientId));
    b.Set("CardClientNumber", I32(c ? c->number : 0));
    b.SetText("CardClientName", c ? c->name : u"");
    b.Set("CardClientTag", Value::I64(c ? c->tag : kNoTag));
    b.SetText("CardClientIDNumber", c ? c->idNumber : u"");
    b.Set("PeakFlowRate", Value::F64(d.peakFlowRate));
    b.Set("ClearedBy", I32(d.clearedBy));
    return b;
}

Bag Model::TankBag(const Tank& t) const {
    Bag b;
    const double volume = t.Gauge();
    auto g = grades_.find(t.cfg.gradeId);
    b.Set("TankID", I32(t.cfg.id));
    b.Set("GaugeVolume", Value::F64(volume));
    // A missing grade is compensated as type 1.
    b.Set("GaugeTCVolume", Value::F64(CompensatedVolume(volume, t.temperature,
                                                        g != grades_.end() ? g->second.type : 1)));
    // Ullage is capacity minus product only, and it goes negative when the gauge exceeds capacity.
    b.Set("GaugeUllage", Value::F64(t.cfg.capacity - volume));
    b.Set("GaugeTemperature", Value::F64(t.temperature));
    // The level is taken from product plus water, and the water level from water alone.
    b.Set("GaugeLevel", Value::F64(LevelOf(t.cfg, volume + t.water)));
    b.Set("GaugeWaterVolume", Value::F64(t.water));
    b.Set("GaugeWaterLevel", Value::F64(LevelOf(t.cfg, t.water)));
    b.Set("TankNumber", I32(t.cfg.number));
    b.SetText("TankName", t.cfg.name);
    b.Set("GradeID", I32(t.cfg.gradeId));
    b.SetText("GradeName", g != grades_.end() ? g->second.name : u"");
    b.Set("Type", I16(t.cfg.type));
    b.Set("Capacity", Value::F64(t.cfg.capacity));
    b.Set("Diameter", Value::F64(t.cfg.diameter));
    b.Set("GaugeID", I32(t.cfg.gaugeId));
    b.Set("ProbeNo", I16(t.cfg.probeNo));
    b.Set("State", I16(t.state));
    b.Set("AlarmsMask", I32(t.alarms));
    b.Set("TheoVolume", Value::F64(t.theo));
    return b;
}

// ---- status queries ----

int32_t Model::PumpStatus(int32_t id, Bag& out) {
    const Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    // The checkpoint runs before answering, so what a client reads has already been recorded.
    Checkpoint(*p);
    out = PumpBag(*p);
    return QUENDRIL_OK;
}

int32_t Model::PumpDelivery(int32_t id, int16_t index, Bag& out) {
    const Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    // The index is 1-based over the pump's uncleared deliveries in their stored order. For
    // example, index 1 is the first entry, and 0 or past the end gives not found.
    if (index < 1 || static_cast<size_t>(index) > p->uncleared.size()) return QUENDRIL_NOT_FOUND;
    auto it = p->uncleared.begin();
    std::advance(it, index - 1);
    const Delivery* d = FindDelivery(*it);
    if (!d) return QUENDRIL_NOT_FOUND;
    out = DeliveryBag(*d);
    return QUENDRIL_OK;
}

int32_t Model::DeliveryRecord(int32_t id, Bag& out) {
    const Delivery* d = FindDelivery(id);
    if (!d) return QUENDRIL_NOT_FOUND;
    if (!d->Completed()) {
        // Only a delivery still running on its pump is checkpointed before it is answered.
        if (const Pump* p = FindPump(d->pumpId); p && p->delivery == id) Checkpoint(*p);
    }
    out = DeliveryBag(*d);
    return QUENDRIL_OK;
}

void Model::AllPumpStatuses(std::u16string& states, std::u16string& hoses,
                            std::u16string& counts) const {
    auto two = [](std::u16string& s, int64_t v) {
        // Each value becomes two digits clamped to 0–99. For example, state 7 gives "07" and 120
        // gives "99". Each of the three strings gets one pair per pump, in the iteration order of
        // pumps_.
        v = std::clamp<int64_t>(v, 0, 99);
        s.push_back(static_cast<char16_t>(u'0' + v / 10));
        s.push_back(static_cast<char16_t>(u'0' + v % 10));
    };
    states.clear();
    hoses.clear();
    counts.clear();
    for (const auto& [id, p] : pumps_) {
        two(states, p.state);
        auto h = hoses_.find(p.nozzle);
        two(hoses, h != hoses_.end() ? h->second.cfg.number : 0);
        two(counts, static_cast<int64_t>(p.uncleared.size()));
    }
}

int32_t Model::AllStatuses(int32_t level, int32_t start, int32_t end, int32_t objId,
                           std::u16string& text) const {
    if (level < 0 || level > 2 || start < 0 || end < 0) return QUENDRIL_BAD_ARGUMENT;
    std::string s;
    // A search by object id must hit something. A range search succeeds even when nothing matches
    // and then yields empty text.
    bool found = objId <= 0;
    auto inRange = [&](int32_t id, int32_t number) {
        // A positive objId selects by id alone, and start and end are then ignored. Otherwise a
        // bound of 0 is open. For example, start 2 with end 0 takes numbers 2 and up.
        if (objId > 0) return id == objId;
        return (start == 0 || number >= start) && (end == 0 || number <= end);
    };
    auto add = [&](std::string entry) {
        if (!s.empty()) s += ';';
        s += entry;
        found = true;
    };
    if (level == 0) {
        for (const auto& [id, p] : pumps_) {
            if (!inRange(id, p.cfg.number)) continue;
            auto h = hoses_.find(p.nozzle);
            // A pump entry is number:state:hose number:uncleared count, for example "3:1:2:0".
            // Entries are joined by ';'.
            add(std::to_string(p.cfg.number) + ":" + std::to_string(p.state) + ":" +
                std::to_string(h != hoses_.end() ? h->second.cfg.number : 0) + ":" +
                std::to_string(p.uncleared.size()));
        }
    } else if (level == 1) {
        for (const auto& [id, t] : tanks_) {
            if (!inRange(id, t.cfg.number)) continue;
            // A tank entry is number:state:alarms:gauge volume, with the volume rounded down to
            // whole units.
            add(std::to_string(t.cfg.number) + ":" + std::to_string(t.state) + ":" +
                std::to_string(t.alarms) + ":" +
                std::to_string(static_cast<int64_t>(std::floor(t.Gauge()))));
        }
    } else {
        for (int32_t id : ListIds(store_, store::FunctionId::GetSensorsCount,
                                  store::FunctionId::GetSensorByOrdinal)) {
            Bag b;
            // Sensors whose properties cannot be read are skipped. Their numbers come from the
            // properties bag, so each must carry Number.
            if (!ReadBag(store_, store::FunctionId::GetSensorProperties, {Value::I32(id)}, b))
                continue;
            const int32_t number = static_cast<int32_t>(b.Find("Number")->AsInt());
            if (!inRange(id, number)) continue;
            auto st = sensors_.find(id);
            // A sensor with no recorded status reports 0 and 1 as its two values.
            add(std::to_string(number) + ":" +
                std::to_string(st != sensors_.end() ? st->second.first : 0) + ":" +
                std::to_string(st != sensors_.end() ? st->second.second : 1));
        }
    }
    if (!found) return QUENDRIL_NOT_FOUND;
    // Widens each byte to one UTF-16 unit, which holds because the text contains only digits, ':'
    // and ';'.
    text.assign(s.begin(), s.end());
    return QUENDRIL_OK;
}

int32_t Model::Density(int32_t id, double& density) const {
    const Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    const Hose* h = nullptr;
    // The lifted nozzle's hose is preferred. Without one, the first hose of the pump in the
    // iteration order of hoses_ is used.
    if (auto it = hoses_.find(p->nozzle); it != hoses_.end()) h = &it->second;
    for (const auto& [hid, hose] : hoses_)
        if (!h && hose.cfg.pumpId == id) h = &hose;
    // A pump with no hoses gives not found. A missing tank or grade still gives a density, with
    // the type taken as 1.
    if (!h) return QUENDRIL_NOT_FOUND;
    auto t = tanks_.find(h->cfg.tankId);
    auto g = t != tanks_.end() ? grades_.find(t->second.cfg.gradeId) : grades_.end();
    // kg per litre at 15 degrees by grade type: 2 diesel, 3 liquefied gas, others petrol.
    const int16_t type = g != grades_.end() ? g->second.type : 1;
    density = type == 2 ? 0.835 : type == 3 ? 0.540 : 0.745;
    return QUENDRIL_OK;
}

}  // namespace wyrlan::forecourt
