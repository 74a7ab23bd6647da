// The texts written over a tank: each line's number pattern and units, and the entry messages'
// printf-style "%0.0f" placeholders. Internal to the library; pure functions of their arguments.
#pragma once

#include <QLocale>
#include <QString>
#include <initializer_list>

namespace Varnel {

// The units a region uses: "L" and "m" where the metric system is in use, else "G" and "'".
struct TankUnits {
    QString volume;
    QString length;
    QString temperature;  // the temperature pattern's literal tail: " ºC" or " ºF"
};
TankUnits UnitsFor(const QLocale& locale);

// `value` with exactly `decimals` decimals (halves rounded away from zero), the locale's decimal
// separator and no group separators: (5.26, 1) -> "5.3", (0.0005, 3) -> "0.001", (-0.2, 0) -> "0".
QString FixedText(double value, int decimals, const QLocale& locale);

// The lines of the tank face, each exactly as drawn:
QString NameText(int32_t number, const QString& name);                      // "3 Diesel"
QString TemperatureText(double temperature, const QLocale& locale);         // "05.3 ºC" (as given)
QString LevelText(double level, const QLocale& locale);                     // "Level 1.250m"
QString WaterText(double volume, double level, const QLocale& locale);      // "Water 120 L 0.050 m"
QString UllageText(double ullage, const QLocale& locale);                   // "Ullage 19500 L"
QString VolumeText(double volume, double capacity, const QLocale& locale);  // "10500L / 30000L"

// `pattern` with each "%0.0f" replaced by the next of `values` in fixed notation without
// decimals ("%.0f"); placeholders beyond the values given are left as they stand.
QString FormatMessage(const QString& pattern, std::initializer_list<double> values);

}  // namespace Varnel
