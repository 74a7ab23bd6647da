#include "wyrlan/forecourt/ledger.h"

#include <algorithm>
#include <cstdio>

namespace wyrlan::forecourt {

namespace {

// Reads a record's fields in order; a field past the end reads as the default given.
struct Reader {
    const std::vector<Value>& v;
    size_t at = 0;
    int64_t Int(int64_t fallback = 0) { return at < v.size() ? v[at++].AsInt() : (++at, fallback); }
    double Real(double fallback = 0) {
        return at < v.size() ? v[at++].AsDouble() : (++at, fallback);
    }
    std::u16string Text() { return at < v.size() ? v[at++].AsText() : (++at, std::u16string()); }
};

}  // namespace

std::vector<Value> Ledger::Encode(const Delivery& d) {
    return {Value::I32(d.pumpId),
            Value::I32(d.hoseId),
            Value::I32(d.tankId),
            Value::I32(d.gradeId),
            Value::I16(d.state),
            Value::I16(d.type),
            Value::I16(d.priceLevel),
            Value::F64(d.price),
            Value::F64(d.volume),
            Value::F64(d.value),
            Value::F64(d.volume2),
            Value::Date(d.startedDate),
            Value::Date(d.completedDate),
            Value::Date(d.clearedDate),
            Value::I32(d.lockedBy),
            Value::I32(d.reservedBy),
            Value::I32(d.clearedBy),
            Value::I32(d.attendantId),
            Value::I32(d.cardClientId),
            Value::I64(d.tag),
            Value::F64(d.oldVolumeETot),
            Value::F64(d.oldVolume2ETot),
            Value::F64(d.oldValueETot),
            Value::F64(d.newVolumeETot),
            Value::F64(d.newVolume2ETot),
            Value::F64(d.newValueETot),
            Value::I32(d.duration),
            Value::F64(d.peakFlowRate),
            Value::I16(d.loggedDB),
            Value::I16(d.loggedVolumetric),
            Value::I16(d.external ? 1 : 0),
            Value::I16(d.timedOut ? 1 : 0),
            Value::Text(d.plate),
            Value::Text(d.extTransactionId),
            Value::Text(d.driverId),
            Value::Text(d.authId),
            Value::F64(d.odometer),
            Value::F64(d.odometer2),
            Value::I16(d.authType)};
}

Delivery Ledger::DecodeDelivery(int32_t id, const std::vector<Value>& v) {
    Reader r{v};
    Delivery d;
    d.id = id;
    d.pumpId = static_cast<int32_t>(r.Int());
    d.hoseId = static_cast<int32_t>(r.Int());
    d.tankId = static_cast<int32_t>(r.Int());
    d.gradeId = static_cast<int32_t>(r.Int());
    d.state = static_cast<int16_t>(r.Int());
    d.type = static_cast<int16_t>(r.Int());
    d.priceLevel = static_cast<int16_t>(r.Int(1));
    d.price = r.Real();
    d.volume = r.Real();
    d.value = r.Real();
    d.volume2 = r.Real();
    d.startedDate = r.Real();
    d.completedDate = r.Real();
    d.clearedDate = r.Real();
    d.lockedBy = static_cast<int32_t>(r.Int(kNobody));
    d.reservedBy = static_cast<int32_t>(r.Int(kNobody));
    d.clearedBy = static_cast<int32_t>(r.Int(kNobody));
    d.attendantId = static_cast<int32_t>(r.Int(kNobody));
    d.cardClientId = static_cast<int32_t>(r.Int(kNobody));
    d.tag = r.Int(kNoTag);
    d.oldVolumeETot = r.Real();
    d.oldVolume2ETot = r.Real();
    d.oldValueETot = r.Real();
    d.newVolumeETot = r.Real();
    d.newVolume2ETot = r.Real();
    d.newValueETot = r.Real();
    d.duration = static_cast<int32_t>(r.Int());
    d.peakFlowRate = r.Real();
    d.loggedDB = static_cast<int16_t>(r.Int());
    d.loggedVolumetric = static_cast<int16_t>(r.Int());
    d.external = r.Int() != 0;
    d.timedOut = r.Int() != 0;
    d.plate = r.Text();
    d.extTransactionId = r.Text();
    d.driverId = r.Text();
    d.authId = r.Text();
    d.odometer = r.Real();
    d.odometer2 = r.Real();
    d.authType = static_cast<int16_t>(r.Int());
    return d;
}

void Ledger::Batch::Put(const Delivery& d) {
    records_.push_back({kDeliveries, d.id, Encode(d), false});
}

void Ledger::Batch::Put(const Hose& h) {
    std::vector<Value> v = {
        Value::F64(h.elecVolume), Value::F64(h.elecValue),   Value::F64(h.theoVolume),
        Value::F64(h.theoValue),  Value::F64(h.elecVolume2), Value::F64(h.delVolume),
        Value::F64(h.delValue),   Value::F64(h.delVolume2),  Value::I32(h.delCount)};
    for (const Period& p : h.periods) {
        v.insert(
            v.end(),
            {Value::F64(p.openVolume), Value::F64(p.openValue), Value::Date(p.openedDate),
             Value::I16(p.closedOnce ? 1 : 0), Value::F64(p.startVolume), Value::F64(p.startValue),
             Value::F64(p.endVolume), Value::F64(p.endValue), Value::Date(p.closeDate)});
    }
    records_.push_back({kHoses, h.cfg.id, std::move(v), false});
}

void Ledger::Batch::Put(const Tank& t) {
    records_.push_back(
        {kTanks,
         t.cfg.id,
         {Value::F64(t.base), Value::F64(t.theo), Value::F64(t.water), Value::F64(t.temperature),
          Value::F64(t.dropRemaining), Value::F64(t.leakPerMs), Value::I16(t.probeFault ? 1 : 0)},
         false});
}

void Ledger::Batch::PutNextDeliveryId(int32_t next) {
    records_.push_back({kCounters, 1, {Value::I32(next)}, false});
}

void Ledger::Batch::RemoveDelivery(int32_t id) {
    records_.push_back({kDeliveries, id, {}, true});
}

bool Ledger::Commit(Batch& batch) {
    if (batch.records_.empty()) return true;
    int32_t rc = store_.PutLive(batch.records_);
    batch.records_.clear();
    if (rc != 0) std::fprintf(stderr, "forecourt: the store refused live records (%d)\n", rc);
    return rc == 0;
}

void Ledger::LoadAll() {
    if (loaded_) return;
    loaded_ = true;
    hoses_ = store_.LoadLive(kHoses);
    tanks_ = store_.LoadLive(kTanks);
}

std::vector<Delivery> Ledger::LoadDeliveries() {
    std::vector<Delivery> out;
    for (const auto& r : store_.LoadLive(kDeliveries))
        out.push_back(DecodeDelivery(r.id, r.fields));
    return out;
}

const std::vector<Value>* Ledger::Kept(const std::vector<store::Store::LiveRecord>& records,
                                       int32_t id) {
    LoadAll();
    auto it =
        std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == id; });
    return it == records.end() ? nullptr : &it->fields;
}

