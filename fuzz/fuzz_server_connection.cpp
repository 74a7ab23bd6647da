// Stateful fuzzing of the server's connections, in this process: the real CallConnection and
// EventsConnection over loopback TCP, on an io_context run by this thread, driven by a sequence
// of steps read from the input. A step opens a calls or events connection, sends HELLO, a logon,
// a CALL (by id or name, control calls included, with values of any type), raw bytes or CLOSE
// on one of them, ends a connection from the client's side or the server's, publishes an event to
// every session, drops a session, reads what the server sent or leaves it unread, or runs the
// io_context a little. CLOSE and the other ends can so come at every point of a conversation,
// with events interleaved. The run ends with the server's shutdown, after which no work may be
// left. Crashes, sanitizer reports, leaks and leftover work are the findings.
#include <fuzzer/FuzzedDataProvider.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <asio.hpp>

#include "quendril/api/api_table.h"
#include "quendril/include/quendril.h"
#include "quendril/wire/message.h"
#include "wyrlan/call_connection.h"
#include "wyrlan/events_connection.h"
#include "wyrlan/forecourt.h"
#include "wyrlan/handler_api.h"
#include "wyrlan/log.h"
#include "wyrlan/options.h"
#include "wyrlan/services.h"
#include "wyrlan/sessions.h"
#include "wyrlan/store/site.h"
#include "wyrlan/store/store.h"

namespace {

using namespace wyrlan;
using Bytes = std::vector<uint8_t>;

// One listening socket for every run; connections are taken from it one at a time.
struct Listener {
    int fd = -1;
    sockaddr_in address{};
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
            __builtin_trap();
        }
    }
};

Listener& TheListener() {
    static Listener listener;
    return listener;
}

enum Step : uint8_t {
    kOpenCalls, kOpenEvents, kHello, kLogon, kCall, kRaw, kClose, kClientEnds, kServerStops,
    kPublish, kDrop, kRun, kRead, kStepCount
};

struct Slot {
    int fd = -1;  // the client's end
    std::weak_ptr<Connection> server;
    bool events = false;
    uint32_t seq = 1;
};

// The forecourt's site: the demo station, in a store of its own that every run shares (a run's
// calls reach the forecourt's functions, not the store's: the services hold no store).
store::Store& SiteStore() {
    static std::unique_ptr<store::Store> site = [] {
        char folder[] = "/tmp/fuzz-site-XXXXXX";
        std::string error;
        std::unique_ptr<store::Store> s;
        if (mkdtemp(folder)) s = store::Store::Open(std::string(folder) + "/site.db", &error);
        if (!s || store::FillDemoSite(*s) != 0) __builtin_trap();
        return s;
    }();
    return *site;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz harness: %s: %s\n", what, std::strerror(errno));
    __builtin_trap();
}

// A loopback connection to the listener: the client's end (non-blocking) and the server's.
// libFuzzer's timeout alarm (SIGALRM, installed without SA_RESTART) can interrupt the blocking
// calls, so they are retried, and a connect cut short is finished by waiting until the socket is
// writable. Running out of local ports is the machine's limit, not a finding: no connection then.
bool Connect(int& client, int& server) {
    const Listener& l = TheListener();
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (client < 0) Fail("socket");
    if (connect(client, reinterpret_cast<const sockaddr*>(&l.address), sizeof l.address) != 0 &&
        errno != EINPROGRESS && errno != EINTR) {
        if (errno != EADDRNOTAVAIL && errno != EAGAIN) Fail("connect");
        close(client);
        return false;
    }
    while ((server = accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC)) < 0) {
        if (errno != EINTR) Fail("accept");
    }
    pollfd writable{client, POLLOUT, 0};
    while (poll(&writable, 1, -1) < 0) {
        if (errno != EINTR) Fail("poll");
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(client, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        errno = error;
        Fail("connect");
    }
    return true;
}

class Run {
public:
    explicit Run(FuzzedDataProvider& in) : in_(in) {
        std::string error;
        if (!forecourt_.Open(SiteStore(), error)) __builtin_trap();
    }

