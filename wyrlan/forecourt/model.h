// The live forecourt: every configured pump, hose and tank with its live state, the deliveries
// and their totals, attendants, sensors and the requests made of field devices. README.md in
// this folder gives the pump state machine as one table and the rules of durability.
//
// One Model lives on the server's event loop and is never touched from another thread. Its
// operations answer the API functions: they take the caller's client ID (reservations and locks
// belong to it) and return a result code; an operation that fails changes nothing. Every change
// is pushed to the EventSink as the EVENT frame of its kind, after what it changed is durable
// (Ledger): a delivery, its totals, a clear or a lock that was answered or pushed survives a
// kill of the server.
//
// Time is the model's clock (clock.h): the server moves it with Advance(), a test with
// StepClock() when the clock is manual. Between two instants the flow runs in steps of at most
// kMaxStepMs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wyrlan/forecourt/bag.h"
#include "wyrlan/forecourt/clock.h"
#include "wyrlan/forecourt/delivery.h"
#include "wyrlan/forecourt/hose.h"
#include "wyrlan/forecourt/ledger.h"
#include "wyrlan/forecourt/pump.h"
#include "wyrlan/forecourt/tank.h"
#include "wyrlan/store/store.h"

namespace wyrlan::forecourt {

// The text of a tank alarm bit in log events.
std::u16string AlarmText(int32_t bit);

// The value of `id` in `map`, or nullptr.
template <class Map>
auto* FindIn(Map& map, int32_t id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void Publish(int16_t kind, const EventFrame& frame) = 0;
};

struct ModelOptions {
    bool manualClock = false;
    double speed = 1.0;    // model seconds per host second
    double startDate = 0;  // controller date at model time 0; 0: the store's clock
};

// Payment terminal authorisation (PaymentAuthorise), in the table's order.
struct PaymentRequest {
    int32_t terminal = 0;
    int32_t attendantId = kNobody;
    int64_t attendantTag = kNoTag;
    int32_t cardClientId = kNobody;
    int64_t cardClientTag = kNoTag;
    int16_t authType = 0;
    int64_t extTag = kNoTag;
    int16_t priceLevel = 0;
    double price = 0;
    int16_t presetType = kLimitNone;
    double value = 0;
    int16_t hose = 255;
    double odometer = 0, odometer2 = 0;
    std::u16string plate, extTransactionId, driverId, authId;
};

// The filter of GetDeliveriesCountFiltered and its ordinal twin: -1 (or a date of 0 or below)
// leaves a field out.
struct DeliveryFilter {
    int32_t pumpId = -1, pumpNumber = -1, hoseId = -1, hoseNumber = -1, hosePhysicalNumber = -1;
    int32_t gradeId = -1, gradeNumber = -1, tankId = -1, tankNumber = -1, lockedBy = -1,
            reservedBy = -1;
    int16_t state = -1, loggedDB = -1, loggedVolumetric = -1, type = -1;
    int64_t tag = -1;
    int32_t attendantId = -1, attendantNumber = -1;
    int64_t attendantTag = -1;
    int32_t cardClientId = -1, cardClientNumber = -1;
    int64_t cardClientTag = -1;
    double startDate = 0, endDate = 0;
    bool operator==(const DeliveryFilter&) const = default;
};

// Which deliveries a count or ordinal function walks.
enum class DeliverySet { kUncleared, kAll, kNotLogged, kNotVolLogged };

class Model {
public:
    Model(store::Store& store, EventSink& sink, ModelOptions options = {});

    // Reads the configuration and the live records, completes what was running when the server
    // stopped. False with a reason when the store cannot be read.
    bool Open(std::string* error);

    // ---- time ----
    const ModelClock& Clock() const { return clock_; }
    // Runs the model up to the time the host clock `host` stands for (a following clock).
    void Advance(SteadyTime host);
    // Runs the manual clock `ms` on (1 ms .. one year). -115 when the clock follows the host.
    int32_t StepClock(int64_t ms);

    // ---- configuration ----
    // The store wrote object `row` of table `table` (store::TableId); read again by
    // ApplyStoreChanges, which the server runs after the call that wrote.
    void StoreChanged(int32_t table, int32_t row);
    void ApplyStoreChanges();
    // Before the store runs a write: -115 when it would pull an object in use from under the
    // forecourt (a pump not idle, a hose whose nozzle is out); else 0.
    int32_t CheckStoreWrite(store::FunctionId f, std::span<const Value> in) const;
    // After the store answered a read: the live readings replace the stored ones (a tank's
    // gauge, state and alarms; a hose's meter totals).
    void OverlayStoreRead(store::FunctionId f, std::span<const Value> in,
                          std::vector<Value>& out) const;

