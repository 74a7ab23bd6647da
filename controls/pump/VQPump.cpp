// VQPump: construction, binding and loading, the calling flash, painting, the click policy, the
// pump popup's results and number formatting. The table-made parts (full constructor, sinks,
// operations) are in VQPumpTable.cpp.in.
#include "controls/VQPump.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "controls/Quendril.h"
#include "controls/component/PackageVersion.h"
#include "controls/popups/DialogResult.h"
#include "controls/popups/VQPopup.h"
#include "controls/popups/VQPresetPopup.h"
#include "controls/pump/Beep.h"
#include "controls/pump/PumpFacePainter.h"
#include "controls/pump/PumpToolTip.h"
#include "controls/pump/VQDelivery.h"

namespace Varnel {

namespace {

// sizeHint returns this same size, and InitializeControl fixes the widget to it.
constexpr QSize kPumpSize{80, 80};
// Flash period in milliseconds: each tick toggles the lit state, so one on-and-off cycle takes two
// seconds.
constexpr int kCallingInterval = 1000;
// The pump state that the calling flash follows.
constexpr int32_t kCallingState = 6;
// The CancelAuthorise result on which a click falls back to TempStop.
constexpr int32_t kRefusedWhileDelivering = 25;
// The delivery-read result that ends ReadDeliveries' loop without an error.
constexpr int32_t kNotFound = -106;

// Linear search over a short literal list of states.
bool IsOneOf(int32_t state, std::initializer_list<int32_t> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

}  // namespace

// The tooltip cache is created once here and owned by the widget.
VQPump::VQPump(QWidget* parent) : QWidget(parent), _toolTip(std::make_unique<PumpToolTipCache>()) {
    InitializeControl();
}

void VQPump::InitializeControl() {
    setFixedSize(kPumpSize);
    // Tooltip stays up for 10 000 ms.
    setToolTipDuration(10000);
    // The tooltip shows over an inactive window too.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    _callingTimer.setInterval(kCallingInterval);
    // The timer is connected here but is started only by StartCalling.
    connect(&_callingTimer, &QTimer::timeout, this, &VQPump::CallingTimerTick);
}

// Removing the widget from its component keeps the component from calling a destroyed widget.
VQPump::~VQPump() { Unregister(); }

void VQPump::Unregister() {
    // Without a bound component there is nothing to remove.
    if (_Quendril) _Quendril->RemoveVQPump(this);
}

QSize VQPump::sizeHint() const { return kPumpSize; }

// ---- binding and loading ---------------------------------------------------------------------

void VQPump::SetID(int32_t value) {
    // Setting the same ID does nothing: no reset and no re-read.
    if (value == _ID) return;
    // An ID of -1 unbinds first; LoadProperties then sees -1 and only resets.
    if (value == -1) Unregister();
    // What the widget holds belongs to the old pump: kept, it would skip the new pump's read
    // and show the old number, name and deliveries.
    _callingTimer.stop();
    _deliveries.clear();
    Reset();
    _ID = value;
    LoadProperties();
}

void VQPump::SetQuendril(Varnel::Quendril* value) {
    // A component left behind would keep calling this widget, and after the widget is gone
    // call freed memory.
    if (_Quendril && _Quendril != value) Unregister();
    _Quendril = value;
    // A null component makes LoadProperties reset the widget.
    LoadProperties();
}

Quendril* VQPump::BoundQuendril() const { return _Quendril; }

void VQPump::SetIsCurrentPump(bool value) {
    // Repaints only when the flag actually changes.
    if (value == _isCurrent) return;
    _isCurrent = value;
    update();
}

// Registers with the component whenever both a component and an ID are set. Without them, or on
// any failed read, it ends in Reset.
void VQPump::LoadProperties() {
    if (_Quendril && _ID != -1) {
        _Quendril->AddVQPump(this);
        // A pump whose number, physical number and state show it was loaded already skips both
        // reads. It only resynchronises the flash and redraws.
        if (_number >= 1 && _physicalNumber >= 1 && _state > 1) {
            FollowCallingState();
            update();
            return;
        }
        // The display formats are read into int16_t locals and copied into the fields only when
        // the call succeeds.
        int16_t priceFormat = 0;
        int16_t volumeFormat = 0;
        int16_t valueFormat = 0;
        const int32_t res = _Quendril->GetPumpProperties(
            _ID, _number, _name, _physicalNumber, _side, _address, _priceLevel1, _priceLevel2, priceFormat,
            volumeFormat, valueFormat, _type, _portID, _attendantID, _authMode, _stackMode, _prepayAllowed,
            _preauthAllowed);
        if (res == 0) {
            _priceDspFormat = priceFormat;
            _volumeDspFormat = volumeFormat;
            _valueDspFormat = valueFormat;
            _name = _name.trimmed();
            // A failed status read falls through to Reset, so a pump whose status cannot be read
            // shows no number or figures.
            if (ReloadProperties() == 0) return;
        }
    }
    Reset();
}

// Puts every field back to its empty value, with -1 for an absent ID, tag or port, as the
// tooltip's tests expect. The default formats 1, 9 and 10 map through FormatToDecimals to 3, 3 and
// 2 decimals.
void VQPump::Reset() {
    _number = 0;
    _name = QLatin1String("");
    _physicalNumber = 0;
    _side = 0;
    _address = 0;
    _priceLevel1 = 0;
    _priceLevel2 = 0;
    _type = 0;
    _portID = -1;
    _authMode = 0;
    _stackMode = 0;
    _prepayAllowed = 0;
    _preauthAllowed = 0;
    _state = 0;
    _reservedFor = 0;
    _reservedBy = -1;
    _curHoseID = -1;
    _curHose = 0;
    _curGradeName = QLatin1String("");
    _curShortGradeName = QLatin1String("");
    _curGradeID = -1;
    _curPriceLevel = 1;
    _curPrice = 0.0;
    _curVolume = 0.0;
    _curValue = 0.0;
    _curFlowRate = 0.0;
    _peakFlowRate = 0.0;
    _stackSize = 0;
    _tag = -1;
    _attendantID = -1;
    _attendantNumber = 0;
    _attendantName = QLatin1String("");
    _attendantTag = -1;
    _cardClientID = -1;
    _cardClientNumber = 0;
    _cardClientName = QLatin1String("");
    _cardClientTag = -1;
    _priceDspFormat = 1;
    _volumeDspFormat = 9;
    _valueDspFormat = 10;
    _isCurrent = false;
    update();
}

int32_t VQPump::ReloadProperties() {
    // Returns 8 when no component is bound or no pump is chosen.
    if (!_Quendril || _ID == -1) return 8;
    int32_t physicalNumber = 0;
    int16_t state = 0;
    int16_t reservedFor = 0;
    int32_t hoseNumber = 0;
    int32_t hosePhysicalNumber = 0;
    int32_t gradeNumber = 0;
    // Most values are written straight into the fields. State, reservation and hose number go
    // through locals and are stored only on success.
    const int32_t res = _Quendril->GetPumpStatusEx2(
        _ID, _number, _name, physicalNumber, state, reservedFor, _reservedBy, _curHoseID, hoseNumber,
        hosePhysicalNumber, _curGradeID, gradeNumber, _curGradeName, _curShortGradeName, _curPriceLevel, _curPrice,
        _curVolume, _curValue, _stackSize, _tag, _attendantID, _attendantNumber, _attendantName, _attendantTag,
        _cardClientID, _cardClientNumber, _cardClientName, _cardClientTag, _curFlowRate, _peakFlowRate);
    if (res == 0) {
        // The hose number is narrowed to the int16_t the face shows.
        _curHose = static_cast<int16_t>(hoseNumber);
        _state = state;
        _reservedFor = reservedFor;
        _curGradeName = _curGradeName.trimmed();
        _curShortGradeName = _curShortGradeName.trimmed();
        // Runs after _state is stored, so the flash follows the new state.
        FollowCallingState();
        update();
    }
    return res;
}

// ---- after a renewed session -------------------------------------------------------------------

int32_t VQPump::RenewStatus() {
    // Unlike ReloadProperties, this reads everything into locals, so a failed read leaves the
    // widget as it was.
    if (!_Quendril || _ID == -1) return 8;
    int32_t number = 0, physicalNumber = 0, reservedBy = -1, hoseID = -1, hoseNumber = 0, hosePhysicalNumber = 0;
    int32_t gradeID = -1, gradeNumber = 0, attendantID = -1, attendantNumber = 0, cardClientID = -1;
    int32_t cardClientNumber = 0;
    int16_t state = 0, reservedFor = 0, priceLevel = 1, stackSize = 0;
    QString name, gradeName, shortGradeName, attendantName, cardClientName;
    double price = 0.0, volume = 0.0, value = 0.0, flowRate = 0.0, peakFlowRate = 0.0;
    int64_t tag = -1, attendantTag = -1, cardClientTag = -1;
    int32_t res = _Quendril->GetPumpStatusEx2(_ID, number, name, physicalNumber, state, reservedFor, reservedBy, hoseID,
                                              hoseNumber, hosePhysicalNumber, gradeID, gradeNumber, gradeName,
                                              shortGradeName, priceLevel, price, volume, value, stackSize, tag,
                                              attendantID, attendantNumber, attendantName, attendantTag, cardClientID,
                                              cardClientNumber, cardClientName, cardClientTag, flowRate, peakFlowRate);
    // Stops before touching the deliveries when the status read fails.
    if (res != 0) return res;
    // The deliveries first: the status's redraw then shows them, and its events find them listed.
    res = ReadDeliveries(stackSize);
    if (res != 0) return res;
    // Replays the fresh status through the event sink, as if a status event had arrived. The
    // pump's stored properties and display formats are passed back unchanged.
    return StatusEventSink(state, reservedFor, reservedBy, hoseID, hoseNumber, hosePhysicalNumber, gradeID,
                           gradeNumber, gradeName, shortGradeName, priceLevel, price, volume, value, stackSize, name,
                           physicalNumber, _side, _address, _priceLevel1, _priceLevel2, _type, _portID, _authMode,
                           _stackMode, _prepayAllowed, _preauthAllowed, static_cast<int16_t>(_priceDspFormat),
                           static_cast<int16_t>(_valueDspFormat), static_cast<int16_t>(_volumeDspFormat), tag,
                           attendantID, attendantNumber, attendantName, attendantTag, cardClientID, cardClientNumber,
                           cardClientName, cardClientTag, flowRate, peakFlowRate);
}

// The pump's deliveries 1 to `count` as the controller lists them, oldest first; those in state 1
// (current) or 2 (stacked) replace the list. A record listed already is kept with the new state,
// type, lock, reservation and age, as a delivery event would leave it: the pump popup may hold it.
// A list that ends early (a delivery cleared meanwhile) is taken as far as it goes; any other
// failure leaves the list alone.
int32_t VQPump::ReadDeliveries(int16_t count) {
    // Built apart and swapped in at the end, so an error partway through leaves _deliveries as it
    // was.
    std::vector<std::shared_ptr<VQDelivery>> listed;
    // Indexes run from 1; a count of 0 or less reads nothing and leaves an empty list.
    for (int16_t index = 1; index <= count; ++index) {
        int32_t id = -1, hoseID = -1, gradeID = -1, lockedBy = -1, reservedBy = -1, age = 0, attendantID = -1;
        int32_t duration = 0, cardClientID = -1;
        int16_t type = 0, state = 0, hoseNumber = 0, priceLevel = 1;
        QString gradeName, shortGradeName;
        double price = 0.0, volume = 0.0, value = 0.0;
        double oldVolumeETot = -1.0, oldVolume2ETot = -1.0, oldValueETot = -1.0;
        double newVolumeETot = -1.0, newVolume2ETot = -1.0, newValueETot = -1.0;
        int64_t tag = -1;
        QDateTime completed;
        const int32_t res = _Quendril->GetPumpDeliveryPropertiesEx3(
            _ID, index, id, type, state, hoseID, hoseNumber, gradeID, gradeName, shortGradeName, priceLevel, price,
            volume, value, lockedBy, reservedBy, age, completed, attendantID, oldVolumeETot, oldVolume2ETot,
            oldValueETot, newVolumeETot, newVolume2ETot, newValueETot, tag, duration, cardClientID);
        // An early end of the list keeps what was gathered so far.
        if (res == kNotFound) break;
        if (res != 0) return res;
        // Deliveries in any other state are left out of the new list.
        if (state != 1 && state != 2) continue;
        // Matching is by delivery ID against the records held before this read.
        auto held = std::find_if(_deliveries.begin(), _deliveries.end(),
                                 [id](const auto& del) { return del->_deliveryID == id; });
        if (held != _deliveries.end()) {
            (*held)->Update(state, type, lockedBy, reservedBy, age);
            // The same shared record is relisted, so the pointer comparison in DoPopup still finds
            // a record the popup holds.
            listed.push_back(*held);
        } else {
            // A new record takes the old electronic totals; the new totals that were read are not
            // kept.
            listed.push_back(std::make_shared<VQDelivery>(id, hoseID, hoseNumber, gradeID, gradeName, shortGradeName,
                                                          priceLevel, price, volume, value, state, type, lockedBy,
                                                          reservedBy, age, completed, attendantID, oldVolumeETot,
                                                          oldVolume2ETot, oldValueETot));
        }
    }
    // Records not relisted leave the pump's list but stay alive while the popup still shares them.
    _deliveries = std::move(listed);
    update();
    return 0;
}

// ---- the calling flash ------------------------------------------------------------------------

void VQPump::CheckForCallingState(int16_t State) {
    // Compares the new state with _state, so it must run before _state takes the new value, or the
    // transition into calling is missed. A repeated calling state leaves the running timer alone.
    if (State == kCallingState && _state != kCallingState) {
        StartCalling();
    } else if (State != kCallingState) {
        _callingTimer.stop();
    }
}

// Beeps at once and starts lit, so the flash shows without waiting one interval; start restarts a
// timer that was running.
void VQPump::StartCalling() {
    if (_beepEnabled) detail::Beep();
    _callingTimer.setInterval(kCallingInterval);
    _callingTimer.start();
    _callingOn = true;
}

// A pump found calling when it is read (or built calling) flashes at once: the status events
// that follow repeat state 6 and would never start the flash.
void VQPump::FollowCallingState() {
    if (_state != kCallingState) {
        _callingTimer.stop();
    } else if (!_callingTimer.isActive()) {
        StartCalling();
    }
}

void VQPump::CallingTimerTick() {
    // The timer stops itself once the pump leaves the calling state, even if no state event
    // stopped it.
    if (_state != kCallingState) {
        _callingTimer.stop();
        return;
    }
    if (_beepEnabled) detail::Beep();
    // Toggles every tick while calling and beeps on each tick when beeping is enabled.
    _callingOn = !_callingOn;
    update();
}

// ---- painting ---------------------------------------------------------------------------------

PumpFace VQPump::Face() const {
    // Copies what the painter needs, so painting reads no widget state.
    PumpFace face;
    face.number = _number;
    face.isCurrent = _isCurrent;
    face.state = _state;
    face.reservedFor = _reservedFor;
    face.hose = _curHose;
    face.volumeFormat = _volumeDspFormat;
    face.valueFormat = _valueDspFormat;
    face.priceFormat = _priceDspFormat;
    face.callingOn = _callingOn;
    const VQDelivery* current = nullptr;
    int currentCount = 0;
    // The first delivery in state 1, in list order, supplies the figures; every state-1 delivery
    // is counted.
    for (const auto& del : _deliveries) {
        if (del->_deliveryState != 1) continue;
        if (current == nullptr) current = del.get();
        ++currentCount;
    }
    // For example, a stack size of 3 with one current delivery listed shows 2.
    face.stackCount = _stackSize - currentCount;
    // With no current delivery listed, the pump's own status figures are shown in green.
    if (current == nullptr) {
        face.volume = _curVolume;
        face.value = _curValue;
        face.price = _curPrice;
        face.grade = _curShortGradeName;
        face.figuresColour = QColor(0, 128, 0);
    } else {
        face.volume = current->_volume;
        face.value = current->_value;
        face.price = current->_price;
        face.grade = current->_shortGradeName;
        // Locked wins over red: a locked delivery with a value of -5 is drawn grey. A negative or
        // timed-out one otherwise turns red.
        if (current->Locked()) {
            face.figuresColour = QColor(192, 192, 192);
        } else if (current->_value < 0.0 || current->TimedOut()) {
            face.figuresColour = QColor(192, 0, 0);
        } else {
            face.figuresColour = Qt::black;
        }
    }
    return face;
}

void VQPump::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Uses one shared painter object and hands it the event's region so only that part is drawn.
    PumpFacePainter::Shared().Paint(painter, Face(), event->region());
}

// ---- clicks -----------------------------------------------------------------------------------

void VQPump::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) _pressed = true;
    QWidget::mousePressEvent(event);
}

