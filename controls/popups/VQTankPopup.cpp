/*
 * Lays out the tank form: Cancel and OK on the bottom row, and reading and drop toggles of which
 * exactly one stays checked, picked by the clicked box's object name. The keypad takes whole
 * numbers only. ZeroVolume clears the entry before a new showing, and Volume, TankDrop and
 * TankReading read the result back.
 */
#include "controls/popups/VQTankPopup.h"

#include "controls/VQTank.h"
#include "controls/component/Conversions.h"
#include "controls/popups/DialogResult.h"
#include "controls/popups/VQButton.h"
#include "controls/popups/VQCheckBox.h"

namespace Varnel {

namespace {

constexpr int kDecimals = 0;  // volumes are whole numbers
constexpr int kZeroRowY = 312;
constexpr int kBottomRowY = 381;
constexpr int kToggleRowY = 101;
// String table ids of the toggles' captions.
constexpr int kReadingCaption = 14;
constexpr int kDeliveryCaption = 15;

}  // namespace

VQTankPopup::VQTankPopup(VQTank* pVQTank)
    : KeypadPopup(QStringLiteral("TankPopup.bmp"), pVQTank, kDecimals, pVQTank->TankName(),
                  kZeroRowY),
      _pVQTank(pVQTank) {
    _cancelButton =
        new VQButton(QStringLiteral("CancelEnabled.bmp"), QStringLiteral("CancelEnabled.bmp"),
                     QStringLiteral("CancelPressed.bmp"), kResultCancel, QString(), QChar(), this);
    _cancelButton->move(24, kBottomRowY);
    _okButton =
        new VQButton(QStringLiteral("AuthDisabled.bmp"), QStringLiteral("AuthEnabled.bmp"),
                     QStringLiteral("AuthPressed.bmp"), kResultYes, QString(), QChar(), this);
    // OK shows the Authorise images and closes with kResultYes.
    _okButton->move(127, kBottomRowY);

    _readingButton =
        new VQCheckBox(QStringLiteral("ButtonHose.bmp"), QStringLiteral("ButtonHosePressed.bmp"),
                       StringFromResource(kReadingCaption), QStringLiteral("reading"), this);
    _readingButton->move(ButtonOffset, kToggleRowY);
    _dropButton =
        new VQCheckBox(QStringLiteral("ButtonHose.bmp"), QStringLiteral("ButtonHosePressed.bmp"),
                       StringFromResource(kDeliveryCaption), QStringLiteral("drop"), this);
    _dropButton->move(110, kToggleRowY);
    // Reading is checked at the start; ZeroVolume leaves the toggles alone, so a later showing
    // keeps the last choice.
    _readingButton->setChecked(true);
    // The captured box tells CheckBoxClick which toggle was clicked.
    for (VQCheckBox* box : {_readingButton, _dropButton}) {
        connect(box, &VQCheckBox::clicked, this, [this, box] { CheckBoxClick(box); });
    }
}

void VQTankPopup::CheckBoxClick(VQCheckBox* checkBox) {
    // The object name set at construction picks the choice; any box not named "reading" counts as
    // drop.
    const bool reading = checkBox->objectName() == QLatin1String("reading");
    _readingButton->setChecked(reading);
    _dropButton->setChecked(!reading);
}

void VQTankPopup::ZeroVolume() {
    // RedrawNumber makes the cleared entry appear on the keypad.
    MutableEntry().Clear();
    RedrawNumber();
}

double VQTankPopup::Volume() const {
    return Entry().Value();
}

bool VQTankPopup::TankDrop() const {
    return _dropButton->isChecked();
}

bool VQTankPopup::TankReading() const {
    return _readingButton->isChecked();
}

}  // namespace Varnel
