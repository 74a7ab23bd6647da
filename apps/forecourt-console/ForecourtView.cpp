/*
 * A scroll area whose content widget stacks a pump title and flow over a tank title and flow. Load
 * reads the configured IDs with ReadIds. If they match the tiles shown, ReloadTiles rebinds them;
 * otherwise MakeTiles rebuilds them and TilesMade is raised. ApplySettings pushes the popup mode
 * and beep to every tile, both when a setting changes and after new tiles are made. An event
 * filter on the content widget raises FirstPainted once, after the first successful Load.
 */
#include "ForecourtView.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "FlowLayout.h"
#include "Texts.h"

namespace console {

ForecourtView::ForecourtView(Varnel::Quendril* component, QWidget* parent)
    : QScrollArea(parent), component_(component) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    pumpsTitle_ = new QLabel;
    tanksTitle_ = new QLabel;
    for (QLabel* title : {pumpsTitle_, tanksTitle_}) {
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
    }
    // Made without a parent; adding them to the column below makes them its children.
    pumpsFlow_ = new FlowLayout(nullptr, 8);
    tanksFlow_ = new FlowLayout(nullptr, 8);
    column->addWidget(pumpsTitle_);
    column->addLayout(pumpsFlow_);
    column->addSpacing(6);
    column->addWidget(tanksTitle_);
    column->addLayout(tanksFlow_);
    // The stretch takes the leftover height so both sections stay at the top.
    column->addStretch(1);
    setWidget(content);
    // The filter watches the content widget's own Paint events.
    content->installEventFilter(this);
    // The content follows the viewport's width, and with the horizontal bar off the flows wrap to
    // that width instead of scrolling sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Retranslate();
}

void ForecourtView::Retranslate() {
    pumpsTitle_->setText(Tr(Text::kPumps));
    tanksTitle_->setText(Tr(Text::kTanks));
}

int32_t ForecourtView::ReadIds(bool pumps, std::vector<int32_t>& ids) {
    int32_t count = 0;
    // Ordinals run from 1 to count. If the count fails, `ids` is left as it was. If a later read
    // fails, `ids` holds only the IDs read before it.
    if (int32_t rc = pumps ? component_->GetPumpsCount(count) : component_->GetTanksCount(count))
        return rc;
    ids.clear();
    for (int32_t ordinal = 1; ordinal <= count; ++ordinal) {
        int32_t id = -1;
        const int32_t rc = pumps ? component_->GetPumpByOrdinal(ordinal, id)
                                 : component_->GetTankByOrdinal(ordinal, id);
        if (rc != 0) return rc;
        ids.push_back(id);
    }
    return 0;
}

int32_t ForecourtView::Load() {
    std::vector<int32_t> pumpIds, tankIds;
    if (int32_t rc = ReadIds(true, pumpIds)) return rc;
    if (int32_t rc = ReadIds(false, tankIds)) return rc;

    // Counts and order must both match. For example, shown pumps 3,5 against read 5,3 means
    // rebuilding.
    bool same = pumpIds.size() == pumps_.size() && tankIds.size() == tanks_.size();
    for (size_t i = 0; same && i < pumpIds.size(); ++i) same = pumps_[i]->ID() == pumpIds[i];
    for (size_t i = 0; same && i < tankIds.size(); ++i) same = tanks_[i]->ID() == tankIds[i];
    // The first Load always builds tiles, even when both lists are empty.
    if (same && loaded_) {
        ReloadTiles();
    } else {
        MakeTiles(pumpIds, tankIds);
        emit TilesMade();
    }
    loaded_ = true;
    return 0;
}

void ForecourtView::MakeTiles(const std::vector<int32_t>& pumpIds,
                              const std::vector<int32_t>& tankIds) {
    // Deleting a tile widget also removes it from its flow layout.
    for (Varnel::VQPump* pump : pumps_) delete pump;
    for (Varnel::VQTank* tank : tanks_) delete tank;
    pumps_.clear();
    tanks_.clear();

    for (int32_t id : pumpIds) {
        // The content widget parents each tile, so the tiles live with it.
        auto* pump = new Varnel::VQPump(widget());
        pump->SetID(id);
        pump->SetQuendril(component_);
        pumpsFlow_->addWidget(pump);
        pumps_.push_back(pump);
    }
    for (int32_t id : tankIds) {
        auto* tank = new Varnel::VQTank(widget());
        tank->SetID(id);
        tank->SetQuendril(component_);
        tanksFlow_->addWidget(tank);
        tanks_.push_back(tank);
    }
    ApplySettings();
}

void ForecourtView::ReloadTiles() {
    // Each tile is bound to its pump or tank anew, which forgets what it held (figures,
    // deliveries) and reads it again: events sent while the session was away are lost, and a
    // tile left online by a renewal the component did not report would otherwise keep them.
    for (Varnel::VQPump* pump : pumps_) {
        const int32_t id = pump->ID();
        pump->SetID(-1);
        pump->SetID(id);
    }
    for (Varnel::VQTank* tank : tanks_) {
        const int32_t id = tank->ID();
        tank->SetID(-1);
        tank->SetID(id);
    }
}

void ForecourtView::SetPopup(PopupSetting popup) {
    popup_ = popup;
    ApplySettings();
}

void ForecourtView::SetBeep(bool on) {
    beep_ = on;
    ApplySettings();
}

void ForecourtView::ApplySettings() {
    // The pump mode is a plain cast, which relies on PopupSetting's numbers matching the pump's
    // modes. Only pumps get the beep setting.
    const auto pumpMode = static_cast<Varnel::VQPump::VPopupMode>(popup_);
    const auto tankMode = popup_ == PopupSetting::kPreset
                              ? Varnel::VQTank::POPUP_ALWAYS
                              : static_cast<Varnel::VQTank::VPopupMode>(popup_);
    for (Varnel::VQPump* pump : pumps_) {
        pump->SetPopupMode(pumpMode);
        pump->SetBeepEnabled(beep_);
    }
    for (Varnel::VQTank* tank : tanks_) tank->SetPopupMode(tankMode);
}

bool ForecourtView::eventFilter(QObject* watched, QEvent* event) {
    // The tiles are painted in the same frame as the widget that holds them, right after it: the
    // signal waits until the frame is done.
    if (watched == widget() && event->type() == QEvent::Paint && loaded_ && !painted_) {
        painted_ = true;
        QTimer::singleShot(0, this, &ForecourtView::FirstPainted);
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace console
