// Attendants, log events, sensors and the requests made of field devices.
#include <algorithm>

#include "quendril/include/quendril.h"
#include "wyrlan/forecourt/model.h"

namespace wyrlan::forecourt {

using F = store::FunctionId;

// A pump above 0 must exist, and 0 or -1 means no pump. -1 is stored as 0 but kept as -1 in the
// kind 11 event. An unknown pump is reported before the range check.
int32_t Model::AttendantLogon(int32_t attendant, int32_t pump) {
    if (!attendants_.count(attendant)) return QUENDRIL_NOT_FOUND;
    if (pump > 0 && !FindPump(pump)) return QUENDRIL_NOT_FOUND;
    if (pump < -1) return QUENDRIL_BAD_ARGUMENT;
    // Logging on again moves the attendant. The old pump loses the attendant only if it still
    // shows this one.
    if (auto old = attendantPump_.find(attendant); old != attendantPump_.end()) {
        if (Pump* p = FindPump(old->second); p && p->attendantId == attendant)
            p->attendantId = kNobody;
    }
    attendantPump_[attendant] = std::max(pump, 0);
    if (Pump* p = FindPump(pump)) {
        p->attendantId = attendant;
        PushPump(*p);
    }
    Bag b;
    b.Set("ID", Value::I32(attendant));
    b.Set("PumpID", Value::I32(pump));
    Push(11, b);
    return QUENDRIL_OK;
}

int32_t Model::AttendantLogoff(int32_t attendant) {
    if (!attendants_.count(attendant)) return QUENDRIL_NOT_FOUND;
    auto it = attendantPump_.find(attendant);
    // An attendant who is not logged on gets QUENDRIL_WRONG_STATE. Otherwise the pump is released
    // only if it still shows this attendant, and kind 12 is pushed.
    if (it == attendantPump_.end()) return QUENDRIL_WRONG_STATE;
    if (Pump* p = FindPump(it->second); p && p->attendantId == attendant) {
        p->attendantId = kNobody;
        PushPump(*p);
    }
    attendantPump_.erase(it);
    Bag b;
    b.Set("ID", Value::I32(attendant));
    Push(12, b);
    return QUENDRIL_OK;
}

int32_t Model::AttendantState(int32_t attendant, int16_t& type, int16_t& loggedOn) const {
    auto a = attendants_.find(attendant);
    if (a == attendants_.end()) return QUENDRIL_NOT_FOUND;
    type = a->second.type;
    // An attendant counts as logged on even with pump 0, because only the entry's presence is
    // checked.
    loggedOn = attendantPump_.count(attendant) ? 1 : 0;
    return QUENDRIL_OK;
}

int32_t Model::AddLogEvent(int16_t deviceType, int32_t deviceId, int16_t level, int16_t type,
                           const std::u16string& text, int32_t& id) {
    if (deviceType < 0 || level < 0 || type < 0) return QUENDRIL_BAD_ARGUMENT;
    id = RaiseLogEvent(deviceType, deviceId, level, type, text);
    // RaiseLogEvent returns 0 when the store refuses, and that is turned into
    // QUENDRIL_INTERNAL_ERROR.
    return id > 0 ? QUENDRIL_OK : QUENDRIL_INTERNAL_ERROR;
}

// Writes a log event into the store (which keeps it and answers its functions); the store's
// change report pushes its record (kind 24). The new ID, or 0 when the store refused.
int32_t Model::RaiseLogEvent(int16_t deviceType, int32_t deviceId, int16_t level, int16_t type,
                             const std::u16string& text, double volume, double value,
                             const Tank* tank) {
    std::vector<Value> out;
    // nextLogEvent_ is filled in lazily: the count of all events, then the ID of the last one by
    // ordinal, plus 1. With no events, or a failed call, it starts at 1.
    if (nextLogEvent_ == 0) {
        const std::initializer_list<Value> all = {Value::I16(-1), Value::I32(-1), Value::I16(-1),
                                                  Value::I16(-1), Value::I32(-1), Value::I32(-1)};
        int64_t count = 0;
        if (store::CallWith(store_, F::GetLogEventCount, all, out) == 0) count = out[0].AsInt();
        nextLogEvent_ = 1;
        if (count > 0 && store::CallWith(store_, F::GetLogEventByOrdinal,
                                         {Value::I32(static_cast<int32_t>(count)), Value::I16(-1),
                                          Value::I32(-1), Value::I16(-1), Value::I16(-1),
                                          Value::I32(-1), Value::I32(-1)},
                                         out) == 0)
            nextLogEvent_ = static_cast<int32_t>(out[0].AsInt()) + 1;
    }
    // A client may have written an event under a higher ID meanwhile.
    while (store::CallWith(store_, F::GetLogEventProperties, {Value::I32(nextLogEvent_)}, out) == 0)
        ++nextLogEvent_;
    int32_t number = 0;
    std::u16string name;
    // Number and name come from the pump, the tank or the store's sensor record; other device
    // types get 0 and an empty name. For sensors, both fields are read without null checks.
    if (deviceType == kDevicePump) {
        if (const Pump* p = FindPump(deviceId)) number = p->cfg.number, name = p->cfg.name;
    } else if (deviceType == kDeviceTank) {
        if (auto t = tanks_.find(deviceId); t != tanks_.end())
            number = t->second.cfg.number, name = t->second.cfg.name;
    } else if (deviceType == kDeviceSensor) {
        Bag b;
        if (ReadBag(store_, F::GetSensorProperties, {Value::I32(deviceId)}, b)) {
            number = static_cast<int32_t>(b.Find("Number")->AsInt());
            name = b.Find("Name")->AsText();
        }
    }
    const int32_t id = nextLogEvent_;
    // Without a tank, all four readings are 0. With a tank, the product level is taken from the
    // gauged volume plus water.
    const double productVolume = tank ? tank->Gauge() : 0;
    const double productLevel = tank ? LevelOf(tank->cfg, tank->Gauge() + tank->water) : 0;
    const double waterLevel = tank ? LevelOf(tank->cfg, tank->water) : 0;
    const double temperature = tank ? tank->temperature : 0;
    int32_t rc = store::CallWith(
        store_, F::SetLogEventProperties,
        {Value::I32(id), Value::I16(deviceType), Value::I32(deviceId), Value::I32(number),
         Value::Text(name), Value::I16(level), Value::I16(type), Value::Text(text),
         Value::Date(clock_.Date()), Value::Date(0), Value::I32(0), Value::I32(0),
         Value::F64(volume), Value::F64(value), Value::F64(productVolume), Value::F64(productLevel),
         Value::F64(waterLevel), Value::F64(temperature)},
        out);
    // The ID advances only when the store accepted the record, so a refused event leaves its ID
    // free for the next try.
    if (rc != 0) return 0;
    ++nextLogEvent_;
    return id;
}

int32_t Model::SensorState(int32_t sensor, int16_t state, bool responding) {
    Bag b;
    // The sensor must exist in the store. Its state is then kept only in sensors_.
    if (!ReadBag(store_, F::GetSensorProperties, {Value::I32(sensor)}, b))
        return QUENDRIL_NOT_FOUND;
    if (state < 0) return QUENDRIL_BAD_ARGUMENT;
    auto before = sensors_.find(sensor);
    const bool wasAlarm = before != sensors_.end() && before->second.first != 0;
    sensors_[sensor] = {state, responding};
    // An alarm is logged only on the change from 0, or from unknown, to a non-zero state. For
    // example, 0→3 logs, 3→5 does not, and 5→0→2 logs again.
    if (state != 0 && !wasAlarm)
        RaiseLogEvent(kDeviceSensor, sensor, kLevelAlarm, kLogSensorAlarm, u"Sensor alarm");
    return QUENDRIL_OK;
}

int32_t Model::SensorStatus(int32_t sensor, int16_t& state, int16_t& responding) const {
    Bag b;
    if (!ReadBag(store_, F::GetSensorProperties, {Value::I32(sensor)}, b))
        return QUENDRIL_NOT_FOUND;
    auto it = sensors_.find(sensor);
    // A sensor that has never reported reads as state 0 and responding.
    state = it != sensors_.end() ? it->second.first : 0;
    responding = it != sensors_.end() ? (it->second.second ? 1 : 0) : 1;
    return QUENDRIL_OK;
}

void Model::RecordDeviceRequest(const std::string& what) {
    constexpr size_t kKept = 100;
    // Only the last 100 requests are kept; the 101st pushes out the oldest.
    if (deviceRequests_.size() >= kKept) deviceRequests_.erase(deviceRequests_.begin());
    deviceRequests_.push_back(what);
}

int32_t Model::CaldrexPrompt(int32_t pump, int16_t promptId, int16_t timeoutSeconds) {
    if (!FindPump(pump)) return QUENDRIL_NOT_FOUND;
    if (timeoutSeconds < 0) return QUENDRIL_BAD_ARGUMENT;
    // A timeout of 0 is raised to 1. The seconds are multiplied by 1000 and added to clock_.Now().
    prompts_.push_back(
        {pump, promptId, clock_.Now() + std::max<int64_t>(1, timeoutSeconds) * 1000});
    return QUENDRIL_OK;
}

void Model::LastProductUpdated(int32_t& id, double& date) {
    if (!lastProductKnown_) {
        // Not seen changing since the start: the product the store stamped last.
        lastProductKnown_ = true;
        const std::initializer_list<Value> any = {Value::I32(-1),    Value::NullText(),
                                                  Value::NullText(), Value::NullText(),
                                                  Value::NullText(), Value::I32(-1)};
        std::vector<Value> out;
        int64_t count = 0;
        if (store::CallWith(store_, F::GetProductsCount, any, out) == 0) count = out[0].AsInt();
        for (int64_t i = 1; i <= count; ++i) {
            if (store::CallWith(
                    store_, F::GetProductByOrdinal,
                    {Value::I32(static_cast<int32_t>(i)), Value::I32(-1), Value::NullText(),
                     Value::NullText(), Value::NullText(), Value::NullText(), Value::I32(-1)},
                    out) != 0)
                continue;
            const int32_t pid = static_cast<int32_t>(out[0].AsInt());
            Bag b;
            if (!ReadBag(store_, F::GetProductPropertiesEx2, {Value::I32(pid)}, b)) continue;
            const double updated = b.Find("UpdatedDT")->AsDouble();
            // Because the comparison is >=, a tie goes to the product at the later ordinal.
            if (updated >= lastProductDate_) {
                lastProductDate_ = updated;
                lastProduct_ = pid;
            }
        }
    }
    id = lastProduct_;
    date = lastProductDate_;
}

}  // namespace wyrlan::forecourt
