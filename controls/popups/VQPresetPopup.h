// VQPresetPopup: the preset popup. A limit keyed in on the keypad, its type (value "T$" or
// volume "TL"), the hoses it applies to (1 to 4, each labelled with its grade), and the buttons
// Authorise (kResultYes), Preset (kResultNo) and Cancel (kResultCancel, also Escape).
//
// The pump widget creates one for each preset from the pump's display formats and hoses, shows
// it and reads Limit, ValueLimit and HoseMask back. The limit has the decimals of the pump's
// value format (value type) or volume format (volume type). GUI thread only.
#pragma once

#include <cstdint>

#include "controls/popups/KeypadPopup.h"

namespace Varnel {

class VQCheckBox;
class VQPump;

class VQPresetPopup : public KeypadPopup {
    Q_OBJECT

public:
    // Asks the pump for the grade of hoses 1 to 4 (GetHoseGrade): a hose whose grade cannot be
    // read is disabled and unchecked. Starts with the value type and hose 1 checked.
    explicit VQPresetPopup(VQPump* pVQPump);

    double Limit() const { return Entry().Value(); }
    bool ValueLimit() const;
    // The checked hoses: hose 1 -> 1, 2 -> 2, 3 -> 4, 4 -> 8.
    uint8_t HoseMask() const;

    VQButton* AuthButton() const { return _authButton; }
    VQButton* PresetButton() const { return _presetButton; }
    VQButton* CancelButton() const { return _cancelButton; }
    VQCheckBox* HoseButton(int hose) const { return _hoseButtons[hose - 1]; }
    VQCheckBox* ValueButton() const { return _valueButton; }
    VQCheckBox* VolumeButton() const { return _volumeButton; }

private:
    // The type switch of the two type toggles.
    void CheckBoxClick(VQCheckBox* sender);

    VQPump* _pVQPump;
    VQButton* _cancelButton;
    VQButton* _presetButton;
    VQButton* _authButton;
    VQCheckBox* _hoseButtons[4];
    VQCheckBox* _valueButton;
    VQCheckBox* _volumeButton;
};

}  // namespace Varnel
