// One delivery: fuel given by a hose in one go, from the first drop to its completion, then held
// as the pump's current (unpaid) or stacked delivery until a client clears it. Its figures never
// change after completion: the tank fell and the hose's totals rose by exactly its volume.
#pragma once

#include <cstdint>
#include <string>

#include "wyrlan/forecourt/codes.h"

namespace wyrlan::forecourt {

struct Delivery {
    int32_t id = 0;
    int32_t pumpId = 0, hoseId = 0, tankId = 0, gradeId = 0;
    int16_t state = kDeliveryInProgress;
    int16_t type = kTypePostpay;
    int16_t priceLevel = 1;
    double price = 0, volume = 0, value = 0, volume2 = 0;
    double startedDate = 0, completedDate = 0, clearedDate = 0;  // OLE dates; 0 = not yet
    int32_t lockedBy = kNobody, reservedBy = kNobody, clearedBy = kNobody;
    int32_t attendantId = kNobody, cardClientId = kNobody;
    int64_t tag = kNoTag;
    double oldVolumeETot = 0, oldVolume2ETot = 0, oldValueETot = 0;
    double newVolumeETot = 0, newVolume2ETot = 0, newValueETot = 0;
    int32_t duration = 0;  // seconds from the first drop to completion
    double peakFlowRate = 0;
    int16_t loggedDB = 0, loggedVolumetric = 0;
    bool external = false;    // opened by ExternalStartDelivery
    bool timedOut = false;    // its age passed kDeliveryTimeoutSeconds (pushed once)
    double savedVolume = -1;  // volume of the last record of it while running (not kept)
    // Set by SetDeliveryExt and PaymentAuthorise.
    std::u16string plate, extTransactionId, driverId, authId;
    double odometer = 0, odometer2 = 0;
    int16_t authType = 0;

    bool Completed() const { return state != kDeliveryInProgress; }
    bool Uncleared() const { return state == kDeliveryCurrent || state == kDeliveryStacked; }
    // Seconds since completion at `nowDate`, negative once it timed out; 0 while in progress.
    int32_t Age(double nowDate) const;
};

// Decimals a display format shows: 1, 5, 9 -> 3; 2, 6, 10 -> 2; 3, 7, 11 -> 1; others 0.
int DecimalsOf(int16_t displayFormat);

// `x` rounded to `decimals`, halves away from zero (1.005 at 2 decimals gives 1.01).
double RoundTo(double x, int decimals);

}  // namespace wyrlan::forecourt
