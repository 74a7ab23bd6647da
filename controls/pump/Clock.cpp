/*
 * Returns milliseconds from steady_clock unless a ScopedClock has installed a source, in which
 * case that source's value is returned; each guard keeps the source it replaced and restores it
 * when it ends.
 */
#include "controls/pump/Clock.h"

#include <chrono>
#include <utility>

namespace Varnel::detail {

namespace {

std::function<int64_t()>& Source() {
    static std::function<int64_t()> source;
    return source;
}

}  // namespace

int64_t NowMs() {
    if (Source()) return Source()();
    // The epoch of steady_clock is unspecified, so only the difference between two readings means
    // anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ScopedClock::ScopedClock(std::function<int64_t()> now) : _previous(std::exchange(Source(), std::move(now))) {}

ScopedClock::~ScopedClock() { Source() = std::move(_previous); }

}  // namespace Varnel::detail
