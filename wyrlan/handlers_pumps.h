// Handlers of the pump functions: status, the pump's deliveries, density, enabling, and every
// authorisation, reservation and stop (forecourt/model.h; README.md there has the state machine).
#pragma once

#include "wyrlan/handler_api.h"

namespace wyrlan {

WYRLAN_HANDLER(GetPumpStatus)
WYRLAN_HANDLER(GetPumpStatusEx)
WYRLAN_HANDLER(GetPumpStatusEx2)
// One two-digit field per pump, in ordinal order: its state, its hose in use (00: none), its
// unpaid deliveries ("030608" for three pumps idle, calling and delivering).
WYRLAN_HANDLER(GetAllPumpStatuses)
// Level 0 pumps "number:state:hose:deliveries", 1 tanks "number:state:alarms:litres", 2 sensors
// "number:state:responding", joined by ';'; Start..End a range of numbers (0: open), ObjID > 0
// one object only.
WYRLAN_HANDLER(GetAllStatuses)
// Index 1..StackSize: the pump's unpaid (current and stacked) deliveries, oldest first; -106
// past them.
WYRLAN_HANDLER(GetPumpDeliveryProperties)
WYRLAN_HANDLER(GetPumpDeliveryPropertiesEx)
WYRLAN_HANDLER(GetPumpDeliveryPropertiesEx3)
WYRLAN_HANDLER(GetPumpDeliveryPropertiesEx4)
WYRLAN_HANDLER(GetDensity)
WYRLAN_HANDLER(EnablePump)
WYRLAN_HANDLER(DisablePump)
WYRLAN_HANDLER(SetPumpDefaultPriceLevel)
WYRLAN_HANDLER(PrepayReserve)
WYRLAN_HANDLER(PrepayCancel)
WYRLAN_HANDLER(PrepayAuthorise)
WYRLAN_HANDLER(PreauthReserve)
WYRLAN_HANDLER(PreauthCancel)
WYRLAN_HANDLER(PreauthAuthorise)
WYRLAN_HANDLER(LoadPreset)
WYRLAN_HANDLER(LoadPresetWithPrice)
WYRLAN_HANDLER(TagAuthorise)
WYRLAN_HANDLER(PaymentReserve)
WYRLAN_HANDLER(PaymentCancel)
WYRLAN_HANDLER(PaymentAuthorise)
WYRLAN_HANDLER(AttendantAuthorise)
WYRLAN_HANDLER(Authorise)
WYRLAN_HANDLER(CancelAuthorise)
WYRLAN_HANDLER(TempStop)
WYRLAN_HANDLER(ReAuthorise)
WYRLAN_HANDLER(TerminateDelivery)
WYRLAN_HANDLER(StackCurrentDelivery)
WYRLAN_HANDLER(AllStop)
WYRLAN_HANDLER(AllStopIfIdle)
WYRLAN_HANDLER(AllAuthorise)
WYRLAN_HANDLER(AllReAuthorise)

}  // namespace wyrlan
