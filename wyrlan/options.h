// Command-line options of wyrlan.
#pragma once

#include <cstdint>
#include <string>

#include "quendril/include/quendril_control.h"

namespace wyrlan {

// The hash key internal clients must present unless --hash-key says otherwise.
inline constexpr const char* kDefaultHashKey = QUENDRIL_DEFAULT_HASH_KEY;
inline constexpr const char* kServerVersionText = "Wyrlan controller server 2.6.0";

// --auto-clear not given: 120 s with --auto-authorise (no console takes payment either), else off.
inline constexpr double kAutoClearUnset = -2;
inline constexpr double kAutoClearWithAutoAuthorise = 120;

struct Options {
    std::string db;                  // the configuration database; default $TALVORNE_ROOT/wyrlan.db
    std::string listen = "127.0.0.1";
    uint16_t callPort = 5123;
    uint16_t eventsPort = 5124;
    std::string hashKey = kDefaultHashKey;
    bool demoSite = false;
    std::string generateSite;        // "large": fill a new database with the benchmark site
    int maxSessions = 64;
    bool quiet = false;
    bool acceptJournalLoss = false;  // start although the redo journal lost writes it cannot name
    // The forecourt's clock and simulator.
    bool simulate = false;      // customers arrive at the pumps
    double autoAuthorise = -1;  // seconds a pump calls before the simulator authorises it; < 0 off
    double autoClear =
        kAutoClearUnset;       // seconds before the simulator clears an unlocked delivery; < 0 off
    double simSpeed = 1.0;     // model seconds per second
    double simArrivals = 12;   // customers per pump per hour
    uint64_t simSeed = 0;      // 0: a different day each run
    std::string scenario;      // a file of timed steps (wyrlan/forecourt/scenario.h)
    bool manualClock = false;  // the clock moves only by the control call @StepClock
};

enum class ParseResult { kRun, kHelp, kError };

// Parses argv into `options`. kHelp after --help (the caller prints Usage()), kError with a
// one-line reason in `error` for an unknown option, a missing value or a value out of range.
ParseResult ParseOptions(int argc, char** argv, Options& options, std::string& error);

// The --help text.
const char* Usage();

}  // namespace wyrlan
