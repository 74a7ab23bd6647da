/*
 * Wraps one owned QSettings store with a typed getter and setter per remembered value, each under
 * a fixed key. A read falls back to a default when the key is absent or, for the popup mode, out
 * of range.
 */
#include "ConsoleSettings.h"

namespace console {
namespace {

const QString kGeometry = QStringLiteral("window/geometry");
const QString kState = QStringLiteral("window/state");
const QString kPopup = QStringLiteral("tiles/popup");
const QString kBeep = QStringLiteral("tiles/beep");
const QString kLanguage = QStringLiteral("language");

}  // namespace

// An empty path selects the user's native store under a fixed organisation and application name.
// Any other path is an INI file.
ConsoleSettings::ConsoleSettings(const QString& file)
    : settings_(file.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("Talvorne"),
                                                             QStringLiteral("forecourt-console"))
                               : std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

QByteArray ConsoleSettings::Geometry() const {
    return settings_->value(kGeometry).toByteArray();
}
void ConsoleSettings::SetGeometry(const QByteArray& geometry) {
    settings_->setValue(kGeometry, geometry);
}
QByteArray ConsoleSettings::WindowState() const {
    return settings_->value(kState).toByteArray();
}
void ConsoleSettings::SetWindowState(const QByteArray& state) {
    settings_->setValue(kState, state);
}

PopupSetting ConsoleSettings::Popup() const {
    // A missing key gives kSometimes, and so does a stored number outside 1..4 (say 0 or 7 from an
    // edited file). This range check relies on the enum's values running without gaps from kNever
    // to kPreset.
    const int v = settings_->value(kPopup, static_cast<int>(PopupSetting::kSometimes)).toInt();
    if (v < static_cast<int>(PopupSetting::kNever) || v > static_cast<int>(PopupSetting::kPreset))
        return PopupSetting::kSometimes;
    return static_cast<PopupSetting>(v);
}
void ConsoleSettings::SetPopup(PopupSetting popup) {
    settings_->setValue(kPopup, static_cast<int>(popup));
}

bool ConsoleSettings::Beep() const {
    // Off unless it was switched on and saved.
    return settings_->value(kBeep, false).toBool();
}
void ConsoleSettings::SetBeep(bool on) {
    settings_->setValue(kBeep, on);
}

Language ConsoleSettings::ChosenLanguage() const {
    // Starts from the system's language; LanguageFromKey gets it by reference, to be replaced from
    // the stored key.
    Language language = LanguageOfSystem();
    LanguageFromKey(settings_->value(kLanguage).toString(), language);
    return language;
}
void ConsoleSettings::SetChosenLanguage(Language language) {
    // Stored as the language's key text rather than the enum's number.
    settings_->setValue(kLanguage, LanguageKey(language));
}

}  // namespace console
