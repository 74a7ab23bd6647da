/*
 * Builds the pump popup's delivery list, four result buttons and three caption labels over the
 * popup bitmap. On each Refresh it enables the buttons from the pump's state, its popup and stack
 * modes and whether any delivery is in state 1, then refills the list with the pump's deliveries
 * in reverse order. A delivery chosen in the list is stored in _selectedDelivery before the dialog
 * closes with kResultOK. Focus is moved back to the list on show, on activation and after each
 * refresh, so that Enter and the digit keys reach it.
 */
#include "controls/popups/VQPopup.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

#include "controls/VQPump.h"
#include "controls/component/Conversions.h"
#include "controls/popups/DialogResult.h"
#include "controls/popups/VQButton.h"
#include "controls/popups/VQDelListBox.h"
#include "controls/pump/VQDelivery.h"

namespace Varnel {

namespace {

// String table ids of the column captions, read through StringFromResource.
enum String { kVolumeCaption = 3, kValueCaption = 4 };

}  // namespace

VQPopup::VQPopup(VQPump* pVQPump) : PopupForm(QStringLiteral("Popup.bmp"), pVQPump), _pVQPump(pVQPump) {
    // The list first: the buttons overlap its last pixels and stay on top.
    _delList = new VQDelListBox(pVQPump, this);
    // The list spans the form's width less 15 and its height less 80, starting at y 28, below the
    // caption labels at y 5 to 23.
    _delList->setGeometry(ButtonOffset, 28, width() - 15, height() - 80);
    _delList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // One row for all buttons, 49 pixels up from the bottom and then ButtonOffset more; each
    // button sits ButtonColumnStep to the right of the one before.
    const int buttonsY = height() - 49 - ButtonOffset;
    _stopButton = new VQButton(QStringLiteral("StopDisabled.bmp"), QStringLiteral("StopEnabled.bmp"),
                               QStringLiteral("StopPressed.bmp"), kResultNo, QString(), QChar(), this);
    _authButton = new VQButton(QStringLiteral("AuthDisabled.bmp"), QStringLiteral("AuthEnabled.bmp"),
                               QStringLiteral("AuthPressed.bmp"), kResultYes, QString(), QChar(), this);
    _stackButton = new VQButton(QStringLiteral("StackDisabled.bmp"), QStringLiteral("StackEnabled.bmp"),
                                QStringLiteral("StackPressed.bmp"), kResultRetry, QString(), QChar(), this);
    // Cancel uses the enabled image for its disabled state too; Refresh never changes its enabled
    // state.
    _cancelButton = new VQButton(QStringLiteral("CancelEnabled.bmp"), QStringLiteral("CancelEnabled.bmp"),
                                 QStringLiteral("CancelPressed.bmp"), kResultCancel, QString(), QChar(), this);
    _stopButton->move(ButtonOffset, buttonsY);
    _authButton->move(ButtonOffset + ButtonColumnStep, buttonsY);
    _stackButton->move(ButtonOffset + 2 * ButtonColumnStep, buttonsY);
    _cancelButton->move(ButtonOffset + 3 * ButtonColumnStep, buttonsY);

    _descLabel = AddLabel(QRect(6, 5, 120, 18), Qt::AlignCenter, pVQPump->PumpName());
    _volumeLabel = AddLabel(QRect(127, 5, 62, 18), Qt::AlignRight | Qt::AlignVCenter, StringFromResource(kVolumeCaption));
    _valueLabel = AddLabel(QRect(190, 5, 65, 18), Qt::AlignRight | Qt::AlignVCenter, StringFromResource(kValueCaption));

    // The delivery is stored before done(), so SelectedDelivery() already holds it when the
    // caller's exec returns kResultOK.
    connect(_delList, &VQDelListBox::DeliverySelected, this, [this](std::shared_ptr<VQDelivery> del) {
        _selectedDelivery = std::move(del);
        done(kResultOK);
    });
}

void VQPopup::Refresh() {
    const auto& deliveries = _pVQPump->Deliveries();
    // A delivery in state 1 counts as current. With one present, Authorise stays off in states 3,
    // 5 and 6, and Stack can be on.
    const bool current = std::any_of(deliveries.begin(), deliveries.end(),
                                     [](const auto& del) { return del->_deliveryState == 1; });
    const int16_t state = _pVQPump->PumpState();
    // Authorise is on in states 3 or 6 with no current delivery, in state 5 with none and the
    // preset popup mode, or in state 9 always; for example, state 5 in any other popup mode leaves
    // it off.
    _authButton->setEnabled(((state == 6 || state == 3) && !current) ||
                            (state == 5 && !current && _pVQPump->PopupMode() == VQPump::POPUP_PRESET) || state == 9);
    _stopButton->setEnabled(state == 3 || state == 5 || state == 6 || state == 7 || state == 8 || state == 10 ||
                            (state == 9 && _pVQPump->CurHoseID() != -1));
    // Stack needs a current delivery and stack mode 2 or 3.
    _stackButton->setEnabled(current && (_pVQPump->StackMode() == 2 || _pVQPump->StackMode() == 3));

    // The name and captions as they are now (the pump may have been renamed, the language
    // changed, since the popup was built).
    _descLabel->setText(_pVQPump->PumpName());
    _volumeLabel->setText(StringFromResource(kVolumeCaption));
    _valueLabel->setText(StringFromResource(kValueCaption));

    // The pump's list is reversed, so its last delivery becomes row 0, which is then selected.
    _delList->SetDeliveries({deliveries.rbegin(), deliveries.rend()});
    if (_delList->count() > 0) _delList->setCurrentRow(0);
    _delList->setFocus();
}

void VQPopup::showEvent(QShowEvent* event) {
    PopupForm::showEvent(event);
    _delList->setFocus();
}

void VQPopup::changeEvent(QEvent* event) {
    PopupForm::changeEvent(event);
    // Only the activation half of the change is handled; losing activation leaves focus alone.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) _delList->setFocus();
}

}  // namespace Varnel
