#include "wyrlan/call_connection.h"

#include <algorithm>

#include "quendril/api/api_table.h"
#include "quendril/include/quendril.h"
#include "quendril/wire/message.h"
#include "wyrlan/dispatch.h"
#include "wyrlan/limits.h"
#include "wyrlan/log.h"

namespace wyrlan {
namespace {

// A connection told to close gets this long to write its last frames.
constexpr std::chrono::seconds kCloseGrace{2};
// One write takes at most this much of the answers that are due.
constexpr size_t kWriteBatchBytes = 256 * 1024;

// Connections that never log on can be many, and come from anyone: their closing is logged once
// per interval.
LogLimiter deadlineLog;
LogLimiter refusalLog;
// Resets of logged-on clients: a line each, unless they come in a flood.
LogLimiter sessionLog(std::chrono::milliseconds(100));

}  // namespace

CallConnection::CallConnection(asio::ip::tcp::socket socket, Services& services)
    : socket_(std::move(socket)),
      holdTimer_(socket_.get_executor()),
      closeTimer_(socket_.get_executor()),
      services_(services) {
    asio::error_code ec;
    auto ep = socket_.remote_endpoint(ec);
    if (ec) {
        peer_ = "?";
    } else {
        address_ = ep.address();
        peer_ = address_.to_string() + ":" + std::to_string(ep.port());
    }
}

void CallConnection::Start() {
    asio::error_code ec;
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    socket_.non_blocking(true, ec);  // Flush writes at once what the socket takes
    closeTimer_.expires_after(kLogonDeadline);
    closeTimer_.async_wait([self = shared_from_this()](const asio::error_code& e) {
        if (e || self->session_ || self->closing_ || self->stopped_) return;
        LogErrorLimited(deadlineLog, "calls %s: no logon within %lld s, closing", self->peer_.c_str(),
                        static_cast<long long>(kLogonDeadline.count()));
        self->Stop();
    });
    Read();
}

void CallConnection::Read() {
    if (reading_ || closing_ || stopped_) return;
    reading_ = true;
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, size_t n) {
                                self->OnRead(ec, n);
                            });
}

void CallConnection::OnRead(const asio::error_code& ec, size_t n) {
    reading_ = false;
    if (stopped_) return;
    if (ec) {
        if (ec != asio::error::operation_aborted && ec != asio::error::eof) {
            LogErrorLimited(session_ ? sessionLog : refusalLog, "calls %s: %s", peer_.c_str(), ec.message().c_str());
        }
        Stop();
        return;
    }
    inputAt_ = 0;
    inputEnd_ = n;
    HandleInput();
}

bool CallConnection::Backlogged() const {
    return queuedBytes_ >= kMaxQueuedAnswerBytes || out_.size() + inflight_.size() >= kMaxQueuedAnswers;
}

void CallConnection::HandleInput() {
    while (inputAt_ < inputEnd_ && !closing_ && !stopped_ && !Backlogged()) {
        size_t consumed = 0;
        std::span<const uint8_t> input(buffer_.data() + inputAt_, inputEnd_ - inputAt_);
        wire::FrameStatus st = decoder_.Feed(input, consumed);
        inputAt_ += consumed;
        if (st == wire::FrameStatus::kBad) {
            ProtocolError("bad frame length");
            return;
        }
        if (st == wire::FrameStatus::kGood && !HandleBody(decoder_.Body())) return;
    }
    // Input left over waits for the answers to drain (OnWritten comes back here).
    if (inputAt_ == inputEnd_) Read();
}

bool CallConnection::HandleBody(std::span<const uint8_t> body) {
    wire::Message m;
    if (!m.Parse(body)) {
        ProtocolError("malformed message");
        return false;
    }
    const SteadyTime now = std::chrono::steady_clock::now();
    if (!helloDone_) {
        if (m.type != wire::MessageType::kHello || m.hello.channel != wire::Channel::kCalls) {
            ProtocolError("expected HELLO on the calls channel");
            return false;
        }
        wire::Welcome w;
        if (m.hello.version != wire::kProtocolVersion) {
            LogErrorLimited(refusalLog, "calls %s: protocol version %u, this server speaks %u", peer_.c_str(),
                            m.hello.version, wire::kProtocolVersion);
            w.result = QUENDRIL_PROTOCOL_MISMATCH;
            Enqueue(wire::EncodeWelcome(w), now, true);
            closing_ = true;
            return false;
        }
        idsAccepted_ = m.hello.apiDigest == quendril::api::kApiDigest;
        w.idsAccepted = idsAccepted_;
        helloDone_ = true;
        Enqueue(wire::EncodeWelcome(w), now, false);
        return true;
    }
    if (m.type == wire::MessageType::kClose) {
        Stop();
        return false;
    }
    if (m.type != wire::MessageType::kCall) {
        ProtocolError("expected CALL");
        return false;
    }
    // A hold set by @HoldAnswers applies to calls received while it lasts.
    SteadyTime release = now;
    if (session_ && now < session_->holdUntil) release = now + session_->holdFor;
    closeAfterAnswer_ = false;
    answerDelay_ = std::chrono::milliseconds(0);
    const bool wasLoggedOn = session_ != nullptr;
    CallContext ctx{services_, *this, session_, idsAccepted_};
    std::vector<uint8_t> answer = Dispatch(ctx, m);
    if (stopped_) return false;  // the call ended this connection (a drop of every session)
    if (!wasLoggedOn && session_) closeTimer_.cancel();  // logged on: the deadline is met
    release = std::max(release, now + answerDelay_);
    Enqueue(std::move(answer), release, closeAfterAnswer_);
    if (closeAfterAnswer_) {
        closing_ = true;
        return false;
    }
    return true;
}