    void Go() {
        for (int steps = 0; steps < 96 && in_.remaining_bytes() > 0; ++steps) {
            Slot& slot = slots_[in_.ConsumeIntegralInRange<size_t>(0, slots_.size() - 1)];
            switch (static_cast<Step>(in_.ConsumeIntegralInRange<int>(0, kStepCount - 1))) {
                case kOpenCalls: Open(slot, false); break;
                case kOpenEvents: Open(slot, true); break;
                case kHello: Hello(slot); break;
                case kLogon: Logon(slot); break;
                case kCall: Call(slot); break;
                case kRaw: Send(slot, in_.ConsumeBytes<uint8_t>(in_.ConsumeIntegralInRange<size_t>(0, 64))); break;
                case kClose: Send(slot, wire::EncodeClose(in_.ConsumeIntegral<int32_t>())); break;
                case kClientEnds: ClientEnds(slot); break;
                case kServerStops:
                    if (auto c = slot.server.lock()) c->Stop();
                    break;
                case kPublish: Publish(); break;
                case kDrop: Drop(); break;
                case kRun:  // a moment of wall time, for the timers of held answers
                    io_.restart();
                    io_.run_for(std::chrono::microseconds(in_.ConsumeIntegralInRange<int>(0, 500)));
                    break;
                case kRead: Read(slot); break;
                case kStepCount: break;
            }
            io_.restart();  // poll() does nothing once the context ran out of work
            io_.poll();
        }
        Shutdown();
    }

private:
    void Open(Slot& slot, bool events) {
        if (slot.fd >= 0) return;
        int client = -1;
        int server = -1;
        if (!Connect(client, server)) return;
        // Small buffers, so that a client that does not read soon holds the server's writes back.
        int small = 4096;
        setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        setsockopt(server, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        asio::ip::tcp::socket socket(io_);
        asio::error_code ec;
        socket.assign(asio::ip::tcp::v4(), server, ec);
        if (ec) __builtin_trap();
        slot.fd = client;
        slot.events = events;
        slot.seq = 1;
        if (events) {
            auto c = std::make_shared<EventsConnection>(std::move(socket), services_);
            slot.server = c;
            c->Start();
        } else {
            auto c = std::make_shared<CallConnection>(std::move(socket), services_);
            slot.server = c;
            c->Start();
        }
        opened_.push_back(slot.server);
    }

    void Send(Slot& slot, const Bytes& bytes) {
        if (slot.fd >= 0 && !bytes.empty()) send(slot.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    void Hello(Slot& slot) {
        wire::Hello h;
        h.channel = slot.events ? wire::Channel::kEvents : wire::Channel::kCalls;
        h.apiDigest = in_.ConsumeBool() ? quendril::api::kApiDigest : 0;
        if (in_.ConsumeBool()) h.version = in_.ConsumeIntegral<uint8_t>();
        auto all = sessions_.All();
        if (slot.events && !all.empty()) {
            const auto& s = all[in_.ConsumeIntegralInRange<size_t>(0, all.size() - 1)];
            h.session = s->Number();
            h.eventsKey = in_.ConsumeBool() ? s->EventsKey() : s->EventsKey() ^ 1;
        }
        Send(slot, wire::EncodeHello(h));
    }

    void Logon(Slot& slot) {
        wire::FrameWriter w;
        if (in_.ConsumeBool()) {
            wire::ValueWriter& v = w.BeginCallByName(slot.seq++, "ClientLogon", 2);
            v.Put(int32_t{1});
            v.Put(int16_t{1});
        } else {
            wire::ValueWriter& v = w.BeginCallByName(slot.seq++, "InternalClientLogon", 6);
            v.Put(int32_t{2});
            v.Put(int16_t{1});
            v.PutText(std::optional<std::u16string>(u"fuzz"));
            v.Put(int16_t{0});
            v.PutText(std::optional<std::u16string>(in_.ConsumeBool() ? services_.hashKey : u"guess"));
            v.Put(in_.ConsumeIntegral<int32_t>());
        }
        Bytes frame;
        if (w.Finish(frame)) Send(slot, frame);
    }

    // A CALL of any function of the table, or of the control interface, with values of any type.
    void Call(Slot& slot) {
        static const char* const kControl[] = {"@DropSession", "@HoldAnswers", "@InjectEvent", "@Unknown"};
        wire::FrameWriter w;
        const uint32_t count = in_.ConsumeIntegralInRange<uint32_t>(0, 6);
        const int how = in_.ConsumeIntegralInRange<int>(0, 2);
        const uint16_t id = in_.ConsumeIntegralInRange<uint16_t>(0, quendril::api::kFunctionCount);  // one past
        const char* name = how == 1 ? kControl[in_.ConsumeIntegralInRange<int>(0, 3)]
                                    : quendril::api::kFunctions[id % quendril::api::kFunctionCount].name;
        wire::ValueWriter& v = how == 0 ? w.BeginCall(slot.seq++, id, count) : w.BeginCallByName(slot.seq++, name, count);
        for (uint32_t i = 0; i < count; ++i) {
            switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
                case 0: v.Put(in_.ConsumeIntegralInRange<int32_t>(-2, 40)); break;  // targets, kinds, ids, ms
                case 1: v.Put(in_.ConsumeIntegral<int16_t>()); break;
                case 2: v.Put(in_.ConsumeIntegral<int64_t>()); break;
                case 3: v.Put(in_.ConsumeFloatingPoint<double>()); break;
                case 4: v.PutNull(); break;
                default: {
                    std::string s = in_.ConsumeRandomLengthString(16);
                    v.PutText(std::optional<std::u16string>(std::u16string(s.begin(), s.end())));
                }
            }
        }
        Bytes frame;
        if (w.Finish(frame)) Send(slot, frame);
    }

    void ClientEnds(Slot& slot) {
        if (slot.fd < 0) return;
        if (in_.ConsumeBool()) {
            shutdown(slot.fd, SHUT_WR);
            return;
        }
        close(slot.fd);
        slot.fd = -1;
    }

    void Read(Slot& slot) {
        char buf[8192];
        while (slot.fd >= 0 && recv(slot.fd, buf, sizeof buf, 0) > 0) {
        }
    }

    // An event of a kind with a record, its fields of the right types, to every session.
    void Publish() {
        const int16_t kind = in_.ConsumeIntegralInRange<int16_t>(1, 10);
        const auto* rec = quendril::api::RecordOfKind(kind);
        if (rec == nullptr) return;
        const auto fields = quendril::api::FieldsOf(*rec);
        Frame frame = MakeEvent(kind, static_cast<uint32_t>(fields.size()), [&](wire::ValueWriter& w) {
            for (const auto& f : fields) {
                switch (f.type) {
                    case quendril::api::Type::kI16: w.Put(int16_t{1}); break;
                    case quendril::api::Type::kU16: w.Put(uint16_t{1}); break;
                    case quendril::api::Type::kI32: w.Put(int32_t{1}); break;
                    case quendril::api::Type::kI64: w.Put(int64_t{1}); break;
                    case quendril::api::Type::kF64:
                    case quendril::api::Type::kDate: w.Put(1.5); break;
                    case quendril::api::Type::kText: {
                        const size_t length = in_.ConsumeIntegralInRange<size_t>(0, 3000);
                        w.PutText(std::optional<std::u16string>(std::u16string(length, u'e')));
                        break;
                    }
                }
            }
        });
        if (frame) sessions_.Publish(kind, frame);
    }

    void Drop() {
        auto all = sessions_.All();
        if (all.empty()) return;
        const auto& s = all[in_.ConsumeIntegralInRange<size_t>(0, all.size() - 1)];
        s->Disconnect(in_.ConsumeBool() ? 0 : QUENDRIL_EVENT_BACKLOG);
        sessions_.Remove(s->Number());
    }

    // As the server shuts down: every session disconnected, every connection stopped (also those
    // whose client has gone). Then no work may be left.
    void Shutdown() {
        sessions_.DisconnectAll(0);
        for (auto& w : opened_) {
            if (auto c = w.lock()) c->Stop();
        }
        for (Slot& slot : slots_) {
            if (slot.fd >= 0) close(slot.fd);
        }
        // Stopped connections end their pending operations at once (operation_aborted): a timer
        // still running a second later is one that Stop() missed.
        io_.restart();
        io_.run_for(std::chrono::seconds(1));
        if (!io_.stopped()) __builtin_trap();
    }

    FuzzedDataProvider& in_;
    asio::io_context io_{1};
    Options options_;
    Sessions sessions_{3};
    Forecourt forecourt_{io_, options_, sessions_};
    Services services_{io_, options_, sessions_, forecourt_, nullptr, ToUtf16(options_.hashKey)};
    std::array<Slot, 4> slots_;
    std::vector<std::weak_ptr<Connection>> opened_;  // every server end, as the server lists them
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetLogOutput(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Run(in).Go();
    return 0;
}
