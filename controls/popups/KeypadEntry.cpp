#include "controls/popups/KeypadEntry.h"

#include <algorithm>

namespace Varnel {

namespace {

// 10^d for d = 0..6: the multiplier of d decimals.
constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
// Every entry stays below 10^6 units of 10^-d: the ceiling 10^(6-d) of the whole part.
constexpr int64_t kUnitCeiling = 1000000;

}  // namespace

KeypadEntry::KeypadEntry(int decimals) : _decimals(std::clamp(decimals, 0, kMaxDecimals)) {}

void KeypadEntry::Clear() {
    _units = 0;
    _decimalPressed = false;
    _decimalsEntered = 0;
}

bool KeypadEntry::ProcessKey(QChar key) {
    const int64_t before = _units;
    const char16_t c = key.unicode();
    if (c == kClear) {
        Clear();
    } else if (c == kBackspace) {
        _units /= 10;
        _decimalPressed = false;
        _decimalsEntered = 0;
    } else if (c == u'.' || c == u',') {
        // N x 10^d below the ceiling 10^(6-d); N x 10^d is the count of units itself.
        if (!_decimalPressed && _units < kUnitCeiling / kPow10[_decimals]) {
            _units *= kPow10[_decimals];
            _decimalPressed = true;
        }
    } else if (c >= u'0' && c <= u'9') {
        const int digit = c - u'0';
        if (!_decimalPressed) {
            if (_units * 10 < kUnitCeiling) _units = _units * 10 + digit;
        } else if (_decimalsEntered < _decimals) {
            ++_decimalsEntered;
            _units += digit * kPow10[_decimals - _decimalsEntered];
        }
    }
    return _units != before;
}

bool KeypadEntry::SetDecimals(int decimals) {
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const int64_t before = _units;
    if (decimals > _decimals) {
        _units *= kPow10[decimals - _decimals];
    } else {
        _units /= kPow10[_decimals - decimals];  // cut towards zero
    }
    const bool differentScale = decimals != _decimals;
    _decimals = decimals;
    // Above the ceiling 10^(6-d): the whole part alone exceeds it.
    if (_units > kUnitCeiling) _units = 0;
    return differentScale ? true : _units != before;
}

double KeypadEntry::Value() const { return static_cast<double>(_units) / static_cast<double>(kPow10[_decimals]); }

QString KeypadEntry::Text(const QLocale& locale) const {
    const int64_t whole = _units / kPow10[_decimals];
    QString text = QString::number(whole);
    if (_decimals > 0) {
        text += locale.decimalPoint();
        text += QStringLiteral("%1").arg(_units % kPow10[_decimals], _decimals, 10, QLatin1Char('0'));
    }
    return text;
}

}  // namespace Varnel