void CallConnection::ProtocolError(const char* what) {
    if (session_) {
        LogError("calls %s session %d: %s, closing", peer_.c_str(), session_->Number(), what);
    } else {
        LogErrorLimited(refusalLog, "calls %s: %s, closing", peer_.c_str(), what);
    }
    CloseWith(QUENDRIL_BAD_MESSAGE);
}

void CallConnection::CloseWith(int32_t reason) {
    if (stopped_) return;
    if (reason == 0) {
        Stop();
        return;
    }
    if (closing_ && !out_.empty() && out_.back().closeAfter) return;  // a close is on its way
    if (closing_ && inflightCloses_) return;
    closing_ = true;
    // The grace first: the CLOSE may be written, and the connection stopped, right away.
    closeTimer_.expires_after(kCloseGrace);
    closeTimer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) self->Stop();
    });
    Enqueue(wire::EncodeClose(reason), std::chrono::steady_clock::now(), true);
}

void CallConnection::Enqueue(std::vector<uint8_t> frame, SteadyTime release, bool closeAfter) {
    if (stopped_) return;
    // Answers leave in order: one held back keeps the later ones behind it.
    release = std::max(release, lastRelease_);
    lastRelease_ = release;
    queuedBytes_ += frame.size();
    out_.push_back(Outgoing{std::move(frame), release, closeAfter});
    Flush();
}

void CallConnection::Flush() {
    while (!writing_ && !stopped_ && !out_.empty()) {
        const SteadyTime now = std::chrono::steady_clock::now();
        if (out_.front().release > now) {
            holdTimer_.expires_at(out_.front().release);
            holdTimer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
                if (ec) return;
                self->Flush();
                self->HandleInput();  // input held back behind the held answers
            });
            return;
        }
        TakeDue(now);
        // Most answers fit in the socket's buffer: written here and now, without a round through
        // the event loop. What the socket does not take goes out asynchronously.
        asio::error_code ec;
        const size_t n = socket_.write_some(inflightBuffers_, ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            ec.clear();
        } else if (ec) {
            WriteFailed(ec);
            return;
        }
        DropWritten(n);
        if (!inflight_.empty()) {
            writing_ = true;
            asio::async_write(socket_, inflightBuffers_,
                              [self = shared_from_this()](const asio::error_code& e, size_t) { self->OnWritten(e); });
            return;
        }
        if (inflightCloses_) {
            Stop();
            return;
        }
    }
}

void CallConnection::TakeDue(SteadyTime now) {
    // Every answer that is due goes out in one write, up to a batch; nothing after a CLOSE.
    inflight_.clear();
    inflightBuffers_.clear();
    inflightBytes_ = 0;
    inflightCloses_ = false;
    while (!out_.empty() && out_.front().release <= now && !inflightCloses_ &&
           (inflight_.empty() || inflightBytes_ + out_.front().frame.size() <= kWriteBatchBytes)) {
        Outgoing& o = out_.front();
        inflightBytes_ += o.frame.size();
        inflightCloses_ = o.closeAfter;
        inflight_.push_back(std::move(o.frame));
        out_.pop_front();
    }
    for (const auto& f : inflight_) inflightBuffers_.push_back(asio::buffer(f));
}

void CallConnection::DropWritten(size_t n) {
    queuedBytes_ -= n;
    inflightBytes_ -= n;
    size_t whole = 0;
    while (whole < inflight_.size() && n >= inflight_[whole].size()) n -= inflight_[whole++].size();
    inflight_.erase(inflight_.begin(), inflight_.begin() + static_cast<long>(whole));
    if (n > 0) inflight_.front().erase(inflight_.front().begin(), inflight_.front().begin() + static_cast<long>(n));
    inflightBuffers_.clear();
    for (const auto& f : inflight_) inflightBuffers_.push_back(asio::buffer(f));
}

void CallConnection::WriteFailed(const asio::error_code& ec) {
    if (ec != asio::error::operation_aborted) {
        LogErrorLimited(session_ ? sessionLog : refusalLog, "calls %s: write: %s", peer_.c_str(), ec.message().c_str());
    }
    Stop();
}

void CallConnection::OnWritten(const asio::error_code& ec) {
    writing_ = false;
    queuedBytes_ -= inflightBytes_;
    inflightBytes_ = 0;
    inflight_.clear();
    inflightBuffers_.clear();
    // A connection stopped while the write was in flight has nothing more to do; the write may
    // still have succeeded.
    if (stopped_) return;
    if (ec) {
        WriteFailed(ec);
        return;
    }
    if (inflightCloses_) {
        Stop();
        return;
    }
    Flush();
    HandleInput();  // input held back while the answers were backed up
}

void CallConnection::Stop() {
    if (stopped_) return;
    stopped_ = true;
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    holdTimer_.cancel();
    closeTimer_.cancel();
    // The frames of a write in flight stay in inflight_ until its handler has run.
    for (const Outgoing& o : out_) queuedBytes_ -= o.frame.size();
    out_.clear();
    if (session_) {
        // A session ends with its calls connection.
        std::shared_ptr<Session> s = std::move(session_);
        session_.reset();
        if (!s->Closed() && !s->loggedOff) LogInfo("session %d: calls connection closed, session ended", s->Number());
        s->Disconnect(s->loggedOff ? QUENDRIL_NO_SESSION : 0);
        services_.sessions.Remove(s->Number());
    }
}

}  // namespace wyrlan
