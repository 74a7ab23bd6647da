/*
 * Shows a pump's deliveries as a list whose items are empty placeholders. The deliveries kept in
 * _rows are the data, and a delegate hands every paint to DrawRow by row index. DrawRow picks a
 * mark and a text colour from the delivery's state, then draws the row number, grade name, volume
 * and value at fixed x offsets. A mouse release, Return or Enter, or a digit key from 1 to 9 emits
 * DeliverySelected for the selected row's delivery.
 */
#include "controls/popups/VQDelListBox.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>

#include "controls/VQPump.h"
#include "controls/images/ArialFont.h"
#include "controls/images/Images.h"
#include "controls/pump/VQDelivery.h"

namespace Varnel {

namespace {

// Hands every row to the list's DrawRow, at the fixed row height.
class DeliveryRowDelegate : public QStyledItemDelegate {
public:
    // Parented to the list, the delegate is deleted along with it.
    explicit DeliveryRowDelegate(VQDelListBox* list) : QStyledItemDelegate(list), _list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The row is entirely drawn by DrawRow, and when the item has the focus, the list's style
        // draws its focus frame afterwards.
        _list->DrawRow(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Only the QStyleOption base (rect, state, palette) is copied into the focus-frame
            // option.
            focus.QStyleOption::operator=(option);
            _list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, _list);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Every row gets the same height whatever it holds, which matches setUniformItemSizes in
        // the constructor.
        return QSize(option.rect.width(), VQDelListBox::kItemHeight);
    }

private:
    VQDelListBox* _list;
};

// Text is top-aligned and not clipped, so a string longer than its box can run into the next
// column.
constexpr int kTextFlags = Qt::TextSingleLine | Qt::TextDontClip | Qt::AlignTop;

}  // namespace

VQDelListBox::VQDelListBox(VQPump* pVQPump, QWidget* parent)
    : QListWidget(parent),
      _pVQPump(pVQPump),
      _valuesFont(ArialPixels(14, true)),
      _textFont(ArialPixels(12, false)),
      _numberFont(ArialPixels(16, true)),
      _warningBMP(VarnelImage(QStringLiteral("DelWarning.bmp"), Transparency::kPurpleTransparent)),
      _currentBMP(VarnelImage(QStringLiteral("DelCurrent.bmp"), Transparency::kPurpleTransparent)),
      _lockedBMP(VarnelImage(QStringLiteral("DelLocked.bmp"), Transparency::kPurpleTransparent)),
      _refundBMP(VarnelImage(QStringLiteral("DelRefund.bmp"), Transparency::kPurpleTransparent)) {
    setItemDelegate(new DeliveryRowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void VQDelListBox::SetDeliveries(const std::vector<std::shared_ptr<VQDelivery>>& deliveries) {
    // Updates are off while the list is rebuilt, so it repaints once rather than after each added
    // item; clear() also drops the old selection.
    setUpdatesEnabled(false);
    clear();
    _rows = deliveries;
    // One blank item per delivery keeps item i lined up with _rows[i].
    for (size_t i = 0; i < _rows.size(); ++i) addItem(QString());
    setUpdatesEnabled(true);
}

std::shared_ptr<VQDelivery> VQDelListBox::Delivery(int row) const {
    // An out-of-range row gives nullptr, and DrawRow then draws only the background.
    if (row < 0 || static_cast<size_t>(row) >= _rows.size()) return nullptr;
    return _rows[static_cast<size_t>(row)];
}

void VQDelListBox::DrawRow(QPainter& painter, const QRect& bounds, int row, bool selected) const {
    painter.fillRect(bounds, selected ? QColor(160, 160, 160) : palette().color(QPalette::Base));
    const std::shared_ptr<VQDelivery> del = Delivery(row);
    if (!del) return;
    const int L = bounds.left();
    const int T = bounds.top();
    const int R = bounds.right();
    const int H = bounds.height();

    const QPixmap* mark = nullptr;
    QColor colour = Qt::black;
    // The first matching case wins: locked over timed out over state 1 over type 3, so a locked
    // delivery of type 3 shows the lock mark in grey.
    if (del->Locked()) {
        mark = &_lockedBMP;
        colour = QColor(192, 192, 192);
    } else if (del->TimedOut()) {
        mark = &_warningBMP;
        colour = QColor(192, 0, 0);
    } else if (del->_deliveryState == 1) {
        mark = &_currentBMP;
    } else if (del->_deliveryType == 3) {
        mark = &_refundBMP;
        colour = QColor(192, 0, 0);
    }
    // The mark is drawn at the row's top-left corner.
    if (mark != nullptr) painter.drawPixmap(L, T, *mark);

    painter.setPen(colour);
    painter.setFont(_numberFont);
    painter.drawText(QRect(L + 19, T + 7, 24, H), kTextFlags | Qt::AlignLeft,
                     QStringLiteral("%1").arg(row + 1, 2, 10, QLatin1Char('0')));

    // Grade names longer than 8 characters switch to the 12-pixel font.
    painter.setFont(del->_shortGradeName.size() > 8 ? _textFont : _valuesFont);
    painter.drawText(QRect(L + 43, T + 9, 79, H), kTextFlags | Qt::AlignLeft, del->_shortGradeName);

    QString volume = VQPump::DoubleToString(del->_volume, QStringLiteral("F"), 7, _pVQPump->VolumeDspFormat());
    // A unit letter is appended only when the formatted volume is shorter than 7 characters: "L"
    // for a metric locale, "G" otherwise.
    if (volume.size() < 7) {
        volume += QLocale().measurementSystem() == QLocale::MetricSystem ? QLatin1Char('L') : QLatin1Char('G');
    }
    const QString value = VQPump::DoubleToString(del->_value, QStringLiteral("C"), 7, _pVQPump->ValueDspFormat());
    // The 16-pixel font is used only when both the volume and the value are at most 6 characters
    // long; otherwise both drop to the 14-pixel font.
    painter.setFont(volume.size() <= 6 && value.size() <= 6 ? _numberFont : _valuesFont);
    painter.drawText(QRect(L + 122, T + 7, 59, H), kTextFlags | Qt::AlignRight, volume);
    // The value column runs from x offset 181 to the row's right edge inclusive, hence the + 1.
    painter.drawText(QRect(L + 181, T + 7, R - L - 181 + 1, H), kTextFlags | Qt::AlignRight, value);
}

void VQDelListBox::RaiseSelected() {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return;
    if (std::shared_ptr<VQDelivery> del = Delivery(row(selected.front()))) emit DeliverySelected(del);
}

void VQDelListBox::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first, so the selection is already updated when it is read.
    QListWidget::mouseReleaseEvent(event);
    RaiseSelected();
}

void VQDelListBox::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        RaiseSelected();
        return;
    }
    // A digit selects a row directly: '3' selects row index 2. A digit beyond the last row is
    // consumed without effect.
    if (text.size() == 1 && text[0] >= QLatin1Char('1') && text[0] <= QLatin1Char('9')) {
        const int wanted = text[0].digitValue() - 1;
        if (wanted < count()) {
            setCurrentRow(wanted);
            RaiseSelected();
        }
        return;
    }
    // Other keys, such as the arrows, keep the default navigation, which moves the selection
    // without emitting DeliverySelected.
    QListWidget::keyPressEvent(event);
}

}  // namespace Varnel
