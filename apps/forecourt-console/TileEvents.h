// What the console takes from the tiles' own events: a pump's state (and whether it is the
// component's offline sweep), its deliveries as sales, a tank's state. The sales panel, the
// event log, the autopilot and the session all listen here rather than to each tile.
#pragma once

#include <QObject>
#include <cstdint>
#include <map>
#include <set>

#include "SalesPanel.h"
#include "controls/VQPump.h"
#include "controls/VQTank.h"

namespace console {

class TileEvents : public QObject {
    Q_OBJECT

public:
    explicit TileEvents(QObject* parent = nullptr) : QObject(parent) {}

    // Follows these tiles' events (connections end with the tiles).
    void Follow(Varnel::VQPump* pump);
    void Follow(Varnel::VQTank* tank);

    // Completed deliveries seen (each delivery once, however often it is reported).
    int DeliveriesSeen() const { return static_cast<int>(completed_.size()); }

signals:
    // A pump's status; `previous` is the state it reported before (-1: none yet).
    void PumpState(Varnel::VQPump* pump, int16_t state, int16_t previous);
    // A delivery of a pump, in the panel's terms; `firstCompletion` when this is the first report
    // of the delivery as completed.
    void PumpSale(Varnel::VQPump* pump, const console::Sale& sale, bool firstCompletion);
    // A tank's state and alarms changed.
    void TankState(Varnel::VQTank* tank, int16_t state, int32_t alarms);
    // The component's offline values reached a tile: the session is gone.
    void OfflineSweep();

private:
    std::map<const Varnel::VQPump*, int16_t> pumpStates_;
    std::map<const Varnel::VQTank*, std::pair<int16_t, int32_t>> tankStates_;
    std::set<int32_t> completed_;
};

}  // namespace console
