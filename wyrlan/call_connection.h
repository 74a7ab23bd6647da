// The calls connection of one client: HELLO/WELCOME, then one ANSWER per CALL, in order.
//
// Frames are decoded incrementally; a malformed or oversize frame gets CLOSE -113 and the
// connection closes without touching any other. Answers go through a queue written
// asynchronously; an answer held back by @HoldAnswers waits for its release time and keeps
// every later answer behind it. What one connection holds is bounded: input is handled only while
// its waiting answers stay under kMaxQueuedAnswerBytes / kMaxQueuedAnswers (limits.h), and
// nothing more is read until the client has taken enough of them, so a client that pipelines
// calls and never reads its answers is held back by TCP instead of growing the server. A
// connection that has not logged on within kLogonDeadline of its accept is closed. When the
// connection closes, its session (if logged on) is disconnected and removed.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <asio.hpp>

#include "quendril/wire/frame.h"
#include "wyrlan/connection.h"
#include "wyrlan/services.h"
#include "wyrlan/session.h"

namespace wire {
class Message;
}

namespace wyrlan {

class CallConnection final : public Connection, public std::enable_shared_from_this<CallConnection> {
public:
    CallConnection(asio::ip::tcp::socket socket, Services& services);

    void Start();
    void Stop() override;
    bool Established() const override { return session_ != nullptr; }

    // Sends CLOSE `reason` (after the answers already queued) and closes; reason 0 closes now.
    void CloseWith(int32_t reason);

    // After the answer to the current call is written, close (logoff, dropping oneself, a wrong
    // hash key).
    void CloseAfterAnswer() { closeAfterAnswer_ = true; }
    // Sends the answer to the current call no sooner than `delay` after it came.
    void DelayAnswer(std::chrono::milliseconds delay) { answerDelay_ = delay; }

    std::shared_ptr<Session>& SessionRef() { return session_; }
    const std::string& Peer() const { return peer_; }
    // The client's IP address (unspecified when it could not be read).
    const asio::ip::address& RemoteAddress() const { return address_; }

private:
    struct Outgoing {
        std::vector<uint8_t> frame;
        SteadyTime release;
        bool closeAfter;
    };

    void Read();
    void OnRead(const asio::error_code& ec, size_t n);
    // Handles the input read so far until it is used up (then reads on) or the answers back up
    // (then waits for OnWritten).
    void HandleInput();
    bool Backlogged() const;
    bool HandleBody(std::span<const uint8_t> body);  // false: stop processing input
    void ProtocolError(const char* what);
    void Enqueue(std::vector<uint8_t> frame, SteadyTime release, bool closeAfter);
    // Writes the answers that are due: at once as far as the socket takes them, the rest
    // asynchronously (OnWritten).
    void Flush();
    void TakeDue(SteadyTime now);  // the due answers into inflight_
    void DropWritten(size_t n);    // the first n bytes of inflight_ went out
    void WriteFailed(const asio::error_code& ec);
    void OnWritten(const asio::error_code& ec);

    asio::ip::tcp::socket socket_;
    asio::steady_timer holdTimer_;
    asio::steady_timer closeTimer_;  // the logon deadline, later the grace of a CLOSE
    Services& services_;
    asio::ip::address address_;
    std::string peer_;
    std::shared_ptr<Session> session_;
    wire::FrameDecoder decoder_;
    std::array<uint8_t, 64 * 1024> buffer_;
    size_t inputAt_ = 0;   // buffer_[inputAt_, inputEnd_) is read but not yet handled
    size_t inputEnd_ = 0;
    std::deque<Outgoing> out_;
    size_t queuedBytes_ = 0;  // of out_ and inflight_
    // The frames of the write in flight: owned here until its handler runs, also after Stop().
    std::vector<std::vector<uint8_t>> inflight_;
    std::vector<asio::const_buffer> inflightBuffers_;
    size_t inflightBytes_ = 0;
    bool inflightCloses_ = false;
    bool helloDone_ = false;
    bool idsAccepted_ = false;
    bool reading_ = false;
    bool writing_ = false;
    bool closing_ = false;  // no more input is processed; close once the queue is written
    bool stopped_ = false;
    bool closeAfterAnswer_ = false;
    std::chrono::milliseconds answerDelay_{0};
    SteadyTime lastRelease_{};
};

}  // namespace wyrlan
