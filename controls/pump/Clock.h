// The clock that delivery ages count on: monotonic milliseconds, so that a change of the
// computer's date neither ages nor rejuvenates a delivery. Tests put their own clock in.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace Varnel::detail {

// Milliseconds since an arbitrary start.
int64_t NowMs();

// Replaces the clock until the guard goes (guards nest, each restoring the one it replaced).
class ScopedClock {
public:
    explicit ScopedClock(std::function<int64_t()> now);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::function<int64_t()> _previous;
};

}  // namespace Varnel::detail
