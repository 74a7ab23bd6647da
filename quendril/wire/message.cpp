/*
 * Encodes protocol messages into frames and parses a frame body back into a Message. Fixed builds
 * the short HELLO, WELCOME and CLOSE frames in one go. FrameWriter builds CALL, ANSWER and EVENT
 * frames in steps: a Begin* call writes the outer fields, the caller puts the values, and Finish
 * checks the count and size before filling in the frame header. Message::Parse unpacks a body into
 * an owned msgpack zone, checks the array shape for its type number and exposes the fields, plus a
 * pointer to the values array for CALL, ANSWER and EVENT.
 */
#include "quendril/wire/message.h"

#include <exception>

namespace wire {

namespace {

// Array lengths, texts and nesting far beyond any message of the table, but small enough
// that a hostile header cannot make the parser allocate much more than the frame holds.
constexpr size_t kMaxArray = 4096;
constexpr size_t kMaxDepth = 3;

// Room for a typical call or answer from the start, so that it is built in one allocation.
constexpr size_t kInitialFrame = 128;

// Copy str and bin into the message's own zone, so the message outlives the frame buffer.
bool CopyEverything(msgpack::type::object_type, size_t, void*) { return false; }

// The frame starts with kFrameHeaderSize placeholder bytes, and its array holds the type number
// followed by `fields` values. For example, EncodeClose passes 1, giving [kClose, reason], an
// array of 2, which is exactly what Parse accepts for CLOSE.
std::vector<uint8_t> Fixed(MessageType type, uint32_t fields, auto&& put) {
    std::vector<uint8_t> frame(kFrameHeaderSize);
    ValueWriter w(frame);
    w.PutArrayHeader(fields + 1);
    w.Put(static_cast<int32_t>(type));
    put(w);
    // The header is filled in only once the body is complete, and the length it records excludes
    // the header itself.
    PutFrameHeader(frame.data(), static_cast<uint32_t>(frame.size() - kFrameHeaderSize));
    return frame;
}

}  // namespace

std::vector<uint8_t> EncodeHello(const Hello& m) {
    // The order must match Parse's f[1]..f[5]; 5 fields make the array of 6 that Parse requires,
    // and a channel above 1 is refused there.
    return Fixed(MessageType::kHello, 5, [&](ValueWriter& w) {
        w.PutUnsigned(m.version);
        w.PutUnsigned(static_cast<uint8_t>(m.channel));
        w.PutUnsigned(m.apiDigest);
        w.Put(m.session);
        w.PutUnsigned(m.eventsKey);
    });
}

std::vector<uint8_t> EncodeWelcome(const Welcome& m) {
    return Fixed(MessageType::kWelcome, 3, [&](ValueWriter& w) {
        w.PutUnsigned(m.version);
        w.Put(m.result);
        w.PutBool(m.idsAccepted);
    });
}

std::vector<uint8_t> EncodeClose(int32_t reason) {
    return Fixed(MessageType::kClose, 1, [&](ValueWriter& w) { w.Put(reason); });
}

// The buffer starts at header size, so the values writer appends after the space the header will
// occupy.
FrameWriter::FrameWriter() : buffer_(kFrameHeaderSize), values_(buffer_) { buffer_.reserve(kInitialFrame); }

// The count is reset after the values array header, so Finish compares only the values the caller
// puts from here on against valueCount.
ValueWriter& FrameWriter::Begin(uint32_t valueCount) {
    values_.PutArrayHeader(valueCount);
    values_.ResetCount();
    expected_ = valueCount;
    return values_;
}

// Outer array of 4: type, seq, function id, then the values array that Begin opens; Parse reads it
// as f[1], f[2] and f[3].
ValueWriter& FrameWriter::BeginCall(uint32_t seq, uint16_t functionId, uint32_t argCount) {
    values_.PutArrayHeader(4);
    values_.Put(static_cast<int32_t>(MessageType::kCall));
    values_.PutUnsigned(seq);
    values_.PutUnsigned(functionId);
    return Begin(argCount);
}

// Same shape as BeginCall, with the name as a string in place of the numeric id; Parse accepts
// either form.
ValueWriter& FrameWriter::BeginCallByName(uint32_t seq, std::string_view name, uint32_t argCount) {
    values_.PutArrayHeader(4);
    values_.Put(static_cast<int32_t>(MessageType::kCall));
    values_.PutUnsigned(seq);
    values_.PutString(name);
    return Begin(argCount);
}

ValueWriter& FrameWriter::BeginAnswer(uint32_t seq, int32_t result, uint32_t outCount) {
    values_.PutArrayHeader(4);
    values_.Put(static_cast<int32_t>(MessageType::kAnswer));
    values_.PutUnsigned(seq);
    values_.Put(result);
    return Begin(outCount);
}

// EVENT has only 3 outer fields: type, kind and the values array.
ValueWriter& FrameWriter::BeginEvent(int16_t kind, uint32_t fieldCount) {
    values_.PutArrayHeader(3);
    values_.Put(static_cast<int32_t>(MessageType::kEvent));
    values_.Put(kind);
    return Begin(fieldCount);
}

// If a caller promised 2 values but put 1, this returns false and leaves `frame` untouched. The
// buffer is reset either way, so the writer can be reused for the next frame.
bool FrameWriter::Finish(std::vector<uint8_t>& frame) {
    size_t body = buffer_.size() - kFrameHeaderSize;
    bool ok = values_.Count() == expected_ && body > 0 && body <= kMaxFrameBody;
    if (ok) {
        PutFrameHeader(buffer_.data(), static_cast<uint32_t>(body));
        frame.swap(buffer_);
    }
    buffer_.clear();
    buffer_.reserve(kInitialFrame);
    buffer_.resize(kFrameHeaderSize);
    values_.ResetCount();
    expected_ = 0;
    return ok;
}

// Resetting first means any failed parse leaves a default Message rather than half-filled fields.
bool Message::Parse(std::span<const uint8_t> body) {
    *this = Message();
    if (body.empty() || body.size() > kMaxFrameBody) return false;
    try {
        size_t offset = 0;
        bool referenced = false;
        // The limits are: arrays up to kMaxArray, maps 0, str and bin up to kMaxFrameBody, ext 0,
        // and nesting up to kMaxDepth, so any non-empty map or ext is refused.
        msgpack::unpack_limit limits(kMaxArray, 0, kMaxFrameBody, kMaxFrameBody, 0, kMaxDepth);
        handle_ = msgpack::unpack(reinterpret_cast<const char*>(body.data()), body.size(), offset,
                                  referenced, CopyEverything, nullptr, limits);
        // Bytes left after the one top-level object reject the whole body.
        if (offset != body.size()) return false;
    } catch (...) {  // msgpack reports malformed input, limits and memory by exceptions
        return false;
    }
    // Values and names taken below point into handle_'s zone, so they stay valid only as long as
    // this Message.
    const msgpack::object& root = handle_.get();
    if (root.type != msgpack::type::ARRAY || root.via.array.size < 2) return false;
    const msgpack::object* f = root.via.array.ptr;
    const uint32_t n = root.via.array.size;
    int32_t typeNumber = 0;
    if (!ReadValue(f[0], typeNumber)) return false;
    // A CALL, ANSWER or EVENT ends with the array of its values.
    auto takeValues = [&](const msgpack::object& o) {
        if (o.type != msgpack::type::ARRAY) return false;
        values_ = o.via.array.ptr;
        valueCount_ = o.via.array.size;
        return true;
    };
    // A type number outside the known messages falls out of the switch to the final false.
    switch (static_cast<MessageType>(typeNumber)) {
        case MessageType::kHello: {
            uint16_t channel = 0;
            // The channel is read as uint16 and range-checked before the cast to Channel.
            if (n != 6 || !ReadValue(f[1], hello.version) || !ReadValue(f[2], channel) ||
                !ReadValue(f[3], hello.apiDigest) || !ReadValue(f[4], hello.session) ||
                !ReadValue(f[5], hello.eventsKey) || channel > 1) {
                return false;
            }
            hello.channel = static_cast<Channel>(channel);
            type = MessageType::kHello;
            return true;
        }
        case MessageType::kWelcome:
            if (n != 4 || !ReadValue(f[1], welcome.version) || !ReadValue(f[2], welcome.result) ||
                !ReadValue(f[3], welcome.idsAccepted)) {
                return false;
            }
            type = MessageType::kWelcome;
            return true;
        case MessageType::kCall: {
            // f[3] must be an array whichever form the function is given in.
            if (n != 4 || !ReadValue(f[1], seq) || !takeValues(f[3])) return false;
            uint16_t id = 0;
            // f[2] is tried as a uint16 id first; otherwise it must be a non-empty string, and
            // anything else rejects the CALL.
            if (ReadValue(f[2], id)) {
                functionId = id;
            } else if (f[2].type == msgpack::type::STR && f[2].via.str.size > 0) {
                functionName = std::string_view(f[2].via.str.ptr, f[2].via.str.size);
            } else {
                return false;
            }
            type = MessageType::kCall;
            return true;
        }
        case MessageType::kAnswer:
            if (n != 4 || !ReadValue(f[1], seq) || !ReadValue(f[2], result) || !takeValues(f[3])) return false;
            type = MessageType::kAnswer;
            return true;
        case MessageType::kEvent:
            if (n != 3 || !ReadValue(f[1], kind) || !takeValues(f[2])) return false;
            type = MessageType::kEvent;
            return true;
        case MessageType::kClose:
            if (n != 2 || !ReadValue(f[1], result)) return false;
            type = MessageType::kClose;
            return true;
    }
    return false;
}

}  // namespace wire
