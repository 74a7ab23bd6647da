// The client library against a server that breaks the protocol: a stand-in that logs the
// library on like wyrlan would and then sends what each test scripts (integers outside their
// declared type, half a frame, answers whose out-values do not fit the function).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "quendril/tests/client_fixture.h"
#include "quendril/wire/message.h"

namespace quendril_test {
namespace {

using Bytes = std::vector<uint8_t>;

// One listening socket on 127.0.0.1 and a free port.
int Listen(uint16_t& port) {
    // The address is loopback with port 0, so bind takes any free port, and getsockname then reads
    // back which one the kernel chose. Each FakeServer therefore gets ports of its own and tests
    // never compete for fixed numbers.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        close(fd);
        return -1;
    }
    // sin_port is in network byte order, so it is converted before the port is handed out.
    port = ntohs(sa.sin_port);
    return fd;
}

// A blocking peer end: whole frames in and out.
class Peer {
public:
    explicit Peer(int fd = -1) : fd_(fd) {}
    ~Peer() {
        if (fd_ >= 0) close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    void Take(int fd) { fd_ = fd; }
    // MSG_NOSIGNAL turns a send to a peer that has already closed into an error result instead of
    // SIGPIPE, which would end the whole test process. A short write counts as failure.
    bool Send(const Bytes& b) { return send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size()); }
    // The next message within `ms`; false on time-out or end.
    bool Next(wire::Message& m, Bytes& body, int ms) {
        // Whatever is already buffered is framed first, and the socket is read only when the
        // decoder needs more bytes. Two frames that come in one recv are therefore both delivered,
        // one per call.
        for (;;) {
            size_t used = 0;
            wire::FrameStatus st = decoder_.Feed(pending_, used);
            // Feed reports in `used` how many bytes it took, and only those are erased, so bytes
            // that belong to a following frame stay pending.
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(used));
            if (st == wire::FrameStatus::kGood) {
                body.assign(decoder_.Body().begin(), decoder_.Body().end());
                // A body that frames correctly but does not parse as a message also makes Next
                // return false.
                return m.Parse(body);
            }
            if (st == wire::FrameStatus::kBad) return false;
            pollfd p{fd_, POLLIN, 0};
            // The `ms` limit applies to each wait for more bytes, not to the whole message. A
            // time-out and a poll error both give false.
            if (poll(&p, 1, ms) != 1) return false;
            uint8_t buf[4096];
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            // 0 means the client closed its end, and a negative value is an error. Both end this
            // read with false.
            if (n <= 0) return false;
            pending_.assign(buf, buf + n);
        }
    }

private:
    int fd_;
    wire::FrameDecoder decoder_;
    Bytes pending_;
};

// `count` is the number of values the answer declares, and `fill` writes the values themselves.
// The two are set independently, so a test can declare one thing and send another. A null fill
// writes no values, and a failed Finish marks the test failed.
Bytes Answer(uint32_t seq, int32_t result, uint32_t count, const std::function<void(wire::ValueWriter&)>& fill) {
    wire::FrameWriter w;
    wire::ValueWriter& v = w.BeginAnswer(seq, result, count);
    if (fill) fill(v);
    Bytes frame;
    EXPECT_TRUE(w.Finish(frame));
    return frame;
}

// Logs one client on the way wyrlan does, then answers each CALL with what `onCall` returns
// (nothing: no answer). Events go out with SendEvent.
class FakeServer {
public:
    std::function<Bytes(const wire::Message&)> onCall;

