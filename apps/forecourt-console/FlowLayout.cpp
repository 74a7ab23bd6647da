/*
 * A QLayout that owns a list of items and lays them out in wrapping rows. Arrange does the work
 * both for measuring (heightForWidth, with place false) and for placing (setGeometry, with place
 * true), so the height reported and the positions used always agree.
 */
#include "FlowLayout.h"

#include <QWidget>
#include <algorithm>

namespace console {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
}

// Deletes only the layout items; the widgets they hold are owned by their parent widget.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // Returns null past the end, which is how QLayout knows the items have run out.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return Arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // The widest tile, so that one always fits.
    QSize size;
    // Takes the largest width and the largest height separately, not their sum.
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Asks for one tile's room only and leaves the real height to heightForWidth.
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int FlowLayout::Arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        // Hidden tiles take no room and cause no wrap.
        if (item->widget() && item->widget()->isHidden()) continue;
        const QSize size = item->sizeHint();
        // Wraps when the tile would pass the right edge, but never before the first tile of a row,
        // so a tile wider than the area sits alone in its row. QRect's right() is x+width-1, hence
        // the +1. For example, with area x=0 and width 300, a tile at x=200 that is 120 wide ends
        // at 320 > 300, so it wraps.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + spacing();
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins m = contentsMargins();
    // Includes both margins, since y started below the top one. With 9 px margins and one row 100
    // high starting at rect y 0, the height is 9+100+9 = 118. An empty layout gives 18.
    return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace console
