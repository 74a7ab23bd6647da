// Pump control: authorisations, reservations, stops, and the nozzle and trigger of the customer.
// The transitions are those of the table in README.md.
#include <algorithm>
#include <cmath>

#include "quendril/include/quendril.h"
#include "wyrlan/forecourt/model.h"

namespace wyrlan::forecourt {

namespace {

// The reservation a granted authorisation of `type` leaves on the pump.
int16_t LockedReserve(int16_t type, int16_t current) {
    // Maps each authorisation type to the locked reservation it leaves. An unknown type leaves
    // `current` as it is, so the caller's existing reservation survives.
    switch (type) {
        case kTypePrepay:
            return kReservePrepayLocked;
        case kTypePreauth:
            return kReservePreauthLocked;
        case kTypeTerminal:
            return kReserveTerminalLocked;
        case kTypeAttendant:
            return kReserveAttendant;
        case kTypeTag:
            return kReserveTag;
        default:
            return current;
    }
}

// The reservation that stays when such an authorisation is withdrawn: the client still holds
// the pump for its sale.
int16_t UnlockedReserve(int16_t reserve) {
    // Locked reservations fall back to their unlocked family member, and unlocked ones stay as
    // they are. Every other reservation, including attendant and tag, maps to kReserveNone, so
    // withdrawing those authorisations frees the pump.
    switch (reserve) {
        case kReservePrepayLocked:
            return kReservePrepay;
        case kReservePreauthLocked:
            return kReservePreauth;
        case kReserveTerminalLocked:
            return kReserveTerminal;
        case kReservePrepay:
        case kReservePreauth:
        case kReserveTerminal:
            return reserve;
        default:
            return kReserveNone;
    }
}

bool SameFamily(int16_t a, int16_t b) {
    // Compares the unlocked forms, so kReservePrepayLocked matches kReservePrepay. A pair whose
    // unlocked form is 0 never matches, so reservations outside the three families never count as
    // the same family.
    return UnlockedReserve(a) == UnlockedReserve(b) && UnlockedReserve(a) != 0;
}

// The authorisation is withdrawn before the sale is over: the reservation it leaves stays.
void Withdraw(Pump& p) {
    // Unlike EndAuthorisation, this keeps `terminal` and any unlocked reservation. A prepay client
    // whose limit is withdrawn therefore still owns the pump and can authorise it again.
    p.auth = Authorisation{};
    p.reserve = UnlockedReserve(p.reserve);
    // The owner is cleared only when no reservation is left, so an attendant or tag pump becomes
    // free to anyone.
    if (p.reserve == kReserveNone) p.reservedBy = kNobody;
}

}  // namespace

Pump* Model::FindPump(int32_t id) {
    return FindIn(pumps_, id);
}
const Pump* Model::FindPump(int32_t id) const {
    return FindIn(pumps_, id);
}

const Hose* Model::HoseOf(int32_t pump, int32_t number) const {
    // Linear scan over every hose. It returns the first hose matching both pump and logical
    // number, or null when the pump has no such hose.
    for (const auto& [id, h] : hoses_)
        if (h.cfg.pumpId == pump && h.cfg.number == number) return &h;
    return nullptr;
}

int16_t Model::LevelFor(const Pump& p, int16_t asked) const {
    // An explicit level wins, then the pump's default set by SetDefaultPriceLevel, then the
    // configured first level. For example, asked 0, default 0 and priceLevel1 9 with kPriceLevels
    // 4 gives level 1.
    if (asked > 0) return asked;
    if (p.defaultPriceLevel > 0) return p.defaultPriceLevel;
    // The configured level is not checked when it is stored: one out of range means the first.
    return p.cfg.priceLevel1 >= 1 && p.cfg.priceLevel1 <= kPriceLevels ? p.cfg.priceLevel1 : 1;
}

double Model::PriceOf(const Hose& h, int16_t level) const {
    // A level of 0 or less means the pump's own choice. A hose whose pump is missing falls back to
    // level 1.
    if (level <= 0) {
        const Pump* p = FindPump(h.cfg.pumpId);
        level = p ? LevelFor(*p, level) : 1;
    }
    if (level > kPriceLevels) level = 1;
    // A positive hose price overrides the grade price. Without one, the price comes from the grade
    // of the hose's tank. A missing tank or grade gives a price of 0.
    if (level <= 4 && h.cfg.prices[level - 1] > 0) return h.cfg.prices[level - 1];
    auto t = tanks_.find(h.cfg.tankId);
    if (t == tanks_.end()) return 0;
    auto g = grades_.find(t->second.cfg.gradeId);
    if (g == grades_.end()) return 0;
    // A grade with no price at this level falls back to its level-1 price.
    return g->second.prices[level] > 0 ? g->second.prices[level] : g->second.prices[1];
}

void Model::SetState(Pump& p, int16_t state) {
    // Skipping an unchanged state keeps stateSince and avoids an event. Callers that changed other
    // fields must call PushPump themselves, as Grant and CancelAuthorise do.
    if (p.state == state) return;
    p.state = state;
    p.stateSince = clock_.Now();
    PushPump(p);
}

int16_t Model::RestState(const Pump& p) const {
    // The order sets precedence: a fault hides a lock-out, and both hide the nozzle and the
    // authorisation. With the nozzle out, the pump only starts if the active authorisation allows
    // that hose number; otherwise it is calling.
    if (p.faulted) return kPumpFault;
    if (p.disabled) return kPumpLockedOut;
    if (p.NozzleOut()) {
        auto h = hoses_.find(p.nozzle);
        const bool allowed =
            h != hoses_.end() && p.auth.active && p.auth.AllowsHose(h->second.cfg.number);
        return allowed ? kPumpStarting : kPumpCalling;
    }
    return p.auth.active ? kPumpAuthorised : kPumpIdle;
}

int32_t Model::CheckReserve(const Pump& p, int32_t client) const {
    // Only a reserved pump is guarded. An unreserved pump accepts any client.
    if (p.reserve != kReserveNone && p.reservedBy != client) return QUENDRIL_RESERVED_BY_OTHER;
    return QUENDRIL_OK;
}

int32_t Model::CheckLimit(int16_t limitType, double value, int16_t hose, int16_t level,
                          const Pump& p) const {
    // The range check assumes the limit constants run in order from kLimitNone to kLimitVolume.
    if (limitType < kLimitNone || limitType > kLimitVolume) return QUENDRIL_BAD_ARGUMENT;
    if (!std::isfinite(value) || value < 0 || value > 1e9) return QUENDRIL_BAD_ARGUMENT;
    if (level < 0 || level > kPriceLevels) return QUENDRIL_BAD_ARGUMENT;
    if (hose < 0) return QUENDRIL_BAD_ARGUMENT;
    // Hose 0 and 255 pass without a mask check. Any other value is a bit mask where bit n-1 stands
    // for hose number n. For example, 5 (bits 0 and 2) passes if the pump has hose 1 or hose 3.
    if (hose != 0 && hose != 255) {
        bool any = false;
        for (const auto& [id, h] : hoses_)
            any |= h.cfg.pumpId == p.cfg.id && h.cfg.number >= 1 && h.cfg.number <= 15 &&
                   (hose & (1 << (h.cfg.number - 1))) != 0;
        if (!any) return QUENDRIL_BAD_ARGUMENT;  // the mask names none of the pump's hoses
    }
    return QUENDRIL_OK;
}

// A pump holding an unpaid (current) delivery takes another only when it stacks by itself.
int32_t Model::CanTakeDelivery(Pump& p) {
    // Only a delivery in the current state counts. Stacked or missing ids in `uncleared` do not
    // block a new sale.
    const bool holdsOne = std::any_of(p.uncleared.begin(), p.uncleared.end(), [&](int32_t id) {
        const Delivery* d = FindDelivery(id);
        return d && d->state == kDeliveryCurrent;
    });
    if (!holdsOne) return QUENDRIL_OK;
    // In auto mode the current delivery is stacked here, as a side effect of the check. Otherwise
    // the pump refuses until that delivery is cleared or stacked.
    return p.cfg.stackMode == kStackAuto ? StackCurrent(p) : QUENDRIL_WRONG_STATE;
}

int32_t Model::StackCurrent(Pump& p) {
    Delivery* current = nullptr;
    int stacked = 0;
    for (int32_t id : p.uncleared) {
        Delivery* d = FindDelivery(id);
        if (!d) continue;
        if (d->state == kDeliveryCurrent) current = d;
        if (d->state == kDeliveryStacked) ++stacked;
    }
    // Fails when there is no current delivery or the stack already holds kMaxStacked deliveries.
    if (!current || stacked >= kMaxStacked) return QUENDRIL_WRONG_STATE;
    // The change is written to the ledger on a copy first. If the commit fails, the in-memory
    // delivery stays current and nothing is published.
    Delivery copy = *current;
    copy.state = kDeliveryStacked;
    Ledger::Batch b;
    b.Put(copy);
    if (!ledger_.Commit(b)) return QUENDRIL_INTERNAL_ERROR;
    *current = copy;
    ++generation_;
    PushStacked(*current);
    return QUENDRIL_OK;
}

int32_t Model::Grant(Pump& p, Authorisation a) {
    // Checks run before CanTakeDelivery, because that call may stack a delivery, which cannot be
    // undone.
    if (p.faulted || p.disabled) return QUENDRIL_WRONG_STATE;
    if (p.state != kPumpIdle && p.state != kPumpCalling && p.state != kPumpAuthorised &&
        p.state != kPumpPrepayTimedOut)
        return QUENDRIL_WRONG_STATE;
    // An active authorisation may be replaced only by one of the same type, or when it is postpay,
    // or when the pump's prepay has timed out. LoadPreset relies on the same-type case when it
    // changes the limit of an authorised pump.
    if (p.auth.active && p.state != kPumpPrepayTimedOut && a.type != p.auth.type &&
        p.auth.type != kTypePostpay)
        return QUENDRIL_WRONG_STATE;  // a paid authorisation is withdrawn first, not overwritten
    if (int32_t rc = CanTakeDelivery(p)) return rc;
    a.active = true;
    // sinceMs restarts on every grant, including a replacement.
    a.sinceMs = clock_.Now();
    p.auth = a;
    // The new state depends on the nozzle. With the nozzle already out and the hose allowed, the
    // pump goes straight to starting.
    const int16_t next = RestState(p);
    if (p.state == next) {
        PushPump(p);  // the reservation or the limit changed
    } else {
        SetState(p, next);
    }
    return QUENDRIL_OK;
}

int32_t Model::GrantReserved(Pump& p, const Authorisation& a, int16_t reserve, int32_t client) {
    // The reservation is set before Grant so the state push already carries it. It is rolled back
    // if Grant refuses, which leaves the pump's reservation as it was.
    const int16_t before = p.reserve;
    const int32_t beforeBy = p.reservedBy;
    p.reserve = reserve;
    p.reservedBy = client;
    const int32_t rc = Grant(p, a);
    if (rc != QUENDRIL_OK) {
        p.reserve = before;
        p.reservedBy = beforeBy;
    }
    return rc;
}

// The sale is over (its delivery completed, or the pump stopped serving it): the authorisation
// and the reservation it was made under end together.
void Model::EndAuthorisation(Pump& p) {
    // Clears the terminal as well as the reservation, unlike Withdraw. Callers still have to set
    // the pump's state.
    p.auth = Authorisation{};
    p.reserve = kReserveNone;
    p.reservedBy = kNobody;
    p.terminal = 0;
}

int32_t Model::Authorise(int32_t client, int32_t id) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (int32_t rc = CheckReserve(*p, client)) return rc;
    // Narrower than Grant: a pump that is already authorised or has prepay timed out is refused
    // here.
    if (p->state != kPumpIdle && p->state != kPumpCalling) return QUENDRIL_WRONG_STATE;
    Authorisation a;
    a.by = client;
    return Grant(*p, a);
}

