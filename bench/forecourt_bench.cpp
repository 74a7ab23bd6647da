// The live forecourt under load, on a release build (a small driver; it prints its figures):
//
//   A. The large site (64 pumps) with 16 sessions subscribed to every event: the server's CPU
//      share, the running-figure events a session reads per second, and the latency from a model
//      change (a TempStop or ReAuthorise of a delivering pump) to each session reading its pump
//      status event, p50 and p99 - with one pump delivering (idle) and with all 64 at once -
//      beside how late the machine wakes a sleeping thread meanwhile.
//   B. A simulated day (--simulate --sim-speed 100 on the large site): wall time, deliveries
//      completed and per second, and the server's CPU share.
//
//   forecourt_bench [--seconds N] [--day-hours H] [--skip-day]
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quendril/include/quendril.h"
#include "quendril/include/quendril_control.h"
#include "wyrlan/store/tests/library_call.h"
#include "wyrlan/testing/server_process.h"
#include "wyrlan/tests/process_stats.h"

namespace {

using Clock = std::chrono::steady_clock;
using wyrlan::store::Value;
namespace api = quendril::api;

constexpr int kSessions = 16;
constexpr int32_t kAllKinds = 0x7FFFFFF;
constexpr int32_t kProbePump = 64;

std::u16string U(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

struct Bstr {
    explicit Bstr(const std::string& s)
        : b(SysAllocStringLen(U(s).data(), static_cast<uint32_t>(s.size()))) {}
    ~Bstr() { SysFreeString(b); }
    BSTR b;
};

int32_t LogOn(wyrlan::ServerProcess& server, int32_t client, int32_t mask, int64_t window,
              int32_t* h) {
    Bstr name("bench"), key(QUENDRIL_DEFAULT_HASH_KEY), host(server.Address());
    return InternalClientLogonMT(h, client, 1, name.b, 1, key.b, mask, host.b, server.CallPort(),
                                 server.EventsPort(), 60000, -1, window, 1024);
}

int32_t Call(int32_t s, const char* name, std::vector<Value> in) {
    std::vector<Value> out;
    return wyrlan::store::testing::CallThroughLibrary(s, api::FindFunction(name)->id, in, out);
}

// CPU seconds (user + system) the process has used.
double CpuSeconds(pid_t pid) {
    return static_cast<double>(wyrlan::test::CpuMs(pid)) / 1000.0;
}

// A session that reads every event as soon as the library notifies it, on a thread of its own
// as a client would, timing the first status event of the probe pump after each change against
// the moment the change was asked for.
struct Subscriber {
    int32_t handle = 0;
    int pipe[2] = {-1, -1};
    std::thread thread;
    std::vector<double> latencies;  // ms
    long pumpEvents = 0;
    int64_t timed = -1;  // the change last timed
};

std::atomic<bool> running{true};
std::atomic<int64_t> change{0};   // number of the probe's last change
std::atomic<int64_t> askedAt{0};  // steady ns when it was asked for
std::atomic<int> wanted{-1};      // the probe pump's state it leads to
std::mutex results;               // guards the subscribers' figures

void Read(Subscriber& s) {
    while (running) {
        pollfd p{s.pipe[0], POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        (void)!read(s.pipe[0], buf, sizeof buf);
        ProcessEventsMT(s.handle);
        for (int16_t kind = 0; GetNextEventTypeMT(s.handle, &kind) == 0 && kind != 0;) {
            if (kind != 1) {
                DiscardNextEventMT(s.handle);
                continue;
            }
            // The short record of kind 1 is enough: the pump and its state.
            int32_t pump = 0, reservedBy = 0, hose = 0, grade = 0;
            int16_t number = 0, state = 0, reservedFor = 0, hoseNumber = 0, level = 0, stack = 0;
            BSTR gradeName = nullptr, shortName = nullptr;
            double price = 0, volume = 0, value = 0;
            const int32_t rc = GetNextPumpEventMT(
                s.handle, &pump, &number, &state, &reservedFor, &reservedBy, &hose, &hoseNumber,
                &grade, &gradeName, &shortName, &level, &price, &volume, &value, &stack);
            SysFreeString(gradeName);
            SysFreeString(shortName);
            if (rc != 0) continue;
            const int64_t now = Clock::now().time_since_epoch().count();
            std::lock_guard<std::mutex> lock(results);
            s.pumpEvents++;
            if (pump == kProbePump && state == wanted.load() && s.timed != change.load()) {
                s.timed = change.load();
                s.latencies.push_back(static_cast<double>(now - askedAt.load()) / 1e6);
            }
        }
    }
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// The machine's own scheduling noise over a phase, as a baseline for the latencies: how late a
// thread that sleeps 1 ms at a time wakes up (a virtual machine's vCPU can stall for tens of ms).
class WakeUpDelay {
public:
    WakeUpDelay()
        : thread_([this] {
              while (!done_) {
                  const auto t = Clock::now();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  late_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count() - 1);
              }
          }) {}
    // Stops the thread; the delays (ms) it saw.
    std::vector<double> Stop() {
        done_ = true;
        thread_.join();
        return late_;
    }

private:
    std::atomic<bool> done_{false};
    std::vector<double> late_;
    std::thread thread_;
};

// One load phase: `pumps` pumps delivering; the probe pump stopped and restarted every 50 ms.
void Phase(const char* what, wyrlan::ServerProcess& server, int32_t control,
           std::vector<Subscriber>& subs, int pumps, int seconds) {
    for (int p = 1; p <= pumps; ++p) {
        const int32_t pump = p == pumps ? kProbePump : p;
        QuendrilLiftNozzleMT(control, pump, 1);
        Call(control, "Authorise", {Value::I32(pump)});
        QuendrilSetFlowMT(control, pump, 40);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    {
        std::lock_guard<std::mutex> lock(results);
        for (auto& s : subs) {
            s.latencies.clear();
            s.pumpEvents = 0;
        }
    }
    const double cpu0 = CpuSeconds(server.Pid());
    const auto t0 = Clock::now();
    WakeUpDelay machine;
    bool stop = true;
    std::vector<double>
        calls;  // ms: the change's own call, to tell a busy server from busy clients
    while (Clock::now() - t0 < std::chrono::seconds(seconds)) {
        wanted = stop ? 9 : 8;
        const auto asked = Clock::now();
        askedAt = asked.time_since_epoch().count();
        ++change;
        Call(control, stop ? "TempStop" : "ReAuthorise", {Value::I32(kProbePump)});
        calls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        stop = !stop;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds(server.Pid()) - cpu0;
    const std::vector<double> late = machine.Stop();
    std::vector<double> all;
    long events = 0;
    {
        std::lock_guard<std::mutex> lock(results);
        for (auto& s : subs) {
            all.insert(all.end(), s.latencies.begin(), s.latencies.end());
            events += s.pumpEvents;
        }
    }
    std::printf(
        "%-26s CPU %5.1f %% of a core | pump events read %5.0f /s per session | latency p50 %5.2f "
        "ms, "
        "p95 %5.2f ms, p99 %5.2f ms (%zu samples) | the change's call p50 %4.2f ms, p99 %5.2f ms "
        "| the machine's 1 ms sleeps wake late p99 %5.2f ms, p99.9 %5.2f ms\n",
        what, 100 * cpu / wall, static_cast<double>(events) / kSessions / wall,
        Percentile(all, 0.5), Percentile(all, 0.95), Percentile(all, 0.99), all.size(),
        Percentile(calls, 0.5), Percentile(calls, 0.99), Percentile(late, 0.99),
        Percentile(late, 0.999));
    for (int p = 1; p <= pumps; ++p) {
        const int32_t pump = p == pumps ? kProbePump : p;
        QuendrilSetFlowMT(control, pump, 0);
        Call(control, "ReAuthorise", {Value::I32(pump)});
        QuendrilHangUpNozzleMT(control, pump);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void LoadBench(int seconds) {
    wyrlan::ServerProcess server;
    if (!server.Start("127.0.0.1",
                      {"--generate-site", "large", "--quiet", "--max-sessions", "64"})) {
        std::fprintf(stderr, "wyrlan did not start\n");
        return;
    }
    int32_t control = 0;
    if (LogOn(server, 1, 0, 0, &control) != 0) return;
    std::vector<Subscriber> subs(kSessions);
    for (int i = 0; i < kSessions; ++i) {
        if (pipe(subs[i].pipe) != 0 ||
            LogOn(server, 100 + i, kAllKinds, subs[i].pipe[1], &subs[i].handle) != 0) {
            std::fprintf(stderr, "session %d could not log on\n", i);
            return;
        }
    }
    for (auto& s : subs) s.thread = std::thread(Read, std::ref(s));
    std::printf("A. large site (64 pumps), %d sessions subscribed to every event, %d s each\n",
                kSessions, seconds);
    Phase("1 pump delivering (idle)", server, control, subs, 1, seconds);
    Phase("64 pumps delivering", server, control, subs, 64, seconds);
    running = false;
    for (auto& s : subs) {
        s.thread.join();
        ClientLogoffMT(&s.handle);
        close(s.pipe[0]);
        close(s.pipe[1]);
    }
    ClientLogoffMT(&control);
}

void DayBench(double hours) {
    wyrlan::ServerProcess server;
    if (!server.Start("127.0.0.1",
                      {"--generate-site", "large", "--quiet", "--simulate", "--sim-speed", "100",
                       "--auto-authorise", "2", "--auto-clear", "60", "--sim-seed", "1"})) {
        std::fprintf(stderr, "wyrlan did not start\n");
        return;
    }
    int32_t watch = 0;
    if (LogOn(server, 2, 1 << 1, 0, &watch) != 0) return;  // deliveries only
    const auto reader = api::FindFunction("GetNextDeliveryEventEx3")->id;
    long completed = 0;
    const double cpu0 = CpuSeconds(server.Pid());
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::duration<double>(hours * 3600 / 100);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ProcessEventsMT(watch);
        for (int16_t kind = 0; GetNextEventTypeMT(watch, &kind) == 0 && kind != 0;) {
            std::vector<Value> out;
            if (kind == 2 &&
                wyrlan::store::testing::CallThroughLibrary(watch, reader, {}, out) == 0) {
                completed += out[15].AsInt() == 1 && out[26].AsInt() >= 0 &&
                             out[26].AsInt() < 2;  // state 1, fresh
            } else if (kind != 2) {
                DiscardNextEventMT(watch);
            }
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds(server.Pid()) - cpu0;
    std::printf(
        "B. simulated %.1f h at --sim-speed 100 (large site, 64 pumps): wall %.1f s (ideal %.1f "
        "s), "
        "%ld deliveries, %.1f deliveries/s, server CPU %.1f %% of a core\n",
        hours, wall, hours * 36, completed, static_cast<double>(completed) / wall,
        100 * cpu / wall);
    ClientLogoffMT(&watch);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 10;
    double hours = 24;
    bool day = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--day-hours") && i + 1 < argc)
            hours = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--skip-day"))
            day = false;
    }
    LoadBench(seconds);
    if (day) DayBench(hours);
    return 0;
}
