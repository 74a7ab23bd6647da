/*
 * Builds the strings drawn on the tank face and those of the entry messages. UnitsFor picks unit
 * suffixes from the locale's measurement system. FixedText rounds a figure and puts in the
 * locale's decimal separator. Each line builder joins a caption from the string table, FixedText
 * figures and those units. FormatMessage fills "%0.0f" placeholders left to right.
 */
#include "controls/tank/TankTexts.h"

#include <cmath>

#include "controls/component/Conversions.h"

namespace Varnel {

namespace {

// String table ids of the captions.
constexpr int kWaterCaption = 5;
constexpr int kLevelCaption = 6;
constexpr int kUllageCaption = 7;

}  // namespace

TankUnits UnitsFor(const QLocale& locale) {
    if (locale.measurementSystem() == QLocale::MetricSystem) {
        return {QStringLiteral("L"), QStringLiteral("m"), QStringLiteral(u" \u00BAC")};
    }
    return {QStringLiteral("G"), QStringLiteral("'"), QStringLiteral(u" \u00BAF")};
}

QString FixedText(double value, int decimals, const QLocale& locale) {
    // The figure is rounded on a scaled copy. For example, (2.5, 0) gives scale 1, std::round(2.5)
    // is 3.0, and the text is "3".
    const double scale = std::pow(10.0, decimals);
    // Adding 0.0 turns a rounded -0.0 into 0.0, so small negatives do not show as "-0".
    const double rounded = std::round(value * scale) / scale + 0.0;
    // QString::number always writes '.' and no group separators, so '.' is the only character the
    // next line has to swap.
    QString text = QString::number(rounded, 'f', decimals);
    if (decimals > 0) text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

QString NameText(int32_t number, const QString& name) {
    return QString::number(number) + QLatin1Char(' ') + name;
}

QString TemperatureText(double temperature, const QLocale& locale) {
    QString text = FixedText(temperature, 1, locale);
    // At least two integer digits: "5.3" becomes "05.3".
    const qsizetype digitsAt = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype integerDigits = text.indexOf(locale.decimalPoint()) - digitsAt;
    // Only one zero is added. FixedText(0.04, 1) gives "0.0", which has one integer digit, so it
    // becomes "00.0".
    if (integerDigits < 2) text.insert(digitsAt, QLatin1Char('0'));
    return text + UnitsFor(locale).temperature;
}

QString LevelText(double level, const QLocale& locale) {
    return StringFromResource(kLevelCaption) + FixedText(level, 3, locale) +
           UnitsFor(locale).length;
}

QString WaterText(double volume, double level, const QLocale& locale) {
    const TankUnits units = UnitsFor(locale);
    return StringFromResource(kWaterCaption) + FixedText(volume, 0, locale) + QLatin1Char(' ') +
           units.volume + QLatin1Char(' ') + FixedText(level, 3, locale) + QLatin1Char(' ') +
           units.length;
}

QString UllageText(double ullage, const QLocale& locale) {
    return StringFromResource(kUllageCaption) + FixedText(ullage, 0, locale) + QLatin1Char(' ') +
           UnitsFor(locale).volume;
}

QString VolumeText(double volume, double capacity, const QLocale& locale) {
    const QString unit = UnitsFor(locale).volume;
    return FixedText(volume, 0, locale) + unit + QStringLiteral(" / ") +
           FixedText(capacity, 0, locale) + unit;
}

QString FormatMessage(const QString& pattern, std::initializer_list<double> values) {
    static const QString kPlaceholder = QStringLiteral("%0.0f");
    QString text;
    qsizetype from = 0;
    // Each value takes the next placeholder after the previous one. Values left over once the
    // placeholders run out are dropped by the break.
    for (double value : values) {
        const qsizetype at = pattern.indexOf(kPlaceholder, from);
        if (at < 0) break;
        text += QStringView(pattern).mid(from, at - from);
        text += QString::asprintf("%.0f", value);
        from = at + kPlaceholder.size();
    }
    // The tail after the last filled placeholder is copied as it stands, including any
    // placeholders nobody filled. With no values, the whole pattern comes back.
    text += QStringView(pattern).mid(from);
    return text;
}

}  // namespace Varnel
