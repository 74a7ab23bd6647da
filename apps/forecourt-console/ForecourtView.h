// The forecourt: one VQPump tile per configured pump and one VQTank tile per tank, in the
// configuration's order, each section wrapped to the window's width inside a scroll area.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <cstdint>
#include <vector>

#include "ConsoleSettings.h"
#include "controls/Quendril.h"
#include "controls/VQPump.h"
#include "controls/VQTank.h"

namespace console {

class FlowLayout;

class ForecourtView : public QScrollArea {
    Q_OBJECT

public:
    explicit ForecourtView(Varnel::Quendril* component, QWidget* parent = nullptr);

    // Reads the pumps and tanks of the configuration (GetPumpsCount, GetPumpByOrdinal, and the
    // same for tanks). When they are the ones shown, every tile reads its pump or tank again;
    // otherwise the tiles are made anew (TilesMade). 0, or the first failing result (the tiles
    // are then left as they were).
    int32_t Load();

    const std::vector<Varnel::VQPump*>& Pumps() const { return pumps_; }
    const std::vector<Varnel::VQTank*>& Tanks() const { return tanks_; }

    void SetPopup(PopupSetting popup);
    void SetBeep(bool on);
    void Retranslate();

signals:
    // New tiles are in place (the old ones are gone).
    void TilesMade();
    // The forecourt was painted for the first time after its pumps and tanks were read.
    void FirstPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The IDs of the configured pumps or tanks in ordinal order; 0 or the failing result.
    int32_t ReadIds(bool pumps, std::vector<int32_t>& ids);
    void MakeTiles(const std::vector<int32_t>& pumpIds, const std::vector<int32_t>& tankIds);
    void ReloadTiles();
    void ApplySettings();

    Varnel::Quendril* component_;
    QLabel* pumpsTitle_;
    QLabel* tanksTitle_;
    FlowLayout* pumpsFlow_;
    FlowLayout* tanksFlow_;
    std::vector<Varnel::VQPump*> pumps_;
    std::vector<Varnel::VQTank*> tanks_;
    PopupSetting popup_ = PopupSetting::kSometimes;
    bool beep_ = false;
    bool loaded_ = false;   // the configuration was read once
    bool painted_ = false;  // FirstPainted was raised
};

}  // namespace console
