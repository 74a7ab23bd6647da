/*
 * Builds the multi-line tooltip string of a pump from its status values and keeps the last result
 * per pump. PumpToolTip starts with the pump name and appends one labelled line for each value
 * that is present, using the helpers Line, Person and Hex. PumpToolTipCache::Text packs its
 * arguments and the current locale's name into a tuple. It calls PumpToolTip only when nothing was
 * built yet or that tuple differs from the stored one, and returns a reference to the stored text.
 */
#include "controls/pump/PumpToolTip.h"

#include <QLocale>

#include "controls/component/Conversions.h"

namespace Varnel {

namespace {

// Resource identifiers handed to StringFromResource for each line's label.
enum Label { kGrade = 8, kAttendant = 9, kClient = 10, kHose = 11, kTag = 12, kFlowRate = 13 };

// The cast to unsigned prints a negative tag as its 64-bit pattern, so -1 gives FFFFFFFFFFFFFFFF,
// -2 gives FFFFFFFFFFFFFFFE and 31 gives 1F.
QString Hex(int64_t tag) { return QString::number(static_cast<quint64>(tag), 16).toUpper(); }

// Each line starts with its newline, so the pump name stays alone on the first line and the text
// never ends in a newline.
QString Line(Label label) { return QLatin1Char('\n') + StringFromResource(label); }

// For number 7, name Ann and tag 31 this appends the label, then a tab, then " 7 Ann  [1F]".
QString Person(Label label, int32_t number, const QString& name, int64_t tag) {
    return Line(label) + QLatin1String("\t ") + QString::number(number) + QLatin1Char(' ') + name +
           QLatin1String("  [") + Hex(tag) + QLatin1Char(']');
}

}  // namespace

QString PumpToolTip(const QString& PumpName, const QString& gradeName, int32_t HosePhysicalNumber,
                    int32_t AttendantID, int32_t AttendantNumber, const QString& AttendantName, int64_t AttendantTag,
                    int32_t CardClientID, int32_t CardClientNumber, const QString& CardClientName,
                    int64_t CardClientTag, int64_t Tag, double CurFlowRate) {
    QString text = PumpName;
    // An empty grade name, a hose number of 0 or less, an ID or tag of -1 and a flow rate of 0 or
    // less each drop their line.
    if (!gradeName.isEmpty()) text += Line(kGrade) + QLatin1String("\t ") + gradeName;
    if (HosePhysicalNumber > 0) text += Line(kHose) + QLatin1String("\t ") + QString::number(HosePhysicalNumber);
    if (AttendantID != -1) text += Person(kAttendant, AttendantNumber, AttendantName, AttendantTag);
    if (CardClientID != -1) text += Person(kClient, CardClientNumber, CardClientName, CardClientTag);
    if (Tag != -1) text += Line(kTag) + QLatin1String("\t[") + Hex(Tag) + QLatin1Char(']');
    // The flow rate is formatted by the default locale with two decimals, so 1234.5 becomes
    // 1,234.50 in an English locale.
    if (CurFlowRate > 0) text += Line(kFlowRate) + QLatin1String("\t ") + QLocale().toString(CurFlowRate, 'f', 2);
    return text;
}

const QString& PumpToolTipCache::Text(const QString& PumpName, const QString& gradeName, int32_t HosePhysicalNumber,
                                      int32_t AttendantID, int32_t AttendantNumber, const QString& AttendantName,
                                      int64_t AttendantTag, int32_t CardClientID, int32_t CardClientNumber,
                                      const QString& CardClientName, int64_t CardClientTag, int64_t Tag,
                                      double CurFlowRate) {
    // The locale's name stands for the language of the labels and the flow rate's separators.
    Values values{QLocale().name(), PumpName,       gradeName,      HosePhysicalNumber, AttendantID,
                  AttendantNumber,  AttendantName,  AttendantTag,   CardClientID,       CardClientNumber,
                  CardClientName,   CardClientTag,  Tag,            CurFlowRate};
    // Every shown value takes part in the comparison, and so does the locale's name: a change of
    // language rebuilds the text even when the status is the same. The doubles are compared
    // exactly, so any change of flow rate also rebuilds.
    if (!_built || values != _values) {
        _text = PumpToolTip(PumpName, gradeName, HosePhysicalNumber, AttendantID, AttendantNumber, AttendantName,
                            AttendantTag, CardClientID, CardClientNumber, CardClientName, CardClientTag, Tag,
                            CurFlowRate);
        _values = std::move(values);
        _built = true;
    }
    // The reference stays valid until a later call rebuilds the text or the cache is destroyed.
    return _text;
}

}  // namespace Varnel