void VQPump::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press on this widget and a left release inside its rectangle. Releasing
    // after dragging outside emits nothing.
    const bool click = event->button() == Qt::LeftButton && _pressed && rect().contains(event->position().toPoint());
    // Cleared on every left release, inside or outside, so a later release without a press is not
    // a click.
    if (event->button() == Qt::LeftButton) _pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (!click) return;
    // A slot connected to clicked() may delete the widget; the guard stops HandleClick from
    // running on freed memory.
    QPointer<VQPump> self(this);
    emit clicked();
    if (!self.isNull()) HandleClick();
}

void VQPump::HandleClick() {
    // With POPUP_NEVER, a click only emits clicked().
    if (_popupMode == POPUP_NEVER) return;
    QPointer<VQPump> self(this);
    // The pump becomes the current pump before any popup or operation.
    if (!_isCurrent && _Quendril) {
        _Quendril->SetCurrentPump(_ID);
        if (self.isNull()) return;  // a CurrentPumpEvent handler deleted the widget
    }
    // Any mode but POPUP_SOMETIMES always shows the popup.
    if (_popupMode != POPUP_SOMETIMES) {
        DoPopup();
        return;
    }
    // With no deliveries listed, the pump state picks an operation directly; unlisted states show
    // the popup.
    if (_deliveries.empty()) {
        switch (_state) {
            case 3: case 6: Authorise(); return;
            case 9: ReAuthorise(); return;
            case 7: case 8: case 10: case 12: TempStop(); return;
            case 5:
                // A cancel refused while delivering becomes a temporary stop, unless a handler
                // deleted the widget meanwhile.
                if (CancelAuthorise() == kRefusedWhileDelivering && !self.isNull()) TempStop();
                return;
            default: DoPopup(); return;
        }
    }
    // A single current delivery in one of these states is selected without showing the popup.
    if (_deliveries.size() == 1 && IsOneOf(_state, {2, 3, 5, 15, 17}) && _deliveries.front()->_deliveryState == 1) {
        RaiseDeliverySelected(_deliveries.front());
        return;
    }
    DoPopup();
}

