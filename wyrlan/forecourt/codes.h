// The codes of the live forecourt, as the client library names them (quendril/lib/texts.cpp:
// PumpStateString, DeliveryStateString, DeliveryTypeString, ReserveTypeString), and the timings
// of the model. README.md in this folder has the state machine that moves between them.
#pragma once

#include <cstdint>

namespace wyrlan::forecourt {

// Pump states (TPumpState). 0, 2, 4 and 10 are never entered by this model.
enum PumpState : int16_t {
    kPumpOffline = 0,
    kPumpNotResponding = 1,
    kPumpError = 2,
    kPumpIdle = 3,
    kPumpPriming = 4,
    kPumpAuthorised = 5,
    kPumpCalling = 6,
    kPumpStarting = 7,
    kPumpDelivering = 8,
    kPumpStopped = 9,
    kPumpFinishing = 10,
    kPumpFinished = 11,
    kPumpLimitNear = 12,      // delivering, within kLimitNear of the preset
    kPumpNozzleLeftOut = 13,  // finished, nozzle still out after kNozzleLeftOutMs
    kPumpPrepayTimedOut = 14,
    kPumpSuspended = 15,  // AllStop / AllStopIfIdle on a pump with nothing flowing
    kPumpFault = 16,
    kPumpLockedOut = 17,  // DisablePump
};

// Reservations (TPumpReserve): who may authorise the pump.
enum Reserve : int16_t {
    kReserveNone = 0,
    kReserveFree = 1,
    kReservePrepayLocked = 2,   // prepay authorised, paid
    kReservePrepay = 3,         // reserved for a prepay
    kReservePreauthLocked = 4,  // preauth authorised
    kReservePreauth = 5,        // reserved for a preauth
    kReserveAttendant = 6,
    kReserveTag = 7,
    kReserveTerminalLocked = 8,  // payment terminal authorised
    kReserveTerminal = 9,        // reserved by a payment terminal
};

// Delivery states. 4 (locked) and 5 (timed out) are not used as states: a lock is LockedBy other
// than -1 and a timed-out delivery reports a negative age, as the pump widget reads them.
enum DeliveryState : int16_t {
    kDeliveryInProgress = 0,
    kDeliveryCurrent = 1,
    kDeliveryStacked = 2,
    kDeliveryCleared = 3,
};

// Delivery types.
enum DeliveryType : int16_t {
    kTypePostpay = 0,
    kTypePrepay = 1,
    kTypePreauth = 2,
    kTypeRefund = 3,
    kTypeAttendant = 4,
    kTypeTerminal = 5,
    kTypeTag = 6,
    kTypeTest = 7,
    kTypeMonitored = 8,  // dispensed outside the controller (ExternalStartDelivery)
};
inline constexpr int16_t kLastDeliveryType = kTypeMonitored;

// Limit types of presets and authorisations: 0 and 1 carry no limit.
enum LimitType : int16_t { kLimitNone = 0, kLimitNoneToo = 1, kLimitValue = 2, kLimitVolume = 3 };

// Tank states.
enum TankState : int16_t {
    kTankNoProbe = 0,
    kTankNormal = 1,
    kTankFalling = 2,  // a hose of the tank is delivering
    kTankRising = 3,   // a tank delivery (drop) is running
    kTankAlarm = 4,    // an alarm of kAlarmLowLevel, kAlarmHighWater, kAlarmOverfill
    kTankProbeFault = 5,
};

// Tank alarm bits (AlarmsMask of GetTankSummaryEx and of the tank status event).
enum TankAlarm : int32_t {
    kAlarmLowLevel = 1,    // below kLowLevelFraction of the capacity
    kAlarmHighWater = 2,   // water above kHighWaterFraction of the capacity
    kAlarmOverfill = 4,    // above kOverfillFraction of the capacity
    kAlarmProbeFault = 8,  // the probe does not answer
};
inline constexpr double kLowLevelFraction = 0.10;
inline constexpr double kHighWaterFraction = 0.01;
inline constexpr double kOverfillFraction = 0.95;

// Log events the model raises (DeviceType, EventLevel, EventType of the log event records).
enum LogDevice : int16_t {
    kDeviceController = 0,
    kDevicePump = 1,
    kDeviceTank = 2,
    kDeviceSensor = 3
};
enum LogLevel : int16_t { kLevelInfo = 1, kLevelWarning = 2, kLevelAlarm = 3 };
enum LogType : int16_t {
    kLogClient = 0,  // AddLogEvent: the client's own type is kept
    kLogPumpFault = 1,
    kLogPumpFaultCleared = 2,
    kLogTankAlarm = 3,  // one of the tank alarm bits rose; Volume etc. carry the reading
    kLogTankAlarmCleared = 4,
    kLogTankDrop = 5,
    kLogSensorAlarm = 6,
    kLogRecovered = 7,  // a delivery running when the server stopped was completed at start
};

// Stacking (the pump's StackMode): 0 a pump holding an unpaid delivery cannot be authorised;
// 1 StackCurrentDelivery moves it to the stack; 2 as 1, and authorising stacks it by itself.
inline constexpr int16_t kStackNone = 0;
inline constexpr int16_t kStackManual = 1;
inline constexpr int16_t kStackAuto = 2;
inline constexpr int kMaxStacked = 4;  // stacked deliveries a pump holds beside its current one

// The pump's AuthMode: 0 the pump authorises itself when a nozzle is lifted; any other value, a
// client (or the simulator's --auto-authorise) authorises a calling pump.
inline constexpr int16_t kAuthModeSelf = 0;

// "No one": LockedBy, ReservedBy, ClearedBy, AttendantID, CardClientID of nothing; tags of none.
inline constexpr int32_t kNobody = -1;
inline constexpr int64_t kNoTag = -1;

// The client ID under which the simulator's customers reserve pumps and pay.
inline constexpr int32_t kSimulatorClient = 32000;

// Timings, in model milliseconds.
inline constexpr int64_t kPrepayTimeoutMs = 120'000;     // authorised prepay not lifted
inline constexpr int64_t kNozzleLeftOutMs = 60'000;      // finished, nozzle not hung up
inline constexpr int64_t kDeliveryTimeoutSeconds = 300;  // unpaid delivery: age turns negative
inline constexpr int64_t kRunningPushMs = 250;           // running figures of a pump, at most
inline constexpr int64_t kTankPushMs = 1000;             // gauge readings of a tank, at most
inline constexpr int64_t kMaxStepMs = 200;               // longest step of the flow simulation
inline constexpr int64_t kFlowRampMs = 2000;             // from no flow to the full rate

// Flow rates (litres per minute) a nozzle accepts, and how close a preset slows the flow.
inline constexpr double kMaxFlowRate = 200.0;
inline constexpr double kLimitNearVolume = 1.0;  // litres before a preset: state 12
inline constexpr double kLimitSlowRate = 8.0;    // flow within kLimitNearVolume

// Price levels: 1..kPriceLevels; 0 in an authorisation means the pump's default level.
inline constexpr int16_t kPriceLevels = 8;
// Period types of GetPeriod and ClosePeriod (shift, day, week, month).
inline constexpr int16_t kPeriodTypes = 4;

}  // namespace wyrlan::forecourt
