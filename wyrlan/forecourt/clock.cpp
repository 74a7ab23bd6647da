/*
 * Maps a host steady-clock instant to model milliseconds, anchoring at the first following call
 * and scaling elapsed host time by the speed.
 */
#include "wyrlan/forecourt/clock.h"

namespace wyrlan::forecourt {

int64_t ModelClock::TargetFor(SteadyTime host) {
    if (mode_ == kManual) return now_;
    if (!anchored_) {
        anchored_ = true;
        anchor_ = host;
        anchorModel_ = now_;
        return now_;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(host - anchor_).count();
    const int64_t target = anchorModel_ + static_cast<int64_t>(elapsed * speed_);
    // Held at Now() because Set may already have moved the clock past this target.
    return target > now_ ? target : now_;
}

}  // namespace wyrlan::forecourt
