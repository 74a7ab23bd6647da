/* Quendril control interface: extra entry points of libQuendril.so for tests, demos and the
 * forecourt simulator. They are not part of the tool's or the component's API and are not in the
 * function table.
 *
 * Only a session that logged on with InternalClientLogon and a valid hash key may use them; any
 * other session gets QUENDRIL_NOT_ALLOWED (-114). Results follow quendril.h: 8 for an unknown or
 * logged-off handle, -14 when the connection is gone, -23 on time-out, -102 for values that do not
 * match the record of the event kind.
 */
#ifndef QUENDRIL_QUENDRIL_CONTROL_H
#define QUENDRIL_QUENDRIL_CONTROL_H

#include "quendril/include/quendril.h"

/* The hash key that internal clients present by default; the server accepts it unless it was
 * started with another one (--hash-key). */
#define QUENDRIL_DEFAULT_HASH_KEY "7F3A-91C2-KESTRUM-2600"

/* Notification records (QuendrilNotification::LParam) written to a logon's window channel. */
#define QUENDRIL_NOTIFY_EVENTS 1 /* events were queued */
#define QUENDRIL_NOTIFY_CLOSED 2 /* the connection was closed; CheckSocketClosed gives -14 */

/* Value types of QuendrilValue::Type, the table's field types. */
#define QUENDRIL_VALUE_I16 0
#define QUENDRIL_VALUE_U16 1
#define QUENDRIL_VALUE_I32 2
#define QUENDRIL_VALUE_I64 3
#define QUENDRIL_VALUE_F64 4
#define QUENDRIL_VALUE_TEXT 5
#define QUENDRIL_VALUE_DATE 6

/* One field of an event record. */
typedef struct QuendrilValue {
    int32_t Type;     /* QUENDRIL_VALUE_*: 0 i16, 1 u16, 2 i32, 3 i64, 4 f64, 5 text, 6 date */
    int32_t Reserved; /* 0 */
    int64_t Int;      /* i16 u16 i32 i64 */
    double Real;      /* f64 date */
    BSTR Text;        /* text; null allowed; belongs to the caller */
} QuendrilValue;

/* Targets of the control functions: 0 every session, -1 the caller's own session, > 0 the
 * server's number of a session (QuendrilServerSessionMT). */
#define QUENDRIL_TARGET_ALL 0
#define QUENDRIL_TARGET_SELF (-1)

