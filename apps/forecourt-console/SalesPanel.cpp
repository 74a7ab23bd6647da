/*
 * Shows the unpaid deliveries as a table, with lock, clear and lock-and-clear buttons, the totals
 * and a running count of sales cleared from this console. Sales arrive one at a time through Take
 * and are kept in sales_, ordered by pump number and then delivery id; Show redraws every row from
 * that vector. The selection is held as delivery ids in selected_ rather than rows, so it follows
 * a delivery when rows shift. The buttons only emit requests carrying the selected ids, and the
 * caller reports clears back through CountCleared.
 */
#include "SalesPanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "Texts.h"

namespace console {
namespace {

// kColumns is the column count, eight, and it sizes the header and cell arrays.
enum Column { kPump, kSale, kState, kGrade, kVolume, kValue, kLocked, kCompleted, kColumns };

QString Money(double value, int decimals) {
    const QLocale locale;
    return locale.toCurrencyString(value, locale.currencySymbol(), decimals);
}

// Only states 1 and 2 stay in the panel; Show labels state 1 as current and the other as stacked.
bool Kept(int16_t state) {
    return state == 1 || state == 2;
}

}  // namespace

SalesPanel::SalesPanel(int32_t clientId, QWidget* parent) : QWidget(parent), clientId_(clientId) {
    table_ = new QTableWidget(0, kColumns);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setAlternatingRowColors(true);
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        // Rows are mapped to delivery ids through sales_, whose order matches the table rows. A
        // row past the end of sales_ is ignored.
        std::set<int> rows;
        for (const QModelIndex& index : table_->selectionModel()->selectedRows())
            rows.insert(index.row());
        selected_.clear();
        for (int row : rows) {
            if (row < static_cast<int>(sales_.size()))
                selected_.push_back(sales_[static_cast<size_t>(row)].deliveryId);
        }
        UpdateButtons();
    });

    lock_ = new QPushButton;
    clear_ = new QPushButton;
    lockAndClear_ = new QPushButton;
    connect(lock_, &QPushButton::clicked, this, [this] { emit LockRequested(SelectedIds()); });
    connect(clear_, &QPushButton::clicked, this, [this] { emit ClearRequested(SelectedIds()); });
    connect(lockAndClear_, &QPushButton::clicked, this,
            [this] { emit LockAndClearRequested(SelectedIds()); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lock_);
    buttons->addWidget(clear_);
    buttons->addWidget(lockAndClear_);
    buttons->addStretch(1);

    totals_ = new QLabel;
    cleared_ = new QLabel;
    QFont bold = totals_->font();
    bold.setBold(true);
    totals_->setFont(bold);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(table_, 1);
    column->addLayout(buttons);
    column->addWidget(totals_);
    column->addWidget(cleared_);
    Retranslate();
}

void SalesPanel::Retranslate() {
    const Text headers[kColumns] = {Text::kColumnPump,   Text::kColumnDelivery, Text::kColumnState,
                                    Text::kColumnGrade,  Text::kColumnVolume,   Text::kColumnValue,
                                    Text::kColumnLocked, Text::kColumnCompleted};
    QStringList labels;
    for (Text t : headers) labels << Tr(t);
    table_->setHorizontalHeaderLabels(labels);
    for (auto [button, text] : {std::pair{lock_, Text::kLock}, std::pair{clear_, Text::kClear},
                                std::pair{lockAndClear_, Text::kLockAndClear}}) {
        button->setText(Tr(text));
    }
    Show();
}

void SalesPanel::Take(const Sale& sale) {
    auto it = std::find_if(sales_.begin(), sales_.end(),
                           [&](const Sale& s) { return s.deliveryId == sale.deliveryId; });
    // A sale in any other state removes its row, and it is ignored if it was never listed.
    if (!Kept(sale.state)) {
        if (it == sales_.end()) return;
        sales_.erase(it);
    } else if (it != sales_.end()) {
        *it = sale;
    } else {
        // Only a new sale triggers the sort, because an update replaces its entry in place. For
        // example, with pump 1 sale 45 and pump 2 sale 40 listed, a new pump 2 sale 38 lands
        // between them.
        sales_.push_back(sale);
        std::stable_sort(sales_.begin(), sales_.end(), [](const Sale& a, const Sale& b) {
            return a.pumpNumber != b.pumpNumber ? a.pumpNumber < b.pumpNumber
                                                : a.deliveryId < b.deliveryId;
        });
    }
    Show();
}

