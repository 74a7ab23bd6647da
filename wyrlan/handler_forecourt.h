// Helpers of the forecourt's call handlers (handlers_pumps, handlers_deliveries, handlers_tanks,
// handlers_devices): the model, the caller's client ID, and filling out-values from a record by
// field name (forecourt/bag.h), so that every version of a getter reads the same record.
#pragma once

#include <tuple>

#include "quendril/include/quendril.h"
#include "wyrlan/forecourt.h"
#include "wyrlan/forecourt/bag.h"
#include "wyrlan/handler_api.h"

namespace wyrlan {

// The model: Server::Open opens it before the first call can arrive.
inline forecourt::Model& ModelOf(CallContext& call) {
    return *call.services.forecourt.Model();
}

// Reservations and locks belong to the client ID the session logged on with.
inline int32_t ClientOf(const CallContext& call) {
    return call.session->clientId;
}

inline Reply Result(int32_t rc) {
    return rc == 0 ? Ok() : Fail(rc);
}

// 0: the out-values of `Id` from `bag`, by name; else the failure without out-values.
template <quendril::api::FunctionId Id>
Reply Answer(int32_t rc, const forecourt::Bag& bag, Out<Id>& out) {
    if (rc != 0) return Fail(rc);
    forecourt::FillOuts(bag, quendril::api::Info(Id), out);
    return Ok();
}

// The in-values of `Id` by name (pName and Name alike).
template <quendril::api::FunctionId Id>
forecourt::Bag InBag(const In<Id>& in) {
    namespace api = quendril::api;
    forecourt::Bag bag;
    std::vector<const api::ParamInfo*> params;
    for (const api::ParamInfo& p : api::ParamsOf(api::Info(Id)))
        if (p.dir == api::Dir::kIn) params.push_back(&p);
    size_t k = 0;
    std::apply(
        [&](const auto&... v) {
            auto one = [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                const char* name = params[k++]->name;
                if constexpr (std::is_same_v<T, Text>) {
                    bag.Set(forecourt::FieldOfParam(name),
                            value ? store::Value::Text(*value) : store::Value::NullText());
                } else if constexpr (std::is_floating_point_v<T>) {
                    bag.Set(forecourt::FieldOfParam(name), store::Value::F64(value));
                } else {
                    bag.Set(forecourt::FieldOfParam(name), store::Value::I64(value));
                }
            };
            (one(v), ...);
        },
        in);
    return bag;
}

inline std::u16string TextOf(const Text& t) {
    return t.value_or(std::u16string());
}

}  // namespace wyrlan