int32_t VQPump::DoPopup() {
    // Created once and parented to the widget, so Qt deletes it with the widget; Refresh brings
    // its list up to date before each show.
    if (_pPopup == nullptr) _pPopup = new VQPopup(this);
    _pPopup->Refresh();
    QPointer<VQPump> self(this);
    // The guard below is needed because the widget can be destroyed before ExecOver returns.
    const int result = _pPopup->ExecOver(this);
    if (self.isNull()) return 0;  // deleted while the popup was open
    switch (result) {
        case kResultOK: {
            // Only a delivery the pump still lists: one that left while the popup was open is
            // gone from the controller's point of view too.
            const std::shared_ptr<VQDelivery> chosen = _pPopup->SelectedDelivery();
            if (chosen && std::find(_deliveries.begin(), _deliveries.end(), chosen) != _deliveries.end()) {
                RaiseDeliverySelected(chosen);
            }
            break;
        }
        case kResultRetry:
            // Retry stacks the current delivery.
            StackCurrentDelivery();
            break;
        case kResultYes:
            // In preset mode, Yes in these states opens the preset popup. In other modes it
            // authorises, except in state 5.
            if (IsOneOf(_state, {6, 3, 5})) {
                if (_popupMode == POPUP_PRESET) {
                    auto* preset = new VQPresetPopup(this);
                    const int presetResult = preset->ExecOver(this);
                    if (self.isNull()) return 0;
                    if (presetResult == kResultYes) {
                        Authorise();
                    } else if (presetResult == kResultNo) {
                        const uint8_t mask = preset->HoseMask();
                        const double limit = preset->Limit();
                        // A zero hose mask or a zero limit falls back to LoadPreset type 2 with a
                        // 0.0 limit and mask 255, which has all eight hose bits set. Otherwise the
                        // type is 2 for a value limit and 3 for the other kind.
                        if (mask == 0 || limit == 0.0) {
                            LoadPreset(2, 0.0, 255, 1);
                        } else {
                            LoadPreset(preset->ValueLimit() ? 2 : 3, limit, mask, 1);
                        }
                    }
                    // The preset popup is a child of the widget; if the widget is gone, Qt has
                    // already deleted it, so deleting it again is skipped.
                    if (!self.isNull()) delete preset;
                } else if (_state != 5) {
                    Authorise();
                }
            } else if (_state == 9) {
                ReAuthorise();
            }
            break;
        case kResultNo:
            // No terminates the delivery in state 9; otherwise it cancels the authorisation,
            // falling back to a temporary stop when refused.
            if (_state == 9) {
                TerminateDelivery();
            } else if (CancelAuthorise() == kRefusedWhileDelivering && !self.isNull()) {
                TempStop();
            }
            break;
        default:
            break;
    }
    // Always returns 0, whatever the popup's result.
    return 0;
}

