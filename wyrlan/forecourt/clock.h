// The model's clock: milliseconds since the model started, and the controller's date that goes
// with them. It runs in step with the host's steady clock, `speed` times faster, or (manual)
// only when a test steps it, so that a test sees the same figures on every run.
//
//   ModelClock c(ModelClock::kManual, 1.0, 45000.5);  // 2023-03-15 12:00
//   c.Step(90'000);
//   c.Now();   // 90000
//   c.Date();  // 45000.5 + 90000 / 86400000
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace wyrlan::forecourt {

using SteadyTime = std::chrono::steady_clock::time_point;

class ModelClock {
public:
    enum Mode { kFollowHost, kManual };

    // `startDate` is the controller's date (OLE Automation) at model time 0.
    ModelClock(Mode mode, double speed, double startDate)
        : mode_(mode), speed_(speed), base_(startDate) {}

    bool Manual() const { return mode_ == kManual; }
    double Speed() const { return speed_; }

    // Model time, in milliseconds since the start.
    int64_t Now() const { return now_; }
    // The controller's date at model time `ms` (default: now).
    double Date() const { return DateAt(now_); }
    double DateAt(int64_t ms) const { return base_ + static_cast<double>(ms) / 86'400'000.0; }

    // The model time the host's steady clock `host` stands for (following clocks only; the
    // first call anchors the clock). Never less than Now().
    int64_t TargetFor(SteadyTime host);

    // Moves the clock to `ms` (never backwards).
    void Set(int64_t ms) {
        if (ms > now_) now_ = ms;
    }

    // The controller's clock was set: from now on Date() continues from `date`.
    void Rebase(double date) { base_ = date - static_cast<double>(now_) / 86'400'000.0; }

private:
    Mode mode_;
    double speed_;
    double base_;
    int64_t now_ = 0;
    bool anchored_ = false;
    SteadyTime anchor_{};
    int64_t anchorModel_ = 0;
};

// Paces the pushes of one object (a pump's running figures, a tank's readings): at most one in
// each slot of `interval` ms of the model's clock and, for a sped-up clock, of the host's. The
// slots of each object are offset by its own `phase`, so that objects that started together do
// not all push in the same tick.
class PushGate {
public:
    // True when the slot of `now` (and of `host`, when given) differs from the last push's.
    bool Open(int64_t now, std::optional<SteadyTime> host, int64_t interval, int64_t phase) const {
        if (Slot(now, interval, phase) == modelSlot_) return false;
        return !host || Slot(HostMs(*host), interval, phase) != hostSlot_;
    }
    void Pushed(int64_t now, std::optional<SteadyTime> host, int64_t interval, int64_t phase) {
        modelSlot_ = Slot(now, interval, phase);
        if (host) hostSlot_ = Slot(HostMs(*host), interval, phase);
    }

private:
    static int64_t Slot(int64_t ms, int64_t interval, int64_t phase) {
        return (ms + phase) / interval;
    }
    static int64_t HostMs(SteadyTime t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    }
    int64_t modelSlot_ = -1, hostSlot_ = -1;
};

}  // namespace wyrlan::forecourt
