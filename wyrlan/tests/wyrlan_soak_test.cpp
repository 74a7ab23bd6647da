// A bounded soak of the server: for about 40 s, healthy clients call and read their events while
// junk connections, pipelining clients that do not read, sessions that do not read their events
// and sessions dropped through the control interface come and go around them; then SIGTERM.
// Every healthy call must be answered correctly, every event a healthy client raised must reach
// it in order, the server's memory must stay bounded and its exit status must be 0.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "quendril/include/quendril.h"
#include "wyrlan/testing/server_process.h"
#include "wyrlan/tests/process_stats.h"
#include "wyrlan/tests/wire_client.h"

namespace wyrlan::test {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// The deadline is fixed when the Soak object is built, so every worker loop and the memory sampler
// stop once this much time has passed since construction.
constexpr auto kDuration = std::chrono::seconds(40);
// Each healthy thread logs on with number 100 + its index, so the four clients use 100 to 103, and
// those are the numbers their events must carry.
constexpr int kHealthy = 4;
// The healthy, slow and control sessions pass this mask at logon, and every injected event uses
// kind 4 so that it matches.
constexpr int32_t kClientEventMask = 1 << 3;  // kind 4 only

// Widens each byte to one char16_t, which suits the ASCII text used here; the optional wrapper
// matches what PutText takes.
std::optional<std::u16string> U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Shared state for all worker threads: a single deadline, the ports to attack, a count of
// completed healthy rounds, and a failure count that keeps only the first message.
class Soak {
public:
    explicit Soak(const ServerProcess& server)
        : address_(server.Address()), calls_(server.CallPort()), events_(server.EventsPort()) {}

    bool Running() const { return Clock::now() < end_; }
    // Several threads can fail at once, so the count and the first message are updated under the
    // mutex; it returns void so callers can write return Fail(...).
    void Fail(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failures_++ == 0) first_ = what;
    }

    // Logs on, then calls and checks, and raises events to itself and reads them back in order.
    void Healthy(int me) {
        TestSession s;
        // A failed logon or events connection records one failure and ends this thread.
        if (s.LogonInternal(address_, calls_, kHashKey, kClientEventMask, 100 + me) != 0 ||
            s.OpenEvents(address_, events_) != 0) {
            return Fail("healthy client " + std::to_string(me) + " could not log on");
        }
        // Each client uses its own key so that concurrent clients never overwrite each other, and
        // each Get must return exactly this client's last Set.
        const std::string key = "K" + std::to_string(me);
        // n starts at 1 and serves as both the value suffix and the event id, so for me = 2 and n
        // = 7 the value is "v2-7" and the event must carry id 7.
        for (int32_t n = 1; Running(); ++n) {
            const std::string value = "v" + std::to_string(me) + "-" + std::to_string(n);
            auto set = s.calls.Call("SetIniValue", 3, [&](wire::ValueWriter& w) {
                w.PutText(U16("Soak"));
                w.PutText(U16(key));
                w.PutText(U16(value));
            });
            auto get = s.calls.Call("GetIniValue", 2, [&](wire::ValueWriter& w) {
                w.PutText(U16("Soak"));
                w.PutText(U16(key));
            });
            std::optional<std::u16string> got;
            // Any missing answer, nonzero result, unreadable text or mismatched value fails the
            // round.
            if (!set || set->message.result != 0 || !get || get->message.result != 0 ||
                !get->message.Values().GetText(got) || got != U16(value)) {
                return Fail("healthy client " + std::to_string(me) + ": call " + std::to_string(n) + " went wrong");
            }
            auto inject = s.calls.Call("@InjectEvent", 5, [&](wire::ValueWriter& w) {
                w.Put(int32_t{-1});
                w.Put(int16_t{4});
                w.Put(int32_t{100 + me});
                w.Put(n);
                w.PutText(U16(value));
            });
            if (!inject || inject->message.result != 0) return Fail("healthy client: injection refused");
            // Exactly one event is expected per round, so any event lost or duplicated earlier
            // shows up here as a wrong id.
            auto e = s.events.Receive(5000);
            int32_t client = 0, id = 0;
            std::optional<std::u16string> text;
            if (!e || e->message.type != wire::MessageType::kEvent || e->message.kind != 4 ||
                !e->message.Values().Get(client) || client != 100 + me) {
                return Fail("healthy client " + std::to_string(me) + ": event " + std::to_string(n) + " missing");
            }
            auto v = e->message.Values();
            if (!v.Get(client) || !v.Get(id) || !v.GetText(text) || id != n || text != U16(value)) {
                return Fail("healthy client " + std::to_string(me) + ": event " + std::to_string(n) + " out of order");
            }
            // The counter is atomic because four threads increment it while the test thread reads
            // it later.
            ++healthyCalls_;
        }
    }

