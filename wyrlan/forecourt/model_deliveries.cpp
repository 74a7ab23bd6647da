// Deliveries: opening on the first drop, completion (tank, totals, stack), locks, clears, the
// count and ordinal walks, and the deliveries a client opens and ends itself.
#include <algorithm>
#include <cmath>
#include <utility>

#include "quendril/include/quendril.h"
#include "wyrlan/forecourt/model.h"

namespace wyrlan::forecourt {

namespace {

// Relative comparison: a and b count as equal within 1e-6 times the larger of 1 and |a|. For a =
// 1000 the tolerance is 0.001; for a = 0.5 it is 1e-6. The scale is taken from a alone, so callers
// pass the client's value first and the stored one second.
bool Same(double a, double b) {
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
}

}  // namespace

Delivery* Model::FindDelivery(int32_t id) {
    return FindIn(deliveries_, id);
}
const Delivery* Model::FindDelivery(int32_t id) const {
    return FindIn(deliveries_, id);
}

// Builds a delivery from the pump's current authorisation and the hose that was lifted, and stores
// it in memory only; no ledger batch is written here. The ID is taken by post-increment, so each
// call uses the next ID in turn. The grade comes from the hose's tank and is 0 when that tank is
// unknown.
Delivery& Model::OpenDelivery(Pump& p, const Hose& h) {
    Delivery d;
    d.id = nextDeliveryId_++;
    d.pumpId = p.cfg.id;
    d.hoseId = h.cfg.id;
    d.tankId = h.cfg.tankId;
    auto t = tanks_.find(h.cfg.tankId);
    d.gradeId = t != tanks_.end() ? t->second.cfg.gradeId : 0;
    d.type = p.auth.type;
    d.priceLevel = LevelFor(p, p.auth.priceLevel);
    // An authorised price above zero wins; otherwise the hose's price at the chosen level applies.
    // For example, an authorised price of 0 with level 2 gives PriceOf(h, 2).
    d.price = p.auth.price > 0 ? p.auth.price : PriceOf(h, d.priceLevel);
    d.reservedBy = p.auth.by;
    // The attendant named in the authorisation takes precedence; kNobody there falls back to
    // whoever is logged on at the pump.
    d.attendantId = p.auth.attendantId != kNobody ? p.auth.attendantId : p.attendantId;
    d.cardClientId = p.auth.cardClientId;
    d.tag = p.auth.tag;
    d.plate = p.auth.plate;
    d.extTransactionId = p.auth.extTransactionId;
    d.driverId = p.auth.driverId;
    d.authId = p.auth.authId;
    d.odometer = p.auth.odometer;
    d.odometer2 = p.auth.odometer2;
    d.authType = p.auth.authType;
    // These opening totals are provisional: Finish reads them again from the hose at completion,
    // so that old and new bracket exactly this delivery.
    d.oldVolumeETot = h.elecVolume;
    d.oldValueETot = h.elecValue;
    d.oldVolume2ETot = h.elecVolume2;
    d.startedDate = clock_.Date();
    // CompleteDelivery finds the running delivery through p.delivery, so this link must be set
    // before the pump reports any volume.
    p.delivery = d.id;
    p.shownLevel = d.priceLevel;
    p.shownPrice = d.price;
    // Bumping generation_ makes the cached walks in IdsOf and CountFiltered rebuild on their next
    // use.
    ++generation_;
    // Returns a reference to the element stored in deliveries_, not to the local d, so callers'
    // changes land in the model.
    return deliveries_[d.id] = d;
}

// Final figures of `d`, its hose's totals and its tank's volume, into `batch`. The hose and
// tank in the model move here; the caller commits the batch.
void Model::Finish(Delivery& d, Ledger::Batch& batch, std::optional<double> exactValue) {
    // With the pump gone, 3 volume decimals and 2 value decimals are assumed.
    const Pump* p = FindPump(d.pumpId);
    const int volumeDecimals = p ? DecimalsOf(p->cfg.volumeFormat) : 3;
    const int valueDecimals = p ? DecimalsOf(p->cfg.valueFormat) : 2;
    // External deliveries keep the volume the client reported; only metered ones go through
    // RoundTo.
    if (!d.external) d.volume = RoundTo(d.volume, volumeDecimals);
    // Without an exact value, the value is volume times price, passed through RoundTo at the value
    // decimals. For example, 10 times 1.459 gives 14.59.
    d.value = exactValue ? *exactValue : RoundTo(d.volume * d.price, valueDecimals);

    auto h = hoses_.find(d.hoseId);
    if (h != hoses_.end()) {
        Hose& hose = h->second;
        // The old totals are reread here, so that old plus this delivery equals new. Electronic,
        // theoretical and delivered counters all grow by the same amounts, and delCount adds one.
        d.oldVolumeETot = hose.elecVolume;
        d.oldValueETot = hose.elecValue;
        d.oldVolume2ETot = hose.elecVolume2;
        hose.elecVolume += d.volume;
        hose.elecValue += d.value;
        hose.elecVolume2 += d.volume2;
        hose.theoVolume += d.volume;
        hose.theoValue += d.value;
        hose.delVolume += d.volume;
        hose.delValue += d.value;
        hose.delVolume2 += d.volume2;
        hose.delCount += 1;
        batch.Put(hose);
        d.newVolumeETot = hose.elecVolume;
        d.newValueETot = hose.elecValue;
        d.newVolume2ETot = hose.elecVolume2;
    } else {
        // Its hose is gone: the delivery moved no totals.
        d.newVolumeETot = d.oldVolumeETot;
        d.newValueETot = d.oldValueETot;
        d.newVolume2ETot = d.oldVolume2ETot;
    }
    // The tank's base and theoretical volumes both fall by the delivered volume; a missing tank is
    // simply skipped.
    if (Tank* t = FindTank(d.tankId)) {
        t->base -= d.volume;
        t->theo -= d.volume;
        batch.Put(*t);
    }
    d.completedDate = clock_.Date();
    // Dates are in days, so multiplying by 86400 gives seconds. For example, 0.0005 days is 43.2
    // s, which becomes 43. The 1e-6 guards against a floor landing just below a whole second, and
    // the clamp keeps the result inside int32 range.
    const double seconds = (d.completedDate - d.startedDate) * 86400.0;
    d.duration = static_cast<int32_t>(std::clamp(std::floor(seconds + 1e-6), 0.0, 2e9));
    // The finished delivery becomes the pump's current one; any earlier current delivery is
    // demoted just below.
    d.state = kDeliveryCurrent;
    // An unpaid delivery the pump still holds goes on the stack: nothing is refused at completion.
    if (p) {
        // CompleteDelivery inserts d into uncleared only after Finish, and the id check covers
        // callers that have already inserted it. Each demoted delivery is collected in stackedNow_
        // so that AnnounceCompleted can push it.
        for (int32_t id : p->uncleared) {
            Delivery* other = FindDelivery(id);
            if (other && other->id != d.id && other->state == kDeliveryCurrent) {
                other->state = kDeliveryStacked;
                batch.Put(*other);
                stackedNow_.push_back(other->id);
            }
        }
    }
    // d goes into the batch last, after the hose, the tank and any stacked deliveries.
    batch.Put(d);
    ++generation_;
}

// The pump is released first, so even a missing delivery leaves the pump with no running delivery
// and no flow rate.
void Model::CompleteDelivery(Pump& p, bool nozzleStillOut) {
    Delivery* d = FindDelivery(p.delivery);
    p.delivery = 0;
    p.rate = 0;
    if (!d) return;
    std::optional<double> exact;
    // A value preset stops the pump exactly at the value.
    if (p.auth.HasLimit() && p.auth.limitType == kLimitValue && d->price > 0 &&
        d->volume >= p.auth.limit / d->price - 1e-9)
        exact = p.auth.limit;
    // A volume preset clamps the volume to the limit when it is reached within 1e-9. For example,
    // 40.0000000005 against a limit of 40 becomes 40.
    if (p.auth.HasLimit() && p.auth.limitType == kLimitVolume && d->volume >= p.auth.limit - 1e-9)
        d->volume = p.auth.limit;
    // The tank stops counting the running volume; Finish takes the delivered one from it.
    if (Tank* t = FindTank(d->tankId)) t->draw = std::max(0.0, t->draw - d->volume);
    Ledger::Batch batch;
    // stackedNow_ is emptied before Finish so that it holds only what this completion stacks.
    stackedNow_.clear();
    Finish(*d, batch, exact);
    ledger_.Commit(batch);
    // The pump now holds d as unpaid. Because this happens after Finish, the stacking loop there
    // saw only the earlier deliveries.
    p.uncleared.insert(d->id);
    p.shownVolume = d->volume;
    p.shownValue = d->value;

    // Events go out before the authorisation ends and before the pump's state change, so clients
    // see the completed delivery before the pump moves on.
    AnnounceCompleted(*d);
    EndAuthorisation(p);
    // A nozzle still out leaves the pump finished; otherwise RestState picks the state to fall
    // back to. When the state does not change, only the pump record is pushed.
    const int16_t next = nozzleStillOut ? static_cast<int16_t>(kPumpFinished) : RestState(p);
    if (p.state == next) {
        PushPump(p);
    } else {
        SetState(p, next);
    }
    if (Tank* t = FindTank(d->tankId)) PushTank(*t);
    p.pushedVolume = -1;
    // The callback runs after all pushes. Forget comes last, so the completed delivery is
    // announced before any cleared delivery is dropped.
    if (onCompleted) onCompleted(*d);
    Forget();
}

// The events of a completion: the deliveries it stacked, the delivery, its log record and its
// hose's totals.
void Model::AnnounceCompleted(const Delivery& d) {
    // Each ID in stackedNow_ is dereferenced without a null check; Finish put those IDs there from
    // deliveries it had just found.
    for (int32_t id : stackedNow_) PushStacked(*FindDelivery(id));
    stackedNow_.clear();
    PushDelivery(d);
    // Kind 6 carries the delivery's full DeliveryBag.
    Push(6, DeliveryBag(d));
    if (auto h = hoses_.find(d.hoseId); h != hoses_.end())
        PushHoseTotals(h->second, d.volume, d.value);
}

// A stacked delivery is announced twice: first as kind 8 carrying only its ID, then as the full
// delivery record.
void Model::PushStacked(const Delivery& d) {
    Bag s;
    s.Set("DeliveryID", Value::I32(d.id));
    Push(8, s);
    PushDelivery(d);
}

// Cleared deliveries past kRetainedCleared are forgotten, oldest first.
void Model::Forget() {
    // The first return is quick: with no more than kRetainedCleared deliveries in total, there
    // cannot be that many cleared ones. Only cleared deliveries are ever removed.
    if (deliveries_.size() <= kRetainedCleared) return;
    size_t cleared = 0;
    for (const auto& [id, d] : deliveries_) cleared += d.state == kDeliveryCleared;
    if (cleared <= kRetainedCleared) return;
    Ledger::Batch batch;
    // Cleared deliveries go in the map's iteration order until exactly kRetainedCleared remain.
    // For example, with three too many, the first three cleared ones met are erased from both
    // memory and the ledger.
    for (auto it = deliveries_.begin(); it != deliveries_.end() && cleared > kRetainedCleared;) {
        if (it->second.state == kDeliveryCleared) {
            batch.RemoveDelivery(it->first);
            it = deliveries_.erase(it);
            --cleared;
        } else {
            ++it;
        }
    }
    ledger_.Commit(batch);
    ++generation_;
}

// ---- the walks ----

const std::vector<int32_t>& Model::IdsOf(DeliverySet set) const {
    // Each set has its own cache, stamped with the generation it was built at, and it is rebuilt
    // only when generation_ has moved. The returned vector stays valid until that set is rebuilt.
    auto& cache = setCache_[static_cast<size_t>(set)];
    if (cache.at == generation_) return cache.ids;
    cache.ids.clear();
    // IDs follow the iteration order of deliveries_, so ordinals are positions in that order.
    for (const auto& [id, d] : deliveries_) {
        bool in = false;
        switch (set) {
            case DeliverySet::kUncleared:
                in = d.Uncleared();
                break;
            case DeliverySet::kAll:
                in = true;
                break;
            case DeliverySet::kNotLogged:
                in = d.Completed() && d.loggedDB == 0;
                break;
            case DeliverySet::kNotVolLogged:
                in = d.Completed() && d.loggedVolumetric == 0;
                break;
        }
        if (in) cache.ids.push_back(id);
    }
    cache.at = generation_;
    return cache.ids;
}

int32_t Model::CountDeliveries(DeliverySet set) const {
    return static_cast<int32_t>(IdsOf(set).size());
}

int32_t Model::DeliveryByOrdinal(DeliverySet set, int32_t ordinal, int32_t& id) const {
    const auto& ids = IdsOf(set);
    // Ordinals are 1-based: 1 gives ids[0], and 0 or anything past the end gives
    // QUENDRIL_NOT_FOUND with id left untouched.
    if (ordinal < 1 || static_cast<size_t>(ordinal) > ids.size()) return QUENDRIL_NOT_FOUND;
    id = ids[static_cast<size_t>(ordinal) - 1];
    return QUENDRIL_OK;
}

bool Model::Matches(const Delivery& d, const DeliveryFilter& f) const {
    // -1 in a filter field means any value. Each other value must match exactly.
    auto is = [](int64_t filter, int64_t v) { return filter == -1 || filter == v; };
    const Pump* p = FindPump(d.pumpId);
    auto h = hoses_.find(d.hoseId);
    auto t = tanks_.find(d.tankId);
    auto g = grades_.find(d.gradeId);
    auto a = attendants_.find(d.attendantId);
    if (!is(f.pumpId, d.pumpId) || !is(f.hoseId, d.hoseId) || !is(f.gradeId, d.gradeId) ||
        !is(f.tankId, d.tankId) || !is(f.lockedBy, d.lockedBy) || !is(f.reservedBy, d.reservedBy) ||
        !is(f.state, d.state) || !is(f.loggedDB, d.loggedDB) ||
        !is(f.loggedVolumetric, d.loggedVolumetric) || !is(f.type, d.type) || !is(f.tag, d.tag) ||
        !is(f.attendantId, d.attendantId) || !is(f.cardClientId, d.cardClientId))
        return false;
    // Numbers are looked up through the linked pump, hose, tank, grade or attendant. A missing
    // object reads as 0 (or kNoTag for tags), so a filter of 0 picks deliveries whose link is
    // gone.
    if (!is(f.pumpNumber, p ? p->cfg.number : 0)) return false;
    if (!is(f.hoseNumber, h != hoses_.end() ? h->second.cfg.number : 0)) return false;
    if (!is(f.hosePhysicalNumber, h != hoses_.end() ? h->second.cfg.physicalNumber : 0))
        return false;
    if (!is(f.tankNumber, t != tanks_.end() ? t->second.cfg.number : 0)) return false;
    if (!is(f.gradeNumber, g != grades_.end() ? g->second.number : 0)) return false;
    if (!is(f.attendantNumber, a != attendants_.end() ? a->second.number : 0)) return false;
    if (!is(f.attendantTag, a != attendants_.end() ? a->second.tag : kNoTag)) return false;
    // The card client is looked up only when one of its two filters is set.
    if (f.cardClientNumber != -1 || f.cardClientTag != -1) {
        const CardClientInfo* c = CardClient(d.cardClientId);
        if (!is(f.cardClientNumber, c ? c->number : 0) || !is(f.cardClientTag, c ? c->tag : kNoTag))
            return false;
    }
    // Either date bound excludes deliveries that are not completed. Both bounds are inclusive, and
    // 0 or below disables a bound.
    if (f.startDate > 0 && !(d.Completed() && d.completedDate >= f.startDate)) return false;
    if (f.endDate > 0 && !(d.Completed() && d.completedDate <= f.endDate)) return false;
    return true;
}

int32_t Model::CountFiltered(const DeliveryFilter& f) {
    // Only one filter result is cached. A different filter or a newer generation rebuilds
    // filtered_.
    if (!(filteredAt_ == generation_ && filter_ == f)) {
        filtered_.clear();
        for (const auto& [id, d] : deliveries_)
            if (Matches(d, f)) filtered_.push_back(id);
        filter_ = f;
        filteredAt_ = generation_;
    }
    return static_cast<int32_t>(filtered_.size());
}

int32_t Model::FilteredByOrdinal(const DeliveryFilter& f, int32_t ordinal, int32_t& id) {
    // CountFiltered must run first, because filtered_ is valid only for the filter just passed.
    const int32_t n = CountFiltered(f);
    if (ordinal < 1 || ordinal > n) return QUENDRIL_NOT_FOUND;
    id = filtered_[static_cast<size_t>(ordinal) - 1];
    return QUENDRIL_OK;
}

// ---- locks, clears, acknowledgements ----

// Writes `copy` over the delivery it copies once it is durable; false when the store refused.
bool Model::Commit(const Delivery& copy) {
    // Durable first: memory changes only after the ledger accepts the write, so a refusal leaves
    // the model unchanged.
    Ledger::Batch b;
    b.Put(copy);
    if (!ledger_.Commit(b)) return false;
    deliveries_[copy.id] = copy;
    ++generation_;
    return true;
}

// The checks run in order: unknown ID, no client, state, own lock (which succeeds with nothing
// written), then another client's lock. The change is made on a copy, so a failed commit leaves
// the original as it was.
int32_t Model::LockDelivery(int32_t client, int32_t id) {
    const Delivery* d = FindDelivery(id);
    if (!d) return QUENDRIL_NOT_FOUND;
    if (client == kNobody) return QUENDRIL_NOT_ALLOWED;
    if (!d->Uncleared()) return QUENDRIL_WRONG_STATE;
    if (d->lockedBy == client) return QUENDRIL_OK;
    if (d->lockedBy != kNobody) return QUENDRIL_LOCKED_BY_OTHER;
    Delivery copy = *d;
    copy.lockedBy = client;
    if (!Commit(copy)) return QUENDRIL_INTERNAL_ERROR;
    PushDelivery(copy);
    return QUENDRIL_OK;
}

int32_t Model::UnlockDelivery(int32_t client, int32_t id) {
    const Delivery* d = FindDelivery(id);
    if (!d) return QUENDRIL_NOT_FOUND;
    // Unlocking an unlocked delivery succeeds for any client. Another client's lock is reported
    // before the state is checked.
    if (d->lockedBy == kNobody) return QUENDRIL_OK;
    if (d->lockedBy != client) return QUENDRIL_LOCKED_BY_OTHER;
    if (!d->Uncleared()) return QUENDRIL_WRONG_STATE;
    Delivery copy = *d;
    copy.lockedBy = kNobody;
    if (!Commit(copy)) return QUENDRIL_INTERNAL_ERROR;
    PushDelivery(copy);
    return QUENDRIL_OK;
}

int32_t Model::ClearDelivery(int32_t client, int32_t id, int16_t type, bool lockFirst) {
    const Delivery* d = FindDelivery(id);
    if (!d) return QUENDRIL_NOT_FOUND;
    // A type of -1 keeps the delivery's type; 0 to kLastDeliveryType replaces it.
    if (type < -1 || type > kLastDeliveryType) return QUENDRIL_BAD_ARGUMENT;
    if (lockFirst && client == kNobody) return QUENDRIL_NOT_ALLOWED;
    // Without lockFirst, an unlocked delivery can be cleared by any client, kNobody included. With
    // lockFirst, the cleared delivery stays locked by the caller.
    if (d->lockedBy != kNobody && d->lockedBy != client) return QUENDRIL_LOCKED_BY_OTHER;
    if (!d->Uncleared()) return QUENDRIL_WRONG_STATE;
    Delivery copy = *d;
    copy.state = kDeliveryCleared;
    copy.clearedBy = client;
    copy.clearedDate = clock_.Date();
    if (lockFirst) copy.lockedBy = client;
    if (type >= 0) copy.type = type;
    if (!Commit(copy)) return QUENDRIL_INTERNAL_ERROR;
    AfterClear(copy);
    return QUENDRIL_OK;
}

// Kind 7 is the delivery's bag plus ClearedBy. The pump then stops holding the delivery as unpaid
// and is pushed, and Forget may drop old cleared deliveries.
void Model::AfterClear(const Delivery& d) {
    Bag c = DeliveryBag(d);
    c.Set("ClearedBy", Value::I32(d.clearedBy));
    Push(7, c);
    PushDelivery(d);
    if (Pump* p = FindPump(d.pumpId)) {
        p->uncleared.erase(d.id);
        PushPump(*p);
    }
    Forget();
}

int32_t Model::AckDelivery(int32_t id, bool volumetric) {
    const Delivery* d = FindDelivery(id);
    if (!d) return QUENDRIL_NOT_FOUND;
    // Only completed deliveries can be acknowledged. Each call sets one of the two logged flags
    // and commits, even when the flag is already 1, and no event is pushed.
    if (!d->Completed()) return QUENDRIL_WRONG_STATE;
    Delivery copy = *d;
    (volumetric ? copy.loggedVolumetric : copy.loggedDB) = 1;
    return Commit(copy) ? QUENDRIL_OK : QUENDRIL_INTERNAL_ERROR;
}

int32_t Model::SetDeliveryFields(int32_t client, int32_t id, const Bag& in) {
    const Delivery* d = FindDelivery(id);
    if (!d) return QUENDRIL_NOT_FOUND;
    if (!d->Completed()) return QUENDRIL_WRONG_STATE;
    if (d->lockedBy != kNobody && d->lockedBy != client) return QUENDRIL_LOCKED_BY_OTHER;
    // Fields missing from the bag fall back to the stored values, so a client may send only what
    // it changes.
    auto num = [&](const char* name, double fallback) {
        const Value* v = in.Find(name);
        return v ? v->AsDouble() : fallback;
    };
    auto whole = [&](const char* name, int64_t fallback) {
        const Value* v = in.Find(name);
        return v ? v->AsInt() : fallback;
    };
    // What the meter measured is not a client's to change: it must come back as it was read.
    const int64_t hose = whole("HoseID", d->hoseId);
    if ((hose != -1 && hose != d->hoseId) || !Same(num("Volume", d->volume), d->volume) ||
        !Same(num("CompletedDT", d->completedDate), d->completedDate) ||
        !Same(num("Duration", d->duration), d->duration) ||
        !Same(num("PeakFlowRate", d->peakFlowRate), d->peakFlowRate))
        return QUENDRIL_BAD_ARGUMENT;
    // The plain totals are those after the delivery, as its records report them.
    const std::pair<const char*, double> totals[] = {
        {"VolumeETot", d->newVolumeETot},     {"NewVolumeETot", d->newVolumeETot},
        {"OldVolumeETot", d->oldVolumeETot},  {"ValueETot", d->newValueETot},
        {"NewValueETot", d->newValueETot},    {"OldValueETot", d->oldValueETot},
        {"Volume2ETot", d->newVolume2ETot},   {"NewVolume2ETot", d->newVolume2ETot},
        {"OldVolume2ETot", d->oldVolume2ETot}};
    // Only totals present in the bag are checked. For example, VolumeETot sent with the old total
    // fails, because it is compared with newVolumeETot.
    for (const auto& [name, want] : totals) {
        const Value* v = in.Find(name);
        if (v && !Same(v->AsDouble(), want)) return QUENDRIL_BAD_ARGUMENT;
    }
    Delivery copy = *d;
    const int64_t state = whole("State", d->state), type = whole("Type", d->type);
    const int64_t level = whole("PriceLevel", d->priceLevel),
                  lockedBy = whole("LockedBy", d->lockedBy);
    copy.price = num("Price", d->price);
    copy.value = num("Value", d->value);
    copy.volume2 = num("Volume2", d->volume2);
    // The type and price level must be in range. Price, value and volume2 must be finite and not
    // negative, except that a refund may carry a negative value.
    if (type < 0 || type > kLastDeliveryType || level < 1 || level > kPriceLevels ||
        !std::isfinite(copy.price) || copy.price < 0 || !std::isfinite(copy.value) ||
        (copy.value < 0 && type != kTypeRefund) || !std::isfinite(copy.volume2) || copy.volume2 < 0)
        return QUENDRIL_BAD_ARGUMENT;
    if (state < kDeliveryCurrent || state > kDeliveryCleared) return QUENDRIL_BAD_ARGUMENT;
    // LockedBy can only be set to kNobody or to the calling client.
    if (lockedBy != kNobody && lockedBy != client) return QUENDRIL_BAD_ARGUMENT;
    if (d->state == kDeliveryCleared && state != kDeliveryCleared) return QUENDRIL_WRONG_STATE;
    const Pump* p = FindPump(d->pumpId);
    // A delivery can become current only when no other delivery the pump holds is current.
    if (state == kDeliveryCurrent && d->state != kDeliveryCurrent && p) {
        for (int32_t other : p->uncleared) {
            const Delivery* o = FindDelivery(other);
            if (o && o->id != id && o->state == kDeliveryCurrent)
                return QUENDRIL_WRONG_STATE;  // one current
        }
    }
    copy.type = static_cast<int16_t>(type);
    copy.priceLevel = static_cast<int16_t>(level);
    copy.state = static_cast<int16_t>(state);
    copy.lockedBy = static_cast<int32_t>(lockedBy);
    // Reservation, attendant, tag and card client are taken from the bag without further checks.
    copy.reservedBy = static_cast<int32_t>(whole("ReservedBy", d->reservedBy));
    copy.attendantId = static_cast<int32_t>(whole("AttendantID", d->attendantId));
    copy.tag = whole("Tag", d->tag);
    copy.cardClientId = static_cast<int32_t>(whole("CardClientID", d->cardClientId));
    const bool clearing = state == kDeliveryCleared && d->state != kDeliveryCleared;
    if (clearing) {
        copy.clearedBy = client;
        const double when = num("ClearedDT", 0);
        // A finite, positive ClearedDT is kept; otherwise the clearing is stamped with the clock's
        // current date.
        copy.clearedDate = std::isfinite(when) && when > 0 ? when : clock_.Date();
    }
    if (!Commit(copy)) return QUENDRIL_INTERNAL_ERROR;
    // A clearing goes through AfterClear, so the pump releases the delivery and Forget runs; any
    // other change is just pushed.
    if (clearing) {
        AfterClear(copy);
    } else {
        PushDelivery(copy);
    }
    return QUENDRIL_OK;
}

int32_t Model::SetDeliveryExt(int32_t id, const std::u16string& plate, double odometer,
                              double odometer2, const std::u16string& extTransactionId,
                              const std::u16string& driverId, const std::u16string& authId,
                              int16_t authType) {
    const Delivery* d = FindDelivery(id);
    if (!d) return QUENDRIL_NOT_FOUND;
    // Only the odometers are validated. The strings and authType replace the stored ones as given.
    // There is no lock or state check and no push.
    if (!std::isfinite(odometer) || !std::isfinite(odometer2) || odometer < 0 || odometer2 < 0)
        return QUENDRIL_BAD_ARGUMENT;
    Delivery copy = *d;
    copy.plate = plate;
    copy.odometer = odometer;
    copy.odometer2 = odometer2;
    copy.extTransactionId = extTransactionId;
    copy.driverId = driverId;
    copy.authId = authId;
    copy.authType = authType;
    return Commit(copy) ? QUENDRIL_OK : QUENDRIL_INTERNAL_ERROR;
}

int32_t Model::GetDeliveryExt(int32_t id, Bag& out) const {
    const Delivery* d = FindDelivery(id);
    if (!d) return QUENDRIL_NOT_FOUND;
    out.SetText("Plate", d->plate);
    out.Set("Odometer", Value::F64(d->odometer));
    out.Set("Odometer2", Value::F64(d->odometer2));
    out.SetText("ExtTransactionID", d->extTransactionId);
    out.SetText("DriverID", d->driverId);
    out.SetText("AuthID", d->authId);
    out.Set("AuthType", Value::I16(d->authType));
    return QUENDRIL_OK;
}

int32_t Model::SetNextDeliveryId(int32_t id) {
    // Never back: an ID must not name two deliveries, also not one already forgotten.
    if (id < nextDeliveryId_) return QUENDRIL_BAD_ARGUMENT;
    Ledger::Batch b;
    b.PutNextDeliveryId(id);
    if (!ledger_.Commit(b)) return QUENDRIL_INTERNAL_ERROR;
    nextDeliveryId_ = id;
    return QUENDRIL_OK;
}

int32_t Model::ExternalStart(int32_t pump, int32_t hose, int16_t level, double price, int32_t& id) {
    Pump* p = FindPump(pump);
    if (!p) return QUENDRIL_NOT_FOUND;
    auto h = hoses_.find(hose);
    if (h == hoses_.end()) return QUENDRIL_NOT_FOUND;
    // The hose must belong to the pump. The level must lie between 0 and kPriceLevels, and the
    // price must be finite and between 0 and 1e6.
    if (h->second.cfg.pumpId != pump || level < 0 || level > kPriceLevels ||
        !std::isfinite(price) || price < 0 || price > 1e6)
        return QUENDRIL_BAD_ARGUMENT;
    Delivery d;
    d.id = nextDeliveryId_;
    d.external = true;
    d.type = kTypeMonitored;
    d.pumpId = pump;
    d.hoseId = hose;
    d.tankId = h->second.cfg.tankId;
    auto t = tanks_.find(d.tankId);
    d.gradeId = t != tanks_.end() ? t->second.cfg.gradeId : 0;
    d.priceLevel = LevelFor(*p, level);
    // A price of 0 takes the hose's price at the level that LevelFor chose.
    d.price = price > 0 ? price : PriceOf(h->second, d.priceLevel);
    d.startedDate = clock_.Date();
    // The delivery and the next ID are written in one batch; memory is updated only after the
    // batch is accepted. The pump's running delivery is not touched, and nothing is pushed.
    Ledger::Batch b;
    b.Put(d);
    b.PutNextDeliveryId(d.id + 1);
    if (!ledger_.Commit(b)) return QUENDRIL_INTERNAL_ERROR;
    ++nextDeliveryId_;
    deliveries_[d.id] = d;
    ++generation_;
    id = d.id;
    return QUENDRIL_OK;
}

int32_t Model::ExternalEnd(int32_t id, double volume, double value, double volume2) {
    Delivery* d = FindDelivery(id);
    if (!d) return QUENDRIL_NOT_FOUND;
    // Only external deliveries that are not yet completed can be ended. Volume is bounded to 1e6,
    // value to 1e9 and volume2 to 1e6.
    if (!d->external || d->Completed()) return QUENDRIL_WRONG_STATE;
    if (!std::isfinite(volume) || volume < 0 || volume > 1e6 || !std::isfinite(value) ||
        value < 0 || value > 1e9 || !std::isfinite(volume2) || volume2 < 0 || volume2 > 1e6)
        return QUENDRIL_BAD_ARGUMENT;
    Ledger::Batch batch;
    // A zero volume removes the delivery instead of completing it. The kind 17 bag is filled
    // before the erase, because d points into deliveries_.
    if (volume == 0) {
        // Nothing was dispensed: a zero delivery.
        batch.RemoveDelivery(id);
        if (!ledger_.Commit(batch)) return QUENDRIL_INTERNAL_ERROR;
        Bag z;
        z.Set("PumpID", Value::I32(d->pumpId));
        z.Set("HoseID", Value::I32(d->hoseId));
        const Pump* p = FindPump(d->pumpId);
        auto h = hoses_.find(d->hoseId);
        z.Set("PumpNumber", Value::I32(p ? p->cfg.number : 0));
        z.Set("HoseNumber", Value::I32(h != hoses_.end() ? h->second.cfg.number : 0));
        deliveries_.erase(id);
        ++generation_;
        Push(17, z);
        return QUENDRIL_OK;
    }
    Delivery copy = *d;
    copy.volume = volume;
    copy.volume2 = volume2;
    // Finish moves the hose, the tank and the pump's unpaid deliveries: as they were, should the
    // store refuse the write.
    std::vector<Hose> hoseBefore;
    std::vector<Tank> tankBefore;
    std::vector<Delivery> unpaidBefore;
    // Finish changes the hose, the tank and the pump's other deliveries in memory before the
    // ledger write, so copies are taken here to restore them. Each unpaid ID is dereferenced
    // without a null check.
    if (auto h = hoses_.find(d->hoseId); h != hoses_.end()) hoseBefore.push_back(h->second);
    if (const Tank* t = FindTank(d->tankId)) tankBefore.push_back(*t);
    if (const Pump* p = FindPump(d->pumpId))
        for (int32_t other : p->uncleared) unpaidBefore.push_back(*FindDelivery(other));
    stackedNow_.clear();
    // The client's value is passed as the exact value, so it is not recomputed from volume times
    // price, and the external volume is not rounded.
    Finish(copy, batch, value);
    // On refusal, the snapshots are put back and stackedNow_ is emptied, so no stacking is
    // announced and *d stays open.
    if (!ledger_.Commit(batch)) {
        for (const Hose& h : hoseBefore) hoses_[h.cfg.id] = h;
        for (const Tank& t : tankBefore) tanks_[t.cfg.id] = t;
        for (const Delivery& o : unpaidBefore) deliveries_[o.id] = o;
        stackedNow_.clear();
        return QUENDRIL_INTERNAL_ERROR;
    }
    *d = copy;
    Pump* p = FindPump(d->pumpId);
    if (p) p->uncleared.insert(id);
    AnnounceCompleted(*d);
    if (p) PushPump(*p);
    if (Tank* t = FindTank(d->tankId)) PushTank(*t);
    if (onCompleted) onCompleted(*d);
    return QUENDRIL_OK;
}

}  // namespace wyrlan::forecourt
