/*
 * Passes the tank and hose functions to the forecourt model. TankDrop first refuses non-finite
 * dates and folds the document texts into a note. GetPeriod answers through Answer, like the other
 * getters that fill a Bag.
 */
#include "wyrlan/handlers_tanks.h"

#include <cmath>

#include "wyrlan/handler_forecourt.h"

namespace wyrlan {

using forecourt::Bag;
using F = quendril::api::FunctionId;

WYRLAN_HANDLE(TankDrop) {
    const auto& [id, volume, dropDate, terminal, documentType, documentDate, folio, invoiceVolume] =
        in;
    // NaN or infinite dates are refused before the model sees anything.
    if (!std::isfinite(dropDate) || !std::isfinite(documentDate))
        return Fail(QUENDRIL_BAD_ARGUMENT);
    // The documents of the delivery go into its log event.
    std::u16string note = u"Tank delivery";
    // Only texts that are present and non-empty are appended, each after a space: terminal "T1"
    // and folio "42" give "Tank delivery T1 42".
    for (const Text* t : {&terminal, &documentType, &folio}) {
        if (t->has_value() && !(*t)->empty()) note += u" " + **t;
    }
    return Result(ModelOf(call).TankDrop(id, volume, invoiceVolume, note));
}

WYRLAN_HANDLE(ReadAllTanks) {
    ModelOf(call).ReadAllTanks();
    return Ok();
}

WYRLAN_HANDLE(GetPeriod) {
    Bag b;
    return Answer<F::GetPeriod>(ModelOf(call).GetPeriod(std::get<0>(in), std::get<1>(in), b), b,
                                out);
}

WYRLAN_HANDLE(ClosePeriod) {
    const auto& [id, type, closeDate] = in;
    return Result(ModelOf(call).ClosePeriod(id, type, closeDate));
}

WYRLAN_HANDLE(SetHoseETotals) {
    const auto& [id, volume, value] = in;
    return Result(ModelOf(call).SetHoseETotals(id, volume, value));
}

WYRLAN_HANDLE(GetHoseDelTotals) {
    auto& [volume, value, volume2, count] = out;
    return Result(ModelOf(call).HoseDelTotals(std::get<0>(in), volume, value, volume2, count));
}

}  // namespace wyrlan
