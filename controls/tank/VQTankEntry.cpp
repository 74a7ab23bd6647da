// VQTank: the tank entry. The operator keys a delivery (drop) or a dip reading into the tank
// popup; the figure is checked against the capacity, confirmed and sent with TankDrop.
//
// The popup and the message boxes run nested event loops in which the component keeps
// delivering status events (and may take the tank offline), and in which the host may even
// destroy this widget: after each one the widget checks it is still there.
#include <QDateTime>
#include <QMessageBox>
#include <QPointer>

#include "controls/Quendril.h"
#include "controls/VQTank.h"
#include "controls/component/Conversions.h"
#include "controls/popups/DialogResult.h"
#include "controls/popups/VQTankPopup.h"
#include "controls/tank/TankTexts.h"

namespace Varnel {

namespace {

// String table ids.
constexpr int kReadingCaption = 14;
constexpr int kDeliveryCaption = 15;
constexpr int kConfirmDrop = 16;
constexpr int kConfirmReading = 17;
constexpr int kRefuseDrop = 18;
constexpr int kRefuseReading = 19;

constexpr int32_t kRefused = 7;

// Shows a modal message box over `parent` and returns the button chosen; the box is deleted
// with `parent` if the host destroys it meanwhile.
QMessageBox::StandardButton Ask(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                const QString& text, QMessageBox::StandardButtons buttons) {
    QPointer<QMessageBox> box = new QMessageBox(icon, caption, text, buttons, parent);
    const auto answer = static_cast<QMessageBox::StandardButton>(box->exec());
    delete box;
    return answer;
}

}  // namespace

int32_t VQTank::DoPopup() {
    QPointer<VQTank> self(this);
    if (_pPopup == nullptr) _pPopup = new VQTankPopup(this);
    _pPopup->ZeroVolume();
    _pPopup->update();
    const int result = _pPopup->ExecOver(this);
    if (!self || result != kResultYes) return 0;

    const double V = _pPopup->Volume();
    const bool drop = _pPopup->TankDrop();
    const QString caption = _name + QStringLiteral(" - ") +
                            StringFromResource(drop ? kDeliveryCaption : kReadingCaption);
    // The check uses the values held now: status events may have changed them while the popup
    // was open. A reading travels as a drop of the negated volume, which sets the tank's volume
    // to V.
    const double newVolume = V + _gaugeVolume;
    const bool refused = drop ? V <= 0 || newVolume > _capacity : V <= 0 || V > _capacity;
    if (refused) {
        const QString text =
            drop ? FormatMessage(StringFromResource(kRefuseDrop), {V, newVolume, _capacity})
                 : FormatMessage(StringFromResource(kRefuseReading), {V, _capacity});
        Ask(this, QMessageBox::Critical, caption, text, QMessageBox::Ok);
        return kRefused;
    }
    const QString question = drop ? FormatMessage(StringFromResource(kConfirmDrop), {V, newVolume})
                                  : FormatMessage(StringFromResource(kConfirmReading), {V});
    const auto answer =
        Ask(this, QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No);
    if (self && answer == QMessageBox::Yes && _Quendril) {
        const QDateTime now = QDateTime::currentDateTime();
        _Quendril->TankDrop(_ID, drop ? V : -V, now, QLatin1String(""), QLatin1String(""), now,
                            QLatin1String(""), 0.0);
    }
    return 0;
}

}  // namespace Varnel
