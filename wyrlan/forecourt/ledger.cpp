/*
 * Turns deliveries, hose totals and tank readings into ordered lists of Values and back, through
 * one field tuple per kind, and moves them to and from the store as live records. Batch's Put
 * calls encode at once and queue records, and Commit hands the whole queue to PutLive in one call.
 * Hose and tank records are loaded once, on the first LoadHose or LoadTank, and reused after that.
 * Deliveries and the counter are read from the store on every call.
 */
#include "wyrlan/forecourt/ledger.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <type_traits>

namespace wyrlan::forecourt {

namespace {

// The fields of each record, in their order: a field added later goes at the end, and reads as
// its default from an older record.
template <class D>
auto Fields(D& d) {
    // The id is not among the fields: it is the record's key, and DecodeDelivery sets it apart.
    return std::tie(d.pumpId, d.hoseId, d.tankId, d.gradeId, d.state, d.type, d.priceLevel, d.price,
                    d.volume, d.value, d.volume2, d.startedDate, d.completedDate, d.clearedDate,
                    d.lockedBy, d.reservedBy, d.clearedBy, d.attendantId, d.cardClientId, d.tag,
                    d.oldVolumeETot, d.oldVolume2ETot, d.oldValueETot, d.newVolumeETot,
                    d.newVolume2ETot, d.newValueETot, d.duration, d.peakFlowRate, d.loggedDB,
                    d.loggedVolumetric, d.external, d.timedOut, d.plate, d.extTransactionId,
                    d.driverId, d.authId, d.odometer, d.odometer2, d.authType);
}

template <class P>
auto PeriodFields(P& p) {
    return std::tie(p.openVolume, p.openValue, p.openedDate, p.closedOnce, p.startVolume,
                    p.startValue, p.endVolume, p.endValue, p.closeDate);
}

template <class H>
auto HoseFields(H& h) {
    // The four periods are listed by hand, so a change of kPeriodTypes needs this list changed
    // too.
    static_assert(kPeriodTypes == 4);
    return std::tuple_cat(
        std::tie(h.elecVolume, h.elecValue, h.theoVolume, h.theoValue, h.elecVolume2, h.delVolume,
                 h.delValue, h.delVolume2, h.delCount),
        PeriodFields(h.periods[0]), PeriodFields(h.periods[1]), PeriodFields(h.periods[2]),
        PeriodFields(h.periods[3]));
}

template <class T>
auto TankFields(T& t) {
    return std::tie(t.base, t.theo, t.water, t.temperature, t.dropRemaining, t.leakPerMs,
                    t.probeFault);
}

template <class T>
Value ToValue(const T& v) {
    // bool is tested before the integer cases and stored as a 16-bit 0 or 1; any other integer
    // type, int64_t tags included, goes out as I64.
    if constexpr (std::is_same_v<T, bool>) {
        return Value::I16(v ? 1 : 0);
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        return Value::Text(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return Value::F64(v);
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return Value::I16(v);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return Value::I32(v);
    } else {
        return Value::I64(v);
    }
}

template <class T>
void FromValue(const Value& v, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        out = v.AsInt() != 0;
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        out = v.AsText();
    } else if constexpr (std::is_floating_point_v<T>) {
        out = v.AsDouble();
    } else {
        // Integers come back through AsInt and are narrowed with a cast to the field's type.
        out = static_cast<T>(v.AsInt());
    }
}

template <class Tuple>
std::vector<Value> Encode(const Tuple& fields) {
    std::vector<Value> out;
    // The comma fold keeps the tuple's order, so position k of a record is field k.
    std::apply([&](const auto&... f) { (out.push_back(ToValue(f)), ...); }, fields);
    return out;
}

template <class Tuple>
void Decode(const std::vector<Value>& v, Tuple fields) {
    size_t k = 0;
    // Fields past the end of a shorter record are skipped and keep what they held: the defaults of
    // a fresh Delivery, or the hose's or tank's current values in LoadHose and LoadTank.
    std::apply([&](auto&... f) { ((k < v.size() ? FromValue(v[k], f) : void(), ++k), ...); },
               fields);
}

}  // namespace

std::vector<Value> Ledger::Encode(const Delivery& d) {
    return forecourt::Encode(Fields(d));
}

Delivery Ledger::DecodeDelivery(int32_t id, const std::vector<Value>& v) {
    Delivery d;
    d.id = id;
    forecourt::Decode(v, Fields(d));
    return d;
}

void Ledger::Batch::Put(const Delivery& d) {
    records_.push_back({kDeliveries, d.id, Encode(d), false});
}

void Ledger::Batch::Put(const Hose& h) {
    records_.push_back({kHoses, h.cfg.id, forecourt::Encode(HoseFields(h)), false});
}

void Ledger::Batch::Put(const Tank& t) {
    records_.push_back({kTanks, t.cfg.id, forecourt::Encode(TankFields(t)), false});
}

void Ledger::Batch::PutNextDeliveryId(int32_t next) {
    // The counter kind holds one record, id 1, whose only field is the next delivery ID.
    records_.push_back({kCounters, 1, {Value::I32(next)}, false});
}

void Ledger::Batch::RemoveDelivery(int32_t id) {
    records_.push_back({kDeliveries, id, {}, true});
}

bool Ledger::Commit(Batch& batch) {
    // An empty batch never reaches the store and counts as written.
    if (batch.records_.empty()) return true;
    int32_t rc = store_.PutLive(batch.records_);
    // The batch is cleared before the result is checked, so a refused batch is dropped rather than
    // sent again by the next Commit.
    batch.records_.clear();
    if (rc != 0) std::fprintf(stderr, "forecourt: the store refused live records (%d)\n", rc);
    return rc == 0;
}

void Ledger::LoadAll() {
    // loaded_ is set first, so the two loads happen once per Ledger; later commits are not read
    // back into hoses_ and tanks_.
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
    forecourt::Decode(*fields, HoseFields(h));
    return true;
}

bool Ledger::LoadTank(Tank& t) {
    const std::vector<Value>* fields = Kept(tanks_, t.cfg.id);
    if (!fields) return false;
    forecourt::Decode(*fields, TankFields(t));
    return true;
}

int32_t Ledger::LoadNextDeliveryId() {
    for (const auto& r : store_.LoadLive(kCounters))
        if (r.id == 1 && !r.fields.empty()) return static_cast<int32_t>(r.fields[0].AsInt());
    return 1;
}

}  // namespace wyrlan::forecourt