    // ---- pumps: status ----
    // The status and deliveries a client reads: a running delivery's figures are recorded first
    // (what a client saw survives a crash), hence not const.
    int32_t PumpStatus(int32_t pump, Bag& out);
    // The pump's `index`-th uncleared delivery (1 = the oldest).
    int32_t PumpDelivery(int32_t pump, int16_t index, Bag& out);
    // One two-digit field per pump in ordinal order: state, hose number in use, uncleared
    // deliveries.
    void AllPumpStatuses(std::u16string& states, std::u16string& hoses,
                         std::u16string& counts) const;
    int32_t AllStatuses(int32_t level, int32_t start, int32_t end, int32_t objId,
                        std::u16string& text) const;
    int32_t Density(int32_t pump, double& density) const;
    void ClientStatus(int32_t client, int16_t& pumpsReserved, int16_t& deliveriesLocked) const;

    // ---- pumps: control ----
    int32_t Authorise(int32_t client, int32_t pump);
    int32_t CancelAuthorise(int32_t client, int32_t pump);
    int32_t TempStop(int32_t client, int32_t pump);
    int32_t ReAuthorise(int32_t client, int32_t pump);
    int32_t TerminateDelivery(int32_t client, int32_t pump);
    int32_t StackCurrentDelivery(int32_t client, int32_t pump);
    int32_t EnablePump(int32_t pump);
    int32_t DisablePump(int32_t pump);
    int32_t SetDefaultPriceLevel(int32_t pump, int16_t level);
    // price 0: the hose's price at the level.
    int32_t LoadPreset(int32_t client, int32_t pump, int16_t limitType, double value, int16_t hose,
                       int16_t level, std::optional<double> price = std::nullopt);
    int32_t Reserve(int32_t client, int32_t pump, int16_t reserve, int32_t terminal = 0);
    int32_t CancelReserve(int32_t client, int32_t pump, int16_t reserve, int32_t terminal = 0);
    // Prepay (kTypePrepay) or preauth (kTypePreauth) authorisation by the reserving client.
    int32_t ReservedAuthorise(int32_t client, int32_t pump, int16_t type, int16_t limitType,
                              double value, int16_t hose, int16_t level);
    int32_t PaymentAuthorise(int32_t client, int32_t pump, const PaymentRequest& r);
    int32_t AttendantAuthorise(int32_t client, int32_t pump, int32_t attendant);
    int32_t TagAuthorise(int32_t client, int32_t pump, int64_t tag, int16_t limitType, double value,
                         int16_t hose, int16_t level);
    void AllStop(bool onlyIdle);
    void AllAuthorise(int32_t client);
    void AllReAuthorise();

    // ---- the customer and the hardware (simulator, scenario, control interface) ----
    int32_t LiftNozzle(int32_t pump, int32_t hoseNumber);
    int32_t HangUpNozzle(int32_t pump);
    int32_t SetFlow(int32_t pump, double litresPerMinute);
    int32_t PumpFault(int32_t pump, bool on);
    int32_t ProbeFault(int32_t tank, bool on);
    int32_t TankLeak(int32_t tank, double litresPerHour);
    int32_t TankWater(int32_t tank, double litres);
    int32_t SensorState(int32_t sensor, int16_t state, bool responding);

    // ---- deliveries ----
    int32_t DeliveryRecord(int32_t id, Bag& out);
    int32_t CountDeliveries(DeliverySet set) const;
    int32_t DeliveryByOrdinal(DeliverySet set, int32_t ordinal, int32_t& id) const;
    int32_t CountFiltered(const DeliveryFilter& f);
    int32_t FilteredByOrdinal(const DeliveryFilter& f, int32_t ordinal, int32_t& id);
    int32_t LockDelivery(int32_t client, int32_t id);
    int32_t UnlockDelivery(int32_t client, int32_t id);
    // type -1 keeps the delivery's type.
    int32_t ClearDelivery(int32_t client, int32_t id, int16_t type, bool lockFirst);
    int32_t AckDelivery(int32_t id, bool volumetric);
    // SetDeliveryProperties*: `fields` holds the setter's in-values by name.
    int32_t SetDeliveryFields(int32_t client, int32_t id, const Bag& fields);
    int32_t SetDeliveryExt(int32_t id, const std::u16string& plate, double odometer,
                           double odometer2, const std::u16string& extTransactionId,
                           const std::u16string& driverId, const std::u16string& authId,
                           int16_t authType);
    int32_t GetDeliveryExt(int32_t id, Bag& out) const;
    int32_t SetNextDeliveryId(int32_t id);
    int32_t ExternalStart(int32_t pump, int32_t hose, int16_t level, double price, int32_t& id);
    int32_t ExternalEnd(int32_t id, double volume, double value, double volume2);

