// A Bag holds the fields of one live object (a pump's status, a delivery, a tank's gauge) by
// name, so that every getter of a family and every event record of a kind is filled from the
// same fields: a getter's out-parameter pName or an event record's field Name takes the field
// Name, converted to the parameter's type. Names match without regard to case ("ClearedBY").
//
//   Bag b;
//   b.Set("PumpID", Value::I32(3));
//   b.Alias("ID", "PumpID");             // a getter that calls it pID
//   FillOuts(b, Info(FunctionId::GetPumpStatus), out);   // typed out-tuple of a handler
//   Frame f = RecordFrame(1, b);                         // EVENT of kind 1
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "quendril/api/api_table.h"
#include "wyrlan/store/value.h"

namespace wyrlan::forecourt {

using store::Value;
using EventFrame = std::shared_ptr<const std::vector<uint8_t>>;

class Bag {
public:
    void Set(std::string_view name, Value v) { fields_[Key(name)] = std::move(v); }
    void SetText(std::string_view name, std::u16string_view text) { Set(name, Value::Text(text)); }
    // `alias` reads the field `name` (which must be set first).
    void Alias(std::string_view alias, std::string_view name);

    // The field, or nullptr.
    const Value* Find(std::string_view name) const;

private:
    static std::string Key(std::string_view name);
    std::unordered_map<std::string, Value> fields_;
};

// "pNumber" -> "Number": the field a getter's out-parameter reads.
std::string_view FieldOfParam(std::string_view param);

// One EVENT frame of `kind` whose record fields come from `bag`; nullptr when the kind has no
// record. Names the bag lacks are sent as zeros and listed in `missing` when given.
EventFrame RecordFrame(int16_t kind, const Bag& bag, std::vector<std::string>* missing = nullptr);

namespace detail {
template <class T>
void Assign(T& target, const Value* v) {
    if constexpr (std::is_same_v<T, std::optional<std::u16string>>) {
        if (!v || v->IsNull()) {
            target = v ? std::nullopt : std::optional<std::u16string>(std::u16string());
        } else {
            target = v->AsText();
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        target = v ? v->AsDouble() : 0.0;
    } else {
        target = v ? static_cast<T>(v->AsInt()) : T{};
    }
}
}  // namespace detail

// Fills the out-values of function `f` (a handler's Out<Id> tuple, in table order) from `bag`.
// Returns the names the bag lacked (those outs are zero or empty text).
template <class Tuple>
std::vector<std::string> FillOuts(const Bag& bag, const quendril::api::FunctionInfo& f,
                                  Tuple& out) {
    std::vector<std::string_view> names;
    for (const auto& p : quendril::api::ParamsOf(f))
        if (p.dir == quendril::api::Dir::kOut) names.push_back(FieldOfParam(p.name));
    std::vector<std::string> missing;
    size_t k = 0;
    std::apply(
        [&](auto&... v) {
            auto one = [&](auto& target) {
                const Value* found = k < names.size() ? bag.Find(names[k]) : nullptr;
                if (!found && k < names.size()) missing.emplace_back(names[k]);
                detail::Assign(target, found);
                ++k;
            };
            (one(v), ...);
        },
        out);
    return missing;
}

}  // namespace wyrlan::forecourt
