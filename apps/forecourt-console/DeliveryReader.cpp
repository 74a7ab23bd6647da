/*
 * Walks a pump's deliveries by index, starting at 1. For each index it reads the delivery ID with
 * GetPumpDeliveryProperties, then reads that delivery again with GetDeliverySummaryEx2 so that the
 * tile receives it. The walk ends successfully at the first index the server reports as not found.
 * Any other failing result ends it and is returned.
 */
#include "DeliveryReader.h"

namespace console {
namespace {

constexpr int32_t kNotFound = -106;  // past the pump's last delivery, or a delivery gone

// Reads one delivery with GetDeliverySummaryEx2, which offers it to the pump's tile.
int32_t OfferDelivery(Varnel::Quendril& q, int32_t id) {
    // Every output is discarded; only the result code and the call's offering of the record
    // matter.
    int32_t hoseId, hoseNumber, hosePhysical, pump, pumpNumber, tankId, tankNumber, gradeId,
        gradeNumber;
    int32_t lockedBy, reservedBy, attendantId, age, duration, attendantNumber, cardClientId,
        cardClientNumber;
    int16_t state, type, priceLevel;
    double volume, price, value, volume2, oldVolume, oldVolume2, oldValue, newVolume, newVolume2,
        newValue;
    int64_t tag, attendantTag, cardClientTag;
    QString pumpName, tankName, gradeName, gradeShortName, gradeCode, attendantName, cardClientName;
    QDateTime completed, cleared;
    return q.GetDeliverySummaryEx2(
        id, hoseId, hoseNumber, hosePhysical, pump, pumpNumber, pumpName, tankId, tankNumber,
        tankName, gradeId, gradeNumber, gradeName, gradeShortName, gradeCode, state, type, volume,
        priceLevel, price, value, volume2, completed, lockedBy, reservedBy, attendantId, age,
        cleared, oldVolume, oldVolume2, oldValue, newVolume, newVolume2, newValue, tag, duration,
        attendantNumber, attendantName, attendantTag, cardClientId, cardClientNumber,
        cardClientName, cardClientTag);
}

}  // namespace

int32_t OfferPumpDeliveries(Varnel::Quendril& q, int32_t pumpId) {
    // The INT16_MAX bound keeps the index inside int16_t, which the call takes, so it never
    // increments past 32767.
    for (int16_t index = 1; index < INT16_MAX; ++index) {
        int32_t id = -1, hoseId = 0, gradeId = 0, lockedBy = 0, reservedBy = 0, age = 0,
                attendantId = 0;
        int16_t type = 0, state = 0, hoseNumber = 0, priceLevel = 0;
        QString gradeName, shortGradeName;
        double price = 0, volume = 0, value = 0;
        QDateTime completed;
        // Only `id` and the result are used from this read; the other outputs exist because the
        // call requires them.
        int32_t rc = q.GetPumpDeliveryProperties(
            pumpId, index, id, type, state, hoseId, hoseNumber, gradeId, gradeName, shortGradeName,
            priceLevel, price, volume, value, lockedBy, reservedBy, age, completed, attendantId);
        // Not found at an index means the list has ended. A pump with no deliveries returns 0 here
        // at index 1.
        if (rc == kNotFound) return 0;
        // A failure from the first read skips the offer and falls to the check below with its own
        // code.
        if (rc == 0) rc = OfferDelivery(q, id);
        // A delivery cleared between the two reads is simply gone.
        if (rc != 0 && rc != kNotFound) return rc;
    }
    // Reached only when every index up to 32766 held a delivery.
    return 0;
}

}  // namespace console
