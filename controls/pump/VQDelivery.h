// VQDelivery: one current or stacked delivery of a pump as its last delivery event reported it,
// with an age that keeps counting between events.
//
//   VQDelivery d(..., /*Age*/ 30, ...);   // d.Age() == 30 now, 40 ten seconds later
//   d.SetAge(-30);                         // timed out: d.TimedOut(); d.Age() == 30, then 31 ...
//
// The pump widget keeps its pump's deliveries as shared records: the pump popup's list holds
// the same records, so a record that leaves the pump's list stays valid for the popup.
// GUI thread only.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace Varnel {

class VQDelivery {
public:
    // Stores each value (both grade names trimmed) and starts the age's count now.
    VQDelivery(int32_t DeliveryID, int32_t HoseID, int16_t HoseNumber, int32_t GradeID, const QString& GradeName,
               const QString& ShortGradeName, int16_t PriceLevel, double Price, double Volume, double Value,
               int16_t DeliveryState, int16_t DeliveryType, int32_t LockedBy, int32_t ReservedBy, int32_t Age,
               const QDateTime& CompletedDT, int32_t AttendantID, double VolumeETot, double Volume2ETot,
               double ValueETot);

    // The stored age without its sign plus the whole seconds since it was stored.
    int32_t Age() const;
    // Stores a new age (negative: timed out) and restarts the count.
    void SetAge(int32_t age);
    // What a later event or read of the same delivery changes: state, type, lock, reservation
    // and age (the figures and grade stay as first reported).
    void Update(int16_t DeliveryState, int16_t DeliveryType, int32_t LockedBy, int32_t ReservedBy,
                int32_t Age);
    // The stored age is negative.
    bool TimedOut() const { return _age < 0; }
    bool Locked() const { return _lockedBy != -1; }

    int32_t _deliveryID;
    int32_t _hoseID;
    int16_t _hoseNumber;
    int32_t _gradeID;
    QString _gradeName;
    QString _shortGradeName;
    int16_t _priceLevel;
    double _price;
    double _volume;
    double _value;
    int16_t _deliveryState;  // 1 current, 2 stacked
    int16_t _deliveryType;   // 3 refund
    int32_t _lockedBy;       // -1 not locked
    int32_t _reservedBy;
    QDateTime _completedDT;
    int32_t _attendantID;
    double _volumeETot;
    double _volume2ETot;
    double _valueETot;

private:
    int32_t _age;
    int64_t _ageSetMs;  // when _age was stored (detail::NowMs)
};

}  // namespace Varnel