    // Connections that never log on, send garbage, half frames, or HELLO and CLOSE at once.
    void Junk() {
        // The fixed seed repeats the same sequence of choices on every run, although the thread
        // timing still varies.
        std::mt19937 random(1);
        std::vector<int> open;
        const Bytes hello = wire::EncodeHello({});
        const Bytes helloClose = [&] {
            Bytes b = hello;
            Bytes close = wire::EncodeClose(0);
            b.insert(b.end(), close.begin(), close.end());
            return b;
        }();
        while (Running()) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            // Picks the calls or events port at random for each connection.
            sa.sin_port = htons(random() % 2 ? calls_ : events_);
            inet_pton(AF_INET, address_.c_str(), &sa.sin_addr);
            // A failed connect closes the socket and simply tries again.
            if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
                close(fd);
                continue;
            }
            Bytes bytes;
            switch (random() % 4) {
                case 0: bytes = hello; break;
                case 1: bytes = helloClose; break;
                case 2: bytes = {0, 0, 0, 9, 0x94, 0x03}; break;  // half a frame
                default: bytes.resize(1 + random() % 64); for (auto& b : bytes) b = static_cast<uint8_t>(random());
            }
            // MSG_NOSIGNAL turns a reset peer into an error return instead of a SIGPIPE that would
            // kill the test, and that result is ignored.
            send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            open.push_back(fd);
            // Keeps about 150 idle connections open; once there are 151, one chosen at random is
            // closed.
            if (open.size() > 150) {
                size_t i = random() % open.size();
                close(open[i]);
                open.erase(open.begin() + static_cast<long>(i));
            }
            // The 2 ms pause holds the rate below roughly 500 connections per second.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int fd : open) close(fd);
    }

    // Asks for large answers many at a time and reads them late, or never.
    void Pipeliner() {
        TestSession big;
        if (big.LogonInternal(address_, calls_, kHashKey) != 0) return Fail("pipeliner could not log on");
        auto set = big.calls.Call("SetIniValue", 3, [](wire::ValueWriter& w) {
            w.PutText(U16("Soak"));
            w.PutText(U16("Big"));
            // 32 × 1024 UTF-16 characters make each GetIniValue answer carry at least 64 KiB of
            // text, so the burst of 512 calls asks for about 32 MiB.
            w.PutText(std::u16string(32 * 1024, u'b'));
        });
        if (!set || set->message.result != 0) return Fail("pipeliner: SetIniValue");
        Bytes burst;
        for (int i = 0; i < 512; ++i) {
            // The frames are built once and the same burst is resent every round.
            Bytes one = CallFrame(2, "GetIniValue", 2, [](wire::ValueWriter& w) {
                w.PutText(U16("Soak"));
                w.PutText(U16("Big"));
            });
            burst.insert(burst.end(), one.begin(), one.end());
        }
        // Each round uses a fresh session. Even rounds read at most 20 answers and odd rounds read
        // none, and the session goes out of scope with the rest unread. The memory limits at the
        // end catch a server that buffers every answer.
        for (int round = 0; Running(); ++round) {
            TestSession s;
            if (s.Logon(address_, calls_) != 0) continue;
            s.calls.Send(burst);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (round % 2 == 0) {
                // Reading stops at the first Receive that returns nothing.
                for (int i = 0; i < 20 && s.calls.Receive(1000); ++i) {
                }
            }
        }
    }

    // Sessions whose events are raised faster than they read them (never), until the server
    // drops them for their backlog; and busy sessions dropped through the control interface.
    void SlowReadersAndDrops() {
        TestSession control;
        if (control.LogonInternal(address_, calls_, kHashKey, kClientEventMask) != 0) return Fail("control logon");
        // 4000 characters is about 8000 bytes per event, so 2500 unread events come to about 20 MB
        // for one session.
        const std::u16string text(4000, u's');
        while (Running()) {
            TestSession slow, busy;
            if (slow.LogonInternal(address_, calls_, kHashKey, kClientEventMask) != 0 ||
                slow.OpenEvents(address_, events_) != 0 || busy.Logon(address_, calls_) != 0) {
                continue;
            }
            // The loop ends at the first nonzero result, which the code takes to mean the slow
            // session was dropped, or when the deadline passes.
            for (int i = 0; i < 2500 && Running(); ++i) {
                auto a = control.calls.Call("@InjectEvent", 5, [&](wire::ValueWriter& w) {
                    w.Put(slow.number);
                    w.Put(int16_t{4});
                    w.Put(int32_t{1});
                    w.Put(int32_t{i});
                    w.PutText(std::optional<std::u16string>(text));
                });
                if (!a) return Fail("control: no answer");
                if (a->message.result != 0) break;  // dropped for its backlog
            }
            // The busy session sends a call without reading the answer, so the drop that follows
            // happens while a call may still be in flight.
            busy.calls.Send(CallFrame(2, "ServerVersion"));
            auto drop = control.calls.Call("@DropSession", 1, [&](wire::ValueWriter& w) { w.Put(busy.number); });
            if (!drop || drop->message.result != 0) return Fail("control: drop refused");
        }
    }

    std::string address_;
    uint16_t calls_, events_;
    // This is initialised when the object is built, not when the threads start.
    Clock::time_point end_ = Clock::now() + kDuration;
    std::atomic<long> healthyCalls_{0};
    std::mutex mutex_;
    // Guarded by mutex_ while the workers run; the test reads it without the lock only after every
    // thread has been joined.
    int failures_ = 0;
    std::string first_;
};

