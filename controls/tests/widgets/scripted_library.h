// A scripted stand-in for the client library functions the pump widget reaches through its
// component: a test program that includes this header (once) defines them, and its definitions
// take the place of libQuendril's. Every call is recorded with its pump ID and its numbers; the
// pump and hose reads answer from the script below. Other functions still reach the real
// library (which answers 8 without a session: tests here never log on).
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controls/component/Conversions.h"
#include "platform/bstr.h"
#include "quendril/include/quendril.h"

namespace scripted {

// A Call is one recorded library call. The defaulted == compares name, ID and numbers, so a test
// can compare an expected vector of Calls with calls as a whole.
struct Call {
    std::string name;
    int32_t id;
    // The numbers are widened to double so int16 and double arguments share one vector. For
    // example, LoadPreset(ID, 1, 25.0, 2, 1) records {1, 25, 2, 1}.
    std::vector<double> numbers;  // the other numeric arguments, in order

    bool operator==(const Call&) const = default;
};

// What GetPumpProperties and GetPumpStatusEx2 answer.
struct PumpRecord {
    // The defaults describe pump 4, not the pump 3 of the other test helpers. The names are padded
    // with spaces, and the volume format (10) differs from the price and value formats (2).
    int32_t number = 4;
    QString name = QStringLiteral(" Pump 4 ");
    int16_t physicalNumber = 4;
    int16_t priceFormat = 2, volumeFormat = 10, valueFormat = 2;
    int16_t stackMode = 2;
    int16_t state = 4;
    int16_t reservedFor = 0;
    int32_t hoseID = 41;
    int32_t hoseNumber = 1;
    QString gradeName = QStringLiteral(" Unleaded ");
    QString shortGradeName = QStringLiteral(" ULP ");
    double price = 1.599, volume = 12.5, value = 19.99;
    int16_t stackSize = 0;
};

// What GetPumpDeliveryPropertiesEx3 answers for index 1, 2, ...; a higher index is -106.
struct DeliveryRecord {
    // Only these three values vary per delivery. Every other output of
    // GetPumpDeliveryPropertiesEx3 is the same for each index.
    int32_t id;
    int16_t state;
    int32_t lockedBy = -1;
};

// These are inline variables, so one copy is shared by the whole test program and lasts from test
// to test. Nothing clears it but Reset.
inline std::vector<Call> calls;
// The entry is keyed by function name, so it applies to every later call of that function until
// Reset.
inline std::map<std::string, int32_t> results;  // a function's result; 0 when not listed
inline PumpRecord pump;
inline std::vector<DeliveryRecord> deliveries;
// A hose listed here lets GetPumpHoseByNumber succeed for that number, and its name is the grade
// GetHoseSummary reports.
inline std::map<int32_t, QString> hoseGrades;   // hose number -> grade name; other hoses fail

// A test calls this before it acts. Without it, calls and scripted results from an earlier test
// would still show in calls and Names().
inline void Reset() {
    calls.clear();
    results.clear();
    pump = PumpRecord{};
    deliveries.clear();
    hoseGrades.clear();
}

// The call is appended before its result is looked up, so a call scripted to fail still appears in
// the record.
inline int32_t Record(const char* name, int32_t id, std::vector<double> numbers = {}) {
    calls.push_back({name, id, std::move(numbers)});
    auto it = results.find(name);
    return it == results.end() ? 0 : it->second;
}

// The names of the calls so far, in order.
inline std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Call& c : calls) names.push_back(c.name);
    return names;
}

// Writes the converted text into the BSTR output, as each of the library's string outputs expects.
inline void Text(BSTR* out, const QString& text) { *out = Varnel::String2BSTR(text); }

}  // namespace scripted

