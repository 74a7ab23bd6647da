/*
 * Holds an object's fields in a map keyed by lowercased name and encodes event records from it.
 * Set and Find both pass names through Key, so "ClearedBY" and "clearedby" reach the same field.
 * RecordFrame walks the record's fields in table order. Each field name is mapped through
 * FieldOfParam and filled from the bag, or from a typed blank when the bag lacks it.
 */
#include "wyrlan/forecourt/bag.h"

#include <cctype>

#include "quendril/wire/message.h"
#include "wyrlan/store/wire_value.h"

namespace wyrlan::forecourt {

std::string Bag::Key(std::string_view name) {
    std::string k(name);
    // The cast to unsigned char keeps `std::tolower` defined for chars with negative values.
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

// The alias gets a copy taken now, so a later Set of `name` leaves the alias unchanged; an unset
// `name` adds nothing.
void Bag::Alias(std::string_view alias, std::string_view name) {
    if (const Value* v = Find(name)) {
        Value copy = *v;
        Set(alias, std::move(copy));
    }
}

const Value* Bag::Find(std::string_view name) const {
    auto it = fields_.find(Key(name));
    return it == fields_.end() ? nullptr : &it->second;
}

std::string_view FieldOfParam(std::string_view n) {
    // Only one leading 'p' followed by an uppercase letter is stripped: "pNumber" gives "Number",
    // while "price" and "p" are unchanged.
    if (n.size() > 1 && n[0] == 'p' && n[1] >= 'A' && n[1] <= 'Z') n.remove_prefix(1);
    return n;
}

EventFrame RecordFrame(int16_t kind, const Bag& bag, std::vector<std::string>* missing) {
    namespace api = quendril::api;
    const api::RecordInfo* rec = api::RecordOfKind(kind);
    if (!rec) return nullptr;
    const auto fields = api::FieldsOf(*rec);
    wire::FrameWriter w;
    wire::ValueWriter& out = w.BeginEvent(kind, static_cast<uint32_t>(fields.size()));
    for (const api::ParamInfo& f : fields) {
        std::string_view name = FieldOfParam(f.name);
        const Value* found = bag.Find(name);
        // Each missing name is listed once per field that reads it.
        if (!found && missing) missing->emplace_back(name);
        // A field the bag lacks goes as a zero, and as an empty text rather than a null.
        const Value blank = f.type == api::Type::kText ? Value::Text(u"") : Value::Zero(f.type);
        store::WriteWireValue(out, f.type, found ? *found : blank);
    }
    auto frame = std::make_shared<std::vector<uint8_t>>();
    // Returns nullptr when the frame cannot be finished, just as for a kind without a record.
    if (!w.Finish(*frame)) return nullptr;
    return frame;
}

}  // namespace wyrlan::forecourt
