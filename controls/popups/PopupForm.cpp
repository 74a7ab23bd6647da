/*
 * Sets up a frameless modal dialog the size of its opaque background image and paints that image
 * at the origin. reject is mapped to kResultCancel. ExecOver centres the form over a control and
 * runs it, guarding against the form being deleted while exec() runs.
 */
#include "controls/popups/PopupForm.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include "controls/images/ArialFont.h"
#include "controls/images/Images.h"
#include "controls/popups/DialogResult.h"

namespace Varnel {

PopupForm::PopupForm(const QString& backgroundName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      _backGroundBmp(VarnelImage(backgroundName, Transparency::kOpaque)) {
    setModal(true);
    // A null background pixmap gives a 200 x 200 form.
    setFixedSize(_backGroundBmp.isNull() ? QSize(200, 200) : _backGroundBmp.size());
}

QLabel* PopupForm::AddLabel(const QRect& rect, Qt::Alignment alignment, const QString& text) {
    auto* label = new QLabel(text, this);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(alignment);
    // Captions use 11-pixel Arial.
    label->setFont(ArialPixels(11));
    label->setGeometry(rect);
    return label;
}

void PopupForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, _backGroundBmp);
}

void PopupForm::reject() { done(kResultCancel); }

int PopupForm::ExecOver(QWidget* control) {
    if (control != nullptr) {
        const QPoint centre = control->mapToGlobal(control->rect().center());
        // For example, a 216 x 300 form over a control centred at (500, 400) moves to (392, 250).
        move(centre - QPoint(width() / 2, height() / 2));
    }
    QPointer<PopupForm> guard(this);
    const int result = exec();
    // The QPointer becomes null if the form is deleted inside its own event loop, so the result
    // then falls back to kResultCancel.
    return guard.isNull() ? kResultCancel : result;
}

}  // namespace Varnel
