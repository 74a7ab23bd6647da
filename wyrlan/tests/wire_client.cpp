/*
 * Implements a blocking socket client for wire protocol tests, and a session helper built on it.
 * Bytes read from the socket collect in pending_ and go to the frame decoder, which reports how
 * many it consumed. A complete frame is copied into a Received, and its message is parsed from
 * that copy. Call and CallId build a CALL frame with the next sequence number, send it whole and
 * wait for the next frame. TestSession logs on over its calls connection and keeps the session
 * number and key that OpenEvents later presents in the events HELLO.
 */
#include "wyrlan/tests/wire_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/text.h"
#include "quendril/api/api_table.h"

namespace wyrlan::test {

WireClient::~WireClient() { Close(); }

// Any earlier connection and its undecoded bytes are dropped first; a failed connect leaves fd_ at
// -1.
bool WireClient::Connect(const std::string& address, uint16_t port) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        Close();
        return false;
    }
    int one = 1;
    // TCP_NODELAY sends small frames at once instead of letting Nagle's algorithm delay them.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void WireClient::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // Resetting the decoder keeps a half-read frame from the old connection out of the next one.
    decoder_.Reset();
    pending_.clear();
}

bool WireClient::Send(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // With MSG_NOSIGNAL, writing to a closed peer returns an error instead of raising SIGPIPE.
        // A partial send carries on from where it stopped.
        ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::unique_ptr<Received> WireClient::Receive(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!pending_.empty()) {
            size_t consumed = 0;
            // Buffered bytes are decoded before more are read, so several frames from one recv are
            // returned one per call.
            wire::FrameStatus st = decoder_.Feed(pending_, consumed);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(consumed));
            if (st == wire::FrameStatus::kBad) return nullptr;
            if (st == wire::FrameStatus::kGood) {
                auto r = std::make_unique<Received>();
                // The body is copied because the parsed message may point into it; in Received it
                // lives exactly as long as the message.
                r->body.assign(decoder_.Body().begin(), decoder_.Body().end());
                if (!r->message.Parse(r->body)) return nullptr;
                return r;
            }
        }
        // The time left is recomputed on each pass, so timeoutMs bounds the whole wait, not each
        // recv.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0 || fd_ < 0) return nullptr;
        pollfd p{fd_, POLLIN, 0};
        // Time-out and poll error both give nullptr, and a recv of 0 means the server closed the
        // connection.
        if (poll(&p, 1, left) <= 0) return nullptr;
        uint8_t buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return nullptr;
        pending_.insert(pending_.end(), buf, buf + n);
    }
}

bool WireClient::WaitClosed(int timeoutMs, int32_t* closeReason) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Whatever is left undecoded is drained with the rest.
        if (!pending_.empty()) {
            size_t consumed = 0;
            wire::FrameStatus st = decoder_.Feed(pending_, consumed);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(consumed));
            if (st == wire::FrameStatus::kGood) {
                wire::Message m;
                if (m.Parse(decoder_.Body()) && m.type == wire::MessageType::kClose && closeReason) {
                    *closeReason = m.result;
                }
                // Every decoded frame is skipped and decoding goes on; only a CLOSE sets
                // closeReason, so the last CLOSE wins.
                continue;
            }
            // After a bad frame the rest of the buffer is discarded, and reading goes on until the
            // stream ends.
            if (st == wire::FrameStatus::kBad) pending_.clear();
        }
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0 || fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) return false;
        uint8_t buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        // A recv of 0 or an error counts as closed.
        if (n <= 0) return true;
        pending_.insert(pending_.end(), buf, buf + n);
    }
}

int32_t WireClient::Hello(wire::Channel channel, int32_t session, uint64_t key, uint32_t version,
                          uint64_t digest) {
    wire::Hello h;
    h.version = version;
    h.channel = channel;
    h.apiDigest = digest;
    h.session = session;
    h.eventsKey = key;
    // -9999 covers both a failed send and a reply that is missing or is not a WELCOME.
    if (!Send(wire::EncodeHello(h))) return -9999;
    auto r = Receive();
    if (!r || r->message.type != wire::MessageType::kWelcome) return -9999;
    return r->message.welcome.result;
}