int32_t Model::LoadPreset(int32_t client, int32_t id, int16_t limitType, double value, int16_t hose,
                          int16_t level, std::optional<double> price) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (int32_t rc = CheckLimit(limitType, value, hose, level, *p)) return rc;
    if (price && (!std::isfinite(*price) || *price <= 0 || *price > 1e6))
        return QUENDRIL_BAD_ARGUMENT;
    if (int32_t rc = CheckReserve(*p, client)) return rc;
    // On an authorised pump the existing authorisation, its type and holder are kept, and only its
    // limit fields are replaced. Otherwise a fresh authorisation belongs to this client.
    Authorisation a = p->state == kPumpAuthorised ? p->auth : Authorisation{};
    if (p->state != kPumpAuthorised) a.by = client;
    a.limitType = limitType;
    a.limit = value;
    a.hoseMask = hose;
    a.priceLevel = level;
    // No price is stored as 0. LiftNozzle then uses the hose or grade price.
    a.price = price.value_or(0);
    return Grant(*p, a);
}

int32_t Model::CancelAuthorise(int32_t client, int32_t id) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (int32_t rc = CheckReserve(*p, client)) return rc;
    if (p->delivery != 0)
        return QUENDRIL_PUMP_DELIVERING;  // fuel has flowed: TempStop, then terminate
    switch (p->state) {
        case kPumpAuthorised:
        case kPumpStarting:
        case kPumpStopped:
        case kPumpPrepayTimedOut:
        case kPumpCalling:
            // A calling or stopped pump may have no authorisation at all, and cancelling that is
            // refused.
            if (!p->auth.active) return QUENDRIL_WRONG_STATE;
            Withdraw(*p);
            // Withdrawing can leave the state unchanged, for example a calling pump that stays
            // calling. The event must still be pushed because the reservation changed.
            if (RestState(*p) == p->state) {
                PushPump(*p);
            } else {
                SetState(*p, RestState(*p));
            }
            return QUENDRIL_OK;
        default:
            return QUENDRIL_WRONG_STATE;
    }
}

