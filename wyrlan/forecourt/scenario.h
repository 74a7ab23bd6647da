// A scenario: timed steps for demos and tests, read from a text file (wyrlan --scenario FILE).
//
// One step per line; '#' starts a comment; blank lines are skipped. A line is a time and a step:
//
//   # pump 1, hose 2: a customer fills 20 litres
//   5      lift 1 2          # at 5 s after the start: lift hose 2 of pump 1
//   +1     authorise 1       # one second later
//   +0.5   flow 1 40         # press the trigger: 40 litres a minute
//   +30    flow 1 0
//   +2     hangup 1
//   60     drop 3 10000 15   # 10,000 litres into tank 3 over 15 minutes
//
// Times are seconds of the model's clock since the start ("12", "12.5"), or "+S" after the
// previous step. Pumps, tanks and sensors are named by their IDs. Steps:
//
//   lift PUMP HOSE           lift the nozzle of hose number HOSE
//   flow PUMP RATE           the customer's trigger: RATE litres per minute (0 releases it)
//   hangup PUMP              hang the nozzle up
//   authorise PUMP           authorise the pump (client ID kSimulatorClient)
//   drop TANK LITRES [MIN]   a tank delivery arriving over MIN minutes (default: 1,000 L/min)
//   dip TANK LITRES          a dip reading: the tank holds LITRES
//   fault PUMP on|off        a pump hardware fault
//   probe TANK on|off        a tank probe fault
//   leak TANK LITRES_PER_HOUR    the tank loses fuel (0 stops it)
//   water TANK LITRES        water under the product
//   sensor SENSOR STATE      a sensor's state (0 normal, other: alarm)
//
// A step the model refuses (an unknown pump, a nozzle already out) is reported and skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wyrlan/forecourt/model.h"

namespace wyrlan::forecourt {

struct ScenarioStep {
    int64_t at = 0;  // model ms
    std::string verb;
    std::vector<double> args;
    int line = 0;
};

// Parses scenario text; false with "line N: reason" in `error` at the first bad line.
bool ParseScenario(const std::string& text, std::vector<ScenarioStep>& steps, std::string& error);

class Scenario {
public:
    Scenario(Model& model, std::vector<ScenarioStep> steps)
        : model_(model), steps_(std::move(steps)) {}

    // Runs the steps due by model time `to`; `report` gets a line for each refused step.
    void Step(int64_t to, const std::function<void(const std::string&)>& report);
    bool Done() const { return next_ >= steps_.size(); }

    // Runs one step now; the model's result.
    static int32_t Run(Model& model, const ScenarioStep& s);

private:
    Model& model_;
    std::vector<ScenarioStep> steps_;
    size_t next_ = 0;
};

}  // namespace wyrlan::forecourt
