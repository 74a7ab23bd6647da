// VQTank: construction, binding and loading, the status sink, painting and the click.
// The tank entry (DoPopup) is in VQTankEntry.cpp.
#include "controls/VQTank.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "controls/Quendril.h"
#include "controls/component/PackageVersion.h"
#include "controls/tank/TankPainter.h"

namespace Varnel {

namespace {
// The widget is a fixed square the size of the painter's image. Construct, sizeHint and paintEvent
// all use this one size.
constexpr QSize kTankSize(TankPainter::kSize, TankPainter::kSize);
}  // namespace

VQTank::VQTank(QWidget* parent) : QWidget(parent) {
    Construct();
}

// GradeName is accepted and not stored. Reload and TakeStatus ask Responding, but this constructor
// marks the tank responding whenever State is not 0.
VQTank::VQTank(int32_t ID, int32_t Number, const QString& Name, int16_t Type, int32_t GradeID,
               [[maybe_unused]] const QString& GradeName, double GaugeVolume, double GaugeTCVolume,
               double GaugeUllage, double GaugeTemperature, double GaugeLevel,
               double GaugeWaterVolume, double GaugeWaterLevel, double Capacity, double Diameter,
               int32_t GaugeID, int16_t ProbeNo, int16_t State, int32_t AlarmsMask, QWidget* parent)
    : QWidget(parent),
      _ID(ID),
      _number(Number),
      _name(Name),
      _type(Type),
      _gradeID(GradeID),
      _capacity(Capacity),
      _diameter(Diameter),
      _theoVolume(0.0),
      _gaugeVolume(GaugeVolume),
      _gaugeTCVolume(GaugeTCVolume),
      _gaugeUllage(GaugeUllage),
      _gaugeTemperature(GaugeTemperature),
      _gaugeLevel(GaugeLevel),
      _gaugeWaterVolume(GaugeWaterVolume),
      _gaugeWaterLevel(GaugeWaterLevel),
      _gaugeID(GaugeID),
      _probeNo(ProbeNo),
      _state(State),
      _alarmsMask(AlarmsMask),
      _isResponding(State != 0) {
    Construct();
}

// Both constructors, after the fields are set.
void VQTank::Construct() {
    // Each widget loads its own image set. The painter must exist before the first paintEvent,
    // which dereferences it without a check.
    _painter = std::make_unique<TankPainter>(LoadTankImages());
    resize(kTankSize);
}

VQTank::~VQTank() {
    // Unregisters, so the component keeps no pointer to a destroyed widget.
    if (_Quendril) _Quendril->RemoveVQTank(this);
}

QSize VQTank::sizeHint() const {
    return kTankSize;
}

Quendril* VQTank::BoundQuendril() const {
    return _Quendril;
}

int32_t VQTank::GetNETVersion(QString& pVersionStr) {
    pVersionStr = PackageVersionText();
    return 0;
}

// ---- binding and loading -----------------------------------------------------------------

void VQTank::SetQuendril(Quendril* value) {
    // A component left for another must not keep calling this widget.
    if (_Quendril && _Quendril != value) _Quendril->RemoveVQTank(this);
    _Quendril = value;
    // Load registers the widget with the new component and reads the tank. With a null component,
    // Load clears the fields instead.
    Load();
}

void VQTank::SetID(int32_t value) {
    if (value == _ID) return;
    // -1 unbinds. The widget leaves the component here, and Load then finds the ID unset and
    // clears the face.
    if (value == -1 && _Quendril) _Quendril->RemoveVQTank(this);
    // The tank held belongs to the old ID: read the new one instead of showing the old one's.
    if (HoldsTank()) Reset();
    _ID = value;
    Load();
}

// Load takes one of three paths. With no component or an ID of -1, it clears and repaints. A tank
// already held is just repainted. Otherwise Reload reads it, and a failed read leaves the fields
// cleared.
void VQTank::Load() {
    if (!_Quendril || _ID == -1) {
        Reset();
        update();
        return;
    }
    _Quendril->AddVQTank(this);
    if (HoldsTank()) {
        update();
        return;
    }
    if (Reload() != 0) {
        Reset();
        update();
    }
}

// Gives 8, without calling the component, when there is no component or no ID.
int32_t VQTank::Reload() {
    if (!_Quendril || _ID == -1) return 8;
    // Not kept: the grade's number, names and code.
    int32_t gradeNumber = 0;
    QString gradeName, gradeShortName, gradeCode;
    // While the call runs, TakeStatus skips its Load. A status that arrives inside the call
    // therefore cannot start a second read.
    _loading = true;
    // The call writes straight into the fields, so a failure may leave some of them changed. Reset
    // below puts every one back to the unread values.
    const int32_t res = _Quendril->GetTankSummaryEx(
        _ID, _number, _name, _gradeID, gradeNumber, gradeName, gradeShortName, gradeCode, _type,
        _capacity, _diameter, _theoVolume, _gaugeVolume, _gaugeTCVolume, _gaugeUllage,
        _gaugeTemperature, _gaugeLevel, _gaugeWaterVolume, _gaugeWaterLevel, _gaugeID, _probeNo,
        _state, _alarmsMask);
    _loading = false;
    if (res == 0) {
        _name = _name.trimmed();
        _isResponding = Responding(_state);
    } else {
        Reset();
    }
    update();
    return res;
}

// Reads into locals, so a failed call returns its code and leaves the held values as they were. On
// success the values go through StatusEventSink like any status event, and its result is returned.
// The theoretical volume is stored directly because it is not among the sink's arguments.
int32_t VQTank::RenewStatus() {
    if (!_Quendril || _ID == -1) return 8;
    int32_t number = 0, gradeID = -1, gradeNumber = 0, gaugeID = -1, alarmsMask = 0;
    QString name, gradeName, gradeShortName, gradeCode;
    int16_t type = 0, probeNo = 0, state = 0;
    double capacity = 0.0, diameter = 0.0, theoVolume = 0.0;
    double volume = 0.0, tcVolume = 0.0, ullage = 0.0, temperature = 0.0, level = 0.0;
    double waterVolume = 0.0, waterLevel = 0.0;
    const int32_t res = _Quendril->GetTankSummaryEx(
        _ID, number, name, gradeID, gradeNumber, gradeName, gradeShortName, gradeCode, type,
        capacity, diameter, theoVolume, volume, tcVolume, ullage, temperature, level, waterVolume,
        waterLevel, gaugeID, probeNo, state, alarmsMask);
    if (res != 0) return res;
    _theoVolume = theoVolume;
    return StatusEventSink(volume, tcVolume, ullage, temperature, level, waterVolume, waterLevel,
                           number, name, gradeID, gradeName, type, capacity, diameter, gaugeID,
                           probeNo, state, alarmsMask);
}

// Number 0 is what paint takes as "no name line" and what TakeStatus takes as "not read yet". The
// grade and gauge IDs go to -1.
void VQTank::Reset() {
    _number = 0;
    _name = QLatin1String("");
    _type = 0;
    _gradeID = -1;
    _capacity = 0.0;
    _diameter = 0.0;
    _theoVolume = 0.0;
    _gaugeVolume = _gaugeTCVolume = _gaugeUllage = _gaugeTemperature = _gaugeLevel = 0.0;
    _gaugeWaterVolume = _gaugeWaterLevel = 0.0;
    _gaugeID = -1;
    _probeNo = 0;
    _state = 0;
    _alarmsMask = 0;
    _isResponding = false;
}

// ---- status --------------------------------------------------------------------------------

void VQTank::TakeStatus(const Status& s) {
    // A tank not read yet is read now; not while a read is under way, whose failure may be what
    // brought this (offline) status.
    if (_number == 0 && !_loading) Load();
    // The last term compares the flag with the state held before this status. A flag out of step
    // with that state also forces a repaint.
    const bool changed = s.GaugeVolume != _gaugeVolume || s.GaugeTCVolume != _gaugeTCVolume ||
                         s.GaugeUllage != _gaugeUllage || s.GaugeTemperature != _gaugeTemperature ||
                         s.GaugeLevel != _gaugeLevel || s.GaugeWaterVolume != _gaugeWaterVolume ||
                         s.GaugeWaterLevel != _gaugeWaterLevel || s.State != _state ||
                         s.AlarmsMask != _alarmsMask || _isResponding != Responding(_state);
    // The number, name and capacity are shown too: a new one must not leave the old on screen.
    const bool relabelled = s.TankNumber >= 1 && (s.TankNumber != _number || s.TankName != _name ||
                                                  s.Capacity != _capacity);
    // update() only schedules a repaint. paintEvent runs later and reads the fields assigned
    // below.
    if (changed || relabelled) update();
    _gaugeVolume = s.GaugeVolume;
    _gaugeTCVolume = s.GaugeTCVolume;
    _gaugeUllage = s.GaugeUllage;
    _gaugeTemperature = s.GaugeTemperature;
    _gaugeLevel = s.GaugeLevel;
    _gaugeWaterVolume = s.GaugeWaterVolume;
    _gaugeWaterLevel = s.GaugeWaterLevel;
    _state = s.State;
    _alarmsMask = s.AlarmsMask;
    // A status whose TankNumber is below 1 updates only the gauge figures, the state and the
    // alarms. The labels, grade, capacity, diameter and responding flag keep their values.
    if (s.TankNumber >= 1) {
        _number = s.TankNumber;
        _name = s.TankName;
        _gradeID = s.GradeID;
        _capacity = s.Capacity;
        _diameter = s.Diameter;
        _isResponding = Responding(s.State);
    }
}

// ---- painting and the click ------------------------------------------------------------------

void VQTank::paintEvent(QPaintEvent* event) {
    if (!isVisible()) return;
    // If the host has resized the widget, it is put back before drawing.
    if (size() != kTankSize) resize(kTankSize);
    TankFace face;
    face.number = _number;
    face.name = _name;
    face.capacity = _capacity;
    face.gaugeVolume = _gaugeVolume;
    face.gaugeUllage = _gaugeUllage;
    face.gaugeTemperature = _gaugeTemperature;
    face.gaugeLevel = _gaugeLevel;
    face.gaugeWaterVolume = _gaugeWaterVolume;
    face.gaugeWaterLevel = _gaugeWaterLevel;
    face.state = _state;
    QPainter painter(this);
    // The event's rectangle is the clip, so the painter redraws only the steps that meet it. The
    // default QLocale picks the units and the decimal separator.
    _painter->Paint(painter, face, event->rect(), QLocale());
}

void VQTank::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) _pressed = true;
    QWidget::mousePressEvent(event);
}

void VQTank::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A click needs a left press and a left release inside the widget. A left release elsewhere
    // clears _pressed without clicking.
    const bool click = _pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) _pressed = false;
    if (!click) return;
    emit clicked();
    // clicked is emitted first, so its handlers run before the popup's event loop starts. The
    // popup is offered only for types 0 and 1.
    if ((_type == 0 || _type == 1) && _popupMode != POPUP_NEVER) DoPopup();
}

}  // namespace Varnel