// No reservation check is made: any client can stop a flowing pump.
int32_t Model::TempStop(int32_t, int32_t id) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (!p->Flowing()) return QUENDRIL_WRONG_STATE;
    // The rate is zeroed here. Demand is left as it is, so ReAuthorise resumes with the customer's
    // last demand.
    p->rate = 0;
    SetState(*p, kPumpStopped);
    return QUENDRIL_OK;
}

int32_t Model::ReAuthorise(int32_t client, int32_t id) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (int32_t rc = CheckReserve(*p, client)) return rc;
    switch (p->state) {
        case kPumpStopped:
            if (!p->NozzleOut()) return QUENDRIL_WRONG_STATE;
            // Resumes to delivering when a delivery was already opened, and to starting when the
            // pump was stopped before any fuel.
            SetState(*p, p->delivery != 0 ? kPumpDelivering : kPumpStarting);
            return QUENDRIL_OK;
        case kPumpSuspended:
            // Suspended pumps, which come from AllStop, recompute their state. Their authorisation
            // was withdrawn, so this gives idle, calling or locked out, never a restored
            // authorisation.
            SetState(*p, RestState(*p));
            return QUENDRIL_OK;
        case kPumpPrepayTimedOut:
            // Restarting sinceMs gives the prepay a fresh period before it can time out again.
            p->auth.sinceMs = clock_.Now();
            SetState(*p, RestState(*p));
            return QUENDRIL_OK;
        default:
            return QUENDRIL_WRONG_STATE;
    }
}

