/*
 * Runs the calls whose names start with "@": DispatchControl finds a handler for three session
 * controls or nine forecourt steps. It then refuses callers whose session is not internal. Each
 * handler reads its arguments from the ValueReader, rejects missing, extra or out-of-range values
 * and returns a status code. InjectEvent re-encodes fields per the kind's record and publishes the
 * EVENT to all sessions or one. DropSession disconnects sessions, and HoldAnswers sets the hold
 * that CallConnection applies to later answers. The forecourt steps forward their arguments to the
 * model returned by ModelOf.
 */
#include "wyrlan/control.h"

#include <tuple>
#include <vector>

#include "quendril/include/quendril.h"
#include "quendril/wire/message.h"
#include "wyrlan/call_connection.h"
#include "wyrlan/handler_forecourt.h"
#include "wyrlan/log.h"

namespace wyrlan {
namespace {

using quendril::api::Type;

// The upper bound, in milliseconds, that HoldAnswers accepts.
constexpr int32_t kMaxHoldMs = 10 * 60 * 1000;

// Reads one field of type `t` from `in` and writes it to `out`, in its canonical encoding.
bool CopyField(Type t, wire::ValueReader& in, wire::ValueWriter& out) {
    // kDate is carried as a double like kF64; a type missing from the switch fails the copy.
    switch (t) {
        case Type::kI16: { int16_t v; if (!in.Get(v)) return false; out.Put(v); return true; }
        case Type::kU16: { uint16_t v; if (!in.Get(v)) return false; out.Put(v); return true; }
        case Type::kI32: { int32_t v; if (!in.Get(v)) return false; out.Put(v); return true; }
        case Type::kI64: { int64_t v; if (!in.Get(v)) return false; out.Put(v); return true; }
        case Type::kF64:
        case Type::kDate: { double v; if (!in.Get(v)) return false; out.Put(v); return true; }
        case Type::kText: { Text v; if (!in.GetText(v)) return false; out.PutText(v); return true; }
    }
    return false;
}

// The sessions `target` names: all, the caller's, or one; empty with `found` false for an
// unknown number.
std::vector<std::shared_ptr<Session>> Targets(CallContext& call, int32_t target, bool& found) {
    std::vector<std::shared_ptr<Session>> out;
    found = true;
    // 0 means every session, -1 the caller's own, and a positive number one session.
    if (target == 0) {
        out = call.services.sessions.All();
    } else if (target == -1) {
        out.push_back(call.session);
    } else if (auto s = call.services.sessions.Find(target); s && target > 0) {
        out.push_back(s);
    } else {
        found = false;
    }
    return out;
}

int32_t InjectEvent(CallContext& call, wire::ValueReader in) {
    int32_t target = 0;
    int16_t kind = 0;
    // The kind must be at least 1, and the target -1, 0 or positive.
    if (!in.Get(target) || !in.Get(kind) || kind < 1 || target < -1) return QUENDRIL_BAD_ARGUMENT;
    wire::FrameWriter w;
    const quendril::api::RecordInfo* rec = quendril::api::RecordOfKind(kind);
    // A kind with no record gets zero fields, so it is accepted only when no further values
    // follow.
    const auto fields = rec ? quendril::api::FieldsOf(*rec) : std::span<const quendril::api::ParamInfo>{};
    wire::ValueWriter& out = w.BeginEvent(kind, static_cast<uint32_t>(fields.size()));
    for (const auto& field : fields) {
        if (!CopyField(field.type, in, out)) return QUENDRIL_BAD_ARGUMENT;
    }
    if (in.Remaining() != 0) return QUENDRIL_BAD_ARGUMENT;
    auto frame = std::make_shared<std::vector<uint8_t>>();
    // Any Finish failure, including a body over the frame limit, is reported as TOO_LARGE.
    if (!w.Finish(*frame)) return QUENDRIL_TOO_LARGE;
    Sessions& sessions = call.services.sessions;
    if (target == 0) {
        sessions.Publish(kind, frame);
    } else {
        // For -1 the caller's own number is used, which needs a logged-on caller.
        int32_t number = target == -1 ? call.session->Number() : target;
        if (!sessions.PublishTo(number, kind, frame)) return QUENDRIL_NOT_FOUND;
    }
    return QUENDRIL_OK;
}

int32_t DropSession(CallContext& call, wire::ValueReader in) {
    int32_t target = 0;
    if (!in.Get(target) || in.Remaining() != 0 || target < -1) return QUENDRIL_BAD_ARGUMENT;
    bool found = false;
    auto targets = Targets(call, target, found);
    if (!found) return QUENDRIL_NOT_FOUND;
    for (auto& s : targets) {
        // The caller's session is not disconnected here; its connection closes after this answer,
        // and CallConnection::Stop then disconnects and removes it.
        if (s == call.session) {
            call.connection.CloseAfterAnswer();  // answered first, then closed
            continue;
        }
        LogInfo("session %d: dropped by session %d", s->Number(), call.session->Number());
        s->Disconnect(0);
        call.services.sessions.Remove(s->Number());
    }
    return QUENDRIL_OK;
}

int32_t HoldAnswers(CallContext& call, wire::ValueReader in) {
    int32_t target = 0, ms = 0;
    // ms must lie within 0..kMaxHoldMs.
    if (!in.Get(target) || !in.Get(ms) || in.Remaining() != 0 || target < -1 || ms < 0 || ms > kMaxHoldMs) {
        return QUENDRIL_BAD_ARGUMENT;
    }
    bool found = false;
    auto targets = Targets(call, target, found);
    if (!found) return QUENDRIL_NOT_FOUND;
    const SteadyTime now = std::chrono::steady_clock::now();
    for (auto& s : targets) {
        // With ms 500, calls received in the next 500 ms are answered 500 ms after they arrive;
        // with ms 0, holdUntil equals now and no later call is held.
        s->holdFor = std::chrono::milliseconds(ms);
        s->holdUntil = now + s->holdFor;
    }
    return QUENDRIL_OK;
}

// ---- the forecourt's customers, hardware and clock (forecourt/model.h) ----

// Reads exactly one value of each type W... and hands them to `step`; -102 when they are
// fewer, more or of other types.
template <class... W, class Step>
int32_t Forward(wire::ValueReader& in, Step&& step) {
    // The fold reads the values in order and stops at the first one that fails; leftover input
    // also fails.
    std::tuple<W...> values;
    const bool ok =
        std::apply([&](auto&... v) { return (in.Get(v) && ...); }, values) && in.Remaining() == 0;
    return ok ? std::apply(step, values) : QUENDRIL_BAD_ARGUMENT;
}

int32_t LiftNozzle(CallContext& call, wire::ValueReader in) {
    return Forward<int32_t, int32_t>(
        in, [&](int32_t pump, int32_t hose) { return ModelOf(call).LiftNozzle(pump, hose); });
}
int32_t HangUpNozzle(CallContext& call, wire::ValueReader in) {
    return Forward<int32_t>(in, [&](int32_t pump) { return ModelOf(call).HangUpNozzle(pump); });
}
int32_t SetFlow(CallContext& call, wire::ValueReader in) {
    return Forward<int32_t, double>(
        in, [&](int32_t pump, double rate) { return ModelOf(call).SetFlow(pump, rate); });
}
// Store changes are applied only when the clock step succeeds.
int32_t StepClock(CallContext& call, wire::ValueReader in) {
    return Forward<int32_t>(in, [&](int32_t ms) {
        const int32_t rc = ModelOf(call).StepClock(ms);
        if (rc == QUENDRIL_OK) ModelOf(call).ApplyStoreChanges();
        return rc;
    });
}
// Any non-zero int16 turns the fault on.
int32_t PumpFault(CallContext& call, wire::ValueReader in) {
    return Forward<int32_t, int16_t>(
        in, [&](int32_t pump, int16_t on) { return ModelOf(call).PumpFault(pump, on != 0); });
}
int32_t ProbeFault(CallContext& call, wire::ValueReader in) {
    return Forward<int32_t, int16_t>(
        in, [&](int32_t tank, int16_t on) { return ModelOf(call).ProbeFault(tank, on != 0); });
}
int32_t TankLeak(CallContext& call, wire::ValueReader in) {
    return Forward<int32_t, double>(
        in, [&](int32_t tank, double lph) { return ModelOf(call).TankLeak(tank, lph); });
}
int32_t TankWater(CallContext& call, wire::ValueReader in) {
    return Forward<int32_t, double>(
        in, [&](int32_t tank, double litres) { return ModelOf(call).TankWater(tank, litres); });
}
int32_t SensorState(CallContext& call, wire::ValueReader in) {
    return Forward<int32_t, int16_t>(in, [&](int32_t sensor, int16_t state) {
        return ModelOf(call).SensorState(sensor, state, true);
    });
}

// The forecourt's steps by name; nullptr for another name.
int32_t (*ForecourtStep(std::string_view name))(CallContext&, wire::ValueReader) {
    // Exact, case-sensitive match over a linear list.
    static const std::pair<std::string_view, int32_t (*)(CallContext&, wire::ValueReader)>
        kSteps[] = {
            {"@LiftNozzle", &LiftNozzle},   {"@HangUpNozzle", &HangUpNozzle},
            {"@SetFlow", &SetFlow},         {"@StepClock", &StepClock},
            {"@PumpFault", &PumpFault},     {"@ProbeFault", &ProbeFault},
            {"@TankLeak", &TankLeak},       {"@TankWater", &TankWater},
            {"@SensorState", &SensorState},
        };
    for (const auto& [n, f] : kSteps)
        if (n == name) return f;
    return nullptr;
}

}  // namespace

// call.session is dereferenced below, so a session must be set on every call that reaches here.
int32_t DispatchControl(CallContext& call, std::string_view name, wire::ValueReader in) {
    int32_t (*f)(CallContext&, wire::ValueReader) = nullptr;
    if (name == "@InjectEvent") f = &InjectEvent;
    else if (name == "@DropSession") f = &DropSession;
    else if (name == "@HoldAnswers") f = &HoldAnswers;
    else
        f = ForecourtStep(name);
    // The name lookup comes before the internal check, so an unknown name gets NOT_SUPPORTED from
    // any caller.
    if (f == nullptr) return QUENDRIL_NOT_SUPPORTED;
    if (!call.session->internal) return QUENDRIL_NOT_ALLOWED;
    return f(call, in);
}

}  // namespace wyrlan
