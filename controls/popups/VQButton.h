// VQButton: a push button drawn entirely from three embedded images (disabled, enabled,
// pressed), with an optional black caption and a hot key, for the library's popup forms.
//
// It never takes the keyboard focus. A button built with a dialog result other than
// kResultNone closes its window with that result when clicked (QDialog::done); clicked()
// handlers still run before the window's exec() returns. GUI thread only.
#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QPixmap>
#include <QString>

namespace Varnel {

class VQButton : public QAbstractButton {
    Q_OBJECT

public:
    // Images by resource name ("AuthEnabled.bmp" ...), drawn opaque; the button takes the
    // enabled image's size. result: a DialogResult. HotKey: the character a keypad passes to
    // its entry step for this button (u'\0' for none).
    VQButton(const QString& DisabledBmpName, const QString& EnabledBmpName, const QString& ClickedBmpName,
             int Result, const QString& text, QChar HotKey, QWidget* parent = nullptr);

    QChar HotKey() const { return _hotKey; }
    int Result() const { return _result; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void CloseWindowWithResult();

    QPixmap _disabledBmp;
    QPixmap _enabledBmp;
    QPixmap _clickedBmp;
    QChar _hotKey;
    int _result;
    QFont _font;
};

}  // namespace Varnel