bool Ledger::LoadHose(Hose& h) {
    const std::vector<Value>* fields = Kept(hoses_, h.cfg.id);
    if (!fields) return false;
    Reader r{*fields};
    h.elecVolume = r.Real();
    h.elecValue = r.Real();
    h.theoVolume = r.Real();
    h.theoValue = r.Real();
    h.elecVolume2 = r.Real();
    h.delVolume = r.Real();
    h.delValue = r.Real();
    h.delVolume2 = r.Real();
    h.delCount = static_cast<int32_t>(r.Int());
    for (Period& p : h.periods) {
        p.openVolume = r.Real(h.elecVolume);
        p.openValue = r.Real(h.elecValue);
        p.openedDate = r.Real();
        p.closedOnce = r.Int() != 0;
        p.startVolume = r.Real();
        p.startValue = r.Real();
        p.endVolume = r.Real();
        p.endValue = r.Real();
        p.closeDate = r.Real();
    }
    return true;
}

bool Ledger::LoadTank(Tank& t) {
    const std::vector<Value>* fields = Kept(tanks_, t.cfg.id);
    if (!fields) return false;
    Reader r{*fields};
    t.base = r.Real();
    t.theo = r.Real();
    t.water = r.Real();
    t.temperature = r.Real(15);
    t.dropRemaining = r.Real();
    t.leakPerMs = r.Real();
    t.probeFault = r.Int() != 0;
    return true;
}

int32_t Ledger::LoadNextDeliveryId() {
    for (const auto& r : store_.LoadLive(kCounters))
        if (r.id == 1 && !r.fields.empty()) return static_cast<int32_t>(r.fields[0].AsInt());
    return 1;
}

}  // namespace wyrlan::forecourt