void SalesPanel::DropPump(int32_t pumpId) {
    const auto gone = std::remove_if(sales_.begin(), sales_.end(),
                                     [&](const Sale& s) { return s.pumpId == pumpId; });
    // Nothing is redrawn when no sale belonged to the pump.
    if (gone == sales_.end()) return;
    sales_.erase(gone, sales_.end());
    Show();
}

void SalesPanel::DropAll() {
    if (sales_.empty()) return;
    sales_.clear();
    Show();
}

// The returned pointer points into sales_ and stays valid only until the next Take or Drop changes
// the vector.
const Sale* SalesPanel::Find(int32_t deliveryId) const {
    for (const Sale& s : sales_) {
        if (s.deliveryId == deliveryId) return &s;
    }
    return nullptr;
}

// Ids come back in panel order and only for sales still listed, so a selected delivery that has
// left the panel drops out.
std::vector<int32_t> SalesPanel::SelectedIds() const {
    std::vector<int32_t> ids;
    for (const Sale& s : sales_) {
        if (std::find(selected_.begin(), selected_.end(), s.deliveryId) != selected_.end())
            ids.push_back(s.deliveryId);
    }
    return ids;
}

void SalesPanel::Select(const std::vector<int32_t>& ids) {
    // Unless blocked (Show), the selection's signal keeps the listed ones in selected_.
    table_->clearSelection();
    for (int row = 0; row < static_cast<int>(sales_.size()); ++row) {
        const int32_t id = sales_[static_cast<size_t>(row)].deliveryId;
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            table_->selectionModel()->select(
                table_->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

void SalesPanel::CountCleared(double value) {
    ++clearedCount_;
    // The cleared count and value keep accumulating; DropAll does not reset them.
    clearedValue_ += value;
    ShowTotals();
}

void SalesPanel::SetUsable(bool usable) {
    usable_ = usable;
    UpdateButtons();
}

void SalesPanel::Show() {
    const QLocale locale;
    // Signals are blocked while the rows are rebuilt, so resizing and reselecting cannot replace
    // selected_ with ids read from shifted row positions.
    QSignalBlocker block(table_);
    table_->setRowCount(static_cast<int>(sales_.size()));
    for (int row = 0; row < static_cast<int>(sales_.size()); ++row) {
        const Sale& s = sales_[static_cast<size_t>(row)];
        // A lockedBy of -1 leaves the cell empty. This console's client id reads as ours, and any
        // other id is shown by its number.
        const QString locked = s.lockedBy == -1          ? QString()
                               : s.lockedBy == clientId_ ? Tr(Text::kLockedByUs)
                                                         : Tr(Text::kLockedByOther).arg(s.lockedBy);
        const QString cells[kColumns] = {
            QString::number(s.pumpNumber),
            QString::number(s.deliveryId),
            Tr(s.state == 1 ? Text::kStateCurrent : Text::kStateStacked),
            s.grade,
            locale.toString(s.volume, 'f', s.volumeDecimals),
            locale.toString(s.value, 'f', s.valueDecimals),
            locked,
            s.completed.isValid() ? locale.toString(s.completed.time(), QLocale::ShortFormat)
                                  : QString()};
        for (int c = 0; c < kColumns; ++c) {
            // Existing items are reused, so only rows added by setRowCount get new items.
            QTableWidgetItem* item = table_->item(row, c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                table_->setItem(row, c, item);
            }
            item->setText(cells[c]);
            const bool number = c == kPump || c == kSale || c == kVolume || c == kValue;
            item->setTextAlignment(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
        }
    }
    // The selection follows the deliveries, not the rows.
    selected_ = SelectedIds();
    Select(selected_);
    block.unblock();
    ShowTotals();
    UpdateButtons();
}

void SalesPanel::ShowTotals() {
    double volume = 0.0, value = 0.0;
    int decimals = 2;
    for (const Sale& s : sales_) {
        volume += s.volume;
        value += s.value;
        // Money uses the decimals of the last sale listed, or 2 when the panel is empty, and the
        // cleared line uses the same value. Volume is always shown with 2 decimals.
        decimals = s.valueDecimals;
    }
    const QLocale locale;
    totals_->setText(Tr(Text::kSalesTotals)
                         .arg(sales_.size())
                         .arg(locale.toString(volume, 'f', 2))
                         .arg(Money(value, decimals)));
    cleared_->setText(
        Tr(Text::kClearedHere).arg(clearedCount_).arg(Money(clearedValue_, decimals)));
}

void SalesPanel::UpdateButtons() {
    // The buttons need both a usable session and at least one selected delivery that is still
    // listed.
    const bool any = usable_ && !SelectedIds().empty();
    for (QPushButton* b : {lock_, clear_, lockAndClear_}) b->setEnabled(any);
}

}  // namespace console
