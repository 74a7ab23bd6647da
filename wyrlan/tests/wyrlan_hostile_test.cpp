// The server against clients that are broken or hostile: connections ended in every order of
// events, pipelining without reading, floods of silent connections, running out of descriptors,
// and guessing the hash key. Each case checks that the server stays up and keeps serving a
// well-behaved client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "quendril/include/quendril.h"
#include "wyrlan/testing/server_process.h"
#include "wyrlan/tests/process_stats.h"
#include "wyrlan/tests/wire_client.h"

namespace wyrlan::test {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

long Ms(Clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Repeat(const Bytes& one, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), one.begin(), one.end());
    return all;
}

const Bytes kHello = wire::EncodeHello(wire::Hello{});
const Bytes kClose = wire::EncodeClose(QUENDRIL_NO_SESSION);
const Bytes kLogon = CallFrame(1, "ClientLogon", 2, [](wire::ValueWriter& w) {
    w.Put(int32_t{5});
    w.Put(int16_t{1});
});

// A plain socket for clients that do not follow the protocol; -1 when it cannot connect.
int ConnectRaw(const std::string& address, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Reads and drops what arrives on `fd` until the peer closes it or `ms` pass; true when closed.
bool DrainUntilClosed(int fd, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(Ms(end - Clock::now()))) <= 0) return false;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
    return false;
}

// Up to `wanted` descriptors for the test itself (raising its soft limit); how many it may use.
int AllowDescriptors(int wanted) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < static_cast<rlim_t>(wanted)) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(wanted));
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    return static_cast<int>(limit.rlim_cur);
}

class HostileTest : public ::testing::Test {
protected:
    void Start(std::vector<std::string> args = {}) { ASSERT_TRUE(server_.Start(address_, std::move(args))); }
    // A client that follows the protocol can log on and make a call.
    void ExpectServing(const char* when) {
        TestSession s;
        ASSERT_EQ(s.Logon(server_.Address(), server_.CallPort()), 0) << when;
        auto a = s.calls.Call("GetClientsCount");
        ASSERT_TRUE(a) << when;
        EXPECT_EQ(a->message.result, 0) << when;
    }

    std::string address_ = "127.0.4.1";
    ServerProcess server_;
};

// ---- connection shutdown ------------------------------------------------------------------------

// Each sequence goes out in one write, so the server reads the CLOSE (or the end, or a bad frame)
// while the answers to what came before are still being written.
TEST_F(HostileTest, ConnectionsEndSafelyInEveryOrderOfEvents) {
    Start();
    const Bytes calls = Repeat(CallFrame(2, "GetClientsCount"), 300);
    struct Case {
        const char* what;
        Bytes bytes;
        bool halfClose;  // end the stream instead of closing the socket
    } cases[] = {
        {"HELLO and CLOSE", Concat({kHello, kClose}), false},
        {"HELLO, logon, a call and CLOSE", Concat({kHello, kLogon, CallFrame(2, "TestConnection"), kClose}), false},
        {"HELLO, logon, 300 calls and CLOSE", Concat({kHello, kLogon, calls, kClose}), false},
        {"HELLO, logon, 300 calls and the end of the stream", Concat({kHello, kLogon, calls}), true},
        {"HELLO, logon, 300 calls and a bad frame", Concat({kHello, kLogon, calls, Bytes{0, 0, 0, 0}}), false},
        {"HELLO, logon, logoff and more calls", Concat({kHello, kLogon, CallFrame(3, "ClientLogoff"), calls}), false},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            int fd = ConnectRaw(server_.Address(), server_.CallPort());
            ASSERT_GE(fd, 0) << c.what;
            ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
            if (c.halfClose) {
                shutdown(fd, SHUT_WR);
                DrainUntilClosed(fd, 3000);
            }
            close(fd);
        }
        ASSERT_TRUE(server_.Running()) << c.what;
        ExpectServing(c.what);
    }
}

