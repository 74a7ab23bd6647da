/*
 * Turns the tiles' own status and delivery signals into the console's PumpState, PumpSale,
 * TankState and OfflineSweep signals. Follow connects one handler per signal for a tile; maps
 * keyed by the tile pointer hold its last reported state, so a pump's report can carry its
 * previous state and a tank's report is passed on only when its state or alarms change. One set of
 * delivery IDs, shared by all pumps, records which deliveries have been reported completed. Map
 * entries are removed when a tile is destroyed or followed anew.
 */
#include "TileEvents.h"

#include "States.h"

namespace console {

// The component's offline values (sent to every tile when it loses the session) are the only
// pump status with a negative flow rate and the only tank status with state 6 and tank number 0.

void TileEvents::Follow(Varnel::VQPump* pump) {
    // Clearing first makes a re-followed tile, or a new tile at a destroyed one's address, start
    // with no previous state, so its first report carries -1.
    pumpStates_.erase(pump);
    connect(pump, &QObject::destroyed, this, [this, pump] { pumpStates_.erase(pump); });
    connect(pump, &Varnel::VQPump::StatusEventEx2, this,
            [this](Varnel::VQPump* sender, int16_t State, int16_t, int32_t, int32_t, int32_t,
                   int32_t, int32_t, int32_t, const QString&, const QString&, int16_t, double,
                   double, double, int16_t, int64_t, int32_t, int32_t, const QString&, int64_t,
                   int32_t, int32_t, const QString&, int64_t, double CurFlowRate) {
                // -1 is inserted only for the pump's first report; `previous` is read before the
                // new state overwrites it.
                auto [it, added] = pumpStates_.try_emplace(sender, int16_t{-1});
                const int16_t previous = it->second;
                it->second = State;
                // A sweep is also passed on as an ordinary PumpState below, so listeners still see
                // the pump offline.
                if (State == kPumpOffline && CurFlowRate < 0) emit OfflineSweep();
                emit PumpState(sender, State, previous);
            });
    connect(pump, &Varnel::VQPump::DeliveryEvent, this,
            [this](Varnel::VQPump* sender, int32_t DeliveryID, int32_t, int16_t HoseNumber, int32_t,
                   const QString& GradeName, const QString&, int16_t, double, double Volume,
                   double Value, int16_t DeliveryState, int16_t DeliveryType, int32_t LockedBy,
                   int32_t, int32_t, const QDateTime& CompletedDT) {
                Sale s;
                s.deliveryId = DeliveryID;
                s.pumpId = sender->ID();
                s.pumpNumber = sender->Number();
                s.hoseNumber = HoseNumber;
                s.grade = GradeName.trimmed();
                s.state = DeliveryState;
                s.type = DeliveryType;
                s.volume = Volume;
                s.value = Value;
                s.lockedBy = LockedBy;
                s.completed = CompletedDT;
                s.volumeDecimals = Varnel::VQPump::FormatToDecimals(sender->VolumeDspFormat());
                s.valueDecimals = Varnel::VQPump::FormatToDecimals(sender->ValueDspFormat());
                // True only for state 1 with a non-negative ID, and only the first time insert
                // finds the ID new. The set never shrinks, so a delivery reported completed ten
                // times counts once, which DeliveriesSeen relies on.
                const bool first =
                    DeliveryState == 1 && DeliveryID >= 0 && completed_.insert(DeliveryID).second;
                emit PumpSale(sender, s, first);
            });
}

void TileEvents::Follow(Varnel::VQTank* tank) {
    tankStates_.erase(tank);
    connect(tank, &QObject::destroyed, this, [this, tank] { tankStates_.erase(tank); });
    connect(
        tank, &Varnel::VQTank::StatusEventEx2, this,
        [this](Varnel::VQTank* sender, double, double, double, double, double, double, double,
               int32_t TankNumber, const QString&, int32_t, const QString&, int16_t, double, double,
               int32_t, int16_t, int16_t State, int32_t AlarmsMask) {
            // Tested before the change filter below, so a sweep repeating an unchanged offline
            // state is still reported.
            if (State == kTankOffline && TankNumber == 0) emit OfflineSweep();
            auto [it, added] = tankStates_.try_emplace(sender, std::pair<int16_t, int32_t>{-1, 0});
            // The first report of a tank always passes, since `added` is true; later ones pass
            // only when state or alarms differ from the stored pair.
            if (!added && it->second == std::pair{State, AlarmsMask}) return;
            it->second = {State, AlarmsMask};
            emit TankState(sender, State, AlarmsMask);
        });
}

}  // namespace console
