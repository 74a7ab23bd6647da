// One pump: its configuration, its state (codes.h), who holds it reserved, the authorisation it
// runs on, the nozzle in use and the flow, and the figures its display shows.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "wyrlan/forecourt/clock.h"
#include "wyrlan/forecourt/codes.h"
#include "wyrlan/forecourt/config.h"

namespace wyrlan::forecourt {

// What a pump was authorised with: the next delivery's type, limit, hoses and price, and whom
// it belongs to. Active from the authorisation until the delivery it starts is completed.
struct Authorisation {
    bool active = false;
    int16_t type = kTypePostpay;
    int16_t limitType = kLimitNone;
    double limit = 0;        // value or volume; 0: none
    int16_t hoseMask = 255;  // bit n-1 allows hose n
    int16_t priceLevel = 0;  // 0: the pump's default level
    double price = 0;        // LoadPresetWithPrice: this price instead of the hose's
    int32_t by = kNobody;    // the client; the delivery's ReservedBy
    int32_t attendantId = kNobody;
    int32_t cardClientId = kNobody;
    int64_t tag = kNoTag;
    int64_t sinceMs = 0;
    // PaymentAuthorise's transaction details, given to the delivery.
    std::u16string plate, extTransactionId, driverId, authId;
    double odometer = 0, odometer2 = 0;
    int16_t authType = 0;

    bool AllowsHose(int32_t number) const {
        return hoseMask == 0 ||
               (number >= 1 && number <= 16 && (hoseMask & (1 << (number - 1))) != 0);
    }
    bool HasLimit() const {
        return (limitType == kLimitValue || limitType == kLimitVolume) && limit > 0;
    }
};

struct Pump {
    PumpConfig cfg;
    int16_t state = kPumpIdle;
    int64_t stateSince = 0;  // model ms

    int16_t reserve = kReserveNone;
    int32_t reservedBy = kNobody;
    int32_t terminal = 0;  // the payment terminal that reserved it
    Authorisation auth;

    int32_t nozzle = 0;         // hose ID lifted, 0 when every nozzle is hung up
    double demand = 0;          // flow the customer asks for, litres per minute
    double rate = 0, peak = 0;  // flow now and the delivery's highest
    int32_t delivery = 0;       // the running delivery's ID, 0 when none

    bool disabled = false;          // DisablePump
    bool faulted = false;           // a hardware fault
    int16_t defaultPriceLevel = 0;  // SetPumpDefaultPriceLevel; 0: the configured PriceLevel1

    // The figures on the display: the running delivery's, kept after it completes until the
    // next nozzle is lifted.
    int32_t shownGrade = 0;
    int16_t shownLevel = 1;
    double shownPrice = 0, shownVolume = 0, shownValue = 0;

    std::set<int32_t> uncleared;  // IDs of its current and stacked deliveries

    // Attendant logged on to this pump.
    int32_t attendantId = kNobody;

    // When its running figures were pushed last (gates the pushes), and what they were.
    PushGate pushGate;
    double pushedVolume = -1;

    bool NozzleOut() const { return nozzle != 0; }
    bool Flowing() const {
        return state == kPumpStarting || state == kPumpDelivering || state == kPumpLimitNear;
    }
};

}  // namespace wyrlan::forecourt
