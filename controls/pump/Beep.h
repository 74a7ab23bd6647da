// The simple beep of a calling pump and of a new current delivery (QApplication::beep()).
// Tests count the beeps instead. GUI thread only.
#pragma once

#include <functional>

namespace Varnel::detail {

void Beep();

// Sends the beeps to `beep` until the guard goes (guards nest).
class ScopedBeeper {
public:
    explicit ScopedBeeper(std::function<void()> beep);
    ~ScopedBeeper();
    ScopedBeeper(const ScopedBeeper&) = delete;
    ScopedBeeper& operator=(const ScopedBeeper&) = delete;

private:
    std::function<void()> _previous;
};

}  // namespace Varnel::detail
