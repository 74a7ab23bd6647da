// The operator's part in the pump popup, as ModalDriver actions and their pieces: the popup that
// opened, and a click on one of its buttons (which must be enabled).
//
//   ModalDriver driver({pumptest::PopupClicks(&Varnel::VQPopup::AuthButton)});
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "controls/popups/VQButton.h"
#include "controls/popups/VQPopup.h"
#include "controls/tests/widgets/modal_driver.h"

namespace pumptest {

// The modal widget as the pump popup; a failure (and nullptr) when it is another.
inline Varnel::VQPopup* Popup(QWidget* w) {
    auto* popup = qobject_cast<Varnel::VQPopup*>(w);
    EXPECT_NE(popup, nullptr) << "not the pump popup";
    return popup;
}

inline void Click(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled()) << "clicking a disabled button";
    QTest::mouseClick(button, Qt::LeftButton);
}

// The driver's action that clicks one of the pump popup's buttons.
inline ModalDriver::Action PopupClicks(Varnel::VQButton* (Varnel::VQPopup::*button)() const) {
    return [button](QWidget* w) { Click((Popup(w)->*button)()); };
}

}  // namespace pumptest