    // Both listeners exist before the thread starts, so the ports are valid as soon as the
    // constructor returns. A client that connects early waits in the listen backlog until Run
    // reaches accept.
    FakeServer() {
        callListener_ = Listen(callPort_);
        eventsListener_ = Listen(eventsPort_);
        thread_ = std::thread([this] { Run(); });
    }
    // On Linux, shutdown of a listening socket makes a blocked accept return with an error, so Run
    // cannot stay stuck in accept and join returns. The call loop also checks stop_ at least every
    // 50 ms.
    ~FakeServer() {
        stop_ = true;
        shutdown(callListener_, SHUT_RDWR);
        shutdown(eventsListener_, SHUT_RDWR);
        thread_.join();
        close(callListener_);
        close(eventsListener_);
    }
    uint16_t CallPort() const { return callPort_; }
    uint16_t EventsPort() const { return eventsPort_; }
    // This shares eventsMutex_ with the logon steps in Run, so an event frame can never interleave
    // with the events WELCOME. Until the events connection is taken, the peer's descriptor is -1
    // and Send fails.
    bool SendEvent(const Bytes& frame) {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        return events_.Send(frame);
    }

private:
    // The first message on the calls connection gets a WELCOME, and the second, the logon CALL,
    // gets an ANSWER with result 0 and two values: an i32 7 and an unsigned 99. The incoming
    // messages are not checked, and any failure simply returns, which leaves the client's logon to
    // fail.
    void Run() {
        Peer calls(accept(callListener_, nullptr, nullptr));
        wire::Message m;
        Bytes body;
        if (!calls.Next(m, body, 5000) || !calls.Send(wire::EncodeWelcome({}))) return;
        if (!calls.Next(m, body, 5000) ||
            !calls.Send(Answer(m.seq, 0, 2, [](wire::ValueWriter& v) {
                v.Put(int32_t{7});
                v.PutUnsigned(uint64_t{99});
            }))) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(eventsMutex_);
            // accept takes the events connection from the backlog whenever the client made it, so
            // the order in which the client connects does not matter here.
            events_.Take(accept(eventsListener_, nullptr, nullptr));
            if (!events_.Next(m, body, 5000) || !events_.Send(wire::EncodeWelcome({}))) return;
        }
        while (!stop_) {
            // false comes from a 50 ms time-out but also from a closed or broken connection. In
            // both cases the loop only checks stop_ again.
            if (!calls.Next(m, body, 50)) continue;
            // Any message other than a CALL ends the loop, and after that no further calls are
            // answered.
            if (m.type != wire::MessageType::kCall) break;
            // An empty reply sends nothing, so the client's call runs into its time-out.
            Bytes reply = onCall ? onCall(m) : Bytes{};
            if (!reply.empty()) calls.Send(reply);
        }
    }

    int callListener_ = -1, eventsListener_ = -1;
    uint16_t callPort_ = 0, eventsPort_ = 0;
    std::mutex eventsMutex_;
    Peer events_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class FaultyServerTest : public ::testing::Test {
protected:
    // The library logs on to this FakeServer, so the scripted logon answer must satisfy it;
    // otherwise every test of the fixture fails here.
    void SetUp() override {
        Text name("tester"), hash(QUENDRIL_DEFAULT_HASH_KEY), host("127.0.0.1");
        ASSERT_EQ(InternalClientLogonMT(&h_, 7, 1, name.get(), 1, hash.get(), kAllKinds, host.get(), server_.CallPort(),
                                        server_.EventsPort(), 300, -1, 0, 1024),
                  0);
    }
    // Logoff also runs after tests that left the session dead; per the session rules, it always
    // leaves the session closed.
    void TearDown() override { ClientLogoffMT(&h_); }

    FakeServer server_;
    int32_t h_ = 0;
};

// The cases bracket the i32 range. 2^40 and 2^31 lie above the maximum and -2^31-1 lies below the
// minimum, so all three must be refused rather than truncated. 2^31-1 is exactly the maximum and
// must pass.
TEST_F(FaultyServerTest, EventIntegersOutsideTheirTypeAreRejected) {
    struct Case {
        int64_t eventId;  // ServerEvent's EventID is i32
        int32_t want;
    } cases[] = {{int64_t{1} << 40, QUENDRIL_BAD_MESSAGE},
                 {int64_t{1} << 31, QUENDRIL_BAD_MESSAGE},
                 {-(int64_t{1} << 31) - 1, QUENDRIL_BAD_MESSAGE},
                 {(int64_t{1} << 31) - 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eventId);
        wire::FrameWriter w;
        wire::ValueWriter& v = w.BeginEvent(3, 2);
        // c.eventId is an int64_t, so the 64-bit overload of Put writes it.
        v.Put(c.eventId);
        v.PutNull();
        Bytes frame;
        ASSERT_TRUE(w.Finish(frame));
        ASSERT_TRUE(server_.SendEvent(frame));
        // The event is still queued with kind 3 even when its integer is out of range, because a
        // queued event keeps its raw body and is decoded only when a reader takes it.
        ASSERT_EQ(WaitEvent(h_), 3);
        int32_t id = -5;
        Text text;
        EXPECT_EQ(GetNextServerEventMT(h_, &id, text.out()), c.want);
        // A rejected event writes nothing, so id keeps its sentinel -5. It is also removed from
        // the queue: otherwise the last case would read the previous case's event and fail.
        EXPECT_EQ(id, c.want == 0 ? static_cast<int32_t>(c.eventId) : -5);
    }
    // An i16 field with 40000.
    wire::FrameWriter w;
    // Kind 7 carries five values, and the second one, 40000, lands in the i16 `type` field, whose
    // maximum is 32767. The whole event is refused, and `type` keeps -5.
    wire::ValueWriter& v = w.BeginEvent(7, 5);
    v.Put(int32_t{1});
    v.Put(int32_t{40000});
    v.Put(int32_t{2});
    v.Put(45000.5);
    v.Put(int32_t{3});
    Bytes frame;
    ASSERT_TRUE(w.Finish(frame));
    ASSERT_TRUE(server_.SendEvent(frame));
    ASSERT_EQ(WaitEvent(h_), 7);
    int32_t delivery = -5, by = 0, attendant = 0;
    int16_t type = -5;
    double when = 0;
    EXPECT_EQ(GetNextDBClearDeliveryEventMT(h_, &delivery, &type, &by, &when, &attendant), QUENDRIL_BAD_MESSAGE);
    EXPECT_EQ(type, -5);
}

