/*
 * Turns one decoded call message into a complete answer frame. A message names its function either
 * by table id, which is honoured only when `call.idsAccepted` is set, or by name. Names starting
 * with '@' go to DispatchControl; other names are looked up in the function table. A server
 * function is answered by the store when the store handles it, and otherwise by the matching
 * `Invoke` instantiation in `kInvokers`. Each path records the call's name and result on the
 * session, except GetLastAPIResult.
 */
#include "wyrlan/dispatch.h"

#include <array>
#include <string_view>
#include <tuple>

#include "quendril/include/quendril.h"
#include "quendril/wire/message.h"
#include "wyrlan/call_connection.h"
#include "wyrlan/control.h"
#include "wyrlan/dispatch_store.h"
// Every header that declares handlers (WYRLAN_HANDLER) comes here.
#include "wyrlan/handlers_deliveries.h"
#include "wyrlan/handlers_devices.h"
#include "wyrlan/handlers_pumps.h"
#include "wyrlan/handlers_session.h"
#include "wyrlan/handlers_tanks.h"

namespace wyrlan {
namespace {

using quendril::api::FunctionId;

// Overload resolution picks this non-template overload for Text, so text goes through GetText and
// every other type through Get.
bool ReadOne(wire::ValueReader& r, Text& t) { return r.GetText(t); }
template <class T>
bool ReadOne(wire::ValueReader& r, T& v) { return r.Get(v); }

void WriteOne(wire::ValueWriter& w, const Text& t) { w.PutText(t); }
template <class T>
void WriteOne(wire::ValueWriter& w, T v) { w.Put(v); }

// A function without a `Handler<Id>::Run` still compiles into `kInvokers`; `Invoke` then answers
// it with QUENDRIL_NOT_SUPPORTED.
template <FunctionId Id>
concept HasHandler = requires { &Handler<Id>::Run; };

// Reads the in-values, runs Handler<Id> and encodes the answer into `frame`; the result.
template <FunctionId Id>
int32_t Invoke(CallContext& call, uint32_t seq, wire::ValueReader in, std::vector<uint8_t>& frame) {
    if constexpr (!HasHandler<Id>) {
        frame = BareAnswer(seq, QUENDRIL_NOT_SUPPORTED);
        return QUENDRIL_NOT_SUPPORTED;
    } else {
        In<Id> args{};
        // The && fold reads the in-values in tuple order and stops at the first value that fails
        // to read.
        bool ok = std::apply([&](auto&... v) { return (true && ... && ReadOne(in, v)); }, args);
        // Values left over also count as a bad argument, for example three values sent to a
        // function with two in-parameters.
        if (!ok || in.Remaining() != 0) {
            frame = BareAnswer(seq, QUENDRIL_BAD_ARGUMENT);
            return QUENDRIL_BAD_ARGUMENT;
        }
        Out<Id> out{};
        Reply r = Handler<Id>::Run(call, args, out);
        // A reply without out-values gets an answer with no values, even when its result is 0.
        if (!r.withOut) {
            frame = BareAnswer(seq, r.result);
            return r.result;
        }
        wire::FrameWriter w;
        wire::ValueWriter& values = w.BeginAnswer(seq, r.result, std::tuple_size_v<Out<Id>>);
        std::apply([&](const auto&... v) { (WriteOne(values, v), ...); }, out);
        // When the frame cannot be finished, the answer becomes a bare QUENDRIL_TOO_LARGE, and
        // that is also the result Dispatch records.
        if (!w.Finish(frame)) {
            frame = BareAnswer(seq, QUENDRIL_TOO_LARGE);
            return QUENDRIL_TOO_LARGE;
        }
        return r.result;
    }
}

using Invoker = int32_t (*)(CallContext&, uint32_t, wire::ValueReader, std::vector<uint8_t>&);

// Dispatch indexes this array by the numeric FunctionId, so the macro has to list functions in id
// order; the static_assert below checks only the count.
constexpr Invoker kInvokers[] = {
#define WYRLAN_INVOKER(Name, ...) &Invoke<FunctionId::Name>,
    QUENDRIL_FUNCTIONS(WYRLAN_INVOKER)
#undef WYRLAN_INVOKER
};
static_assert(std::size(kInvokers) == quendril::api::kFunctionCount);

// The logon answer: [session number, events key].
std::vector<uint8_t> LogonAnswer(uint32_t seq, const Session& s) {
    wire::FrameWriter w;
    wire::ValueWriter& v = w.BeginAnswer(seq, 0, 2);
    v.Put(s.Number());
    v.PutUnsigned(s.EventsKey());
    std::vector<uint8_t> frame;
    w.Finish(frame);
    return frame;
}

// Does nothing without a session, for example after a logon that failed.
void Record(CallContext& call, std::string_view name, int32_t result) {
    if (!call.session) return;
    call.session->lastCallName = name;
    call.session->lastCallResult = result;
}

}  // namespace

std::vector<uint8_t> BareAnswer(uint32_t seq, int32_t result) {
    wire::FrameWriter w;
    w.BeginAnswer(seq, result, 0);
    std::vector<uint8_t> frame;
    w.Finish(frame);
    return frame;
}

std::vector<uint8_t> Dispatch(CallContext& call, const wire::Message& m) {
    const quendril::api::FunctionInfo* f = nullptr;
    if (m.functionId >= 0) {
        // Ids are only meaningful when both sides were built from the same table.
        if (call.idsAccepted && static_cast<size_t>(m.functionId) < quendril::api::kFunctionCount) {
            f = &quendril::api::kFunctions[m.functionId];
        }
    } else if (!m.functionName.empty() && m.functionName.front() == '@') {
        // Control calls need a session; DispatchControl itself checks how that session logged on.
        if (!call.session) return BareAnswer(m.seq, QUENDRIL_NO_SESSION);
        int32_t result = DispatchControl(call, m.functionName, m.Values());
        Record(call, m.functionName, result);
        return BareAnswer(m.seq, result);
    } else {
        f = quendril::api::FindFunction(m.functionName);
    }
    if (f == nullptr) return BareAnswer(m.seq, QUENDRIL_NOT_SUPPORTED);

    const bool logon = (f->flags & quendril::api::kLogon) != 0;
    // Only functions flagged kLogon may run before a session exists.
    if (!call.session && !logon) return BareAnswer(m.seq, QUENDRIL_NO_SESSION);
    std::vector<uint8_t> frame;
    int32_t result = QUENDRIL_NOT_SUPPORTED;
    if (f->kind != quendril::api::Kind::kServer) {
        // Session and local functions run in the library; they have no business here.
        frame = BareAnswer(m.seq, result);
    } else if (StoreAnswers(call, *f)) {
        result = InvokeStore(call, *f, m.seq, m.Values(), frame);
    } else {
        result = kInvokers[static_cast<size_t>(f->id)](call, m.seq, m.Values(), frame);
        // After a successful logon that created `call.session`, the handler's frame is discarded
        // and rebuilt with the session number and events key.
        if (logon && result == 0 && call.session) frame = LogonAnswer(m.seq, *call.session);
    }
    // GetLastAPIResult is never recorded, so the name and result from the call before it stay on
    // the session.
    if (f->id != FunctionId::GetLastAPIResult) Record(call, f->name, result);
    return frame;
}

}  // namespace wyrlan