#ifdef __cplusplus
extern "C" {
#endif

/* Raises an event of `kind` with the `count` fields of `values` (the record of that kind, in
 * order and type; kinds without a record take none) at the target, filtered by its event mask. */
QUENDRIL_EXPORT int32_t QuendrilInjectEventMT(int32_t session, int32_t target, int16_t kind,
    const QuendrilValue* values, int32_t count);
QUENDRIL_EXPORT int32_t QuendrilInjectEvent(int32_t target, int16_t kind, const QuendrilValue* values,
    int32_t count);

/* The server closes both connections of the target session. */
QUENDRIL_EXPORT int32_t QuendrilDropSessionMT(int32_t session, int32_t target);
QUENDRIL_EXPORT int32_t QuendrilDropSession(int32_t target);

/* The server delays by `milliseconds` its answers to the target's calls received during the
 * next `milliseconds` ms (the target's calls stay serialised). */
QUENDRIL_EXPORT int32_t QuendrilHoldAnswersMT(int32_t session, int32_t target, int32_t milliseconds);
QUENDRIL_EXPORT int32_t QuendrilHoldAnswers(int32_t target, int32_t milliseconds);

/* The server's number of the session (answered by the library itself, no call). */
QUENDRIL_EXPORT int32_t QuendrilServerSessionMT(int32_t session, int32_t* serverSession);
QUENDRIL_EXPORT int32_t QuendrilServerSession(int32_t* serverSession);

/* ---- The forecourt: the customer, the hardware and the clock ---------------------------------
 *
 * These play what happens at the pumps and tanks, so that a test (or a demo) drives the live
 * forecourt of the server the way customers and hardware would; the forecourt answers and pushes
 * events exactly as it does for the simulator's customers. IDs are those of the configuration
 * (GetPumpByNumber etc.). Results: 0, or -106 an unknown pump, hose, tank or sensor, -115 when
 * the state does not allow the step (nothing changes), -102 a value out of range, and the
 * results of every control function above (8, -14, -23, -114).
 *
 * A typical delivery on pump 3, hose 1, with the server started with --manual-clock:
 *   QuendrilLiftNozzleMT(s, 3, 1);      pump calls (state 6), pump status event (kind 1)
 *   AuthoriseMT(s, 3);                   starting (state 7)
 *   QuendrilSetFlowMT(s, 3, 40.0);      the trigger is pressed: 40 litres a minute
 *   QuendrilStepClockMT(s, 15000);      15 s pass: delivering (8), running figures pushed
 *   QuendrilHangUpNozzleMT(s, 3);       the delivery completes: delivery event (kind 2, state 1)
 */

/* The customer lifts the nozzle of hose number `hoseNumber` (1..) of the pump. A pump that needs
 * no client's authorisation (AuthMode 0) starts at once; others call until authorised. -115
 * when a nozzle of the pump is out already or the hose is disabled. */
QUENDRIL_EXPORT int32_t QuendrilLiftNozzleMT(int32_t session, int32_t pumpId, int32_t hoseNumber);
QUENDRIL_EXPORT int32_t QuendrilLiftNozzle(int32_t pumpId, int32_t hoseNumber);

/* The customer hangs the nozzle up: a delivery that gave fuel completes (current delivery, its
 * tank and hose totals moved by its volume); one that gave none is a zero delivery (kind 17).
 * -115 when no nozzle is out. */
QUENDRIL_EXPORT int32_t QuendrilHangUpNozzleMT(int32_t session, int32_t pumpId);
QUENDRIL_EXPORT int32_t QuendrilHangUpNozzle(int32_t pumpId);

/* The trigger of the lifted nozzle: fuel flows at `litresPerMinute` (0..200; 0 releases it)
 * while the pump is authorised, ramping up over two seconds and slowing for the last litre of a
 * preset, which it stops at exactly. The flow waits for the authorisation; it needs the clock to
 * move (QuendrilStepClock, or time itself). -115 when no nozzle is out. */
QUENDRIL_EXPORT int32_t QuendrilSetFlowMT(int32_t session, int32_t pumpId, double litresPerMinute);
QUENDRIL_EXPORT int32_t QuendrilSetFlow(int32_t pumpId, double litresPerMinute);

/* Runs the forecourt's clock `milliseconds` on (1 .. one year; in steps of at most 200 ms inside)
 * and answers when the model got there: flow, presets, timers (prepay time-out, nozzle left out,
 * delivery ages), tank drops and the simulator's customers all move. Running figures are pushed
 * at most once per 250 ms of the clock; completions always. -115 unless the server runs with
 * --manual-clock. */
QUENDRIL_EXPORT int32_t QuendrilStepClockMT(int32_t session, int32_t milliseconds);
QUENDRIL_EXPORT int32_t QuendrilStepClock(int32_t milliseconds);

/* A pump hardware fault (on non-zero) or its end: a running delivery completes with what it gave,
 * the pump goes to state 16 and a log event (kind 24) records it. */
QUENDRIL_EXPORT int32_t QuendrilPumpFaultMT(int32_t session, int32_t pumpId, int16_t on);
QUENDRIL_EXPORT int32_t QuendrilPumpFault(int32_t pumpId, int16_t on);

/* A tank probe fault or its end: tank state 5 and alarm bit 8 (see TankAlarm in
 * wyrlan/forecourt/codes.h: 1 low level, 2 high water, 4 overfill, 8 probe fault). */
QUENDRIL_EXPORT int32_t QuendrilProbeFaultMT(int32_t session, int32_t tankId, int16_t on);
QUENDRIL_EXPORT int32_t QuendrilProbeFault(int32_t tankId, int16_t on);

/* The tank loses `litresPerHour` (0 ends the leak); the gauge falls, the book volume does not. */
QUENDRIL_EXPORT int32_t QuendrilTankLeakMT(int32_t session, int32_t tankId, double litresPerHour);
QUENDRIL_EXPORT int32_t QuendrilTankLeak(int32_t tankId, double litresPerHour);

/* `litres` of water under the product (high water alarm above 1 % of the capacity). */
QUENDRIL_EXPORT int32_t QuendrilTankWaterMT(int32_t session, int32_t tankId, double litres);
QUENDRIL_EXPORT int32_t QuendrilTankWater(int32_t tankId, double litres);

/* A sensor's state as GetSensorStatus reports it (0 normal; any other raises a log event). */
QUENDRIL_EXPORT int32_t QuendrilSensorStateMT(int32_t session, int32_t sensorId, int16_t state);
QUENDRIL_EXPORT int32_t QuendrilSensorState(int32_t sensorId, int16_t state);

#ifdef __cplusplus
}
#endif

#endif /* QUENDRIL_QUENDRIL_CONTROL_H */
