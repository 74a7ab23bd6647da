/*
 * Turns scenario text into timed steps and plays them against the model. ParseScenario checks each
 * line against the verb table, converts its time to absolute model ms and requires times never to
 * decrease. Scenario::Step then runs, in file order, every step due by a given time through Run.
 * Run maps each verb to a single Model call, and Step reports non-zero results through a callback.
 */
#include "wyrlan/forecourt/scenario.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "quendril/include/quendril.h"

namespace wyrlan::forecourt {

namespace {

// minArgs and maxArgs bound how many values may follow the verb.
struct Verb {
    const char* name;
    size_t minArgs, maxArgs;
    bool onOff;  // the last argument is on|off
};

// Only these verbs pass parsing, and Run dispatches on the same names.
constexpr Verb kVerbs[] = {
    {"lift", 2, 2, false},      {"flow", 2, 2, false},   {"hangup", 1, 1, false},
    {"authorise", 1, 1, false}, {"drop", 2, 3, false},   {"dip", 2, 2, false},
    {"fault", 2, 2, true},      {"probe", 2, 2, true},   {"leak", 2, 2, false},
    {"water", 2, 2, false},     {"sensor", 2, 2, false},
};

// The whole word must be consumed, so "12abc" fails, and non-finite results fail too. from_chars
// takes no leading '+', which is why a '+' is stripped only as the relative-time marker.
bool Number(const std::string& word, double& v) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, v);
    return ec == std::errc() && p == end && std::isfinite(v);
}

}  // namespace

bool ParseScenario(const std::string& text, std::vector<ScenarioStep>& steps, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    int64_t last = 0;
    // Cleared first; on failure, steps keeps those parsed before the bad line.
    steps.clear();
    while (std::getline(in, raw)) {
        ++line;
        // Everything from '#' on is dropped, and a line left with no words is skipped.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::string time, verb, word;
        if (!(words >> time)) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(line) + ": " + why;
            return false;
        };
        const bool relative = time[0] == '+';
        double seconds = 0;
        // Times are limited to a leap year of seconds.
        if (!Number(relative ? time.substr(1) : time, seconds) || seconds < 0 ||
            seconds > 366.0 * 86400)
            return fail("'" + time + "' is not a time in seconds");
        if (!(words >> verb)) return fail("a step is missing after the time");
        const Verb* v = nullptr;
        for (const Verb& k : kVerbs)
            if (verb == k.name) v = &k;
        if (!v) return fail("unknown step '" + verb + "'");
        ScenarioStep s;
        // For example, "5" then "+1.5" give 5000 and then 6500 ms. llround takes the nearest ms.
        s.at = (relative ? last : 0) + static_cast<int64_t>(std::llround(seconds * 1000));
        if (s.at < last) return fail("the steps must not go back in time");
        s.verb = verb;
        s.line = line;
        while (words >> word) {
            double x = 0;
            // on and off are accepted only in the last allowed position; elsewhere they fail as
            // non-numbers.
            if (v->onOff && s.args.size() + 1 == v->maxArgs && (word == "on" || word == "off")) {
                x = word == "on" ? 1 : 0;
            } else if (!Number(word, x)) {
                return fail("'" + word + "' is not a number");
            }
            s.args.push_back(x);
        }
        // For example, drop with one value fails with "'drop' takes 2 or 3 values".
        if (s.args.size() < v->minArgs || s.args.size() > v->maxArgs)
            return fail("'" + verb + "' takes " + std::to_string(v->minArgs) +
                        (v->maxArgs > v->minArgs ? " or " + std::to_string(v->maxArgs) : "") +
                        " values");
        last = s.at;
        steps.push_back(std::move(s));
    }
    return true;
}

int32_t Scenario::Run(Model& m, const ScenarioStep& s) {
    // Arguments are truncated toward zero into IDs, so 2.9 names 2.
    auto id = [&](size_t i) { return static_cast<int32_t>(s.args[i]); };
    const std::string& v = s.verb;
    if (v == "lift") return m.LiftNozzle(id(0), id(1));
    if (v == "flow") return m.SetFlow(id(0), s.args[1]);
    if (v == "hangup") return m.HangUpNozzle(id(0));
    if (v == "authorise") return m.Authorise(kSimulatorClient, id(0));
    if (v == "drop")
        return m.TankDrop(id(0), s.args[1], 0, u"Tank delivery (scenario)",
                          s.args.size() > 2 ? s.args[2] : 0);
    if (v == "dip")
        return s.args[1] > 0 ? m.TankDrop(id(0), -s.args[1], 0, u"") : QUENDRIL_BAD_ARGUMENT;
    if (v == "fault") return m.PumpFault(id(0), s.args[1] != 0);
    if (v == "probe") return m.ProbeFault(id(0), s.args[1] != 0);
    if (v == "leak") return m.TankLeak(id(0), s.args[1]);
    if (v == "water") return m.TankWater(id(0), s.args[1]);
    if (v == "sensor") return m.SensorState(id(0), static_cast<int16_t>(s.args[1]), true);
    return QUENDRIL_NOT_SUPPORTED;
}

void Scenario::Step(int64_t to, const std::function<void(const std::string&)>& report) {
    // next_ only moves forward, so each step runs once, refused or not. A large jump in `to` runs
    // every overdue step in this one call.
    while (next_ < steps_.size() && steps_[next_].at <= to) {
        const ScenarioStep& s = steps_[next_++];
        int32_t rc = Run(model_, s);
        // Any non-zero result counts as refused; without a report callback it goes unreported.
        if (rc != 0 && report)
            report("scenario line " + std::to_string(s.line) + ": " + s.verb + " refused (" +
                   std::to_string(rc) + ")");
    }
}

}  // namespace wyrlan::forecourt