void VQPump::RaiseDeliverySelected(std::shared_ptr<VQDelivery> del) {
    // Age() is taken at emit time, so it includes the seconds counted since the last event.
    emit DeliverySelectedEvent(this, del->_deliveryID, del->_hoseID, del->_hoseNumber, del->_gradeID, del->_gradeName,
                               del->_shortGradeName, del->_priceLevel, del->_price, del->_volume, del->_value,
                               del->_deliveryState, del->_deliveryType, del->_lockedBy, del->_reservedBy, del->Age(),
                               del->_completedDT, del->_attendantID);
}

// ---- hoses and version ------------------------------------------------------------------------

int32_t VQPump::GetHoseGrade(int32_t Number, QString& pGradeName) {
    // Fails with kNoComponent when no component is bound.
    if (!_Quendril) return kNoComponent;
    int32_t hoseID = -1;
    int32_t res = _Quendril->GetPumpHoseByNumber(_ID, Number, hoseID);
    if (res != 0 || !_Quendril) return res;
    int32_t number = 0, physicalNumber = 0, pumpID = 0, pumpNumber = 0, tankID = 0, tankNumber = 0, gradeID = 0;
    int32_t gradeNumber = 0;
    QString pumpName, tankName, gradeShortName, gradeCode;
    double theoValue = 0.0, theoVolume = 0.0, elecValue = 0.0, elecVolume = 0.0;
    // Only the grade name reaches the caller; the other summary values are read and dropped.
    res = _Quendril->GetHoseSummary(hoseID, number, physicalNumber, pumpID, pumpNumber, pumpName, tankID, tankNumber,
                                    tankName, gradeID, gradeNumber, pGradeName, gradeShortName, gradeCode, theoValue,
                                    theoVolume, elecValue, elecVolume);
    return res;
}

