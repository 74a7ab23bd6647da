// The console's own texts in English, Spanish and Portuguese (Brazil): a compiled-in table, one
// row per text. Tr() answers in the language chosen last (English until one is chosen).
//
// Choosing a language also sets Qt's default locale, so that the Varnel widgets' own texts
// (tooltips, tank messages) and the number formats follow it.
#pragma once

#include <QLocale>
#include <QString>

namespace console {

enum class Language { kEnglish, kSpanish, kPortugueseBrazil };
constexpr Language kLanguages[] = {Language::kEnglish, Language::kSpanish,
                                   Language::kPortugueseBrazil};

enum class Text {
    kWindowTitle,
    kMenuFile,
    kQuit,
    kMenuForecourt,
    kAuthoriseAllCalling,
    kAllStop,
    kAutoAuthorise,
    kAutoClear,
    kMenuSales,
    kLock,
    kClear,
    kLockAndClear,
    kMenuSettings,
    kPopupMode,
    kPopupNever,
    kPopupSometimes,
    kPopupAlways,
    kPopupPreset,
    kBeepOnCalling,
    kMenuLanguage,
    kMenuView,
    kToolbar,
    kPumps,
    kTanks,
    kUnpaidSales,
    kEventLog,
    kColumnPump,
    kColumnDelivery,
    kColumnState,
    kColumnGrade,
    kColumnVolume,
    kColumnValue,
    kColumnLocked,
    kColumnCompleted,
    kStateCurrent,
    kStateStacked,
    kLockedByUs,
    kLockedByOther,
    kSalesTotals,
    kClearedHere,
    kConnected,
    kNotConnected,
    kConnectionBroken,
    kSessionLost,
    kReconnected,
    kLogonFailed,
    kSiteCounts,
    kLogLoggedOn,
    kLogLogonFailed,
    kLogBroken,
    kLogSessionLost,
    kLogReconnected,
    kLogCalling,
    kLogDeliveryCompleted,
    kLogDeliveryCleared,
    kLogDeliveryStacked,
    kLogDeliveryLogged,
    kLogZeroDelivery,
    kLogServerEvent,
    kLogClientEvent,
    kLogLogEvent,
    kLogDbLog,
    kLogAttendantLogon,
    kLogAttendantLogoff,
    kLogConfigurationChanged,
    kLogSaleItem,
    kLogCardRead,
    kLogAuthorised,
    kLogAllStop,
    kLogActionFailed,
    kLogLocked,
    kLogTankAlarm,
    kDoAuthorise,
    kDoAllStop,
    kDoLock,
    kDoClear,
    kDoLockAndClear,
    kCount  // the number of texts, not a text
};

// Chooses the language and its locale; Tr() reads the table of that language.
void SetLanguage(Language language);

// The text in the current language; %1, %2 ... are for QString::arg.
QString Tr(Text id);
// The text in a given language (tests compare the tables).
QString Tr(Text id, Language language);

// A language's own name ("Español"), its settings key ("es") and the reverse.
QString LanguageName(Language language);
QString LanguageKey(Language language);
bool LanguageFromKey(const QString& key, Language& language);
// The language of the user's interface languages that the table has; English when none.
Language LanguageOfSystem();

}  // namespace console
