// A scripted stand-in for the two client-library functions the tank widget calls: the test
// program that includes this header (in one source file) defines GetTankSummaryEx and TankDrop,
// and the library's objects linked into it call these instead of libQuendril's. Every other
// function still reaches the real library, which answers 8 without a session.
#pragma once

#include <string>
#include <vector>

#include "platform/bstr.h"
#include "quendril/include/quendril.h"

namespace tank_fake {

// What GetTankSummaryEx answers.
struct Summary {
    int32_t result = 0;
    int32_t number = 2;
    std::u16string name = u"  Diesel  ";
    int32_t gradeID = 41;
    int16_t type = 1;
    double capacity = 20000.0;
    double diameter = 2.5;
    double theoVolume = 9990.0;
    double gaugeVolume = 10000.0, gaugeTCVolume = 9960.0, gaugeUllage = 10000.0,
           gaugeTemperature = 14.5, gaugeLevel = 1.25, gaugeWaterVolume = 40.0,
           gaugeWaterLevel = 0.02;
    int32_t gaugeID = 7;
    int16_t probeNo = 3;
    int16_t state = 1;
    int32_t alarmsMask = 0x10;
};

// One TankDrop call as the library received it.
struct Drop {
    int32_t id;
    double volume;
    DATE dropDT;
    std::u16string terminal, documentType;
    bool textsNull;  // any of the three texts came as a null BSTR
    DATE documentDT;
    std::u16string documentFolio;
    double invoiceVolume;
};

inline Summary summary;
inline std::vector<int32_t> summaryReads;  // the IDs asked for
inline std::vector<Drop> drops;

inline void Reset() {
    summary = Summary();
    summaryReads.clear();
    drops.clear();
}

inline BSTR Alloc(const std::u16string& s) {
    return SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()));
}
inline std::u16string Text(BSTR b) {
    return b ? std::u16string(b, SysStringLen(b)) : std::u16string();
}

}  // namespace tank_fake

extern "C" {

int32_t GetTankSummaryEx(int32_t ID, int32_t* pNumber, BSTR* pName, int32_t* pGradeID,
                         int32_t* pGradeNumber, BSTR* pGradeName, BSTR* pGradeShortName,
                         BSTR* pGradeCode, int16_t* pType, double* pCapacity, double* pDiameter,
                         double* pTheoVolume, double* pGaugeVolume, double* pGaugeTCVolume,
                         double* pGaugeUllage, double* pGaugeTemperature, double* pGaugeLevel,
                         double* pGaugeWaterVolume, double* pGaugeWaterLevel, int32_t* pGaugeID,
                         int16_t* pProbeNo, int16_t* pState, int32_t* pAlarmsMask) {
    using tank_fake::summary;
    tank_fake::summaryReads.push_back(ID);
    if (summary.result != 0) return summary.result;
    *pNumber = summary.number;
    *pName = tank_fake::Alloc(summary.name);
    *pGradeID = summary.gradeID;
    *pGradeNumber = 4;
    *pGradeName = tank_fake::Alloc(u"Diesel Extra");
    *pGradeShortName = tank_fake::Alloc(u"DSL");
    *pGradeCode = tank_fake::Alloc(u"DI");
    *pType = summary.type;
    *pCapacity = summary.capacity;
    *pDiameter = summary.diameter;
    *pTheoVolume = summary.theoVolume;
    *pGaugeVolume = summary.gaugeVolume;
    *pGaugeTCVolume = summary.gaugeTCVolume;
    *pGaugeUllage = summary.gaugeUllage;
    *pGaugeTemperature = summary.gaugeTemperature;
    *pGaugeLevel = summary.gaugeLevel;
    *pGaugeWaterVolume = summary.gaugeWaterVolume;
    *pGaugeWaterLevel = summary.gaugeWaterLevel;
    *pGaugeID = summary.gaugeID;
    *pProbeNo = summary.probeNo;
    *pState = summary.state;
    *pAlarmsMask = summary.alarmsMask;
    return 0;
}

int32_t TankDrop(int32_t ID, double Volume, DATE DropDT, BSTR Terminal, BSTR DocumentType,
                 DATE DocumentDT, BSTR DocumentFolio, double InvoiceVolume) {
    using tank_fake::Text;
    tank_fake::drops.push_back(
        {ID, Volume, DropDT, Text(Terminal), Text(DocumentType),
         Terminal == nullptr || DocumentType == nullptr || DocumentFolio == nullptr, DocumentDT,
         Text(DocumentFolio), InvoiceVolume});
    return 0;
}

}  // extern "C"
