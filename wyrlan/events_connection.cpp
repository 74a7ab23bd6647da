/*
 * Drives one events connection. It reads until one HELLO arrives and checks the protocol version,
 * the session number, the events key, and that the session has no events connection yet. A refusal
 * is a WELCOME carrying the error, followed by closing. On success the connection attaches to the
 * session and streams the session's queued EVENT frames. Only one async write is in flight at a
 * time (`writing_`), and a pending WELCOME or CLOSE leads each write. `closing_` stops input from
 * being handled, and `stopped_` turns every later callback into a no-op. Each handler holds
 * `shared_from_this()`, so the object outlives its pending operations.
 */
#include "wyrlan/events_connection.h"

#include "quendril/api/api_table.h"
#include "quendril/include/quendril.h"
#include "quendril/wire/message.h"
#include "wyrlan/limits.h"
#include "wyrlan/log.h"

namespace wyrlan {
namespace {

// One write takes up to this many bytes of queued events.
constexpr size_t kBatchBytes = 256 * 1024;
// The time between CloseWith and a forced Stop when the CLOSE write does not complete.
constexpr std::chrono::seconds kCloseGrace{2};
// A HELLO is a few dozen bytes; a longer frame before it is not worth buffering.
constexpr uint32_t kMaxHelloFrame = 4096;

// Connections that never attach can be many, and come from anyone: their refusals are logged
// once per interval.
LogLimiter deadlineLog;
// Shared by bad frame lengths and refused HELLOs, so together they log at most once per interval.
LogLimiter refusalLog;

}  // namespace

// The decoder refuses frames longer than kMaxHelloFrame; the peer is "?" when the remote endpoint
// cannot be read.
EventsConnection::EventsConnection(asio::ip::tcp::socket socket, Services& services)
    : socket_(std::move(socket)), closeTimer_(socket_.get_executor()), services_(services), decoder_(kMaxHelloFrame) {
    asio::error_code ec;
    auto ep = socket_.remote_endpoint(ec);
    peer_ = ec ? "?" : ep.address().to_string() + ":" + std::to_string(ep.port());
}

void EventsConnection::Start() {
    asio::error_code ec;
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    // CloseWith reuses this timer; its `expires_after` aborts this wait, and the callback then
    // returns on the error.
    closeTimer_.expires_after(kLogonDeadline);
    closeTimer_.async_wait([self = shared_from_this()](const asio::error_code& e) {
        if (e || self->attached_ || self->closing_ || self->stopped_) return;
        LogErrorLimited(deadlineLog, "events %s: no HELLO within %lld s, closing", self->peer_.c_str(),
                        static_cast<long long>(kLogonDeadline.count()));
        self->Stop();
    });
    Read();
}

void EventsConnection::Read() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, size_t n) {
                                self->OnRead(ec, n);
                            });
}

void EventsConnection::OnRead(const asio::error_code& ec, size_t n) {
    // Returning without a new read ends the read chain once the connection is stopped.
    if (stopped_) return;
    if (ec) {
        // EOF and an aborted read are normal ends and are not logged.
        if (ec != asio::error::operation_aborted && ec != asio::error::eof) {
            LogError("events %s: %s", peer_.c_str(), ec.message().c_str());
        }
        Stop();
        return;
    }
    if (closing_) {
        // Input is discarded while closing, but reading goes on so the peer's EOF or an error
        // still ends the connection.
        Read();  // draining until the close is written
        return;
    }
    std::span<const uint8_t> input(buffer_.data(), n);
    // One read can hold several frames; after a HELLO attaches, any further byte, even in the same
    // read, is a protocol error.
    while (!input.empty() && !closing_) {
        if (attached_) {
            LogError("events %s: the client sent data after HELLO, closing", peer_.c_str());
            CloseWith(QUENDRIL_BAD_MESSAGE);
            break;
        }
        size_t consumed = 0;
        wire::FrameStatus st = decoder_.Feed(input, consumed);
        input = input.subspan(consumed);
        if (st == wire::FrameStatus::kBad) {
            LogErrorLimited(refusalLog, "events %s: bad frame length, closing", peer_.c_str());
            CloseWith(QUENDRIL_BAD_MESSAGE);
            break;
        }
        // Any other status means the decoder needs more bytes, which the next read supplies.
        if (st == wire::FrameStatus::kGood) HandleHello(decoder_.Body());
    }
    if (!stopped_) Read();
}

