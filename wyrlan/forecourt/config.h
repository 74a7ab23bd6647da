// What the model knows of the configuration: the pumps, hoses, tanks, grades and attendants the
// store holds, read through the store's own functions (the same answers a client gets). The
// model reads an object again whenever the store reports a write to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wyrlan/forecourt/bag.h"
#include "wyrlan/forecourt/codes.h"
#include "wyrlan/store/store.h"

namespace wyrlan::forecourt {

struct GradeConfig {
    int32_t id = 0;
    int32_t number = 0;
    std::u16string name, shortName, code;
    int16_t type = 0;
    double prices[kPriceLevels + 1] = {};  // by level 1..kPriceLevels; [0] unused
};

struct PumpConfig {
    int32_t id = 0;
    int32_t number = 0;
    std::u16string name;
    int16_t physicalNumber = 0, side = 0, address = 0, priceLevel1 = 1, priceLevel2 = 2;
    int16_t priceFormat = 1, volumeFormat = 9, valueFormat = 10, type = 0;
    int32_t portId = 0, attendantId = 0;
    int16_t authMode = 1, stackMode = 0, prepayAllowed = 0, preauthAllowed = 0;
};

struct HoseConfig {
    int32_t id = 0, number = 0, pumpId = 0, tankId = 0, physicalNumber = 0;
    double mtrTheoValue = 0, mtrTheoVolume = 0, mtrElecValue = 0, mtrElecVolume = 0;
    double prices[4] = {};  // Price1..Price4
    bool enabled = true;
};

// One point of a tank's chart: the volume at a product height.
struct StrapPoint {
    double height = 0, volume = 0;
};

struct TankConfig {
    int32_t id = 0, number = 0, gradeId = 0, gaugeId = 0;
    std::u16string name;
    int16_t type = 0, probeNo = 0;
    double capacity = 0, diameter = 0;
    // The readings the store holds: where the gauge starts when the model first meets the tank.
    double theoVolume = 0, gaugeVolume = 0, gaugeTemperature = 0, gaugeWaterVolume = 0;
    std::vector<StrapPoint> chart;  // the strapping table, when one is set (heights ascending)
};

struct AttendantConfig {
    int32_t id = 0, number = 0;
    std::u16string name, idNumber;
    int64_t tag = kNoTag;
    int16_t type = 0;
};

// The card client a tag names, for tag authorisations and the records they give.
struct CardClientInfo {
    int32_t id = kNobody, number = 0;
    std::u16string name, idNumber;
    int64_t tag = kNoTag;
    bool enabled = false;
};

// The out-values of one store function as a Bag (pName -> Name); false when it did not answer 0.
bool ReadBag(store::Store& store, store::FunctionId f, std::initializer_list<Value> in, Bag& out);

// The IDs of a family: its count function and ordinal lookup.
std::vector<int32_t> ListIds(store::Store& store, store::FunctionId count,
                             store::FunctionId ordinal);

bool ReadGrade(store::Store& store, int32_t id, GradeConfig& g);
bool ReadPump(store::Store& store, int32_t id, PumpConfig& p);
bool ReadHose(store::Store& store, int32_t id, HoseConfig& h);
bool ReadTank(store::Store& store, int32_t id, TankConfig& t);
bool ReadAttendant(store::Store& store, int32_t id, AttendantConfig& a);
bool FindCardClient(store::Store& store, int64_t tag, CardClientInfo& c);
bool ReadCardClient(store::Store& store, int32_t id, CardClientInfo& c);

// A tag kept as text in the configuration, as the number the records carry (-1 when it is not a
// decimal number).
int64_t TagNumber(const std::u16string& text);

}  // namespace wyrlan::forecourt
