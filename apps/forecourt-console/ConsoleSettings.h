// What the console remembers between runs (QSettings): the window's geometry and the state of its
// docks and toolbar, the popup mode, the beep, the language. An INI file of the caller's choice
// stands in for the user's settings when one is given (tests, the offscreen main job).
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <memory>

#include "Texts.h"

namespace console {

// How a click on a pump or tank tile acts (VQPump's popup modes; a tank has no preset popup and
// takes POPUP_ALWAYS for it).
enum class PopupSetting { kNever = 1, kSometimes = 2, kAlways = 3, kPreset = 4 };

class ConsoleSettings {
public:
    // The user's settings (organisation "Talvorne", application "forecourt-console"), or the
    // INI file `file` when it is not empty.
    explicit ConsoleSettings(const QString& file = QString());

    QByteArray Geometry() const;
    void SetGeometry(const QByteArray& geometry);
    QByteArray WindowState() const;
    void SetWindowState(const QByteArray& state);

    // POPUP_SOMETIMES unless another was chosen.
    PopupSetting Popup() const;
    void SetPopup(PopupSetting popup);

    bool Beep() const;
    void SetBeep(bool on);

    // The language chosen last, else the user's interface language when the console has it.
    Language ChosenLanguage() const;
    void SetChosenLanguage(Language language);

    void Sync() { settings_->sync(); }

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace console
