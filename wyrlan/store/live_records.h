// The byte form of a live record's values in the database (Store::PutLive) and the flat value
// list a set of live records travels as in the redo journal.
//
// Bytes: per value a tag byte (its Type, 0x80 added for a null text) and then an i64, an f64 or
// a u32 count of UTF-16 units and the units, little-endian. Flat list: per record kind, ID and
// the number of values (-1 for a removal), then the values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wyrlan/store/store.h"
#include "wyrlan/store/value.h"

namespace wyrlan::store {

// The name the journal records a PutLive under; no API function starts with '#'.
inline constexpr const char* kLiveJournalName = "#PutLive";

std::string EncodeLiveValues(std::span<const Value> values);
// False when `bytes` is not a whole list of values.
bool DecodeLiveValues(const void* bytes, size_t size, std::vector<Value>& values);

std::vector<Value> FlattenLive(std::span<const Store::LiveRecord> records);
// False when `flat` is not a whole list of records.
bool UnflattenLive(std::span<const Value> flat, std::vector<Store::LiveRecord>& records);

}  // namespace wyrlan::store
