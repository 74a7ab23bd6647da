/*
 * Turns the command line into an Options value and supplies the help text. ParseOptions walks argv
 * once and matches each argument against the known options. An option that takes a value consumes
 * the next argument through the value lambda. Numbers go through ParseInt or ParseReal, which
 * demand that the whole text is a number inside a closed range. After the loop it fills in
 * defaults that depend on other options and rejects conflicting ones. The first problem found ends
 * parsing with a one-line reason in error.
 */
#include "wyrlan/options.h"

#include <charconv>
#include <climits>
#include <string_view>

#include "platform/paths.h"

namespace wyrlan {
namespace {

// from_chars must consume every character, so "12x" or " 12" fails, and so does "+5", since it
// takes no leading plus. A number beyond long's range fails with result_out_of_range. On any
// failure, out is left untouched.
bool ParseInt(std::string_view text, long min, long max, long& out) {
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
    out = v;
    return true;
}

// The range test is written as !(v >= min && v <= max) so that a NaN, which compares false both
// ways, is refused; from_chars for double accepts "nan" and "inf". For example, "0.005" for
// --sim-speed lies below 0.01 and fails.
bool ParseReal(std::string_view text, double min, double max, double& out) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !(v >= min && v <= max))
        return false;
    out = v;
    return true;
}

}  // namespace

const char* Usage() {
    return "Usage: wyrlan [options]\n"
           "The forecourt controller server.\n"
           "\n"
           "  --db FILE           configuration database (default $TALVORNE_ROOT/wyrlan.db)\n"
           "  --listen ADDR       IPv4 address to listen on (default 127.0.0.1)\n"
           "  --call-port N       port of the calls connections (default 5123)\n"
           "  --events-port N     port of the events connections (default 5124)\n"
           "  --hash-key KEY      hash key internal clients must present\n"
           "  --demo-site         fill a new database (one this run creates) with a demo station\n"
           "  --generate-site large\n"
           "                      fill a new database (one this run creates) with a large site\n"
           "                      (64 pumps, 10,000 card clients, ...) for benchmarks\n"
           "  --max-sessions N    most sessions at once, 1..4096 (default 64); needs 2N+112 file\n"
           "                      descriptors (the soft limit is raised up to the hard one)\n"
           "  --accept-journal-loss\n"
           "                      start even when the redo journal is damaged so that the answered\n"
           "                      writes it lost cannot be named, or the database lacks writes the\n"
           "                      journal never held: replay the intact records, give up the rest\n"
           "  --quiet             log errors only\n"
           "\n"
           "The forecourt (pumps, deliveries, tanks) runs on the server's clock:\n"
           "  --simulate          customers arrive, lift a nozzle, fill up and hang up; a tanker\n"
           "                      refills a tank that runs low\n"
           "  --sim-arrivals N    customers per pump per hour, 0..3600 (default 12)\n"
           "  --sim-seed N        the simulator's random seed (default: a new one each run)\n"
           "  --auto-authorise S  authorise a pump that called S seconds and no client\n"
           "                      authorised (default: off, a console authorises)\n"
           "  --auto-clear S|off  clear a delivery no client locked or cleared within S seconds\n"
           "                      of its completion (default: 120 with --auto-authorise, where\n"
           "                      no console takes payment either; else off)\n"
           "  --sim-speed N       the clock runs N times faster, 0.01..1000 (default 1)\n"
           "  --scenario FILE     timed steps: lift, flow, hangup, drop, fault, probe, leak, ...\n"
           "                      (wyrlan/forecourt/scenario.h gives the format)\n"
           "  --manual-clock      the clock moves only when a test steps it (control interface)\n"
           "  --help              this text\n"
           "\n"
           "An existing database is checked at start (SQLite's check, at most 10 s); a damaged\n"
           "one, or a journal that lost writes it cannot name, stops the start with exit status 3.\n"
           "SIGINT or SIGTERM stops the server; it exits with 0. Bad arguments exit with 2.\n";
}

