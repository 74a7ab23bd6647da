/*
 * Turns each pump function into one forecourt model call and makes the reply from its result.
 * Status and delivery getters fill a Bag from the model. Answer, given the function id, then turns
 * the model's code and that bag into the outputs of that particular variant, so the Ex variants
 * differ only in the id they pass. Functions that act for a client pass the caller,
 * ClientOf(call), along with the pump id. Reserve, cancel and authorise share one model method per
 * action, told apart by a reserve kind or a delivery type constant. The all-pump stops and
 * authorisations answer success whatever the model does.
 */
#include "wyrlan/handlers_pumps.h"

#include "wyrlan/handler_forecourt.h"

namespace wyrlan {

using forecourt::Bag;
using F = quendril::api::FunctionId;

WYRLAN_HANDLE(GetPumpStatus) {
    Bag b;
    // PumpStatus fills b, and Answer<F::GetPumpStatus> turns its code and b into this variant's
    // reply.
    return Answer<F::GetPumpStatus>(ModelOf(call).PumpStatus(std::get<0>(in), b), b, out);
}
WYRLAN_HANDLE(GetPumpStatusEx) {
    Bag b;
    // Same model call as GetPumpStatus; only the function id handed to Answer differs.
    return Answer<F::GetPumpStatusEx>(ModelOf(call).PumpStatus(std::get<0>(in), b), b, out);
}
WYRLAN_HANDLE(GetPumpStatusEx2) {
    Bag b;
    return Answer<F::GetPumpStatusEx2>(ModelOf(call).PumpStatus(std::get<0>(in), b), b, out);
}

WYRLAN_HANDLE(GetAllPumpStatuses) {
    std::u16string states, hoses, counts;
    // The three strings are filled side by side and returned as the three outputs in that order;
    // this call has no failure code.
    ModelOf(call).AllPumpStatuses(states, hoses, counts);
    out = {states, hoses, counts};
    return Ok();
}

WYRLAN_HANDLE(GetAllStatuses) {
    const auto& [level, start, end, objId] = in;
    std::u16string text;
    // On a nonzero code the text is not copied into the output.
    if (int32_t rc = ModelOf(call).AllStatuses(level, start, end, objId, text)) return Fail(rc);
    std::get<0>(out) = text;
    return Ok();
}

WYRLAN_HANDLE(GetPumpDeliveryProperties) {
    Bag b;
    // The first input names the pump and the second picks which of its deliveries goes into the
    // bag.
    return Answer<F::GetPumpDeliveryProperties>(
        ModelOf(call).PumpDelivery(std::get<0>(in), std::get<1>(in), b), b, out);
}
WYRLAN_HANDLE(GetPumpDeliveryPropertiesEx) {
    Bag b;
    // Same model call as GetPumpDeliveryProperties; only the function id handed to Answer differs.
    return Answer<F::GetPumpDeliveryPropertiesEx>(
        ModelOf(call).PumpDelivery(std::get<0>(in), std::get<1>(in), b), b, out);
}
WYRLAN_HANDLE(GetPumpDeliveryPropertiesEx3) {
    Bag b;
    // Same model call as GetPumpDeliveryProperties, answered with the Ex3 layout.
    return Answer<F::GetPumpDeliveryPropertiesEx3>(
        ModelOf(call).PumpDelivery(std::get<0>(in), std::get<1>(in), b), b, out);
}
WYRLAN_HANDLE(GetPumpDeliveryPropertiesEx4) {
    Bag b;
    // Same model call as GetPumpDeliveryProperties, answered with the Ex4 layout.
    return Answer<F::GetPumpDeliveryPropertiesEx4>(
        ModelOf(call).PumpDelivery(std::get<0>(in), std::get<1>(in), b), b, out);
}

WYRLAN_HANDLE(GetDensity) {
    // The density is written straight into the first output, and the model's code becomes the
    // result.
    return Result(ModelOf(call).Density(std::get<0>(in), std::get<0>(out)));
}
WYRLAN_HANDLE(EnablePump) {
    return Result(ModelOf(call).EnablePump(std::get<0>(in)));
}
WYRLAN_HANDLE(DisablePump) {
    return Result(ModelOf(call).DisablePump(std::get<0>(in)));
}
WYRLAN_HANDLE(SetPumpDefaultPriceLevel) {
    return Result(ModelOf(call).SetDefaultPriceLevel(std::get<0>(in), std::get<1>(in)));
}

WYRLAN_HANDLE(PrepayReserve) {
    // Prepay, preauth and payment reservations share Reserve and CancelReserve and are told apart
    // only by the reserve kind.
    return Result(
        ModelOf(call).Reserve(ClientOf(call), std::get<0>(in), forecourt::kReservePrepay));
}
WYRLAN_HANDLE(PrepayCancel) {
    return Result(
        ModelOf(call).CancelReserve(ClientOf(call), std::get<0>(in), forecourt::kReservePrepay));
}
WYRLAN_HANDLE(PrepayAuthorise) {
    const auto& [id, limitType, value, hose, level] = in;
    // Prepay and preauth authorisation share ReservedAuthorise. Only the type constant differs,
    // and the other inputs pass through unchanged.
    return Result(ModelOf(call).ReservedAuthorise(ClientOf(call), id, forecourt::kTypePrepay,
                                                  limitType, value, hose, level));
}
WYRLAN_HANDLE(PreauthReserve) {
    return Result(
        ModelOf(call).Reserve(ClientOf(call), std::get<0>(in), forecourt::kReservePreauth));
}
WYRLAN_HANDLE(PreauthCancel) {
    return Result(
        ModelOf(call).CancelReserve(ClientOf(call), std::get<0>(in), forecourt::kReservePreauth));
}
WYRLAN_HANDLE(PreauthAuthorise) {
    const auto& [id, limitType, value, hose, level] = in;
    return Result(ModelOf(call).ReservedAuthorise(ClientOf(call), id, forecourt::kTypePreauth,
                                                  limitType, value, hose, level));
}

WYRLAN_HANDLE(LoadPreset) {
    const auto& [id, limitType, value, hose, level] = in;
    return Result(ModelOf(call).LoadPreset(ClientOf(call), id, limitType, value, hose, level));
}
WYRLAN_HANDLE(LoadPresetWithPrice) {
    const auto& [id, limitType, value, hose, level, price] = in;
    // The same model method as LoadPreset, called with the extra price argument.
    return Result(
        ModelOf(call).LoadPreset(ClientOf(call), id, limitType, value, hose, level, price));
}
WYRLAN_HANDLE(TagAuthorise) {
    const auto& [id, tag, limitType, value, hose, level] = in;
    return Result(
        ModelOf(call).TagAuthorise(ClientOf(call), id, tag, limitType, value, hose, level));
}

WYRLAN_HANDLE(PaymentReserve) {
    // Payment reservations also pass the second input on to Reserve and CancelReserve.
    return Result(ModelOf(call).Reserve(ClientOf(call), std::get<0>(in),
                                        forecourt::kReserveTerminal, std::get<1>(in)));
}
WYRLAN_HANDLE(PaymentCancel) {
    return Result(ModelOf(call).CancelReserve(ClientOf(call), std::get<0>(in),
                                              forecourt::kReserveTerminal, std::get<1>(in)));
}
WYRLAN_HANDLE(PaymentAuthorise) {
    const auto& [id, terminal, hash, attendantId, attendantTag, cardClientId, cardClientTag,
                 authType, extTag, gradeType, priceType, level, price, presetType, value, hose,
                 odometer, odometer2, plate, extTransactionId, driverId, authId] = in;
    // The request is filled field by field from the inputs. Level goes into priceLevel, the four
    // text inputs are converted with TextOf, and the pump id is passed separately to the model.
    forecourt::PaymentRequest r;
    r.terminal = terminal;
    r.attendantId = attendantId;
    r.attendantTag = attendantTag;
    r.cardClientId = cardClientId;
    r.cardClientTag = cardClientTag;
    r.authType = authType;
    r.extTag = extTag;
    r.priceLevel = level;
    r.price = price;
    r.presetType = presetType;
    r.value = value;
    r.hose = hose;
    r.odometer = odometer;
    r.odometer2 = odometer2;
    r.plate = TextOf(plate);
    r.extTransactionId = TextOf(extTransactionId);
    r.driverId = TextOf(driverId);
    r.authId = TextOf(authId);
    return Result(ModelOf(call).PaymentAuthorise(ClientOf(call), id, r));
}

WYRLAN_HANDLE(AttendantAuthorise) {
    return Result(
        ModelOf(call).AttendantAuthorise(ClientOf(call), std::get<0>(in), std::get<1>(in)));
}
WYRLAN_HANDLE(Authorise) {
    return Result(ModelOf(call).Authorise(ClientOf(call), std::get<0>(in)));
}
WYRLAN_HANDLE(CancelAuthorise) {
    return Result(ModelOf(call).CancelAuthorise(ClientOf(call), std::get<0>(in)));
}
WYRLAN_HANDLE(TempStop) {
    return Result(ModelOf(call).TempStop(ClientOf(call), std::get<0>(in)));
}
WYRLAN_HANDLE(ReAuthorise) {
    return Result(ModelOf(call).ReAuthorise(ClientOf(call), std::get<0>(in)));
}
WYRLAN_HANDLE(TerminateDelivery) {
    return Result(ModelOf(call).TerminateDelivery(ClientOf(call), std::get<0>(in)));
}
WYRLAN_HANDLE(StackCurrentDelivery) {
    return Result(ModelOf(call).StackCurrentDelivery(ClientOf(call), std::get<0>(in)));
}
WYRLAN_HANDLE(AllStop) {
    // AllStop and AllStopIfIdle share one model method and differ only in its flag; both always
    // answer success.
    ModelOf(call).AllStop(false);
    return Ok();
}
WYRLAN_HANDLE(AllStopIfIdle) {
    ModelOf(call).AllStop(true);
    return Ok();
}
WYRLAN_HANDLE(AllAuthorise) {
    // Of the all-pump actions, only AllAuthorise passes the calling client to the model.
    ModelOf(call).AllAuthorise(ClientOf(call));
    return Ok();
}
WYRLAN_HANDLE(AllReAuthorise) {
    ModelOf(call).AllReAuthorise();
    return Ok();
}

}  // namespace wyrlan
