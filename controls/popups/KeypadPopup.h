// KeypadPopup: the keypad form under the preset and tank popups. It owns the number being keyed
// in (a KeypadEntry), the twelve keypad VQButtons (digits, "." and CLR), the title label, and
// the number's box, where the number is drawn right-aligned in "Arial" 28 points.
//
// Keypad clicks and typed characters both go through ProcessKeyPress, the one entry step: a
// click passes the button's hot key; a typed key its character (Backspace as 8, Ctrl+A as 1).
// The form takes the keyboard focus when shown. GUI thread only.
#pragma once

#include <QFont>
#include <QRect>

#include "controls/popups/KeypadEntry.h"
#include "controls/popups/PopupForm.h"

class QLabel;

namespace Varnel {

class VQButton;

class KeypadPopup : public PopupForm {
    Q_OBJECT

public:
    // Where the number is drawn; a change of the number repaints exactly this box.
    static constexpr QRect kNumberRect{54, 32, 154, 53};

    // The entry step for one key (see KeypadEntry::ProcessKey); repaints the number when it
    // changed.
    void ProcessKeyPress(QChar Key);

    const KeypadEntry& Entry() const { return _entry; }

    // The keypad button with this hot key ('0' to '9', '.', or KeypadEntry::kClear), or nullptr.
    VQButton* KeypadButton(QChar hotKey) const;

protected:
    // A form on `backgroundName` with a number of `decimals` decimals and the title `title`
    // (x 6, y 5, 200 x 18, centred, sunken). The keypad's bottom row (CLR, 0, ".") sits at
    // y = zeroRowY in the columns x 8, 76, 144; the rows 7-8-9, 4-5-6 and 1-2-3 are 56 pixels
    // apart above it.
    KeypadPopup(const QString& backgroundName, QWidget* parent, int decimals, const QString& title,
                int zeroRowY);

    KeypadEntry& MutableEntry() { return _entry; }
    // Repaints the number's box.
    void RedrawNumber();

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QLabel* _titleLabel = nullptr;

private:
    KeypadEntry _entry;
    QFont _font;
    VQButton* _keys[12] = {};
};

}  // namespace Varnel