int32_t VQPump::GetNETVersion(QString& pVersionStr) {
    // Always succeeds with the package's version text.
    pVersionStr = PackageVersionText();
    return 0;
}

// ---- number formatting ------------------------------------------------------------------------

int32_t VQPump::FormatToDecimals(int32_t f) {
    // For example, format 10 gives 2 decimals and format 4 gives 0.
    switch (f) {
        case 1: case 5: case 9: return 3;
        case 2: case 6: case 10: return 2;
        case 3: case 7: case 11: return 1;
        default: return 0;
    }
}

QString VQPump::DoubleToString(double d, const QString& Format, int16_t Width, int32_t f) {
    const int decimals = FormatToDecimals(f);
    int width = Width;
    // With Width 8 and format 4 (no decimals), the limit becomes 7.
    if (decimals <= 0) --width;
    width = std::max(width, 0);

    QLocale locale;
    QString s;
    // "C", in any case, gives a currency string with the locale's symbol; any other format gives
    // plain fixed notation without group separators.
    if (Format.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0) {
        s = locale.toCurrencyString(d, locale.currencySymbol(), decimals);
    } else {
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
        s = locale.toString(d, 'f', decimals);
    }
    // Spaces first (the locale may separate the symbol with a no-break space), then the group
    // separators, then the currency symbol once; what is still too long keeps its right end.
    auto firstSpace = [&s] {
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] == QLatin1Char(' ') || s[i] == QChar(0x00A0) || s[i] == QChar(0x202F)) return i;
        }
        return qsizetype(-1);
    };
    // Removes one space at a time, and only while the text is still too long. With Width 8 in an
    // English locale, 1234.5 as currency is "$1,234.50": no spaces, then dropping the comma leaves
    // "$1234.50", which fits.
    for (qsizetype i; s.size() > width && (i = firstSpace()) >= 0;) s.remove(i, 1);
    const QString group = locale.groupSeparator();
    // The empty-separator test matters: indexOf of an empty string finds position 0, and removing
    // nothing there would loop forever.
    for (qsizetype i; s.size() > width && !group.isEmpty() && (i = s.indexOf(group)) >= 0;) s.remove(i, group.size());
    const QString symbol = locale.currencySymbol();
    // The currency symbol is removed at most once, and only if the text is still too long after
    // the separators are gone.
    if (s.size() > width && !symbol.isEmpty()) {
        const qsizetype i = s.indexOf(symbol);
        if (i >= 0) s.remove(i, symbol.size());
    }
    // Keeps the rightmost characters, so "12345.678" with width 6 becomes "45.678"; a width of 0
    // gives an empty string.
    if (s.size() > width) s = s.right(width);
    return s;
}

}  // namespace Varnel