int32_t Model::TerminateDelivery(int32_t, int32_t id) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (!p->Flowing() && p->state != kPumpStopped) return QUENDRIL_WRONG_STATE;
    if (p->delivery != 0) {
        // Completion is told whether the nozzle is still out. The pump's state after this is left
        // to CompleteDelivery.
        CompleteDelivery(*p, p->NozzleOut());
        return QUENDRIL_OK;
    }
    // Nothing flowed: the authorisation ends without a delivery.
    if (p->NozzleOut()) {
        Bag z = PumpBag(*p);
        // Only a pump with its nozzle out publishes the pump record under kind 17 before the
        // authorisation ends.
        Push(17, z);
    }
    EndAuthorisation(*p);
    SetState(*p, RestState(*p));
    return QUENDRIL_OK;
}

int32_t Model::StackCurrentDelivery(int32_t client, int32_t id) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (int32_t rc = CheckReserve(*p, client)) return rc;
    // Manual stacking is allowed in any mode except kStackNone. The auto mode also stacks by
    // itself in CanTakeDelivery.
    if (p->cfg.stackMode == kStackNone) return QUENDRIL_WRONG_STATE;
    const int32_t rc = StackCurrent(*p);
    // StackCurrent publishes only the delivery, so the pump record is pushed as well.
    if (rc == QUENDRIL_OK) PushPump(*p);
    return rc;
}