TEST_F(HostileTest, DroppingBusySessionsIsSafe) {
    Start();
    TestSession control;
    ASSERT_EQ(control.LogonInternal(server_.Address(), server_.CallPort(), kHashKey), 0);
    const Bytes calls = Repeat(CallFrame(2, "ServerVersion"), 200);
    for (int round = 0; round < 10; ++round) {
        std::vector<std::unique_ptr<TestSession>> busy;
        for (int i = 0; i < 6; ++i) {
            busy.push_back(std::make_unique<TestSession>());
            ASSERT_EQ(busy.back()->Logon(server_.Address(), server_.CallPort()), 0);
            ASSERT_EQ(busy.back()->OpenEvents(server_.Address(), server_.EventsPort()), 0);
            ASSERT_TRUE(busy.back()->calls.Send(calls));
        }
        for (auto& s : busy) {
            auto a = control.calls.Call("@DropSession", 1, [&](wire::ValueWriter& w) { w.Put(s->number); });
            ASSERT_TRUE(a);
            EXPECT_EQ(a->message.result, 0);
        }
    }
    ASSERT_TRUE(server_.Running());
    ExpectServing("after the drops");
}

TEST_F(HostileTest, SigtermUnderLoadExitsWithZero) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(server_.Start(address_));
        std::atomic<bool> stop{false};
        std::vector<std::thread> load;
        for (int i = 0; i < 4; ++i) {
            load.emplace_back([&] {
                TestSession s;
                if (s.Logon(server_.Address(), server_.CallPort()) != 0) return;
                s.OpenEvents(server_.Address(), server_.EventsPort());
                const Bytes calls = Repeat(CallFrame(2, "GetClientsCount"), 50);
                char buf[65536];
                while (!stop && s.calls.Send(calls)) {
                    while (recv(s.calls.Fd(), buf, sizeof buf, MSG_DONTWAIT) > 0) {
                    }
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(server_.Stop(), 0);
        stop = true;
        for (auto& t : load) t.join();
    }
}

// ---- what one connection may hold ----------------------------------------------------------------

TEST_F(HostileTest, AClientThatPipelinesAndNeverReadsIsHeldBack) {
    Start();
    TestSession writer;
    ASSERT_EQ(writer.LogonInternal(server_.Address(), server_.CallPort(), kHashKey), 0);
    const std::u16string big(256 * 1024, u'v');  // 512 KiB on the wire
    auto set = writer.calls.Call("SetIniValue", 3, [&](wire::ValueWriter& w) {
        w.PutText(std::optional<std::u16string>(u"Big"));
        w.PutText(std::optional<std::u16string>(u"Value"));
        w.PutText(std::optional<std::u16string>(big));
    });
    ASSERT_TRUE(set);
    ASSERT_EQ(set->message.result, 0);
    const long before = ResidentKb(server_.Pid());

    TestSession abuser;
    ASSERT_EQ(abuser.Logon(server_.Address(), server_.CallPort()), 0);
    const Bytes get = CallFrame(2, "GetIniValue", 2, [](wire::ValueWriter& w) {
        w.PutText(std::optional<std::u16string>(u"Big"));
        w.PutText(std::optional<std::u16string>(u"Value"));
    });
    ASSERT_TRUE(abuser.calls.Send(Repeat(get, 1024)));  // 1,024 answers of 512 KiB asked for at once

    // Another client is served all the while.
    TestSession healthy;
    ASSERT_EQ(healthy.Logon(server_.Address(), server_.CallPort()), 0);
    for (int i = 0; i < 200; ++i) {
        auto a = healthy.calls.Call("GetClientsCount", 0, nullptr, 2000);
        ASSERT_TRUE(a) << "call " << i;
        ASSERT_EQ(a->message.result, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long grown = ResidentKb(server_.Pid()) - before;
    EXPECT_LT(grown, 64 * 1024) << "the server grew by " << grown << " KiB";

    // Nothing was dropped: the abuser's answers come, in order, once it reads.
    for (uint32_t i = 0; i < 8; ++i) {
        auto a = abuser.calls.Receive(5000);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->message.result, 0);
        std::optional<std::u16string> text;
        auto v = a->message.Values();
        ASSERT_TRUE(v.GetText(text));
        EXPECT_EQ(text, big);
    }
}

TEST_F(HostileTest, SilentConnectionsCannotLockOutARealClient) {
    Start();
    const int junkCount = std::min(2000, AllowDescriptors(2400) - 200);
    std::vector<int> junk;
    for (int i = 0; i < junkCount; ++i) {
        int fd = ConnectRaw(server_.Address(), i % 5 == 0 ? server_.EventsPort() : server_.CallPort());
        if (fd < 0) continue;
        if (i % 5 != 0) send(fd, kHello.data(), kHello.size(), MSG_NOSIGNAL);  // HELLO, then silence
        junk.push_back(fd);
    }
    EXPECT_GE(static_cast<int>(junk.size()), junkCount * 9 / 10);

    TestSession real;
    ASSERT_EQ(real.LogonInternal(server_.Address(), server_.CallPort(), kHashKey), 0);
    ASSERT_EQ(real.OpenEvents(server_.Address(), server_.EventsPort()), 0);
    auto a = real.calls.Call("GetClientsCount");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->message.result, 0);

    // The junk that is still open is closed once its time to log on is up.
    EXPECT_TRUE(DrainUntilClosed(junk.back(), 9000));
    for (int fd : junk) close(fd);
}

TEST_F(HostileTest, TheSessionLimitMustFitTheDescriptorLimit) {
    server_.CaptureLog();
    server_.LimitDescriptors(256, 256);
    EXPECT_EQ(server_.RunUntilExit({"--max-sessions", "4096"}), 2);
    EXPECT_NE(server_.LogText().find("--max-sessions 4096 needs"), std::string::npos) << server_.LogText();
    // A soft limit below what is needed is raised when the hard one allows.
    rlimit own{};
    getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_max < 4096) GTEST_SKIP() << "the test's own hard limit is below 4096";
    server_.LimitDescriptors(256, 4096);
    Start({"--max-sessions", "1000"});
    EXPECT_NE(server_.LogText().find("descriptor limit raised from 256"), std::string::npos) << server_.LogText();
    ExpectServing("with the limit raised");
}

TEST_F(HostileTest, RunningOutOfDescriptorsPausesAcceptingInsteadOfSpinning) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (its memory checks open a pipe): "
                    "a server starved of them reports false errors";
#endif
    server_.CaptureLog();
    Start({"--quiet"});
    // Leave the running server almost no descriptors, then connect many clients.
    rlimit roomy{};
    ASSERT_EQ(prlimit(server_.Pid(), RLIMIT_NOFILE, nullptr, &roomy), 0);
    rlimit tight{24, roomy.rlim_max};
    ASSERT_EQ(prlimit(server_.Pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
    AllowDescriptors(600);
    std::vector<int> junk;
    for (int i = 0; i < 400; ++i) {
        int fd = ConnectRaw(server_.Address(), server_.CallPort());
        if (fd >= 0) junk.push_back(fd);
    }
    const long cpuBefore = CpuMs(server_.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long cpu = CpuMs(server_.Pid()) - cpuBefore;
    EXPECT_LT(cpu, 200) << "the server used " << cpu << " ms of CPU in 2 s while out of descriptors";
    const int lines = CountLines(server_.LogText(), "Too many open files");
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 2);

    ASSERT_EQ(prlimit(server_.Pid(), RLIMIT_NOFILE, &roomy, nullptr), 0);
    for (int fd : junk) close(fd);
    ExpectServing("once descriptors are free again");
}

// ---- the hash key ----------------------------------------------------------------------------------

TEST_F(HostileTest, WrongHashKeysCloseTheConnectionAndSlowDownTheirAddress) {
    server_.CaptureLog();
    Start();
    std::vector<long> took;
    for (int i = 0; i < 6; ++i) {
        TestSession guess;
        auto t0 = Clock::now();
        EXPECT_EQ(guess.LogonInternal(server_.Address(), server_.CallPort(), "7F3A-91C2-GUESS-" + std::to_string(i)),
                  QUENDRIL_WRONG_HASH_KEY);
        took.push_back(Ms(Clock::now() - t0));
        EXPECT_TRUE(guess.calls.WaitClosed(3000)) << "guess " << i;
    }
    // The first few cost nothing; then each waits longer than the one before.
    EXPECT_LT(took[0], 200);
    EXPECT_GE(took[4], 200);
    EXPECT_GE(took[5], 450);
    // The right key from that address waits as well, and gets in.
    TestSession right;
    auto t0 = Clock::now();
    EXPECT_EQ(right.LogonInternal(server_.Address(), server_.CallPort(), kHashKey), 0);
    EXPECT_GE(Ms(Clock::now() - t0), 900);
    // One log line for the whole burst.
    EXPECT_EQ(CountLines(server_.LogText(), "wrong hash key"), 1) << server_.LogText();
}

}  // namespace
}  // namespace wyrlan::test
