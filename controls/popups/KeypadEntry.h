// KeypadEntry: the number an operator keys in on a keypad form (the preset limit, the tank
// volume), one key at a time, as on a till.
//
// The number has d decimals (0 to 6) and is held as a whole count of 10^-d units, so every keyed
// digit shows unchanged. Digits enter from the right (d = 2: keys 1, 2, 3 give 0.01, 0.12, 1.23)
// until the whole part would reach 10^(6-d); "." or "," makes the digits keyed so far the whole
// part (1, 2, "." gives 12.00) and later digits fill the decimals one by one (3, 4: 12.30, 12.34).
//
//   KeypadEntry entry(2);
//   entry.ProcessKey(u'4');                 // true: 0.04
//   entry.Value();                          // 0.04
//   entry.Text(QLocale(QLocale::German));   // "0,04"
//
// Plain value type; no Qt objects, any thread.
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace Varnel {

class KeypadEntry {
public:
    static constexpr char16_t kClear = 1;      // the CLR key and Ctrl+A
    static constexpr char16_t kBackspace = 8;
    static constexpr int kMaxDecimals = 6;

    // An empty entry (0) with `decimals` decimals, clamped to 0..6.
    explicit KeypadEntry(int decimals = 0);

    // The entry step for one key: kClear sets 0; kBackspace divides by 10 (cut to d decimals);
    // "." or "," switches to the decimals; a digit is added as described above. Keys beyond the
    // ceiling, a second decimal point, decimals beyond d and every other character are ignored.
    // kClear and kBackspace also end the decimals. True when the number changed.
    bool ProcessKey(QChar key);

    // Back to 0, decimal point off, no decimals entered (a new entry).
    void Clear();

    // Another number of decimals (the preset popup's value and volume types): the number keeps
    // its value cut to the new decimals, and becomes 0 when it exceeds 10^(6-decimals). The
    // decimal-point state stays. True when the number changed.
    bool SetDecimals(int decimals);

    int Decimals() const { return _decimals; }
    bool DecimalPressed() const { return _decimalPressed; }
    int DecimalsEntered() const { return _decimalsEntered; }

    double Value() const;
    // The number with exactly d decimals, the locale's decimal point, no group separators.
    QString Text(const QLocale& locale = QLocale()) const;

private:
    int64_t _units = 0;  // the number in 10^-d units
    int _decimals = 0;
    bool _decimalPressed = false;
    int _decimalsEntered = 0;
};

}  // namespace Varnel
