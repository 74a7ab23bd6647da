// The control interface for tests and the simulator: CALLs by name, only for sessions that
// logged on with InternalClientLogon and the right hash key (else -114). Targets: 0 every
// session, -1 the caller's own, > 0 a server session number (unknown: -106).
//   @InjectEvent  [target i32, kind i16, fields...]  fields typed per the record of that kind
//                 (kinds without a record take none); bad values -102; the target's mask applies
//   @DropSession  [target i32]                       closes the target's two connections
//   @HoldAnswers  [target i32, ms i32]               answers to calls received in the next ms
//                 milliseconds are sent ms after their call (0 ends a hold), order kept
// The forecourt's customer, hardware and clock (results as the model gives them: -106 unknown
// pump, hose, tank or sensor; -115 a state that does not allow it; -102 a value out of range):
//   @LiftNozzle   [pump i32, hose number i32]    the customer lifts that hose's nozzle
//   @HangUpNozzle [pump i32]                     ... and hangs it up
//   @SetFlow      [pump i32, l/min f64]          the trigger: fuel flows while authorised
//   @StepClock    [ms i32]                       with --manual-clock: runs the model ms on
//   @PumpFault    [pump i32, on i16]             a pump hardware fault, or its end
//   @ProbeFault   [tank i32, on i16]             a tank probe fault, or its end
//   @TankLeak     [tank i32, l/h f64]            the tank loses fuel (0 ends it)
//   @TankWater    [tank i32, litres f64]         water under the product
//   @SensorState  [sensor i32, state i16]        a sensor's state (0 normal)
// Answers carry no out-values. Unknown names: -101.
#pragma once

#include <cstdint>
#include <string_view>

#include "quendril/wire/values.h"
#include "wyrlan/handler_api.h"

namespace wyrlan {

// The result of one control call; the caller has checked that a session is logged on.
int32_t DispatchControl(CallContext& call, std::string_view name, wire::ValueReader in);

}  // namespace wyrlan
