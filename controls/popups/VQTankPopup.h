// VQTankPopup: the tank popup. The operator keys a whole-number volume into the keypad and
// chooses between a dip reading and a delivery (drop); OK closes it with kResultYes, Cancel and
// Escape with kResultCancel. The tank widget creates it on its first entry, keeps it, and
// zeroes the volume before every showing; the reading or drop choice keeps its last setting.
// GUI thread only.
#pragma once

#include "controls/popups/KeypadPopup.h"

namespace Varnel {

class VQButton;
class VQCheckBox;
class VQTank;

class VQTankPopup : public KeypadPopup {
    Q_OBJECT

public:
    // The form for one tank widget (its parent); titled with the tank's name.
    explicit VQTankPopup(VQTank* pVQTank);

    // Starts a new entry: volume 0, decimal point off, no decimals entered.
    void ZeroVolume();
    // The volume keyed in.
    double Volume() const;
    // Whether the drop (delivery) toggle is checked; TankReading: the reading toggle.
    bool TankDrop() const;
    bool TankReading() const;

    // Checks the toggle clicked ("reading" or "drop") and unchecks the other.
    void CheckBoxClick(VQCheckBox* checkBox);

private:
    VQButton* _cancelButton = nullptr;
    VQButton* _okButton = nullptr;
    VQCheckBox* _dropButton = nullptr;
    VQCheckBox* _readingButton = nullptr;
    VQTank* _pVQTank = nullptr;
};

}  // namespace Varnel
