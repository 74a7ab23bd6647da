// The operator's part in the tank entry, as ModalDriver actions: keying into the tank popup and
// answering the message box that follows (recording what it said).
//
//   std::vector<tank_test::Shown> shown;
//   ModalDriver driver({tank_test::InPopup([](VQTankPopup& p) { tank_test::Key(p, u"1500"); }),
//                       tank_test::Answer(QMessageBox::Yes, &shown)});
//   tank.DoPopup();
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/popups/DialogResult.h"
#include "controls/popups/VQButton.h"
#include "controls/popups/VQCheckBox.h"
#include "controls/popups/VQTankPopup.h"
#include "controls/tests/widgets/modal_driver.h"

namespace tank_test {

// A message box as the operator saw it.
struct Shown {
    QString caption, text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

// Clicks the popup's keypad keys ('0' to '9', '.').
inline void Key(Varnel::VQTankPopup& popup, const std::u16string& keys) {
    for (char16_t k : keys) {
        Varnel::VQButton* button = popup.KeypadButton(QChar(k));
        ASSERT_NE(button, nullptr) << "no key " << char(k);
        button->click();
    }
}

// The "reading" or "drop" toggle.
inline Varnel::VQCheckBox* Toggle(Varnel::VQTankPopup& popup, const char* name) {
    return popup.findChild<Varnel::VQCheckBox*>(QLatin1String(name));
}

// In the tank popup: `act`, then OK (or Cancel). `act` may destroy the popup with its widget.
inline ModalDriver::Action InPopup(std::function<void(Varnel::VQTankPopup&)> act, bool ok = true) {
    return [act = std::move(act), ok](QWidget* modal) {
        auto* popup = qobject_cast<Varnel::VQTankPopup*>(modal);
        ASSERT_NE(popup, nullptr) << "not the tank popup: " << modal->metaObject()->className();
        QPointer<Varnel::VQTankPopup> alive(popup);
        act(*popup);
        if (alive.isNull()) return;
        const int result = ok ? Varnel::kResultYes : Varnel::kResultCancel;
        for (auto* button : popup->findChildren<Varnel::VQButton*>()) {
            if (button->Result() == result) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button closing with " << result;
    };
}

// In a message box: records it in `shown`, runs `meanwhile` (which may destroy the box with its
// widget), then clicks `button`, or OK when the box has no such button.
inline ModalDriver::Action Answer(
    QMessageBox::StandardButton button, std::vector<Shown>* shown,
    std::function<void()> meanwhile = [] {}) {
    return [button, shown, meanwhile = std::move(meanwhile)](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << "not a message box: " << modal->metaObject()->className();
        shown->push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
        QPointer<QMessageBox> alive(box);
        meanwhile();
        if (alive.isNull()) return;
        QAbstractButton* pressed =
            box->button(box->standardButtons() & button ? button : QMessageBox::Ok);
        ASSERT_NE(pressed, nullptr);
        pressed->click();
    };
}

}  // namespace tank_test