void EventsConnection::HandleHello(std::span<const uint8_t> body) {
    wire::Message m;
    if (!m.Parse(body) || m.type != wire::MessageType::kHello || m.hello.channel != wire::Channel::kEvents) {
        LogErrorLimited(refusalLog, "events %s: expected HELLO on the events channel, closing", peer_.c_str());
        CloseWith(QUENDRIL_BAD_MESSAGE);
        return;
    }
    wire::Welcome w;
    // A version mismatch still gets a WELCOME with the result, and the connection closes after it
    // is written.
    if (m.hello.version != wire::kProtocolVersion) {
        w.result = QUENDRIL_PROTOCOL_MISMATCH;
        closing_ = true;
        Send(wire::EncodeWelcome(w), true);
        return;
    }
    auto s = services_.sessions.Find(m.hello.session);
    // Refused cases: an unknown session, a closed session, a wrong key, or a session that already
    // has an events connection.
    if (!s || s->Closed() || s->EventsKey() != m.hello.eventsKey || s->HasEvents()) {
        LogErrorLimited(refusalLog, "events %s: no session %d with that key, closing", peer_.c_str(),
                        m.hello.session);
        w.result = QUENDRIL_NO_SESSION;
        closing_ = true;
        Send(wire::EncodeWelcome(w), true);
        return;
    }
    // `attached_` and `session_` must be set before Send, because WriteBatch appends queued events
    // to the WELCOME only when both are set.
    session_ = s;
    attached_ = true;
    closeTimer_.cancel();
    s->AttachEvents(shared_from_this());
    // Ids are accepted only when the client's API digest equals the server's.
    w.idsAccepted = m.hello.apiDigest == quendril::api::kApiDigest;
    Send(wire::EncodeWelcome(w), false);
}

// A control frame not yet written is replaced by this one.
void EventsConnection::Send(std::vector<uint8_t> frame, bool closeAfter) {
    control_ = std::move(frame);
    controlPending_ = true;
    closeAfterControl_ = closeAfter;
    WriteBatch();
}

void EventsConnection::Kick() { WriteBatch(); }

void EventsConnection::WriteBatch() {
    if (writing_ || stopped_) return;
    inflight_.clear();
    buffers_.clear();
    if (controlPending_) {
        inflightControl_ = std::move(control_);
        control_.clear();
        buffers_.push_back(asio::buffer(inflightControl_));
        controlPending_ = false;
    } else if (closing_) {
        return;
    }
    // Events follow the WELCOME in the same write; nothing follows a CLOSE.
    if (!closeAfterControl_ && attached_ && session_) {
        size_t bytes = 0;
        // The limit is checked before each frame is added, so a batch can exceed it: with 100 KiB
        // frames, three go out (0, 100 and 200 KiB before each), 300 KiB in all.
        while (session_->HasQueued() && bytes < kBatchBytes) {
            Frame f = session_->PopQueued();
            bytes += f->size();
            buffers_.push_back(asio::buffer(*f));
            // `buffers_` points into these frames, so `inflight_` keeps them alive until the write
            // completes.
            inflight_.push_back(std::move(f));
        }
    }
    if (buffers_.empty()) return;
    writing_ = true;
    asio::async_write(socket_, buffers_, [self = shared_from_this()](const asio::error_code& ec, size_t) {
        self->OnWritten(ec);
    });
}

void EventsConnection::OnWritten(const asio::error_code& ec) {
    writing_ = false;
    inflight_.clear();
    if (stopped_) return;
    if (ec) {
        if (ec != asio::error::operation_aborted) {
            LogError("events %s: write: %s", peer_.c_str(), ec.message().c_str());
        }
        Stop();
        return;
    }
    // After the write that carried a closing control frame, the connection stops; a control frame
    // queued during that write is written first.
    if (closeAfterControl_ && !controlPending_) {
        Stop();
        return;
    }
    WriteBatch();
}

void EventsConnection::CloseWith(int32_t reason) {
    if (stopped_) return;
    if (reason == 0) {
        Stop();
        return;
    }
    // A CLOSE that is already queued or written is not sent again.
    if (closing_ && closeAfterControl_) return;
    closing_ = true;
    Send(wire::EncodeClose(reason), true);
    closeTimer_.expires_after(kCloseGrace);
    closeTimer_.async_wait([self = shared_from_this()](const asio::error_code& e) {
        // Only a real expiry stops the connection; the cancel in Stop gives an error and is
        // ignored.
        if (!e) self->Stop();
    });
}

void EventsConnection::Stop() {
    if (stopped_) return;
    stopped_ = true;
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    closeTimer_.cancel();
    // Only this connection's reference to the session is dropped.
    session_.reset();  // the session lives on with its calls connection
}

}  // namespace wyrlan
