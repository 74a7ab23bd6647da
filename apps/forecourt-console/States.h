// The pump and tank states the console acts on, as the server and the tiles report them.
#pragma once

#include <cstdint>

namespace console {

constexpr int16_t kPumpOffline = 0;
constexpr int16_t kPumpCalling = 6;  // a nozzle is lifted and the pump waits for authorisation
constexpr int16_t kTankOffline = 6;

}  // namespace console
