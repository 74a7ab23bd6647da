/*
 * Answers the attendant, log-event, sensor and device functions. Most handlers pass their inputs
 * to the forecourt model and return its code. The device handlers first check that the addressed
 * port or ZigBee object exists by calling the store's own getter with its id, then range-check the
 * numbers, and only then go through Done, which logs the request as text built by Args and records
 * it in the model. A failed check returns before anything is logged or recorded.
 */
#include "wyrlan/handlers_devices.h"

#include <string>

#include "platform/text.h"
#include "wyrlan/handler_forecourt.h"
#include "wyrlan/log.h"
#include "wyrlan/store/store.h"

namespace wyrlan {

using F = quendril::api::FunctionId;

namespace {

// True when the store holds object `id` for getter `f`.
bool Exists(CallContext& call, F f, int32_t id) {
    // The getter's values are thrown away; only its return code matters, and a missing store
    // counts as no object.
    std::vector<store::Value> out;
    return call.services.store &&
           store::CallWith(*call.services.store, f, {store::Value::I32(id)}, out) == 0;
}

// Logs and keeps a device request that was answered 0.
Reply Done(CallContext& call, const std::string& what) {
    LogInfo("session %d: %s", call.session->Number(), what.c_str());
    ModelOf(call).RecordDeviceRequest(what);
    return Ok();
}

// Formats a call as text: Args("FlashLEDS", 5, 200, 3) gives "FlashLEDS(5, 200, 3)". Every
// argument goes through std::to_string, so only numbers can be passed.
template <class... A>
std::string Args(const char* name, A... args) {
    std::string s = std::string(name) + "(";
    bool first = true;
    ((s += (first ? "" : ", ") + std::to_string(args), first = false), ...);
    return s + ")";
}

}  // namespace

WYRLAN_HANDLE(GetAttendantState) {
    auto& [type, loggedOn] = out;
    return Result(ModelOf(call).AttendantState(std::get<0>(in), type, loggedOn));
}
WYRLAN_HANDLE(AttendantLogon) {
    return Result(ModelOf(call).AttendantLogon(std::get<0>(in), std::get<1>(in)));
}
WYRLAN_HANDLE(AttendantLogoff) {
    return Result(ModelOf(call).AttendantLogoff(std::get<0>(in)));
}

WYRLAN_HANDLE(AddLogEvent) {
    const auto& [deviceType, deviceId, level, type, text] = in;
    return Result(ModelOf(call).AddLogEvent(deviceType, deviceId, level, type, TextOf(text),
                                            std::get<0>(out)));
}

WYRLAN_HANDLE(GetSensorStatus) {
    auto& [state, responding] = out;
    return Result(ModelOf(call).SensorStatus(std::get<0>(in), state, responding));
}

WYRLAN_HANDLE(SetLineMode) {
    const auto& [port, zigbee, mode] = in;
    // The port must exist, but a zigbee of 0 or less is not looked up at all.
    if (!Exists(call, F::GetPortProperties, port)) return Fail(QUENDRIL_NOT_FOUND);
    if (zigbee > 0 && !Exists(call, F::GetZigBeeProperties, zigbee))
        return Fail(QUENDRIL_NOT_FOUND);
    if (mode < 0 || mode > 3) return Fail(QUENDRIL_BAD_ARGUMENT);
    return Done(call, Args("SetLineMode", port, zigbee, mode));
}

WYRLAN_HANDLE(ScheduleBeep) {
    const int32_t id = std::get<0>(in);
    // The id may name either a ZigBee device or a port.
    if (!Exists(call, F::GetZigBeeProperties, id) && !Exists(call, F::GetPortProperties, id))
        return Fail(QUENDRIL_NOT_FOUND);
    bool ok = true;
    // The first element is the id and is skipped; every remaining element is a tone value, and
    // each must be non-negative.
    std::apply([&](int32_t, auto... tones) { ok = ((tones >= 0) && ...); }, in);
    if (!ok) return Fail(QUENDRIL_BAD_ARGUMENT);
    return Done(call, std::apply([](auto... v) { return Args("ScheduleBeep", v...); }, in));
}

WYRLAN_HANDLE(FlashLEDS) {
    const auto& [id, period, cycles] = in;
    if (!Exists(call, F::GetZigBeeProperties, id) && !Exists(call, F::GetPortProperties, id))
        return Fail(QUENDRIL_NOT_FOUND);
    if (period < 0 || cycles < 0) return Fail(QUENDRIL_BAD_ARGUMENT);
    return Done(call, Args("FlashLEDS", id, period, cycles));
}

WYRLAN_HANDLE(CaldrexPrompt) {
    const auto& [pump, promptType, promptId, priority, font, display, keys, minDigits, maxDigits,
                 timeout, x, y, intensity, text] = in;
    if (minDigits < 0 || maxDigits < minDigits || timeout < 0) return Fail(QUENDRIL_BAD_ARGUMENT);
    // The model takes the prompt before it is logged, so a nonzero code from the model ends the
    // call with nothing logged or recorded.
    if (int32_t rc = ModelOf(call).CaldrexPrompt(pump, promptId, timeout)) return Fail(rc);
    // The text is appended in quotes and converted to UTF-8 separately, because Args formats only
    // numbers.
    return Done(call, Args("CaldrexPrompt", pump, promptType, promptId, priority, font, display,
                           keys, minDigits, maxDigits, timeout, x, y, intensity) +
                          " \"" + platform::ToUtf8(TextOf(text)) + "\"");
}

WYRLAN_HANDLE(CheckForManagementFtn) {
    std::get<0>(out) = 1;  // the store lets every client write the configuration
    return Ok();
}

WYRLAN_HANDLE(WDReset) {
    return Done(call, "WDReset()");
}

WYRLAN_HANDLE(GetLastProductUpdated) {
    auto& [id, date] = out;
    // The model returns no code here, and the call always answers success.
    ModelOf(call).LastProductUpdated(id, date);
    return Ok();
}

}  // namespace wyrlan
