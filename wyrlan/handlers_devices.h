// Handlers of attendants, log events, sensors and field devices. The device functions
// (SetLineMode, ScheduleBeep, FlashLEDS, CaldrexPrompt, WDReset) answer as a healthy device
// would, once their arguments check, and are logged and kept (Model::DeviceRequests).
#pragma once

#include "wyrlan/handler_api.h"

namespace wyrlan {

WYRLAN_HANDLER(GetAttendantState)
// PumpID 0 or -1: the attendant serves any pump.
WYRLAN_HANDLER(AttendantLogon)
WYRLAN_HANDLER(AttendantLogoff)
WYRLAN_HANDLER(AddLogEvent)
WYRLAN_HANDLER(GetSensorStatus)
WYRLAN_HANDLER(SetLineMode)
WYRLAN_HANDLER(ScheduleBeep)
WYRLAN_HANDLER(FlashLEDS)
// The prompt shows at the pump; a prompt event (kind 27) answers it after its Timeout seconds
// with PromptResult 0 (nobody keyed anything in).
WYRLAN_HANDLER(CaldrexPrompt)
WYRLAN_HANDLER(CheckForManagementFtn)
WYRLAN_HANDLER(WDReset)
WYRLAN_HANDLER(GetLastProductUpdated)

}  // namespace wyrlan