    // ---- hoses ----
    int32_t SetHoseETotals(int32_t hose, double volume, double value);
    int32_t HoseDelTotals(int32_t hose, double& volume, double& value, double& volume2,
                          int32_t& count) const;
    int32_t GetPeriod(int32_t hose, int16_t type, Bag& out) const;
    // hose 0: every hose. closeDate 0: now.
    int32_t ClosePeriod(int32_t hose, int16_t type, double closeDate);

    // ---- tanks ----
    // volume > 0: a drop arriving over `minutes`; < 0: a dip reading that sets the volume.
    int32_t TankDrop(int32_t tank, double volume, double invoiceVolume, const std::u16string& note,
                     double minutes = 0);
    void ReadAllTanks();

    // ---- attendants, log events, sensors, devices ----
    int32_t AttendantLogon(int32_t attendant, int32_t pump);
    int32_t AttendantLogoff(int32_t attendant);
    int32_t AttendantState(int32_t attendant, int16_t& type, int16_t& loggedOn) const;
    int32_t AddLogEvent(int16_t deviceType, int32_t deviceId, int16_t level, int16_t type,
                        const std::u16string& text, int32_t& id);
    int32_t SensorStatus(int32_t sensor, int16_t& state, int16_t& responding) const;
    // A request made of a field device: kept (the last kDeviceRequests) and logged.
    void RecordDeviceRequest(const std::string& what);
    const std::vector<std::string>& DeviceRequests() const { return deviceRequests_; }
    int32_t CaldrexPrompt(int32_t pump, int16_t promptId, int16_t timeoutSeconds);
    void LastProductUpdated(int32_t& id, double& date);

    // ---- for the simulator and tests ----
    const std::map<int32_t, Pump>& Pumps() const { return pumps_; }
    const std::map<int32_t, Hose>& Hoses() const { return hoses_; }
    const std::map<int32_t, Tank>& Tanks() const { return tanks_; }
    const std::map<int32_t, Delivery>& Deliveries() const { return deliveries_; }
    const Hose* HoseOf(int32_t pump, int32_t number) const;
    // The price a hose gives at `level` (0: the pump's default), 0 when none is set.
    // The price level a pump's delivery runs at: `asked` when given (above 0), else the pump's
    // default level, else its configured PriceLevel1. The one rule for what a lifted nozzle
    // shows and what the delivery is charged.
    int16_t LevelFor(const Pump& p, int16_t asked) const;
    double PriceOf(const Hose& h, int16_t level) const;
    // The records of a pump's status, a delivery and a tank's gauge by field name: what the
    // getters answer and the events of kinds 1, 2 (6, 7) and 13 carry.
    Bag PumpBag(const Pump& p) const;
    Bag DeliveryBag(const Delivery& d) const;
    Bag TankBag(const Tank& t) const;

    // Called once per completed delivery (after its events), for the simulator's bookkeeping.
    std::function<void(const Delivery&)> onCompleted;
    // Called at each step of the clock, before the flow runs: `from` to `to` model ms.
    std::function<void(int64_t from, int64_t to)> onStep;

    // Retained cleared deliveries beyond this are forgotten (oldest first).
    static constexpr size_t kRetainedCleared = 10000;

private:
    // ---- configuration (model.cpp) ----
    void LoadConfiguration();
    void SyncPump(int32_t id);
    void SyncHose(int32_t id);
    void SyncTank(int32_t id, bool fresh);
    void SyncGrade(int32_t id);
    void SyncAttendant(int32_t id);
    void Restore();

    // ---- time (model.cpp) ----
    void RunTo(int64_t target, std::optional<SteadyTime> host);
    void Step(int64_t dt);
    void Timers();
    void PushRunning(std::optional<SteadyTime> host, bool force);

