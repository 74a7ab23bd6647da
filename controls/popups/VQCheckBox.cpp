/*
 * Makes a checkable QAbstractButton from two opaque images and sizes it to the unchecked one. It
 * shows the checked image while checked and reuses the shared caption font. In the checked state
 * the caption takes the same extra pixel of offset that a pressed button uses.
 */
#include "controls/popups/VQCheckBox.h"

#include <QPainter>

#include "controls/images/Images.h"
#include "controls/popups/ImageButtonText.h"

namespace Varnel {

VQCheckBox::VQCheckBox(const QString& EnabledBmpName, const QString& ClickedBmpName, const QString& text,
                       const QString& name, QWidget* parent)
    : QAbstractButton(parent),
      _enabledBmp(VarnelImage(EnabledBmpName, Transparency::kOpaque)),
      _clickedBmp(VarnelImage(ClickedBmpName, Transparency::kOpaque)),
      _font(detail::ImageButtonFont(text)) {
    setCheckable(true);
    setText(text);
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    // A null unchecked image falls back to 95 x 23.
    setFixedSize(_enabledBmp.isNull() ? QSize(95, 23) : _enabledBmp.size());
}

QSize VQCheckBox::sizeHint() const { return size(); }

void VQCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) {
        painter.drawPixmap(0, 0, _enabledBmp);
        return;
    }
    painter.drawPixmap(0, 0, isChecked() ? _clickedBmp : _enabledBmp);
    // While checked, the caption sits two pixels in from the corner instead of one, like a pressed
    // VQButton.
    detail::DrawImageButtonText(painter, size(), text(), _font, isChecked());
}

}  // namespace Varnel