TEST_F(FaultyServerTest, HalfAFrameEndsTheSession) {
    // The answer is cut after 5 bytes, so the client's calls connection holds the start of a frame
    // whose end never comes.
    server_.onCall = [](const wire::Message& m) {
        Bytes whole = Answer(m.seq, 0, 0, nullptr);
        return Bytes(whole.begin(), whole.begin() + 5);
    };
    // Nothing more arrives, yet the result must be -14 and not -23: an unfinished frame counts as
    // a broken stream.
    EXPECT_EQ(TestConnectionMT(h_), QUENDRIL_CONNECTION_CLOSED);
    // A well-formed answer is scripted now, but the session is already dead, so the call must fail
    // at once without sending anything. The 150 ms bound is below the 300 ms call time-out, so a
    // second wait would be caught.
    server_.onCall = [](const wire::Message& m) { return Answer(m.seq, 0, 0, nullptr); };
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TestConnectionMT(h_), QUENDRIL_CONNECTION_CLOSED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150)) << "no second wait";
}

// Wrong type, an i32 overflow (2^33) and one value too many must each give -113 and leave the
// out-variable at -5. An answer with no values is accepted with result 0 and writes nothing, and a
// single i32 sets count to 12.
TEST_F(FaultyServerTest, AnswersWhoseOutValuesDoNotFitFailTheCall) {
    struct Case {
        const char* what;
        uint32_t count;
        std::function<void(wire::ValueWriter&)> fill;
        int32_t want;
    } cases[] = {
        {"a text for an i32", 1, [](wire::ValueWriter& v) { v.PutText(std::optional<std::u16string>(u"12")); },
         QUENDRIL_BAD_MESSAGE},
        {"an i32 out of range", 1, [](wire::ValueWriter& v) { v.Put(int64_t{1} << 33); }, QUENDRIL_BAD_MESSAGE},
        {"two values for one", 2,
         [](wire::ValueWriter& v) {
             v.Put(int32_t{1});
             v.Put(int32_t{2});
         },
         QUENDRIL_BAD_MESSAGE},
        {"none: nothing to report", 0, nullptr, 0},
        {"the value", 1, [](wire::ValueWriter& v) { v.Put(int32_t{12}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // c refers into `cases`, which lives until the end of the test, so the stored lambda never
        // points at a destroyed case.
        server_.onCall = [&](const wire::Message& m) { return Answer(m.seq, 0, c.count, c.fill); };
        int32_t count = -5;
        EXPECT_EQ(GetClientsCountMT(h_, &count), c.want);
        EXPECT_EQ(count, std::string(c.what) == "the value" ? 12 : -5);
    }
    // Text out-values too: the caller's text stays.
    server_.onCall = [](const wire::Message& m) {
        return Answer(m.seq, 0, 1, [](wire::ValueWriter& v) { v.Put(int32_t{3}); });
    };
    Text version("old");
    EXPECT_EQ(ServerVersionMT(h_, version.out()), QUENDRIL_BAD_MESSAGE);
    EXPECT_EQ(version.ascii(), "old");
}

}  // namespace
}  // namespace quendril_test
