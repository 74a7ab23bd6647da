/*
 * Converts live-record values to and from a tagged byte string, and lists of live records to and
 * from one flat value list. Decoding checks every length against the bytes or values left and
 * fails rather than reading past the end. Byte order is the host's, taken as little-endian.
 */
#include "wyrlan/store/live_records.h"

#include <cstring>

namespace wyrlan::store {

namespace {

constexpr uint8_t kNullFlag = 0x80;

template <class T>
void Append(std::string& out, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // little-endian hosts only (x86-64, arm64)
    out.append(b, sizeof(T));
}

// Reads one T and advances p, or leaves p alone and fails when fewer than sizeof(T) bytes remain.
template <class T>
bool Take(const uint8_t*& p, const uint8_t* end, T& v) {
    if (static_cast<size_t>(end - p) < sizeof(T)) return false;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return true;
}

}  // namespace

std::string EncodeLiveValues(std::span<const Value> values) {
    std::string out;
    for (const Value& v : values) {
        const uint8_t tag = static_cast<uint8_t>(v.type) | (v.IsNull() ? kNullFlag : 0);
        out.push_back(static_cast<char>(tag));
        // Text is a u32 unit count followed by 2 bytes per unit; for example, "ab" encodes as tag,
        // 2, then 4 bytes, which is 9 bytes in all.
        if (v.IsText()) {
            Append(out, static_cast<uint32_t>(v.text.size()));
            out.append(reinterpret_cast<const char*>(v.text.data()), v.text.size() * 2);
        } else if (v.IsReal()) {
            Append(out, v.f);
        } else {
            Append(out, v.i);
        }
    }
    return out;
}

bool DecodeLiveValues(const void* bytes, size_t size, std::vector<Value>& values) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    const uint8_t* end = p + size;
    values.clear();
    while (p < end) {
        const uint8_t tag = *p++;
        // The null flag is stripped before the type is checked, so 0x80 plus a valid type passes.
        const uint8_t type = tag & ~kNullFlag;
        if (type > static_cast<uint8_t>(Type::kDate)) return false;
        Value v = Value::Zero(static_cast<Type>(type));
        if (v.IsText()) {
            uint32_t units = 0;
            // The unit count is checked against half the remaining bytes before resize, so a
            // damaged count cannot cause a huge allocation or an over-read.
            if (!Take(p, end, units) || units > static_cast<size_t>(end - p) / 2) return false;
            v.text.resize(units);
            std::memcpy(v.text.data(), p, units * 2u);
            p += units * 2u;
            // Only text values get the null flag back; for any other type it is ignored.
            v.null = (tag & kNullFlag) != 0;
        } else if (v.IsReal()) {
            if (!Take(p, end, v.f)) return false;
        } else if (!Take(p, end, v.i)) {
            return false;
        }
        values.push_back(std::move(v));
    }
    // Empty input gives true with no values.
    return true;
}

std::vector<Value> FlattenLive(std::span<const Store::LiveRecord> records) {
    std::vector<Value> flat;
    for (const Store::LiveRecord& r : records) {
        flat.push_back(Value::I32(r.kind));
        flat.push_back(Value::I32(r.id));
        // For example, kind 2 with ID 7 and two fields flattens to 2, 7, 2, f1, f2; a removal
        // flattens to kind, ID, -1 with no fields.
        flat.push_back(Value::I32(r.remove ? -1 : static_cast<int32_t>(r.fields.size())));
        if (!r.remove) flat.insert(flat.end(), r.fields.begin(), r.fields.end());
    }
    return flat;
}

bool UnflattenLive(std::span<const Value> flat, std::vector<Store::LiveRecord>& records) {
    records.clear();
    size_t at = 0;
    while (at < flat.size()) {
        // Fewer than three values left cannot hold a record header, so a truncated tail fails.
        if (flat.size() - at < 3) return false;
        Store::LiveRecord r;
        r.kind = static_cast<int32_t>(flat[at].AsInt());
        r.id = static_cast<int32_t>(flat[at + 1].AsInt());
        const int64_t n = flat[at + 2].AsInt();
        at += 3;
        // Any negative count is read as a removal, not only -1.
        if (n < 0) {
            r.remove = true;
        } else {
            // A count larger than the values left means the list was cut short.
            if (static_cast<uint64_t>(n) > flat.size() - at) return false;
            r.fields.assign(flat.begin() + static_cast<ptrdiff_t>(at),
                            flat.begin() + static_cast<ptrdiff_t>(at + n));
            at += static_cast<size_t>(n);
        }
        records.push_back(std::move(r));
    }
    return true;
}

}  // namespace wyrlan::store
