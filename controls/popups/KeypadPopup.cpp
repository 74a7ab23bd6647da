/*
 * Builds the keypad form's twelve keys from a layout table read bottom row first. Key clicks and
 * typed characters both go through ProcessKeyPress into the KeypadEntry, and only the number's box
 * is repainted when the entry changes. paintEvent lets PopupForm draw the background first and
 * then draws the entry's text over it.
 */
#include "controls/popups/KeypadPopup.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include "controls/popups/DialogResult.h"
#include "controls/popups/VQButton.h"

namespace Varnel {

namespace {

// Row r of the layout sits at zeroRowY - 56r, so the 1-2-3 row (r = 3) is 168 pixels above the
// CLR-0-. row.
constexpr int kRowStep = 49 + PopupForm::ButtonOffset - 1;  // 56

// The keys row by row from the bottom, left to right.
constexpr char16_t kLayout[4][3] = {
    {KeypadEntry::kClear, u'0', u'.'},
    {u'7', u'8', u'9'},
    {u'4', u'5', u'6'},
    {u'1', u'2', u'3'},
};

}  // namespace

KeypadPopup::KeypadPopup(const QString& backgroundName, QWidget* parent, int decimals, const QString& title,
                         int zeroRowY)
    : PopupForm(backgroundName, parent), _entry(decimals), _font(QStringLiteral("Arial"), 28) {
    setFocusPolicy(Qt::StrongFocus);
    _titleLabel = AddLabel(QRect(6, 5, 200, 18), Qt::AlignCenter, title);
    int i = 0;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QChar key(kLayout[row][column]);
            // kClear has no printable glyph, so its key is captioned "CLR"; every other key shows
            // its own character.
            const QString text = key == QChar(KeypadEntry::kClear) ? QStringLiteral("CLR") : QString(key);
            // kResultNone keeps the keys from closing the form; the same image serves as both the
            // disabled and the enabled look.
            auto* button = new VQButton(QStringLiteral("Button.bmp"), QStringLiteral("Button.bmp"),
                                        QStringLiteral("ButtonPressed.bmp"), kResultNone, text, key, this);
            button->move(ButtonOffset + column * ButtonColumnStep, zeroRowY - row * kRowStep);
            // The lambda captures the key by value, so each button feeds its own character to the
            // entry step.
            connect(button, &VQButton::clicked, this, [this, key] { ProcessKeyPress(key); });
            // i runs from 0 to 11 in layout order, filling all twelve slots of _keys.
            _keys[i++] = button;
        }
    }
}

// This is a linear search that returns the first key with a matching hot key, and nullptr for any
// other character, such as ','.
VQButton* KeypadPopup::KeypadButton(QChar hotKey) const {
    for (VQButton* button : _keys) {
        if (button->HotKey() == hotKey) return button;
    }
    return nullptr;
}

void KeypadPopup::ProcessKeyPress(QChar Key) {
    if (_entry.ProcessKey(Key)) RedrawNumber();
}

void KeypadPopup::RedrawNumber() { update(kNumberRect); }

void KeypadPopup::paintEvent(QPaintEvent* event) {
    PopupForm::paintEvent(event);
    // When only other parts of the form are repainted, the number is not drawn again.
    if (!event->region().intersects(kNumberRect)) return;
    QPainter painter(this);
    painter.setFont(_font);
    painter.setPen(Qt::black);
    // Text() takes the default QLocale here, so the decimal point follows the application's
    // locale.
    painter.drawText(kNumberRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     _entry.Text());
}

void KeypadPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        PopupForm::keyPressEvent(event);
        return;
    }
    QChar key;
    if (event->key() == Qt::Key_Backspace) {
        key = QChar(KeypadEntry::kBackspace);
    } else if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        key = QChar(KeypadEntry::kClear);
    } else if (!event->text().isEmpty()) {
        // Only the first character of the typed text is passed on; KeypadEntry ignores any
        // character that is not a digit, a decimal point or a control code.
        key = event->text().front();
    } else {
        // Keys with no text, such as arrows or function keys, get the dialog's default handling.
        PopupForm::keyPressEvent(event);
        return;
    }
    ProcessKeyPress(key);
}

void KeypadPopup::showEvent(QShowEvent* event) {
    PopupForm::showEvent(event);
    // The keypad buttons never take the focus, so the form must hold it for typed keys to reach
    // keyPressEvent.
    setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace Varnel