ParseResult ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    // The default path is set before the loop so that a --db given later overrides it.
    options.db = platform::TalvorneRoot() + "/wyrlan.db";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the argument after the option as its value and advances i past it, so the loop
        // does not read it again as an option. At the end of argv it sets error and returns false.
        // Any argument counts as the value: "--db --quiet" names a database "--quiet".
        auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) {
                error = "option " + std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string_view v;
        long n = 0;
        // Returns at once, so later arguments are never read: "--help --bogus" prints the help,
        // while "--bogus --help" fails on --bogus.
        if (arg == "--help" || arg == "-h") {
            return ParseResult::kHelp;
        } else if (arg == "--demo-site") {
            options.demoSite = true;
        } else if (arg == "--generate-site") {
            if (!value(v)) return ParseResult::kError;
            if (v != "large") {
                error = "--generate-site knows only 'large', not '" + std::string(v) + "'";
                return ParseResult::kError;
            }
            options.generateSite = v;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--accept-journal-loss") {
            options.acceptJournalLoss = true;
        } else if (arg == "--simulate") {
            options.simulate = true;
        } else if (arg == "--manual-clock") {
            options.manualClock = true;
        } else if (arg == "--auto-clear" && i + 1 < argc &&
                   std::string_view(argv[i + 1]) == "off") {
            // "--auto-clear off" is matched before the numeric branch below; it consumes both
            // words and stores -1, which means off (< 0). Without a following "off", --auto-clear
            // falls through to the branch that demands seconds.
            ++i;
            options.autoClear = -1;
        } else if (arg == "--auto-authorise" || arg == "--auto-clear") {
            // Both options share the range 0..86400 s, and the value goes to whichever field the
            // option names. For example, "--auto-authorise 30" sets autoAuthorise to 30 and leaves
            // autoClear unset until after the loop.
            if (!value(v)) return ParseResult::kError;
            double seconds = 0;
            if (!ParseReal(v, 0, 86400, seconds)) {
                error =
                    std::string(arg) + " must be seconds 0..86400, not '" + std::string(v) + "'";
                return ParseResult::kError;
            }
            (arg == "--auto-authorise" ? options.autoAuthorise : options.autoClear) = seconds;
        } else if (arg == "--sim-speed") {
            if (!value(v)) return ParseResult::kError;
            // Faster, a tick of the server would run the model long enough to hold up its calls.
            if (!ParseReal(v, 0.01, 1000, options.simSpeed)) {
                error = "--sim-speed must be 0.01..1000, not '" + std::string(v) + "'";
                return ParseResult::kError;
            }
        } else if (arg == "--sim-arrivals") {
            if (!value(v)) return ParseResult::kError;
            if (!ParseReal(v, 0, 3600, options.simArrivals)) {
                error = "--sim-arrivals must be 0..3600 customers an hour, not '" + std::string(v) +
                        "'";
                return ParseResult::kError;
            }
        } else if (arg == "--sim-seed") {
            if (!value(v)) return ParseResult::kError;
            // The seed is read as a long, so the largest accepted seed is LONG_MAX although
            // simSeed is 64-bit unsigned. A negative value fails the lower bound of 0.
            if (!ParseInt(v, 0, LONG_MAX, n)) {
                error = "--sim-seed must be a number 0.., not '" + std::string(v) + "'";
                return ParseResult::kError;
            }
            options.simSeed = static_cast<uint64_t>(n);
        } else if (arg == "--scenario") {
            if (!value(v)) return ParseResult::kError;
            if (v.empty()) {
                error = "--scenario needs a file name";
                return ParseResult::kError;
            }
            options.scenario = v;  // read when the server opens
        } else if (arg == "--db") {
            if (!value(v)) return ParseResult::kError;
            if (v.empty()) {
                error = "--db needs a file name";
                return ParseResult::kError;
            }
            options.db = v;
        } else if (arg == "--listen") {
            if (!value(v)) return ParseResult::kError;
            options.listen = v;  // checked when the acceptors open
        } else if (arg == "--call-port" || arg == "--events-port") {
            if (!value(v)) return ParseResult::kError;
            // The range leaves out port 0 and means the cast to uint16_t below cannot wrap.
            if (!ParseInt(v, 1, 65535, n)) {
                error = std::string(arg) + " must be a port number 1..65535, not '" + std::string(v) + "'";
                return ParseResult::kError;
            }
            (arg == "--call-port" ? options.callPort : options.eventsPort) = static_cast<uint16_t>(n);
        } else if (arg == "--hash-key") {
            if (!value(v)) return ParseResult::kError;
            if (v.empty()) {
                error = "--hash-key must not be empty";
                return ParseResult::kError;
            }
            options.hashKey = v;
        } else if (arg == "--max-sessions") {
            if (!value(v)) return ParseResult::kError;
            if (!ParseInt(v, 1, 4096, n)) {
                error = "--max-sessions must be 1..4096, not '" + std::string(v) + "'";
                return ParseResult::kError;
            }
            options.maxSessions = static_cast<int>(n);
        } else {
            // Anything not matched above is refused, including a bare word that follows an option
            // that takes no value.
            error = "unknown option '" + std::string(arg) + "'";
            return ParseResult::kError;
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (options.demoSite && !options.generateSite.empty()) {
        error = "--demo-site and --generate-site exclude each other";
        return ParseResult::kError;
    }
    // autoClear still holding kAutoClearUnset means --auto-clear was never given, so its default
    // follows --auto-authorise (off below 0). "--auto-authorise 20" alone gives autoClear 120,
    // while no options at all give -1. An explicit "--auto-clear off" stored -1 and is kept.
    if (options.autoClear == kAutoClearUnset)
        options.autoClear = options.autoAuthorise >= 0 ? kAutoClearWithAutoAuthorise : -1;
    // Compared after the loop, so moving one port onto the other's default also fails:
    // "--call-port 5124" clashes with events port 5124.
    if (options.callPort == options.eventsPort) {
        error = "--call-port and --events-port must differ";
        return ParseResult::kError;
    }
    return ParseResult::kRun;
}

}  // namespace wyrlan
