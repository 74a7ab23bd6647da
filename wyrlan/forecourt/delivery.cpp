/*
 * Computes a delivery's age in seconds and rounds figures to the decimals a display format shows.
 */
#include "wyrlan/forecourt/delivery.h"

#include <cmath>

namespace wyrlan::forecourt {

int32_t Delivery::Age(double nowDate) const {
    if (!Completed() || completedDate <= 0) return 0;
    // OLE dates count days, so multiplying by 86400 gives seconds; the 1e-6 stops a whole second
    // stored just below its value from flooring one lower.
    double seconds = std::floor((nowDate - completedDate) * 86400.0 + 1e-6);
    if (seconds < 0) seconds = 0;
    if (seconds > 2e9) seconds = 2e9;
    const int32_t age = static_cast<int32_t>(seconds);
    // With kDeliveryTimeoutSeconds at 300, an age of 299 s gives 299 and 300 s gives -300.
    return age >= kDeliveryTimeoutSeconds ? -age : age;
}

int DecimalsOf(int16_t f) {
    switch (f) {
        case 1:
        case 5:
        case 9:
            return 3;
        case 2:
        case 6:
        case 10:
            return 2;
        case 3:
        case 7:
        case 11:
            return 1;
        default:
            return 0;
    }
}

double RoundTo(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // The small nudge keeps a half that binary fractions store just below .5 (1.005) a half.
    const double scaled = std::fabs(x) * scale * (1.0 + 1e-12);
    return std::copysign(std::floor(scaled + 0.5) / scale, x);
}

}  // namespace wyrlan::forecourt