    // ---- pumps (model_pumps.cpp) ----
    Pump* FindPump(int32_t id);
    const Pump* FindPump(int32_t id) const;
    void SetState(Pump& p, int16_t state);
    // -116 when `client` may not act on the reserved pump.
    int32_t CheckReserve(const Pump& p, int32_t client) const;
    // Authorises `p` with `a` (state 3 -> 5, 6 -> 7, 5 -> 5); -115 when its state or its
    // unpaid deliveries do not allow it.
    int32_t Grant(Pump& p, Authorisation a);
    // Grant under the reservation `reserve` held by `client`; the reservation as it was when it
    // fails.
    int32_t GrantReserved(Pump& p, const Authorisation& a, int16_t reserve, int32_t client);
    // 0 when `p` may take a new delivery: it holds no unpaid (current) one, or stacks that by
    // itself (StackMode 2); else -115.
    int32_t CanTakeDelivery(Pump& p);
    // Moves the pump's current delivery onto its stack: -115 when it holds none or the stack is
    // full.
    int32_t StackCurrent(Pump& p);
    int32_t CheckLimit(int16_t limitType, double value, int16_t hose, int16_t level,
                       const Pump& p) const;
    void EndAuthorisation(Pump& p);
    int16_t RestState(const Pump& p) const;  // idle or calling, by the nozzle

    // ---- deliveries (model_deliveries.cpp) ----
    Delivery& OpenDelivery(Pump& p, const Hose& h);
    void CompleteDelivery(Pump& p, bool nozzleStillOut);
    void Finish(Delivery& d, Ledger::Batch& batch, std::optional<double> exactValue = std::nullopt);
    Delivery* FindDelivery(int32_t id);
    const Delivery* FindDelivery(int32_t id) const;
    const std::vector<int32_t>& IdsOf(DeliverySet set) const;
    bool Matches(const Delivery& d, const DeliveryFilter& f) const;
    void Forget();
    bool Commit(const Delivery& copy);
    void AfterClear(const Delivery& d);
    void Checkpoint(const Pump& p);

    // ---- tanks and hoses (model_tanks.cpp) ----
    Tank* FindTank(int32_t id);
    void PushTanks(std::optional<SteadyTime> host, bool force);
    void TankChanged(Tank& t);
    void AfterTankStatus(Tank& t, int32_t alarmsBefore);

    // ---- events (model_records.cpp) ----
    void Push(int16_t kind, const Bag& b);
    void PushPump(const Pump& p);
    void PushDelivery(const Delivery& d);
    void PushStacked(const Delivery& d);
    void AnnounceCompleted(const Delivery& d);
    void PushTank(Tank& t);
    void PushHoseTotals(const Hose& h, double volume, double value);
    const CardClientInfo* CardClient(int32_t id) const;
    int32_t RaiseLogEvent(int16_t deviceType, int32_t deviceId, int16_t level, int16_t type,
                          const std::u16string& text, double volume = 0, double value = 0,
                          const Tank* tank = nullptr);

    store::Store& store_;
    EventSink& sink_;
    ModelOptions options_;
    ModelClock clock_;
    Ledger ledger_;
    std::map<int32_t, Pump> pumps_;
    std::map<int32_t, Hose> hoses_;
    std::map<int32_t, Tank> tanks_;
    std::map<int32_t, GradeConfig> grades_;
    std::map<int32_t, AttendantConfig> attendants_;
    std::map<int32_t, int32_t> attendantPump_;             // logged-on attendant -> pump (0: any)
    std::map<int32_t, std::pair<int16_t, bool>> sensors_;  // sensor -> state, responding
    std::map<int32_t, Delivery> deliveries_;
    int32_t nextDeliveryId_ = 1;
    int32_t nextLogEvent_ = 0;         // 0: not looked up yet
    std::vector<int32_t> stackedNow_;  // stacked by the completion being finished
    mutable std::map<int32_t, CardClientInfo> cardClients_;
    struct SetCache {
        std::vector<int32_t> ids;
        uint64_t at = ~0ull;
    };
    mutable std::array<SetCache, 4> setCache_;
    std::vector<std::pair<int32_t, int32_t>> storeChanges_;
    std::vector<std::string> deviceRequests_;
    struct Prompt {
        int32_t pump;
        int16_t promptId;
        int64_t due;
    };
    std::vector<Prompt> prompts_;
    int32_t lastProduct_ = 0;
    double lastProductDate_ = 0;
    bool lastProductKnown_ = false;
    // The last filtered walk: the same filter gives the same IDs while nothing changed.
    DeliveryFilter filter_;
    std::vector<int32_t> filtered_;
    uint64_t filteredAt_ = ~0ull;
    uint64_t generation_ = 0;  // bumped by every change of a delivery
};

}  // namespace wyrlan::forecourt