int32_t Model::EnablePump(int32_t id) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    // Enabling an enabled pump succeeds without an event. The same holds for disabling a disabled
    // one.
    if (!p->disabled) return QUENDRIL_OK;
    p->disabled = false;
    SetState(*p, RestState(*p));
    return QUENDRIL_OK;
}

int32_t Model::DisablePump(int32_t id) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (p->disabled) return QUENDRIL_OK;
    // A pump in the middle of a sale cannot be locked out. It must be terminated first.
    if (p->delivery != 0 || p->Flowing() || p->state == kPumpStopped) return QUENDRIL_WRONG_STATE;
    if (p->auth.active) EndAuthorisation(*p);
    p->disabled = true;
    SetState(*p, kPumpLockedOut);
    return QUENDRIL_OK;
}

int32_t Model::SetDefaultPriceLevel(int32_t id, int16_t level) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (level < 1 || level > kPriceLevels) return QUENDRIL_BAD_ARGUMENT;
    // No event is pushed. The new level only affects later calls to LevelFor, such as the next
    // nozzle lift.
    p->defaultPriceLevel = level;
    return QUENDRIL_OK;
}

int32_t Model::Reserve(int32_t client, int32_t id, int16_t reserve, int32_t terminal) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (client == kNobody) return QUENDRIL_NOT_ALLOWED;
    // Family permissions are checked even when the client already holds the pump.
    if (reserve == kReservePrepay && !p->cfg.prepayAllowed) return QUENDRIL_WRONG_STATE;
    if (reserve == kReservePreauth && !p->cfg.preauthAllowed) return QUENDRIL_WRONG_STATE;
    if (p->reserve != kReserveNone) {
        // A repeat call from the same client and terminal is idempotent within a family. A
        // different family is refused rather than switched, and the pump is left unchanged.
        if (p->reservedBy != client || p->terminal != terminal) return QUENDRIL_RESERVED_BY_OTHER;
        return SameFamily(p->reserve, reserve) ? QUENDRIL_OK : QUENDRIL_WRONG_STATE;
    }
    // A new reservation needs a pump with no active authorisation, so a postpay authorisation
    // blocks prepay and other reservations.
    if (p->faulted || p->disabled || p->auth.active) return QUENDRIL_WRONG_STATE;
    p->reserve = reserve;
    p->reservedBy = client;
    p->terminal = terminal;
    PushPump(*p);
    return QUENDRIL_OK;
}

int32_t Model::CancelReserve(int32_t client, int32_t id, int16_t reserve, int32_t terminal) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    // The family check lets a client cancel its locked reservation by naming the unlocked one.
    if (p->reserve == kReserveNone || !SameFamily(p->reserve, reserve)) return QUENDRIL_WRONG_STATE;
    if (p->reservedBy != client || p->terminal != terminal) return QUENDRIL_RESERVED_BY_OTHER;
    if (p->delivery != 0) return QUENDRIL_PUMP_DELIVERING;
    EndAuthorisation(*p);
    // These states carry an authorisation and must fall back. Any other state only needs the
    // reservation change published.
    if (p->state == kPumpPrepayTimedOut || p->state == kPumpStopped ||
        p->state == kPumpAuthorised || p->state == kPumpStarting) {
        SetState(*p, RestState(*p));
    } else {
        PushPump(*p);
    }
    return QUENDRIL_OK;
}

