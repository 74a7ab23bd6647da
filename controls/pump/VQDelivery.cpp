/*
 * Keeps a delivery's reported age as a snapshot plus the time elapsed since. The constructor,
 * SetAge and Update store the age together with a millisecond timestamp from detail::NowMs. Age
 * adds the whole seconds elapsed since that timestamp to the stored value without its sign. Update
 * overwrites only the status fields and restarts the count, leaving the figures and grade as they
 * were first stored.
 */
#include "controls/pump/VQDelivery.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "controls/pump/Clock.h"

namespace Varnel {

VQDelivery::VQDelivery(int32_t DeliveryID, int32_t HoseID, int16_t HoseNumber, int32_t GradeID,
                       const QString& GradeName, const QString& ShortGradeName, int16_t PriceLevel, double Price,
                       double Volume, double Value, int16_t DeliveryState, int16_t DeliveryType, int32_t LockedBy,
                       int32_t ReservedBy, int32_t Age, const QDateTime& CompletedDT, int32_t AttendantID,
                       double VolumeETot, double Volume2ETot, double ValueETot)
    : _deliveryID(DeliveryID),
      _hoseID(HoseID),
      _hoseNumber(HoseNumber),
      _gradeID(GradeID),
      _gradeName(GradeName.trimmed()),
      _shortGradeName(ShortGradeName.trimmed()),
      _priceLevel(PriceLevel),
      _price(Price),
      _volume(Volume),
      _value(Value),
      _deliveryState(DeliveryState),
      _deliveryType(DeliveryType),
      _lockedBy(LockedBy),
      _reservedBy(ReservedBy),
      _completedDT(CompletedDT),
      _attendantID(AttendantID),
      _volumeETot(VolumeETot),
      _volume2ETot(Volume2ETot),
      _valueETot(ValueETot),
      _age(Age),
      _ageSetMs(detail::NowMs()) {}

int32_t VQDelivery::Age() const {
    // In 64 bits, and held at the largest age: the age of -2^31 or one counted for years must
    // not wrap round to a negative (timed-out looking) number.
    const int64_t elapsed = std::max<int64_t>(0, detail::NowMs() - _ageSetMs) / 1000;
    // For a stored -30 read 12 900 ms later, the elapsed time truncates to 12 s and the age is 30
    // + 12 = 42. Taking the absolute value after widening keeps -2^31 representable. Clamping
    // elapsed at zero means a clock that steps back never lowers the age.
    const int64_t age = std::llabs(static_cast<int64_t>(_age)) + elapsed;
    // The sum is held at the largest int32_t, so the result is never negative.
    return static_cast<int32_t>(std::min<int64_t>(age, std::numeric_limits<int32_t>::max()));
}

void VQDelivery::SetAge(int32_t age) {
    _age = age;
    // Restarting the timestamp here makes the new age count from zero elapsed seconds.
    _ageSetMs = detail::NowMs();
}

void VQDelivery::Update(int16_t DeliveryState, int16_t DeliveryType, int32_t LockedBy,
                        int32_t ReservedBy, int32_t Age) {
    _deliveryState = DeliveryState;
    _deliveryType = DeliveryType;
    _lockedBy = LockedBy;
    _reservedBy = ReservedBy;
    // Going through SetAge also restarts the elapsed count. The sign of the new age alone decides
    // TimedOut.
    SetAge(Age);
}

}  // namespace Varnel
