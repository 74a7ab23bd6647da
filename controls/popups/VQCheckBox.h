// VQCheckBox: a toggle button drawn from two embedded images (unchecked, checked) with an
// optional black caption, for the library's popup forms.
//
// The checked state toggles on every click; the form's clicked() handlers may set it after that.
// Its object name (the fourth argument) is how those handlers tell the toggles apart. It never
// takes the keyboard focus. A disabled toggle shows the unchecked image without its caption.
// GUI thread only.
#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QPixmap>
#include <QString>

namespace Varnel {

class VQCheckBox : public QAbstractButton {
    Q_OBJECT

public:
    // Images by resource name ("ButtonHose.bmp", "ButtonHosePressed.bmp" ...), drawn opaque; the
    // toggle takes the enabled image's size.
    VQCheckBox(const QString& EnabledBmpName, const QString& ClickedBmpName, const QString& text,
               const QString& name, QWidget* parent = nullptr);

    // Always u'\0': toggles have no hot key.
    QChar HotKey() const { return _hotKey; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap _enabledBmp;
    QPixmap _clickedBmp;
    QChar _hotKey;
    QFont _font;
};

}  // namespace Varnel