int32_t Model::ReservedAuthorise(int32_t client, int32_t id, int16_t type, int16_t limitType,
                                 double value, int16_t hose, int16_t level) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (int32_t rc = CheckLimit(limitType, value, hose, level, *p)) return rc;
    // A prepay is paid in advance: it needs its limit.
    if (type == kTypePrepay && !(limitType >= kLimitValue && value > 0))
        return QUENDRIL_BAD_ARGUMENT;
    // Every type other than prepay reserves in the preauth family. The lock placed afterwards,
    // though, is chosen by LockedReserve from `type`.
    const int16_t family = type == kTypePrepay ? kReservePrepay : kReservePreauth;
    if (p->reserve == kReserveNone) {
        // Reserve is called without a terminal, and the terminal is not compared below. This
        // differs from PaymentAuthorise, which checks it.
        if (int32_t rc = Reserve(client, id, family)) return rc;
    } else if (p->reservedBy != client) {
        return QUENDRIL_RESERVED_BY_OTHER;
    } else if (!SameFamily(p->reserve, family)) {
        return QUENDRIL_WRONG_STATE;
    }
    Authorisation a;
    a.type = type;
    a.by = client;
    a.limitType = limitType;
    a.limit = value;
    a.hoseMask = hose;
    a.priceLevel = level;
    return GrantReserved(*p, a, LockedReserve(type, p->reserve), client);
}

int32_t Model::PaymentAuthorise(int32_t client, int32_t id, const PaymentRequest& r) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (int32_t rc = CheckLimit(r.presetType, r.value, r.hose, r.priceLevel, *p)) return rc;
    if (!std::isfinite(r.price) || r.price < 0 || !std::isfinite(r.odometer) ||
        !std::isfinite(r.odometer2))
        return QUENDRIL_BAD_ARGUMENT;
    // Terminal sales must match both client and terminal, so two terminals of one client cannot
    // take each other's pump.
    if (p->reserve == kReserveNone) {
        if (int32_t rc = Reserve(client, id, kReserveTerminal, r.terminal)) return rc;
    } else if (p->reservedBy != client || p->terminal != r.terminal) {
        return QUENDRIL_RESERVED_BY_OTHER;
    } else if (!SameFamily(p->reserve, kReserveTerminal)) {
        return QUENDRIL_WRONG_STATE;
    }
    Authorisation a;
    a.type = kTypeTerminal;
    a.by = client;
    a.limitType = r.presetType;
    a.limit = r.value;
    a.hoseMask = r.hose;
    a.priceLevel = r.priceLevel;
    a.price = r.price;
    a.attendantId = r.attendantId;
    a.cardClientId = r.cardClientId;
    a.tag = r.extTag;
    a.plate = r.plate;
    a.extTransactionId = r.extTransactionId;
    a.driverId = r.driverId;
    a.authId = r.authId;
    a.odometer = r.odometer;
    a.odometer2 = r.odometer2;
    a.authType = r.authType;
    return GrantReserved(*p, a, kReserveTerminalLocked, client);
}

int32_t Model::AttendantAuthorise(int32_t client, int32_t id, int32_t attendant) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (!attendants_.count(attendant)) return QUENDRIL_NOT_FOUND;
    if (int32_t rc = CheckReserve(*p, client)) return rc;
    auto logged = attendantPump_.find(attendant);
    // The attendant must be logged in. A logged pump id above 0 ties them to that pump, and one of
    // 0 or less lets them serve any pump. For example, logged 4 on pump 7 is refused.
    if (logged == attendantPump_.end() || (logged->second > 0 && logged->second != id))
        return QUENDRIL_WRONG_STATE;
    if (p->state != kPumpIdle && p->state != kPumpCalling) return QUENDRIL_WRONG_STATE;
    Authorisation a;
    a.type = kTypeAttendant;
    a.by = client;
    a.attendantId = attendant;
    return GrantReserved(*p, a, kReserveAttendant, client);
}

