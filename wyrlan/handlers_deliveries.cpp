/*
 * Answers the delivery calls from the forecourt model, each handler turning its in-values into one
 * model call and its return code into the reply. Counts and ordinals choose a DeliverySet, and the
 * filtered versions build a DeliveryFilter from their in-values by name through InBag and
 * FilterOf. Every version of a summary or properties getter reads the one record that
 * DeliveryRecord fills, and Answer copies only the out-params that version declares. Setters,
 * locks and clears pass the caller's client ID from the session along with the delivery ID.
 */
#include "wyrlan/handlers_deliveries.h"

#include "wyrlan/handler_forecourt.h"

namespace wyrlan {

using forecourt::Bag;
using forecourt::DeliverySet;
using F = quendril::api::FunctionId;

namespace {

// The filter of a filtered count or ordinal, from its in-values by name.
forecourt::DeliveryFilter FilterOf(const Bag& b) {
    // An in-value this function version lacks reads as -1 for an integer and 0 for a double, so
    // each filter field the caller did not send reaches the model as -1.
    auto i = [&](const char* name) -> int64_t {
        const store::Value* v = b.Find(name);
        return v ? v->AsInt() : -1;
    };
    auto d = [&](const char* name) -> double {
        const store::Value* v = b.Find(name);
        return v ? v->AsDouble() : 0.0;
    };
    forecourt::DeliveryFilter f;
    f.pumpId = static_cast<int32_t>(i("PumpID"));
    f.pumpNumber = static_cast<int32_t>(i("PumpNumber"));
    f.hoseId = static_cast<int32_t>(i("HoseID"));
    f.hoseNumber = static_cast<int32_t>(i("HoseNumber"));
    f.hosePhysicalNumber = static_cast<int32_t>(i("HosePhysicalNumber"));
    f.gradeId = static_cast<int32_t>(i("GradeID"));
    f.gradeNumber = static_cast<int32_t>(i("GradeNumber"));
    f.tankId = static_cast<int32_t>(i("TankID"));
    f.tankNumber = static_cast<int32_t>(i("TankNumber"));
    f.lockedBy = static_cast<int32_t>(i("LockedBy"));
    f.reservedBy = static_cast<int32_t>(i("ReservedBy"));
    f.state = static_cast<int16_t>(i("State"));
    f.loggedDB = static_cast<int16_t>(i("LoggedDB"));
    f.loggedVolumetric = static_cast<int16_t>(i("LoggedVolumetric"));
    f.type = static_cast<int16_t>(i("Type"));
    f.tag = i("Tag");
    f.attendantId = static_cast<int32_t>(i("AttendantID"));
    f.attendantNumber = static_cast<int32_t>(i("AttendantNumber"));
    f.attendantTag = i("AttendantTag");
    f.cardClientId = static_cast<int32_t>(i("CardClientID"));
    f.cardClientNumber = static_cast<int32_t>(i("CardClientNumber"));
    f.cardClientTag = i("CardClientTag");
    // A date that is NaN or infinite becomes 0, the same value an absent date gets.
    f.startDate = std::isfinite(d("StartDT")) ? d("StartDT") : 0;
    f.endDate = std::isfinite(d("EndDT")) ? d("EndDT") : 0;
    return f;
}

// A count never fails: the model's count is written as the only out-value and the reply is always
// Ok.
template <F Id>
Reply Count(CallContext& call, DeliverySet set, Out<Id>& out) {
    std::get<0>(out) = ModelOf(call).CountDeliveries(set);
    return Ok();
}

// The model writes the found delivery ID into the first out-value, and its return code becomes the
// reply.
template <F Id>
Reply Ordinal(CallContext& call, DeliverySet set, int32_t ordinal, Out<Id>& out) {
    return Result(ModelOf(call).DeliveryByOrdinal(set, ordinal, std::get<0>(out)));
}

// Every getter version reads the same record, so versions can't disagree on a field; Answer fills
// out-values only when the model returned 0.
template <F Id>
Reply Record(CallContext& call, int32_t id, Out<Id>& out) {
    Bag b;
    return Answer<Id>(ModelOf(call).DeliveryRecord(id, b), b, out);
}

// The whole in-tuple becomes a bag by name, and the first in-value, the delivery ID, is passed
// apart along with the caller's client ID.
template <F Id>
Reply SetFields(CallContext& call, const In<Id>& in) {
    Bag b = InBag<Id>(in);
    return Result(ModelOf(call).SetDeliveryFields(ClientOf(call), std::get<0>(in), b));
}

}  // namespace

WYRLAN_HANDLE(GetDeliveriesCount) {
    // Plain count and ordinal work over the uncleared deliveries; the All versions below use every
    // delivery.
    return Count<F::GetDeliveriesCount>(call, DeliverySet::kUncleared, out);
}
WYRLAN_HANDLE(GetDeliveryByOrdinal) {
    return Ordinal<F::GetDeliveryByOrdinal>(call, DeliverySet::kUncleared, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetAllDeliveriesCount) {
    return Count<F::GetAllDeliveriesCount>(call, DeliverySet::kAll, out);
}
WYRLAN_HANDLE(GetAllDeliveryByOrdinal) {
    return Ordinal<F::GetAllDeliveryByOrdinal>(call, DeliverySet::kAll, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDeliveriesCountNotLogged) {
    // NotLogged and NotVolLogged select deliveries not yet acknowledged in the database log or the
    // volumetric log, which AckDelivery marks.
    return Count<F::GetDeliveriesCountNotLogged>(call, DeliverySet::kNotLogged, out);
}
WYRLAN_HANDLE(GetDeliveryIDByOrdinalNotLogged) {
    return Ordinal<F::GetDeliveryIDByOrdinalNotLogged>(call, DeliverySet::kNotLogged,
                                                       std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDeliveriesCountNotVolLogged) {
    return Count<F::GetDeliveriesCountNotVolLogged>(call, DeliverySet::kNotVolLogged, out);
}
WYRLAN_HANDLE(GetDeliveryIDByOrdinalNotVolLogged) {
    return Ordinal<F::GetDeliveryIDByOrdinalNotVolLogged>(call, DeliverySet::kNotVolLogged,
                                                          std::get<0>(in), out);
}
WYRLAN_HANDLE(AckDeliveryDBLog) {
    // The second argument picks the log: false for the database log, true for the volumetric one.
    return Result(ModelOf(call).AckDelivery(std::get<0>(in), false));
}
WYRLAN_HANDLE(AckDeliveryVolLog) {
    return Result(ModelOf(call).AckDelivery(std::get<0>(in), true));
}

WYRLAN_HANDLE(GetDeliveriesCountFiltered) {
    // Both filtered counts share FilterOf; the Ex version differs only in which in-params it
    // carries, and any it lacks reach the filter as -1.
    std::get<0>(out) =
        ModelOf(call).CountFiltered(FilterOf(InBag<F::GetDeliveriesCountFiltered>(in)));
    return Ok();
}
WYRLAN_HANDLE(GetDeliveriesCountFilteredEx) {
    std::get<0>(out) =
        ModelOf(call).CountFiltered(FilterOf(InBag<F::GetDeliveriesCountFilteredEx>(in)));
    return Ok();
}
WYRLAN_HANDLE(GetDeliveryIDByOrdinalFiltered) {
    // The first in-value is the ordinal and the filter comes from all in-values by name; the found
    // ID goes to the first out-value.
    const auto f = FilterOf(InBag<F::GetDeliveryIDByOrdinalFiltered>(in));
    return Result(ModelOf(call).FilteredByOrdinal(f, std::get<0>(in), std::get<0>(out)));
}
WYRLAN_HANDLE(GetDeliveryIDByOrdinalFilteredEx) {
    const auto f = FilterOf(InBag<F::GetDeliveryIDByOrdinalFilteredEx>(in));
    return Result(ModelOf(call).FilteredByOrdinal(f, std::get<0>(in), std::get<0>(out)));
}

WYRLAN_HANDLE(GetDeliverySummary) {
    return Record<F::GetDeliverySummary>(call, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDeliverySummaryEx2) {
    return Record<F::GetDeliverySummaryEx2>(call, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDeliverySummaryEx3) {
    return Record<F::GetDeliverySummaryEx3>(call, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDeliverySummaryEx4) {
    return Record<F::GetDeliverySummaryEx4>(call, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDeliveryProperties) {
    return Record<F::GetDeliveryProperties>(call, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDeliveryPropertiesEx) {
    return Record<F::GetDeliveryPropertiesEx>(call, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDeliveryPropertiesEx2) {
    return Record<F::GetDeliveryPropertiesEx2>(call, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDeliveryPropertiesEx3) {
    return Record<F::GetDeliveryPropertiesEx3>(call, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDeliveryPropertiesEx4) {
    return Record<F::GetDeliveryPropertiesEx4>(call, std::get<0>(in), out);
}
WYRLAN_HANDLE(GetDuration) {
    Bag b;
    if (int32_t rc = ModelOf(call).DeliveryRecord(std::get<0>(in), b)) return Fail(rc);
    // Only the record's Duration field is sent, narrowed to 32 bits.
    std::get<0>(out) = static_cast<int32_t>(b.Find("Duration")->AsInt());
    return Ok();
}

WYRLAN_HANDLE(SetDeliveryProperties) {
    return SetFields<F::SetDeliveryProperties>(call, in);
}
WYRLAN_HANDLE(SetDeliveryPropertiesEx) {
    return SetFields<F::SetDeliveryPropertiesEx>(call, in);
}
WYRLAN_HANDLE(SetDeliveryPropertiesEx2) {
    return SetFields<F::SetDeliveryPropertiesEx2>(call, in);
}
WYRLAN_HANDLE(SetDeliveryPropertiesEx3) {
    return SetFields<F::SetDeliveryPropertiesEx3>(call, in);
}
WYRLAN_HANDLE(SetDeliveryPropertiesEx4) {
    return SetFields<F::SetDeliveryPropertiesEx4>(call, in);
}

WYRLAN_HANDLE(LockDelivery) {
    return Result(ModelOf(call).LockDelivery(ClientOf(call), std::get<0>(in)));
}
WYRLAN_HANDLE(UnlockDelivery) {
    return Result(ModelOf(call).UnlockDelivery(ClientOf(call), std::get<0>(in)));
}
WYRLAN_HANDLE(ClearDelivery) {
    // The last argument tells ClearDelivery whether to lock as part of the clear; it is true only
    // for LockAndClearDelivery.
    return Result(
        ModelOf(call).ClearDelivery(ClientOf(call), std::get<0>(in), std::get<1>(in), false));
}
WYRLAN_HANDLE(LockAndClearDelivery) {
    return Result(
        ModelOf(call).ClearDelivery(ClientOf(call), std::get<0>(in), std::get<1>(in), true));
}

WYRLAN_HANDLE(SetDeliveryExt) {
    // Null texts become empty strings through TextOf, so the model gets the same value for a null
    // plate as for an empty one.
    const auto& [id, plate, odometer, odometer2, extTransactionId, driverId, authId, authType] = in;
    return Result(ModelOf(call).SetDeliveryExt(id, TextOf(plate), odometer, odometer2,
                                               TextOf(extTransactionId), TextOf(driverId),
                                               TextOf(authId), authType));
}
WYRLAN_HANDLE(GetDeliveryExt) {
    Bag b;
    return Answer<F::GetDeliveryExt>(ModelOf(call).GetDeliveryExt(std::get<0>(in), b), b, out);
}
WYRLAN_HANDLE(SetNextDeliveryID) {
    return Result(ModelOf(call).SetNextDeliveryId(std::get<0>(in)));
}

WYRLAN_HANDLE(ExternalStartDelivery) {
    const auto& [pump, hose, level, price] = in;
    // The new delivery's ID comes back through the first out-value.
    return Result(ModelOf(call).ExternalStart(pump, hose, level, price, std::get<0>(out)));
}
WYRLAN_HANDLE(ExternalEndDelivery) {
    const auto& [id, volume, value, volume2] = in;
    return Result(ModelOf(call).ExternalEnd(id, volume, value, volume2));
}

}  // namespace wyrlan
