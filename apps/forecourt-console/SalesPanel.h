// The unpaid sales: every current and stacked delivery of every pump, as the pump tiles report
// them, with lock, clear and lock-and-clear for the selected rows and the totals below.
//
// The panel keeps what the tiles keep: a delivery in state 1 (current) or 2 (stacked) is listed,
// one in any other state leaves the list, and a pump that goes offline takes its deliveries with
// it. The operations themselves are the caller's (the Requested signals).
#pragma once

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace console {

struct Sale {
    int32_t deliveryId = -1;
    int32_t pumpId = -1;
    int32_t pumpNumber = 0;
    int16_t hoseNumber = 0;
    QString grade;
    int16_t state = 0;  // 1 current, 2 stacked
    int16_t type = 0;
    double volume = 0.0;
    double value = 0.0;
    int32_t lockedBy = -1;
    QDateTime completed;
    int volumeDecimals = 2;
    int valueDecimals = 2;
};

class SalesPanel : public QWidget {
    Q_OBJECT

public:
    // `clientId`: the console's own client, whose locks read "by us".
    explicit SalesPanel(int32_t clientId, QWidget* parent = nullptr);

    // A delivery as a pump tile reported it: listed, updated or removed by its state.
    void Take(const Sale& sale);
    // The pump's deliveries leave the list (it went offline).
    void DropPump(int32_t pumpId);
    // Every delivery leaves the list (the session is gone, or the forecourt is read anew).
    void DropAll();

    const std::vector<Sale>& Sales() const { return sales_; }
    // The selected deliveries' IDs, in the list's order.
    std::vector<int32_t> SelectedIds() const;
    // Selects these deliveries (those listed) and no others.
    void Select(const std::vector<int32_t>& ids);
    const Sale* Find(int32_t deliveryId) const;

    // A clear made by this console, for the "cleared here" line.
    void CountCleared(double value);
    int ClearedCount() const { return clearedCount_; }

    // Operations are offered only while the session may be used.
    void SetUsable(bool usable);
    void Retranslate();

signals:
    void LockRequested(const std::vector<int32_t>& ids);
    void ClearRequested(const std::vector<int32_t>& ids);
    void LockAndClearRequested(const std::vector<int32_t>& ids);

private:
    void Show();
    void ShowTotals();
    void UpdateButtons();

    int32_t clientId_;
    std::vector<Sale> sales_;        // by pump number, then delivery ID
    std::vector<int32_t> selected_;  // the selected deliveries: kept when the rows change
    QTableWidget* table_;
    QPushButton* lock_;
    QPushButton* clear_;
    QPushButton* lockAndClear_;
    QLabel* totals_;
    QLabel* cleared_;
    int clearedCount_ = 0;
    double clearedValue_ = 0.0;
    bool usable_ = false;
};

}  // namespace console