int32_t Model::TagAuthorise(int32_t client, int32_t id, int64_t tag, int16_t limitType,
                            double value, int16_t hose, int16_t level) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (int32_t rc = CheckLimit(limitType, value, hose, level, *p)) return rc;
    if (tag < 0) return QUENDRIL_BAD_ARGUMENT;
    CardClientInfo card;
    // The card client is read by tag from the store. An unknown tag gives not found, and a
    // disabled card gives wrong state.
    if (!FindCardClient(store_, tag, card)) return QUENDRIL_NOT_FOUND;
    if (!card.enabled) return QUENDRIL_WRONG_STATE;
    if (int32_t rc = CheckReserve(*p, client)) return rc;
    if (p->state != kPumpIdle && p->state != kPumpCalling) return QUENDRIL_WRONG_STATE;
    Authorisation a;
    a.type = kTypeTag;
    a.by = client;
    a.tag = tag;
    a.cardClientId = card.id;
    a.limitType = limitType;
    a.limit = value;
    a.hoseMask = hose;
    a.priceLevel = level;
    return GrantReserved(*p, a, kReserveTag, client);
}

void Model::AllStop(bool onlyIdle) {
    for (auto& [id, p] : pumps_) {
        // With onlyIdle set, flowing pumps keep running, and only pumps that are waiting are
        // suspended.
        if (p.Flowing()) {
            if (!onlyIdle) {
                p.rate = 0;
                SetState(p, kPumpStopped);
            }
        } else if (p.state == kPumpIdle || p.state == kPumpAuthorised || p.state == kPumpCalling ||
                   p.state == kPumpPrepayTimedOut) {
            // Suspending withdraws any authorisation, so a later AllReAuthorise returns these
            // pumps to idle or calling, not to authorised.
            if (p.auth.active) Withdraw(p);
            SetState(p, kPumpSuspended);
        }
    }
}

void Model::AllAuthorise(int32_t client) {
    for (auto& [id, p] : pumps_) {
        if ((p.state == kPumpIdle || p.state == kPumpCalling) &&
            CheckReserve(p, client) == QUENDRIL_OK) {
            Authorisation a;
            a.by = client;
            Grant(p, a);
        }
    }
}

void Model::AllReAuthorise() {
    for (auto& [id, p] : pumps_) {
        // Does the same as ReAuthorise for stopped and suspended pumps, but without reservation
        // checks. Pumps whose prepay timed out are left alone.
        if (p.state == kPumpStopped && p.NozzleOut()) {
            SetState(p, p.delivery != 0 ? kPumpDelivering : kPumpStarting);
        } else if (p.state == kPumpSuspended) {
            SetState(p, RestState(p));
        }
    }
}

// ---- the customer and the hardware ----

int32_t Model::LiftNozzle(int32_t id, int32_t number) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    const Hose* h = HoseOf(id, number);
    if (!h) return QUENDRIL_NOT_FOUND;
    // A disabled hose, or a second nozzle while one is out, is refused.
    if (!h->cfg.enabled || p->NozzleOut()) return QUENDRIL_WRONG_STATE;
    p->nozzle = h->cfg.id;
    p->demand = 0;
    p->rate = 0;
    p->peak = 0;
    auto t = tanks_.find(h->cfg.tankId);
    // The shown figures reset on each lift. The grade comes from the hose's tank, and 0 is used
    // when that tank is missing.
    p->shownGrade = t != tanks_.end() ? t->second.cfg.gradeId : 0;
    p->shownLevel = LevelFor(*p, p->auth.priceLevel);
    // A price fixed by the authorisation overrides the hose or grade price.
    p->shownPrice = p->auth.price > 0 ? p->auth.price : PriceOf(*h, p->auth.priceLevel);
    p->shownVolume = 0;
    p->shownValue = 0;
    switch (p->state) {
        case kPumpIdle:
            // A self-authorising pump takes its own postpay authorisation (when it may).
            if (p->cfg.authMode == kAuthModeSelf && p->reserve == kReserveNone &&
                Grant(*p, Authorisation{}) == QUENDRIL_OK)
                return QUENDRIL_OK;
            SetState(*p, kPumpCalling);
            return QUENDRIL_OK;
        case kPumpAuthorised:
            // Goes to starting when the hose is in the authorisation's mask, and to calling
            // otherwise.
            SetState(*p, RestState(*p));
            return QUENDRIL_OK;
        default:
            PushPump(*p);
            return QUENDRIL_OK;  // suspended, locked out, faulted: shown, no fuel
    }
}

