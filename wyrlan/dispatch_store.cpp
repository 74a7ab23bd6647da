/*
 * Runs the server functions that the configuration store handles. The in-values are decoded one by
 * one using the types in the function table. The forecourt may refuse a write, and it lays its
 * live readings over a successful read. The store's out-values are then encoded in the table's
 * out-parameter order. InvokeStore dereferences `services.store`, so it is reached only after
 * StoreAnswers returned true.
 */
#include "wyrlan/dispatch_store.h"

#include "quendril/include/quendril.h"
#include "quendril/wire/message.h"
#include "wyrlan/dispatch.h"
#include "wyrlan/handler_api.h"
#include "wyrlan/store/store.h"
#include "wyrlan/store/wire_value.h"

namespace wyrlan {
namespace {

using quendril::api::Dir;
using store::Value;

}  // namespace

bool StoreAnswers(const CallContext& call, const quendril::api::FunctionInfo& f) {
    return call.services.store != nullptr && call.services.store->Handles(f.id);
}

int32_t InvokeStore(CallContext& call, const quendril::api::FunctionInfo& f, uint32_t seq, wire::ValueReader in,
                    std::vector<uint8_t>& frame) {
    const auto params = quendril::api::ParamsOf(f);
    std::vector<Value> inValues;
    size_t outCount = 0;
    // Out-parameters are only counted here; parameters whose direction is neither kIn nor kOut are
    // neither read nor counted.
    for (const auto& p : params) {
        if (p.dir == Dir::kOut) {
            ++outCount;
            continue;
        }
        if (p.dir != Dir::kIn) continue;
        Value v;
        if (!store::ReadWireValue(in, p.type, v)) {
            frame = BareAnswer(seq, QUENDRIL_BAD_ARGUMENT);
            return QUENDRIL_BAD_ARGUMENT;
        }
        inValues.push_back(std::move(v));
    }
    // Trailing bytes after the last in-value make the whole call a bad argument.
    if (in.Remaining() != 0) {
        frame = BareAnswer(seq, QUENDRIL_BAD_ARGUMENT);
        return QUENDRIL_BAD_ARGUMENT;
    }

    // The forecourt keeps objects in use from being pulled away, and puts its live readings
    // (tank gauges, hose totals) over the stored ones.
    if (int32_t busy = call.services.forecourt.CheckStoreWrite(f.id, inValues)) {
        // Any non-zero result from the forecourt, such as -115, is sent as the answer, and the
        // store is not called.
        frame = BareAnswer(seq, busy);
        return busy;
    }
    std::vector<Value> out;
    store::CallContext context;
    // Without a session, `clientId` keeps its default value in the store's context.
    if (call.session) context.clientId = call.session->clientId;
    int32_t result = call.services.store->Call(f.id, inValues, out, context);
    // The overlay runs only on success, and before the count check, so it must leave the number of
    // out-values unchanged.
    if (result == 0) call.services.forecourt.OverlayStoreRead(f.id, inValues, out);
    if (result != 0 || out.size() != outCount) {
        if (result == 0) result = QUENDRIL_INTERNAL_ERROR;  // the store broke its own contract
        frame = BareAnswer(seq, result);
        return result;
    }
    wire::FrameWriter w;
    wire::ValueWriter& values = w.BeginAnswer(seq, result, static_cast<uint32_t>(outCount));
    size_t at = 0;
    for (const auto& p : params) {
        // `out[at++]` stays in range because the check above made `out.size()` equal to the number
        // of kOut parameters.
        if (p.dir == Dir::kOut) store::WriteWireValue(values, p.type, out[at++]);
    }
    if (!w.Finish(frame)) {
        frame = BareAnswer(seq, QUENDRIL_TOO_LARGE);
        return QUENDRIL_TOO_LARGE;
    }
    return result;
}

}  // namespace wyrlan
