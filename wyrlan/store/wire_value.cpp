/*
 * Converts a store Value to and from the wire according to the api Type the caller gives.
 * ReadWireValue sends every numeric type through one templated reader that fills either the
 * floating or the integer member. It reads text as optional, so an absent string becomes a null
 * text. WriteWireValue first converts the value with As when its type differs, then narrows the
 * integer member to the width of the wire type.
 */
#include "wyrlan/store/wire_value.h"

#include <optional>
#include <string>
#include <type_traits>

namespace wyrlan::store {

using quendril::api::Type;

namespace {

// Stores the read T in v.f for floating types and in v.i otherwise. When Get fails, v is not
// touched, its type included.
template <class T>
bool ReadNumber(wire::ValueReader& r, Value& v, Type type) {
    T x{};
    if (!r.Get(x)) return false;
    v.type = type;
    if constexpr (std::is_floating_point_v<T>) {
        v.f = x;
    } else {
        v.i = x;
    }
    return true;
}

}  // namespace

bool ReadWireValue(wire::ValueReader& r, Type type, Value& v) {
    switch (type) {
        case Type::kI16:
            return ReadNumber<int16_t>(r, v, type);
        case Type::kU16:
            return ReadNumber<uint16_t>(r, v, type);
        case Type::kI32:
            return ReadNumber<int32_t>(r, v, type);
        case Type::kI64:
            return ReadNumber<int64_t>(r, v, type);
        case Type::kF64:
        // Dates travel as doubles, so they take the floating path but keep kDate as their type.
        case Type::kDate:
            return ReadNumber<double>(r, v, type);
        case Type::kText: {
            std::optional<std::u16string> text;
            if (!r.GetText(text)) return false;
            v = text ? Value::Text(*text) : Value::NullText();
            return true;
        }
    }
    // Reached only for a type value outside the listed cases; nothing is read.
    return false;
}

void WriteWireValue(wire::ValueWriter& w, Type type, const Value& v) {
    Value x = v.type == type ? v : v.As(type);
    switch (type) {
        case Type::kI16:
            // Narrowing keeps only the low bits: an x.i of 70000 written as kI16 goes out as 4464.
            w.Put(static_cast<int16_t>(x.i));
            break;
        case Type::kU16:
            w.Put(static_cast<uint16_t>(x.i));
            break;
        case Type::kI32:
            w.Put(static_cast<int32_t>(x.i));
            break;
        case Type::kI64:
            w.Put(static_cast<int64_t>(x.i));
            break;
        case Type::kF64:
        case Type::kDate:
            w.Put(x.f);
            break;
        case Type::kText:
            if (x.null) {
                w.PutNull();
            } else {
                w.PutText(x.text.data(), x.text.size());
            }
            break;
    }
}

}  // namespace wyrlan::store
