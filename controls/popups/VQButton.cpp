/*
 * Loads three opaque images and sizes the button to the enabled one. Painting shows the disabled
 * image alone, or the enabled or pressed image with the caption. Every click calls
 * CloseWindowWithResult, which ends the enclosing QDialog with the button's result unless that
 * result is kResultNone.
 */
#include "controls/popups/VQButton.h"

#include <QDialog>
#include <QPainter>

#include "controls/images/Images.h"
#include "controls/popups/DialogResult.h"
#include "controls/popups/ImageButtonText.h"

namespace Varnel {

VQButton::VQButton(const QString& DisabledBmpName, const QString& EnabledBmpName, const QString& ClickedBmpName,
                   int Result, const QString& text, QChar HotKey, QWidget* parent)
    : QAbstractButton(parent),
      _disabledBmp(VarnelImage(DisabledBmpName, Transparency::kOpaque)),
      _enabledBmp(VarnelImage(EnabledBmpName, Transparency::kOpaque)),
      _clickedBmp(VarnelImage(ClickedBmpName, Transparency::kOpaque)),
      _hotKey(HotKey),
      _result(Result),
      _font(detail::ImageButtonFont(text)) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    // A null enabled image falls back to 61 x 49, the button width that PopupForm's column step
    // counts on.
    setFixedSize(_enabledBmp.isNull() ? QSize(61, 49) : _enabledBmp.size());
    // done() only hides the window and ends its exec() loop: handlers connected later still run
    // before exec() returns.
    connect(this, &QAbstractButton::clicked, this, &VQButton::CloseWindowWithResult);
}

// Reporting the fixed size keeps layouts from stretching or shrinking the image.
QSize VQButton::sizeHint() const { return size(); }

void VQButton::CloseWindowWithResult() {
    if (_result == kResultNone) return;
    // When the top-level window is not a QDialog, a click does nothing beyond emitting clicked().
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(_result);
}

void VQButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A disabled button shows no caption.
    if (!isEnabled()) {
        painter.drawPixmap(0, 0, _disabledBmp);
        return;
    }
    painter.drawPixmap(0, 0, isDown() ? _clickedBmp : _enabledBmp);
    // isDown() is true while the mouse is held on the button, so the caption shifts together with
    // the pressed image.
    detail::DrawImageButtonText(painter, size(), text(), _font, isDown());
}

}  // namespace Varnel
