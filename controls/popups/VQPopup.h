// VQPopup: the pump popup. The pump's name, the list of its current and stacked deliveries
// (newest on top) and the buttons Stop (kResultNo), Authorise (kResultYes), Stack (kResultRetry)
// and Cancel (kResultCancel, also Escape). Choosing a delivery in the list closes it with
// kResultOK and SelectedDelivery() tells which.
//
// The pump widget creates it on its first popup, keeps it, and calls Refresh() before every
// showing: the popup then works on that snapshot of the pump while the pump goes on changing.
// GUI thread only.
#pragma once

#include <memory>

#include "controls/popups/PopupForm.h"

class QLabel;

namespace Varnel {

class VQButton;
class VQDelListBox;
class VQDelivery;
class VQPump;

class VQPopup : public PopupForm {
    Q_OBJECT

public:
    explicit VQPopup(VQPump* pVQPump);

    // Enables the buttons from the pump's state and deliveries and refills the list from them,
    // selecting the top row.
    void Refresh();

    // The delivery chosen in the list last (nullptr until one is); kept between showings.
    std::shared_ptr<VQDelivery> SelectedDelivery() const { return _selectedDelivery; }

    VQButton* StopButton() const { return _stopButton; }
    VQButton* AuthButton() const { return _authButton; }
    VQButton* StackButton() const { return _stackButton; }
    VQButton* CancelButton() const { return _cancelButton; }
    VQDelListBox* DeliveryList() const { return _delList; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    VQButton* _cancelButton;
    VQButton* _authButton;
    VQButton* _stackButton;
    VQButton* _stopButton;
    VQDelListBox* _delList;
    VQPump* _pVQPump;
    QLabel* _descLabel;
    QLabel* _volumeLabel;
    QLabel* _valueLabel;
    std::shared_ptr<VQDelivery> _selectedDelivery;
};

}  // namespace Varnel
