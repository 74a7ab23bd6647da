// Scenario files: the format's lines and its errors, and a scenario run on the model's clock.
#include "wyrlan/forecourt/scenario.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "wyrlan/forecourt/tests/model_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

// Times are seconds kept as ms, a leading + counts from the previous step, comment and blank lines
// give no step but still count for line numbers, and on reads as 1.
TEST(ScenarioFile, LinesAndTheirErrors) {
    std::vector<ScenarioStep> steps;
    std::string error;
    ASSERT_TRUE(
        ParseScenario("# a customer\n5 lift 1 2\n+1.5 authorise 1  # comment\n\n+0 fault 2 on\n"
                      "60 drop 3 10000 15\n",
                      steps, error))
        << error;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].at, 5000);
    EXPECT_EQ(steps[1].at, 6500);
    EXPECT_EQ(steps[2].at, 6500);
    EXPECT_EQ(steps[2].args, (std::vector<double>{2, 1}));
    EXPECT_EQ(steps[3].args, (std::vector<double>{3, 10000, 15}));
    EXPECT_EQ(steps[3].line, 6);

    // Each bad text must fail with exactly this message: a time must be a number of seconds no
    // less than 0 and never before the step above.
    struct Bad {
        const char* text;
        const char* error;
    } bad[] = {
        {"5 jump 1", "line 1: unknown step 'jump'"},
        {"x lift 1 1", "line 1: 'x' is not a time in seconds"},
        {"1 lift 1\n", "line 1: 'lift' takes 2 values"},
        {"\n2 flow 1 abc", "line 2: 'abc' is not a number"},
        {"10 hangup 1\n5 hangup 1", "line 2: the steps must not go back in time"},
        {"-3 hangup 1", "line 1: '-3' is not a time in seconds"},
        {"3", "line 1: a step is missing after the time"},
        {"3 fault 1 maybe", "line 1: 'maybe' is not a number"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(ParseScenario(b.text, steps, error)) << b.text;
        EXPECT_EQ(error, b.error);
    }
}

// Steps: lift at 1 s, authorise and a 60 L/min flow at 2 s, flow stopped at 12 s, hang up at 13 s,
// then a second hangup at 14 s that the model refuses.
TEST_F(ModelTest, AScenarioRunsItsStepsOnTheClock) {
    std::vector<ScenarioStep> steps;
    std::string error;
    ASSERT_TRUE(
        ParseScenario("1 lift 2 1\n+1 authorise 2\n+0 flow 2 60\n+10 flow 2 0\n+1 hangup 2\n"
                      "+1 hangup 2\n",  // refused: nothing is out any more
                      steps, error));
    Scenario scenario(*model_, steps);
    std::vector<std::string> refused;
    // onStep hands the clock's new time to the scenario, whose refused steps come back through the
    // callback as text.
    model_->onStep = [&](int64_t, int64_t to) {
        scenario.Step(to, [&](const std::string& r) { refused.push_back(r); });
    };
    // After 1.5 s only the lift has run, so pump 2 is calling but not yet authorised.
    Step(1500);
    EXPECT_EQ(P(2).state, kPumpCalling);
    Step(20'000);
    EXPECT_TRUE(scenario.Done());
    EXPECT_EQ(P(2).state, kPumpIdle);
    ASSERT_EQ(P(2).uncleared.size(), 1u);
    const Delivery& d = model_->Deliveries().at(*P(2).uncleared.begin());
    EXPECT_NEAR(d.volume, 9.0, 0.5);  // ten seconds at 60 L/min, two of them ramping up
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], "scenario line 6: hangup refused (-115)");
    // onStep captures scenario and refused by reference, so it is cleared before they go out of
    // scope.
    model_->onStep = nullptr;
}

// The server refuses to start on a scenario it cannot read, naming the file and the line.
TEST(ScenarioFile, ABadFileStopsTheServerWithItsReason) {
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "/bad_scenario.txt", log = dir + "/bad_scenario.log";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("1 lift 1 1\n2 launch 3\n", f);
    std::fclose(f);
    const std::string cmd = std::string(WYRLAN_BINARY) + " --db " + dir +
                            "/bad_scenario.db --listen 127.0.0.1 " +
                            "--call-port 1 --events-port 2 --scenario " + file + " 2>" + log;
    const int status = std::system(cmd.c_str());
    // The server must exit normally, not by a signal, with code 3, and its log must name the file
    // and the failing line.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("scenario " + file + ", line 2: unknown step 'launch'"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
