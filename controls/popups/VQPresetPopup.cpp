/*
 * Lays out the preset form: three result buttons on the bottom row, four hose toggles captioned
 * with their grades, and value and volume type toggles that act as a pair. The keypad entry starts
 * with the decimals of the pump's value format. Switching type through CheckBoxClick gives the
 * entry the other format's decimals and redraws the number. Once the dialog has closed, ValueLimit
 * reads the value toggle and HoseMask packs the checked hoses into bits 0 to 3.
 */
#include "controls/popups/VQPresetPopup.h"

#include <QLocale>

#include "controls/VQPump.h"
#include "controls/popups/DialogResult.h"
#include "controls/popups/VQButton.h"
#include "controls/popups/VQCheckBox.h"

namespace Varnel {

namespace {

// The button row of the 438-pixel form sits 49 pixels for the buttons, plus ButtonOffset, above
// the bottom.
constexpr int kBottomRowY = 438 - 49 - PopupForm::ButtonOffset;  // 381
// The keypad's zero row sits 56 pixels plus a 3-pixel gap above the button row: 381 - 59 = 322.
constexpr int kZeroRowY = kBottomRowY - 56 - 3;                // 322
// The hose toggles: 2 columns, x 8 and 110 (95 + 16 - 1); hoses 1-2 at y 91, 3-4 at y 121.
constexpr QPoint kHoseAt[4] = {{8, 91}, {110, 91}, {8, 121}, {110, 121}};

}  // namespace

VQPresetPopup::VQPresetPopup(VQPump* pVQPump)
    : KeypadPopup(QStringLiteral("PresetPopup.bmp"), pVQPump, VQPump::FormatToDecimals(pVQPump->ValueDspFormat()),
                  pVQPump->PumpName(), kZeroRowY),
      _pVQPump(pVQPump) {
    _authButton = new VQButton(QStringLiteral("AuthDisabled.bmp"), QStringLiteral("AuthEnabled.bmp"),
                               QStringLiteral("AuthPressed.bmp"), kResultYes, QString(), QChar(), this);
    _presetButton = new VQButton(QStringLiteral("PresetDisabled.bmp"), QStringLiteral("PresetEnabled.bmp"),
                                 QStringLiteral("PresetPressed.bmp"), kResultNo, QString(), QChar(), this);
    _cancelButton = new VQButton(QStringLiteral("CancelEnabled.bmp"), QStringLiteral("CancelEnabled.bmp"),
                                 QStringLiteral("CancelPressed.bmp"), kResultCancel, QString(), QChar(), this);
    _authButton->move(ButtonOffset, kBottomRowY);
    _presetButton->move(ButtonOffset + ButtonColumnStep, kBottomRowY);
    _cancelButton->move(ButtonOffset + 2 * ButtonColumnStep, kBottomRowY);

    for (int hose = 1; hose <= 4; ++hose) {
        QString grade;
        // A result of 0 from GetHoseGrade means `grade` was filled; any other result gives the
        // hose no caption and leaves it disabled and unchecked.
        const bool known = pVQPump->GetHoseGrade(hose, grade) == 0;
        auto* button = new VQCheckBox(QStringLiteral("ButtonHose.bmp"), QStringLiteral("ButtonHosePressed.bmp"),
                                      known ? grade : QString(), QStringLiteral("H%1").arg(hose), this);
        button->move(kHoseAt[hose - 1]);
        button->setEnabled(known);
        // Every hose with a known grade starts checked; for example, grades for hoses 1 and 3 only
        // give HoseMask 1 | 4 = 5.
        button->setChecked(known);
        _hoseButtons[hose - 1] = button;
    }

    const QLocale locale;
    // The volume caption follows the system locale ("L" for metric, "G" otherwise), and the value
    // caption shows the locale's currency symbol.
    _volumeButton = new VQCheckBox(QStringLiteral("ButtonType.bmp"), QStringLiteral("ButtonTypePressed.bmp"),
                                   locale.measurementSystem() == QLocale::MetricSystem ? QStringLiteral("L")
                                                                                       : QStringLiteral("G"),
                                   QStringLiteral("TL"), this);
    _valueButton = new VQCheckBox(QStringLiteral("ButtonType.bmp"), QStringLiteral("ButtonTypePressed.bmp"),
                                  locale.currencySymbol(), QStringLiteral("T$"), this);
    _volumeButton->move(ButtonOffset, 58);
    _valueButton->move(ButtonOffset, 28);
    // Both toggles route their clicks to CheckBoxClick, which forces exactly one of the pair on,
    // so clicking the checked one leaves it checked.
    connect(_volumeButton, &VQCheckBox::clicked, this, [this] { CheckBoxClick(_volumeButton); });
    connect(_valueButton, &VQCheckBox::clicked, this, [this] { CheckBoxClick(_valueButton); });

    _valueButton->setChecked(true);
    // A hose whose grade could not be read stays disabled, so the operator cannot uncheck hose 1
    // in that case.
    _hoseButtons[0]->setChecked(true);  // also when hose 1's grade could not be read
}

void VQPresetPopup::CheckBoxClick(VQCheckBox* sender) {
    // The toggle that was clicked decides the type, whatever its own checked state was after the
    // click.
    const bool value = sender == _valueButton;
    _valueButton->setChecked(value);
    _volumeButton->setChecked(!value);
    const int32_t format = value ? _pVQPump->ValueDspFormat() : _pVQPump->VolumeDspFormat();
    // The entry takes the decimals of the chosen type's format; for example, choosing volume uses
    // VolumeDspFormat. RedrawNumber then shows the entry in that form.
    MutableEntry().SetDecimals(VQPump::FormatToDecimals(format));
    RedrawNumber();
}

bool VQPresetPopup::ValueLimit() const { return _valueButton->isChecked(); }

uint8_t VQPresetPopup::HoseMask() const {
    uint8_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        // Hose i + 1 maps to bit i: hoses 1 and 4 checked give 1 | 8 = 9.
        if (_hoseButtons[i]->isChecked()) mask |= static_cast<uint8_t>(1u << i);
    }
    return mask;
}

}  // namespace Varnel
