// VQDelListBox: the pump popup's list of a pump's deliveries, one 34-pixel row per delivery:
// a mark (locked, timed out, current, refund), the row number, the short grade name, the volume
// and the value, in the pump's display formats.
//
// The operator chooses a delivery with a click, Enter, or the digit of its row (1 to 9): the
// list then raises DeliverySelected. The rows hold the pump's own records (shared), so a record
// that leaves the pump's list while the popup is open stays valid here. GUI thread only.
#pragma once

#include <QFont>
#include <QListWidget>
#include <QPixmap>

#include <memory>
#include <vector>

namespace Varnel {

class VQDelivery;
class VQPump;

class VQDelListBox : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 34;

    explicit VQDelListBox(VQPump* pVQPump, QWidget* parent = nullptr);

    // Replaces the rows, in the order given, in one update.
    void SetDeliveries(const std::vector<std::shared_ptr<VQDelivery>>& deliveries);
    // The delivery of a row; nullptr outside the rows.
    std::shared_ptr<VQDelivery> Delivery(int row) const;

    // Draws row `row` into `bounds` (the delegate's work, public for tests): the background
    // (grey 160 when selected), then, for a row that holds a delivery, its mark and texts.
    void DrawRow(QPainter& painter, const QRect& bounds, int row, bool selected) const;

signals:
    void DeliverySelected(std::shared_ptr<Varnel::VQDelivery> pDel);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RaiseSelected();

    VQPump* _pVQPump;
    std::vector<std::shared_ptr<VQDelivery>> _rows;
    QFont _valuesFont;
    QFont _textFont;
    QFont _numberFont;
    QPixmap _warningBMP;
    QPixmap _currentBMP;
    QPixmap _lockedBMP;
    QPixmap _refundBMP;
};

}  // namespace Varnel