TEST(WyrlanSoak, HealthyClientsAreServedAmongHostileOnesAndSigtermExitsCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    // Freed memory waits in the sanitizer's quarantine; keep it small so that the server's own
    // growth shows.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // Appends to any existing options and is set before the server is started.
    setenv("ASAN_OPTIONS", (asan + ":quarantine_size_mb=16").c_str(), 1);
#endif
    ServerProcess server;
    ASSERT_TRUE(server.Start("127.0.4.9", {"--quiet"}));
    Soak soak(server);
    std::vector<std::thread> threads;
    // i is captured by value so each thread gets its own index; soak is shared by reference.
    for (int i = 0; i < kHealthy; ++i) threads.emplace_back([&, i] { soak.Healthy(i); });
    threads.emplace_back([&] { soak.Junk(); });
    threads.emplace_back([&] { soak.Pipeliner(); });
    threads.emplace_back([&] { soak.SlowReadersAndDrops(); });

    long peakKb = 0, warmKb = 0;
    // Samples resident memory once a second; the sample taken when second is 5 comes about six
    // seconds in and serves as the warm-up baseline.
    for (int second = 0; soak.Running(); ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long kb = ResidentKb(server.Pid());
        peakKb = std::max(peakKb, kb);
        if (second == 5) warmKb = kb;
    }
    // Every worker returns after the deadline, so the joins finish before the server is stopped
    // and its exit status is checked.
    for (auto& t : threads) t.join();
    EXPECT_EQ(server.Stop(), 0);

    EXPECT_EQ(soak.failures_, 0) << soak.first_;
    // Counts completed rounds across all four healthy clients together.
    EXPECT_GT(soak.healthyCalls_.load(), 100);
    // 256 × 1024 KiB is a 256 MiB ceiling, and the next check allows at most 64 MiB of growth
    // after warm-up.
    EXPECT_LT(peakKb, 256 * 1024) << "peak resident memory " << peakKb << " KiB";
    EXPECT_LT(peakKb - warmKb, 64 * 1024) << "grew from " << warmKb << " KiB after warm-up to " << peakKb;
    std::printf("healthy rounds %ld, server peak %ld KiB (%ld after 5 s)\n", soak.healthyCalls_.load(), peakKb,
                warmKb);
}

}  // namespace
}  // namespace wyrlan::test
