// A store Value on the client-server wire, as the type the function table gives its parameter or
// record field: the dispatch of the store's calls and the forecourt's event records read and
// write values through these.
#pragma once

#include "quendril/api/api_table.h"
#include "quendril/wire/message.h"
#include "wyrlan/store/value.h"

namespace wyrlan::store {

// Reads one value of `type`; false when the next value on the wire is not one.
bool ReadWireValue(wire::ValueReader& r, quendril::api::Type type, Value& v);
// Writes `v` as `type` (converted when it holds another); a null text as a null.
void WriteWireValue(wire::ValueWriter& w, quendril::api::Type type, const Value& v);

}  // namespace wyrlan::store
