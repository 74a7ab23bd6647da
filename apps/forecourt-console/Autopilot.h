// The console playing the station's cashier, for demonstrations and the unattended main job: it
// authorises a pump as soon as it calls and clears a completed sale once it has been on the
// panel for a while (locking it first, as a cashier taking payment would). Both are switched
// separately and both act only through the Operator.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <map>

#include "Operator.h"
#include "TileEvents.h"

namespace console {

class Autopilot : public QObject {
    Q_OBJECT

public:
    Autopilot(Operator& op, ForecourtView& view, SalesPanel& sales, TileEvents& tiles,
              int32_t clientId, QObject* parent = nullptr);

    void SetAuthorise(bool on);
    void SetClear(bool on);

private:
    void OnPumpState(Varnel::VQPump* pump, int16_t state);
    void Tick();
    void UpdateTimer();

    Operator& op_;
    ForecourtView& view_;
    SalesPanel& sales_;
    int32_t clientId_;
    bool authorise_ = false;
    bool clear_ = false;
    QTimer timer_;
    std::map<int32_t, QElapsedTimer> listed_;       // sale -> since it was first listed
    std::map<int32_t, QElapsedTimer> lastAttempt_;  // pump -> since the last authorisation try
};

}  // namespace console