int32_t Model::HangUpNozzle(int32_t id) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (!p->NozzleOut()) return QUENDRIL_WRONG_STATE;
    p->demand = 0;
    p->rate = 0;
    if (p->delivery != 0) {
        // The nozzle is cleared before completion so the completed state no longer shows it out.
        p->nozzle = 0;
        CompleteDelivery(*p, false);
        return QUENDRIL_OK;
    }
    if (p->state == kPumpStarting || p->state == kPumpStopped) {
        // Lifted and hung up again without fuel: a zero delivery. A paid authorisation stays for
        // the customer's next try; a postpay one is used up.
        Bag z = PumpBag(*p);
        // Publishes the pump record under kind 17, as TerminateDelivery does when nothing flowed.
        Push(17, z);
        if (p->auth.type != kTypePrepay && p->auth.type != kTypePreauth &&
            p->auth.type != kTypeTerminal)
            EndAuthorisation(*p);
    }
    // Must precede RestState, which would otherwise still see the nozzle out and report starting
    // or calling.
    p->nozzle = 0;
    switch (p->state) {
        // These states are not recomputed here. A suspended or timed-out pump waits for
        // re-authorisation, and a faulted or locked pump waits for PumpFault or EnablePump.
        case kPumpSuspended:
        case kPumpPrepayTimedOut:
        case kPumpFault:
        case kPumpLockedOut:
            PushPump(*p);
            break;
        default:
            SetState(*p, RestState(*p));
            break;
    }
    return QUENDRIL_OK;
}

int32_t Model::SetFlow(int32_t id, double rate) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (!std::isfinite(rate) || rate < 0 || rate > kMaxFlowRate) return QUENDRIL_BAD_ARGUMENT;
    if (!p->NozzleOut()) return QUENDRIL_WRONG_STATE;
    // Only the demand is stored. The actual rate is left untouched here.
    p->demand = rate;
    return QUENDRIL_OK;
}

int32_t Model::PumpFault(int32_t id, bool on) {
    Pump* p = FindPump(id);
    if (!p) return QUENDRIL_NOT_FOUND;
    if (p->faulted == on) return QUENDRIL_OK;
    if (on) {
        // A running sale is completed before the fault is marked, while the pump is still in its
        // delivering state.
        if (p->delivery != 0) CompleteDelivery(*p, p->NozzleOut());
        if (p->auth.active) EndAuthorisation(*p);
        // faulted is set before SetState so that later RestState calls report kPumpFault until the
        // fault is cleared.
        p->faulted = true;
        p->rate = 0;
        SetState(*p, kPumpFault);
        RaiseLogEvent(kDevicePump, id, kLevelAlarm, kLogPumpFault, u"Pump hardware fault");
    } else {
        p->faulted = false;
        // Clearing recomputes the state from the nozzle and the authorisation, and the
        // authorisation was ended when the fault was raised.
        SetState(*p, RestState(*p));
        RaiseLogEvent(kDevicePump, id, kLevelInfo, kLogPumpFaultCleared,
                      u"Pump hardware fault cleared");
    }
    return QUENDRIL_OK;
}

void Model::ClientStatus(int32_t client, int16_t& pumpsReserved, int16_t& deliveriesLocked) const {
    int reserved = 0, locked = 0;
    for (const auto& [id, p] : pumps_)
        reserved += p.reserve != kReserveNone && p.reservedBy == client;
    for (const auto& [id, d] : deliveries_)
        locked += d.Uncleared() && d.lockedBy == client && client != kNobody;
    // The counts are clamped so they fit the int16 outputs.
    pumpsReserved = static_cast<int16_t>(std::min(reserved, 32767));
    deliveriesLocked = static_cast<int16_t>(std::min(locked, 32767));
}

}  // namespace wyrlan::forecourt