extern "C" {

// These extern "C" definitions carry the library's own names and signatures, which is how they
// take the place of libQuendril's. Each one records the pump ID and returns the scripted result, 0
// by default.
int32_t Authorise(int32_t ID) { return scripted::Record("Authorise", ID); }
int32_t CancelAuthorise(int32_t ID) { return scripted::Record("CancelAuthorise", ID); }
int32_t TempStop(int32_t ID) { return scripted::Record("TempStop", ID); }
int32_t ReAuthorise(int32_t ID) { return scripted::Record("ReAuthorise", ID); }
int32_t TerminateDelivery(int32_t ID) { return scripted::Record("TerminateDelivery", ID); }
int32_t StackCurrentDelivery(int32_t ID) { return scripted::Record("StackCurrentDelivery", ID); }
// LoadPreset also records its four other arguments, in order.
int32_t LoadPreset(int32_t ID, int16_t LimitType, double Value, int16_t Hose, int16_t PriceLevel) {
    return scripted::Record("LoadPreset", ID, {double(LimitType), Value, double(Hose), double(PriceLevel)});
}

// The hose ID is always 100 + Number, for example 102 for hose 2. It is written before the call is
// recorded, so pID is set even when the call fails. A scripted result wins; otherwise the call
// fails with QUENDRIL_NOT_SUPPORTED for any hose not in hoseGrades.
int32_t GetPumpHoseByNumber(int32_t ID, int32_t Number, int32_t* pID) {
    *pID = 100 + Number;
    const int32_t res = scripted::Record("GetPumpHoseByNumber", ID, {double(Number)});
    if (res != 0) return res;
    return scripted::hoseGrades.count(Number) ? 0 : QUENDRIL_NOT_SUPPORTED;
}

int32_t GetHoseSummary(int32_t ID, int32_t* pNumber, int32_t* pPhysicalNumber, int32_t* pPumpID,
                       int32_t* pPumpNumber, BSTR* pPumpName, int32_t* pTankID, int32_t* pTankNumber,
                       BSTR* pTankName, int32_t* pGradeID, int32_t* pGradeNumber, BSTR* pGradeName,
                       BSTR* pGradeShortName, BSTR* pGradeCode, double*, double*, double*, double*) {
    *pNumber = *pPhysicalNumber = *pPumpID = *pPumpNumber = *pTankID = *pTankNumber = *pGradeID = *pGradeNumber = 1;
    scripted::Text(pPumpName, QStringLiteral("pump"));
    scripted::Text(pTankName, QStringLiteral("tank"));
    // ID - 100 reverses the mapping in GetPumpHoseByNumber, so hose ID 102 reads the grade listed
    // for hose 2.
    scripted::Text(pGradeName, scripted::hoseGrades[ID - 100]);
    scripted::Text(pGradeShortName, QStringLiteral("short"));
    scripted::Text(pGradeCode, QStringLiteral("code"));
    // The call is recorded last, so every output is filled even when the scripted result is
    // non-zero.
    return scripted::Record("GetHoseSummary", ID);
}

int32_t GetPumpProperties(int32_t ID, int32_t* pNumber, BSTR* pName, int16_t* pPhysicalNumber, int16_t* pSide,
                          int16_t* pAddress, int16_t* pPriceLevel1, int16_t* pPriceLevel2,
                          int16_t* pPriceDisplayFormat, int16_t* pVolumeDisplayFormat, int16_t* pValueDisplayFormat,
                          int16_t* pType, int32_t* pPortID, int32_t* pAttendantID, int16_t* pAuthMode,
                          int16_t* pStackMode, int16_t* pPrepayAllowed, int16_t* pPreauthAllowed) {
    // The number, name, physical number, display formats and stack mode come from the scripted
    // pump. The other outputs are fixed.
    const scripted::PumpRecord& p = scripted::pump;
    *pNumber = p.number;
    scripted::Text(pName, p.name);
    *pPhysicalNumber = p.physicalNumber;
    *pSide = 1;
    *pAddress = 2;
    *pPriceLevel1 = 1;
    *pPriceLevel2 = 2;
    *pPriceDisplayFormat = p.priceFormat;
    *pVolumeDisplayFormat = p.volumeFormat;
    *pValueDisplayFormat = p.valueFormat;
    *pType = 3;
    *pPortID = 5;
    *pAttendantID = -1;
    *pAuthMode = 1;
    *pStackMode = p.stackMode;
    *pPrepayAllowed = 1;
    *pPreauthAllowed = 0;
    // As with GetHoseSummary, the outputs are written whatever result is scripted.
    return scripted::Record("GetPumpProperties", ID);
}

int32_t GetPumpStatusEx2(int32_t ID, int32_t* pPumpNumber, BSTR* pPumpName, int32_t* pPhysicalNumber,
                         int16_t* pState, int16_t* pReservedFor, int32_t* pReservedBy, int32_t* pHoseID,
                         int32_t* pHoseNumber, int32_t* pHosePhysicalNumber, int32_t* pGradeID,
                         int32_t* pGradeNumber, BSTR* pGradeName, BSTR* pShortGradeName, int16_t* pPriceLevel,
                         double* pPrice, double* pVolume, double* pValue, int16_t* pStackSize, int64_t* pTag,
                         int32_t* pAttendantID, int32_t* pAttendantNumber, BSTR* pAttendantName,
                         int64_t* pAttendantTag, int32_t* pCardClientID, int32_t* pCardClientNumber,
                         BSTR* pCardClientName, int64_t* pCardClientTag, double* pCurFlowRate,
                         double* pPeakFlowRate) {
    // The state, hose, grade names and amounts come from the scripted pump, so a test changes pump
    // before the widget reads.
    const scripted::PumpRecord& p = scripted::pump;
    *pPumpNumber = p.number;
    scripted::Text(pPumpName, p.name);
    *pPhysicalNumber = p.physicalNumber;
    *pState = p.state;
    *pReservedFor = p.reservedFor;
    *pReservedBy = -1;
    *pHoseID = p.hoseID;
    *pHoseNumber = p.hoseNumber;
    *pHosePhysicalNumber = p.hoseNumber;
    *pGradeID = 7;
    *pGradeNumber = 7;
    scripted::Text(pGradeName, p.gradeName);
    scripted::Text(pShortGradeName, p.shortGradeName);
    *pPriceLevel = 1;
    *pPrice = p.price;
    *pVolume = p.volume;
    *pValue = p.value;
    *pStackSize = p.stackSize;
    *pTag = -1;
    *pAttendantID = -1;
    *pAttendantNumber = 0;
    scripted::Text(pAttendantName, QString());
    *pAttendantTag = -1;
    *pCardClientID = -1;
    *pCardClientNumber = 0;
    scripted::Text(pCardClientName, QString());
    *pCardClientTag = -1;
    *pCurFlowRate = 0.0;
    *pPeakFlowRate = 0.0;
    return scripted::Record("GetPumpStatusEx2", ID);
}

int32_t GetPumpDeliveryPropertiesEx3(int32_t ID, int16_t Index, int32_t* pID, int16_t* pType, int16_t* pState,
                                     int32_t* pHoseID, int16_t* pHoseNum, int32_t* pGradeID, BSTR* pGradeName,
                                     BSTR* pShortGradeName, int16_t* pPriceLevel, double* pPrice, double* pVolume,
                                     double* pValue, int32_t* pLockedBy, int32_t* pReservedBy, int32_t* pAge,
                                     DATE* pCompletedDT, int32_t* pAttendantID, double* pOldVolumeETot,
                                     double* pOldVolume2ETot, double* pOldValueETot, double* pNewVolumeETot,
                                     double* pNewVolume2ETot, double* pNewValueETot, int64_t* pTag, int32_t* pDuration,
                                     int32_t* pCardClientID) {
    // Unlike the other reads, this one records first and returns a scripted failure before writing
    // any output.
    const int32_t res = scripted::Record("GetPumpDeliveryPropertiesEx3", ID, {double(Index)});
    if (res != 0) return res;
    // Index counts from 1. With two deliveries scripted, indexes 1 and 2 answer, while 0 and 3
    // give QUENDRIL_NOT_FOUND.
    if (Index < 1 || static_cast<size_t>(Index) > scripted::deliveries.size()) return QUENDRIL_NOT_FOUND;
    // Index - 1 converts the 1-based index to the vector's 0-based position.
    const scripted::DeliveryRecord& d = scripted::deliveries[static_cast<size_t>(Index - 1)];
    *pID = d.id;
    *pType = 1;
    *pState = d.state;
    *pHoseID = 41;
    *pHoseNum = 1;
    *pGradeID = 7;
    scripted::Text(pGradeName, QStringLiteral("Unleaded"));
    scripted::Text(pShortGradeName, QStringLiteral("ULP"));
    *pPriceLevel = 1;
    *pPrice = 1.5;
    *pVolume = 10.0;
    *pValue = 15.0;
    *pLockedBy = d.lockedBy;
    *pReservedBy = -1;
    *pAge = 30;
    *pCompletedDT = 45000.0;
    *pAttendantID = -1;
    *pOldVolumeETot = *pOldVolume2ETot = *pOldValueETot = 100.0;
    *pNewVolumeETot = *pNewVolume2ETot = *pNewValueETot = 110.0;
    *pTag = -1;
    *pDuration = 60;
    *pCardClientID = -1;
    // This can return 0 because a non-zero scripted result has already been returned above.
    return 0;
}

}  // extern "C"