std::vector<uint8_t> CallFrame(uint32_t seq, const std::string& name, uint32_t argCount,
                               const std::function<void(wire::ValueWriter&)>& fill) {
    wire::FrameWriter w;
    wire::ValueWriter& v = w.BeginCallByName(seq, name, argCount);
    if (fill) fill(v);
    std::vector<uint8_t> frame;
    // The result of Finish is ignored here; Call treats an empty frame as failure.
    w.Finish(frame);
    return frame;
}

std::unique_ptr<Received> WireClient::Call(const std::string& name, uint32_t argCount,
                                           const std::function<void(wire::ValueWriter&)>& fill,
                                           int timeoutMs) {
    // seq_ advances even when the send fails and is not reset by Close, so this client never
    // reuses a sequence number.
    std::vector<uint8_t> frame = CallFrame(seq_++, name, argCount, fill);
    if (frame.empty() || !Send(frame)) return nullptr;
    return Receive(timeoutMs);
}

std::unique_ptr<Received> WireClient::CallId(uint16_t id, uint32_t argCount,
                                             const std::function<void(wire::ValueWriter&)>& fill,
                                             int timeoutMs) {
    wire::FrameWriter w;
    wire::ValueWriter& v = w.BeginCall(seq_++, id, argCount);
    if (fill) fill(v);
    std::vector<uint8_t> frame;
    if (!w.Finish(frame) || !Send(frame)) return nullptr;
    return Receive(timeoutMs);
}

namespace {

int32_t TakeLogon(TestSession& s, std::unique_ptr<Received> r) {
    // -9999 means no ANSWER came; -9998 means the logon returned 0 but the session number and key
    // could not be read.
    if (!r || r->message.type != wire::MessageType::kAnswer) return s.result = -9999;
    s.result = r->message.result;
    if (s.result == 0) {
        // A zero result is followed by the session number and then the events key, read in that
        // order.
        auto v = r->message.Values();
        if (!v.Get(s.number) || !v.Get(s.key)) return s.result = -9998;
    }
    return s.result;
}

}  // namespace

int32_t TestSession::LogonInternal(const std::string& address, uint16_t callPort, const std::string& hashKey,
                                   int32_t eventMask, int32_t clientId) {
    if (!calls.Connect(address, callPort) || calls.Hello(wire::Channel::kCalls) != 0) return result = -9999;
    // The key is converted from UTF-8 to UTF-16 because PutText takes a u16string.
    const std::u16string key = platform::FromUtf8(hashKey);
    return TakeLogon(*this, calls.Call("InternalClientLogon", 6, [&](wire::ValueWriter& w) {
        w.Put(clientId);
        w.Put(int16_t{1});
        w.PutText(std::optional<std::u16string>(u"test"));
        w.Put(int16_t{0});
        w.PutText(std::optional<std::u16string>(key));
        w.Put(eventMask);
    }));
}

int32_t TestSession::Logon(const std::string& address, uint16_t callPort, int32_t clientId) {
    if (!calls.Connect(address, callPort) || calls.Hello(wire::Channel::kCalls) != 0) return result = -9999;
    return TakeLogon(*this, calls.Call("ClientLogon", 2, [&](wire::ValueWriter& w) {
        w.Put(clientId);
        w.Put(int16_t{1});
    }));
}

int32_t TestSession::OpenEvents(const std::string& address, uint16_t eventsPort) {
    if (!events.Connect(address, eventsPort)) return -9999;
    // Sends the number and key from the logon, so a logon must have succeeded first; otherwise
    // both go out as zero.
    return events.Hello(wire::Channel::kEvents, number, key);
}

}  // namespace wyrlan::test
