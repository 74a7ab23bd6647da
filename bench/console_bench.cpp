// The forecourt console as its users meet it, on a release build (a small driver; it prints its
// figures):
//
//   A. Start to first painted forecourt: from starting the console process (offscreen) to its
//      report that the forecourt's tiles were first painted, against the demo site (8 pumps,
//      4 tanks) and the large site (64 pumps, 64 tanks). Baseline: a server without pumps or tanks,
//      the cost of starting Qt and logging on alone.
//   B. The console's CPU while all 64 pumps of the large site deliver (each pump's running figures
//      pushed four times a second), in a 1920 x 1200 window that shows every pump tile, as a share
//      of one core, beside the same console idle on the same site (baseline) and the server's
//      own share.
//
//   console_bench [--runs N] [--seconds N]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// CPU seconds (user + system) the process has used.
double CpuSeconds(pid_t pid) {
    return static_cast<double>(wyrlan::test::CpuMs(pid)) / 1000.0;
}

// The console as a child process, offscreen, logged on to `server` as an internal client.
class Console {
public:
    // `size`: the window's, "WxH" (empty: the console's default, 1280 x 800).
    explicit Console(const wyrlan::ServerProcess& server, const std::string& size = "") {
        const std::string settings = "/tmp/console-bench-" + std::to_string(getpid()) + ".ini";
        std::remove(settings.c_str());
        std::vector<std::string> args = {CONSOLE_BINARY,
                                         "--hash-key",
                                         QUENDRIL_DEFAULT_HASH_KEY,
                                         "--call-port",
                                         std::to_string(server.CallPort()),
                                         "--events-port",
                                         std::to_string(server.EventsPort()),
                                         "--settings",
                                         settings,
                                         "--report-paint"};
        if (!size.empty()) args.insert(args.end(), {"--window-size", size});
        args.push_back(server.Address());
        int out[2];
        if (pipe(out) != 0) return;
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            close(out[0]);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~Console() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // Milliseconds from the start to the console's report of its first painted forecourt, and
    // what the console measured itself (from its main()); -1 when it did not come within 30 s.
    double WaitPainted(double& ownMs) {
        std::string text;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) return -1;
            text.append(buf, static_cast<size_t>(n));
            const size_t at = text.find("Forecourt painted after ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
                ownMs = std::atof(text.c_str() + at + std::strlen("Forecourt painted after "));
                return ms;
            }
        }
        return -1;
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    Clock::time_point started_;
};

int32_t Call(int32_t s, const char* name, std::vector<Value> in,
             std::vector<Value>* out = nullptr) {
    std::vector<Value> values;
    return wyrlan::store::testing::CallThroughLibrary(s, api::FindFunction(name)->id, in,
                                                      out ? *out : values);
}

void StartupBench(int runs) {
    struct Site {
        const char* name;
        std::vector<std::string> args;
    };
    const Site sites[] = {{"no pumps (baseline)", {}},
                          {"demo site", {"--demo-site"}},
                          {"large site", {"--generate-site", "large"}}};
    std::printf("A. Start to first painted forecourt (ms; %d runs: each, then the median)\n", runs);
    for (const Site& site : sites) {
        std::vector<std::string> args = site.args;
        args.push_back("--quiet");
        wyrlan::ServerProcess server;
        if (!server.Start("127.0.0.1", args)) {
            std::printf("   %-22s the server did not start\n", site.name);
            continue;
        }
        std::vector<double> driver, own;
        for (int r = 0; r < runs; ++r) {
            Console console(server);
            double ownMs = -1;
            const double ms = console.WaitPainted(ownMs);
            driver.push_back(ms);
            own.push_back(ownMs);
        }
        std::printf("   %-22s", site.name);
        for (double ms : driver) std::printf(" %7.0f", ms);
        std::vector<double> sorted = driver;
        std::sort(sorted.begin(), sorted.end());
        std::vector<double> sortedOwn = own;
        std::sort(sortedOwn.begin(), sortedOwn.end());
        std::printf("   median %6.0f (from the console's main(): %4.0f)\n",
                    sorted[sorted.size() / 2], sortedOwn[sortedOwn.size() / 2]);
    }
}

void LoadBench(int seconds) {
    std::printf("B. CPU while the large site's 64 pumps deliver (%% of one core over %d s)\n",
                seconds);
    wyrlan::ServerProcess server;
    if (!server.Start("127.0.0.1", {"--generate-site", "large", "--quiet"})) {
        std::printf("   the server did not start\n");
        return;
    }
    // A window in which every pump tile is in sight (and so painted as its figures run).
    Console console(server, "1920x1200");
    double ownMs = 0;
    if (console.WaitPainted(ownMs) < 0) {
        std::printf("   the console did not paint its forecourt\n");
        return;
    }
    auto share = [&](pid_t pid, auto&& during) {
        const double cpu0 = CpuSeconds(pid), server0 = CpuSeconds(server.Pid());
        const auto t0 = Clock::now();
        during();
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        return std::pair{100 * (CpuSeconds(pid) - cpu0) / wall,
                         100 * (CpuSeconds(server.Pid()) - server0) / wall};
    };
    auto wait = [&] { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };

    const auto [idle, serverIdle] = share(console.Pid(), wait);
    std::printf("   idle (baseline)        console %5.1f %%   server %5.1f %%\n", idle, serverIdle);

    int32_t s = 0;
    BSTR name = SysAllocString(u"bench"), key = nullptr, host = nullptr;
    {
        std::u16string k(QUENDRIL_DEFAULT_HASH_KEY,
                         QUENDRIL_DEFAULT_HASH_KEY + std::strlen(QUENDRIL_DEFAULT_HASH_KEY));
        std::u16string h(server.Address().begin(), server.Address().end());
        key = SysAllocString(k.c_str());
        host = SysAllocString(h.c_str());
    }
    const int32_t rc = InternalClientLogonMT(&s, 77, 1, name, 1, key, 0, host, server.CallPort(),
                                             server.EventsPort(), 30000, -1, 0, 0);
    SysFreeString(name);
    SysFreeString(key);
    SysFreeString(host);
    if (rc != 0) {
        std::printf("   the driver could not log on (%d)\n", rc);
        return;
    }
    std::vector<Value> out;
    Call(s, "GetPumpsCount", {}, &out);
    const int32_t pumps = static_cast<int32_t>(out.at(0).AsInt());
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= pumps; ++i) {
        if (Call(s, "GetPumpByOrdinal", {Value::I32(i)}, &out) == 0)
            ids.push_back(static_cast<int32_t>(out.at(0).AsInt()));
    }
    for (int32_t id : ids) {
        QuendrilLiftNozzleMT(s, id, 1);
        Call(s, "Authorise", {Value::I32(id)});
        QuendrilSetFlowMT(s, id, 40.0);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // every pump past its ramp
    int delivering = 0;
    for (int32_t id : ids) {
        // GetPumpStatus's first output is the state; 8 is delivering.
        if (Call(s, "GetPumpStatus", {Value::I32(id)}, &out) == 0 && out.at(0).AsInt() == 8)
            ++delivering;
    }
    const auto [busy, serverBusy] = share(console.Pid(), wait);
    std::printf("   %2d pumps delivering    console %5.1f %%   server %5.1f %%\n", delivering, busy,
                serverBusy);
    for (int32_t id : ids) {
        QuendrilSetFlowMT(s, id, 0);
        QuendrilHangUpNozzleMT(s, id);
    }
    ClientLogoffMT(&s);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3, seconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
    }
    StartupBench(runs);
    LoadBench(seconds);
    return 0;
}
