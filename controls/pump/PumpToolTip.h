// The pump widget's tooltip text, rebuilt on every status event: the pump name, then one line per
// detail the status carries (grade, hose, attendant, card client, tag, flow rate), each a label
// of the string table, a tab and the value.
//
//   Pump 3
//   Grade<TAB> Diesel
//   Hose<TAB> 2
//   Attendant<TAB> 7 Ann  [1F]
//   Tag<TAB>[FFFFFFFFFFFFFFFE]
//   Flow rate<TAB> 1,234.50
#pragma once

#include <QString>

#include <cstdint>
#include <tuple>

namespace Varnel {

// gradeName is the stored (trimmed) grade name; every other value is the status as received.
// Tags are written as 64-bit patterns in upper-case hexadecimal (-1: sixteen F); the flow rate
// with two decimals and the default locale's group separators. Labels are in the user-interface
// language (StringFromResource).
QString PumpToolTip(const QString& PumpName, const QString& gradeName, int32_t HosePhysicalNumber,
                    int32_t AttendantID, int32_t AttendantNumber, const QString& AttendantName, int64_t AttendantTag,
                    int32_t CardClientID, int32_t CardClientNumber, const QString& CardClientName,
                    int64_t CardClientTag, int64_t Tag, double CurFlowRate);

// The last tooltip of one pump: the text is built again only when a value it shows, or the
// language, changed (the figures that change during a delivery are not in it).
class PumpToolTipCache {
public:
    const QString& Text(const QString& PumpName, const QString& gradeName, int32_t HosePhysicalNumber,
                        int32_t AttendantID, int32_t AttendantNumber, const QString& AttendantName,
                        int64_t AttendantTag, int32_t CardClientID, int32_t CardClientNumber,
                        const QString& CardClientName, int64_t CardClientTag, int64_t Tag, double CurFlowRate);

private:
    using Values = std::tuple<QString, QString, QString, int32_t, int32_t, int32_t, QString, int64_t, int32_t, int32_t,
                              QString, int64_t, int64_t, double>;
    Values _values;
    QString _text;
    bool _built = false;
};

}  // namespace Varnel
