// Pump statuses and deliveries for the pump widget's tests: a record with every value of a sink
// call and the defaults of a quiet pump, so a test names only what it is about.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

#include "controls/VQPump.h"

namespace pumptest {

// Status holds one value for each argument of StatusEventSink, in the order the sink takes them.
// Every field starts at a default, so a test copies the record and changes only the fields it
// checks: a -1 for each ID and tag, 0 for each count and amount, empty names, and pump 3's name
// and physical number.
struct Status {
    int16_t State = 4;
    int16_t ReservedFor = 0;
    int32_t ReservedBy = -1;
    int32_t HoseID = -1;
    int32_t HoseNumber = 0;
    int32_t HosePhysicalNumber = 0;
    int32_t GradeID = -1;
    int32_t GradeNumber = 0;
    QString GradeName = QStringLiteral("");
    QString ShortGradeName = QStringLiteral("");
    int16_t PriceLevel = 1;
    double Price = 0.0;
    double Volume = 0.0;
    double Value = 0.0;
    int16_t StackSize = 0;
    // HeldPump and Delivery use the same pump name and number, so a default status, a default
    // delivery and a held pump all describe pump 3.
    QString PumpName = QStringLiteral("Pump 3");
    int32_t PhysicalNumber = 3;
    int16_t Side = 1;
    int16_t Address = 1;
    int16_t PriceLevel1 = 1;
    int16_t PriceLevel2 = 2;
    int16_t Type = 0;
    int32_t PortID = 1;
    int16_t AuthMode = 0;
    int16_t StackMode = 2;
    int16_t PrepayAllowed = 0;
    int16_t PreauthAllowed = 0;
    int16_t PriceFormat = 2;
    int16_t ValueFormat = 2;
    int16_t VolumeFormat = 2;
    int64_t Tag = -1;
    int32_t AttendantID = -1;
    int32_t AttendantNumber = 0;
    QString AttendantName = QStringLiteral("");
    int64_t AttendantTag = -1;
    int32_t CardClientID = -1;
    int32_t CardClientNumber = 0;
    QString CardClientName = QStringLiteral("");
    int64_t CardClientTag = -1;
    double CurFlowRate = 0.0;
    double PeakFlowRate = 0.0;
};

// Passes every field by position. Many neighbouring parameters share a type, so an argument that
// is swapped or left out here still compiles but shifts the values the widget sees. The sink's
// result is returned unchanged.
inline int32_t Send(Varnel::VQPump& pump, const Status& s) {
    return pump.StatusEventSink(s.State, s.ReservedFor, s.ReservedBy, s.HoseID, s.HoseNumber, s.HosePhysicalNumber,
                                s.GradeID, s.GradeNumber, s.GradeName, s.ShortGradeName, s.PriceLevel, s.Price,
                                s.Volume, s.Value, s.StackSize, s.PumpName, s.PhysicalNumber, s.Side, s.Address,
                                s.PriceLevel1, s.PriceLevel2, s.Type, s.PortID, s.AuthMode, s.StackMode,
                                s.PrepayAllowed, s.PreauthAllowed, s.PriceFormat, s.ValueFormat, s.VolumeFormat,
                                s.Tag, s.AttendantID, s.AttendantNumber, s.AttendantName, s.AttendantTag,
                                s.CardClientID, s.CardClientNumber, s.CardClientName, s.CardClientTag, s.CurFlowRate,
                                s.PeakFlowRate);
}

// Delivery holds each argument of DeliveryEventSink in the sink's order. The defaults describe
// hose 1 of pump 3 drawing from tank 1: 20 at price 1.5 gives Value 30.
struct Delivery {
    int32_t DeliveryID = 501;
    int32_t HoseID = 31;
    int32_t HoseNumber = 1;
    int32_t HosePhysicalNumber = 1;
    int32_t PumpID = 3;
    int32_t PumpNumber = 3;
    QString PumpName = QStringLiteral("Pump 3");
    int32_t TankID = 1;
    int32_t TankNumber = 1;
    QString TankName = QStringLiteral("Tank 1");
    int32_t GradeID = 7;
    int32_t GradeNumber = 7;
    // The grade names keep a space on each side, so a test comparing the widget's text sees
    // whether they pass through as they are.
    QString GradeName = QStringLiteral(" Diesel ");
    QString GradeShortName = QStringLiteral(" DSL ");
    QString GradeCode = QStringLiteral("D");
    int16_t DeliveryState = 1;
    int16_t DeliveryType = 1;
    double Volume = 20.0;
    int16_t PriceLevel = 1;
    double Price = 1.5;
    double Value = 30.0;
    double Volume2 = 0.0;
    // A fixed completion time, so any text a test reads from it is the same on every run.
    QDateTime CompletedDT = QDateTime(QDate(2025, 7, 10), QTime(14, 30));
    int32_t LockedBy = -1;
    int32_t ReservedBy = -1;
    int32_t AttendantID = -1;
    int32_t Age = 0;
    QDateTime ClearedDT = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    // The totals move by exactly this delivery: volume 100 + 20 = 120 and value 150 + 30 = 180.
    double OldVolumeETot = 100.0;
    double OldVolume2ETot = 0.0;
    double OldValueETot = 150.0;
    double NewVolumeETot = 120.0;
    double NewVolume2ETot = 0.0;
    double NewValueETot = 180.0;
    int64_t Tag = -1;
    int32_t Duration = 60;
    int32_t AttendantNumber = 0;
    QString AttendantName = QStringLiteral("");
    int64_t AttendantTag = -1;
    int32_t CardClientID = -1;
    int32_t CardClientNumber = 0;
    QString CardClientName = QStringLiteral("");
    int64_t CardClientTag = -1;
};

// The delivery overload of Send works the same way: arguments in the sink's order, result passed
// back unchanged.
inline int32_t Send(Varnel::VQPump& pump, const Delivery& d) {
    return pump.DeliveryEventSink(d.DeliveryID, d.HoseID, d.HoseNumber, d.HosePhysicalNumber, d.PumpID, d.PumpNumber,
                                  d.PumpName, d.TankID, d.TankNumber, d.TankName, d.GradeID, d.GradeNumber,
                                  d.GradeName, d.GradeShortName, d.GradeCode, d.DeliveryState, d.DeliveryType,
                                  d.Volume, d.PriceLevel, d.Price, d.Value, d.Volume2, d.CompletedDT, d.LockedBy,
                                  d.ReservedBy, d.AttendantID, d.Age, d.ClearedDT, d.OldVolumeETot, d.OldVolume2ETot,
                                  d.OldValueETot, d.NewVolumeETot, d.NewVolume2ETot, d.NewValueETot, d.Tag,
                                  d.Duration, d.AttendantNumber, d.AttendantName, d.AttendantTag, d.CardClientID,
                                  d.CardClientNumber, d.CardClientName, d.CardClientTag);
}

// A pump holding pump 3 (number 3, physical number 3) in `state`, unbound: it never reads.
inline std::unique_ptr<Varnel::VQPump> HeldPump(int16_t state = 4) {
    // Returned as a unique_ptr, so each test owns and destroys its own pump. Only the state
    // varies; every other argument is a literal.
    return std::make_unique<Varnel::VQPump>(3, 3, state, 0, -1, -1, 0, -1, QString(), QString(), 1, 0.0, 0.0, 0.0, 0,
                                            QStringLiteral("Pump 3"), 3, 1, 1, 1, 2, 0, 1, 0, 2, 0, 0, 2, 2, 2);
}

}  // namespace pumptest
