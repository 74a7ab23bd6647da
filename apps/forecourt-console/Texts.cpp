/*
 * A compiled-in table of texts, one row per Text with its English, Spanish and Portuguese (Brazil)
 * strings, checked at compile time to follow the enumeration so that a Text's value is also its
 * row's index. SetLanguage stores the chosen language in a file-level variable, which the
 * one-argument Tr reads on each call, and sets Qt's default locale for that language. LanguageKey
 * and LanguageFromKey convert between a language and its settings key by walking kLanguages.
 * LanguageOfSystem maps the user's interface languages onto the three.
 */
#include "Texts.h"

#include <QStringList>
#include <array>

namespace console {
namespace {

// The id is read only by InOrder, which compares it with the row's position; Tr finds a row by
// index and never looks at it.
struct Row {
    Text id;
    const char16_t* english;
    const char16_t* spanish;
    const char16_t* portuguese;
};

// One row per text, in the order of the enumeration (checked below).
constexpr Row kTable[] = {
    {Text::kWindowTitle, u"Forecourt console — %1", u"Consola de playa — %1",
     u"Console da pista — %1"},
    {Text::kMenuFile, u"&File", u"&Archivo", u"&Arquivo"},
    {Text::kQuit, u"&Quit", u"&Salir", u"&Sair"},
    {Text::kMenuForecourt, u"F&orecourt", u"&Playa", u"&Pista"},
    {Text::kAuthoriseAllCalling, u"&Authorise all calling", u"&Autorizar todos los que llaman",
     u"&Autorizar todos chamando"},
    {Text::kAllStop, u"All &stop", u"&Parar todo", u"Parar &tudo"},
    {Text::kAutoAuthorise, u"Authorise calling pumps a&utomatically",
     u"Autorizar a&utomáticamente los surtidores que llaman",
     u"Autorizar a&utomaticamente as bombas chamando"},
    {Text::kAutoClear, u"Clear completed sales automa&tically",
     u"Cobrar las ventas terminadas au&tomáticamente",
     u"Baixar as vendas concluídas au&tomaticamente"},
    {Text::kMenuSales, u"&Sales", u"&Ventas", u"&Vendas"},
    {Text::kLock, u"&Lock", u"&Bloquear", u"&Bloquear"},
    {Text::kClear, u"&Clear", u"&Cobrar", u"Bai&xar"},
    {Text::kLockAndClear, u"Lock &and clear", u"Bloquear &y cobrar", u"Bloquear &e baixar"},
    {Text::kMenuSettings, u"Se&ttings", u"&Opciones", u"&Opções"},
    {Text::kPopupMode, u"&Popup on click", u"&Ventana al pulsar", u"&Janela ao clicar"},
    {Text::kPopupNever, u"&Never", u"&Nunca", u"&Nunca"},
    {Text::kPopupSometimes, u"&Sometimes", u"&A veces", u"À&s vezes"},
    {Text::kPopupAlways, u"&Always", u"&Siempre", u"&Sempre"},
    {Text::kPopupPreset, u"Always, with &preset", u"Siempre, con &preset",
     u"Sempre, com &predeterminação"},
    {Text::kBeepOnCalling, u"&Beep when a pump calls", u"&Pitido cuando un surtidor llama",
     u"&Bipe quando uma bomba chama"},
    {Text::kMenuLanguage, u"&Language", u"&Idioma", u"&Idioma"},
    {Text::kMenuView, u"&View", u"Vi&sta", u"E&xibir"},
    {Text::kToolbar, u"Toolbar", u"Barra de herramientas", u"Barra de ferramentas"},
    {Text::kPumps, u"Pumps", u"Surtidores", u"Bombas"},
    {Text::kTanks, u"Tanks", u"Tanques", u"Tanques"},
    {Text::kUnpaidSales, u"Unpaid sales", u"Ventas pendientes", u"Vendas em aberto"},
    {Text::kEventLog, u"Event log", u"Registro de eventos", u"Registro de eventos"},
    {Text::kColumnPump, u"Pump", u"Surtidor", u"Bomba"},
    {Text::kColumnDelivery, u"Sale", u"Venta", u"Venda"},
    {Text::kColumnState, u"State", u"Estado", u"Estado"},
    {Text::kColumnGrade, u"Grade", u"Producto", u"Comb."},
    {Text::kColumnVolume, u"Volume", u"Volumen", u"Volume"},
    {Text::kColumnValue, u"Value", u"Importe", u"Valor"},
    {Text::kColumnLocked, u"Locked", u"Bloqueo", u"Bloqueio"},
    {Text::kColumnCompleted, u"Completed", u"Terminada", u"Concluída"},
    {Text::kStateCurrent, u"current", u"actual", u"atual"},
    {Text::kStateStacked, u"stacked", u"apilada", u"empilhada"},
    {Text::kLockedByUs, u"by us", u"por nosotros", u"por nós"},
    {Text::kLockedByOther, u"client %1", u"cliente %1", u"cliente %1"},
    {Text::kSalesTotals, u"%1 unpaid · %2 L · %3", u"%1 pendientes · %2 L · %3",
     u"%1 em aberto · %2 L · %3"},
    {Text::kClearedHere, u"Cleared here: %1 · %2", u"Cobradas aquí: %1 · %2",
     u"Baixadas aqui: %1 · %2"},
    {Text::kConnected, u"Connected to %1", u"Conectado a %1", u"Conectado a %1"},
    {Text::kNotConnected, u"Not connected", u"Sin conexión", u"Sem conexão"},
    {Text::kConnectionBroken, u"Connection broken at %1 — renewing the session",
     u"Conexión perdida a las %1 — renovando la sesión",
     u"Conexão perdida às %1 — renovando a sessão"},
    {Text::kSessionLost, u"Session lost at %1 — renewing", u"Sesión perdida a las %1 — renovando",
     u"Sessão perdida às %1 — renovando"},
    {Text::kReconnected, u"Reconnected to %1 at %2", u"Reconectado a %1 a las %2",
     u"Reconectado a %1 às %2"},
    {Text::kLogonFailed, u"Logon to %1 failed (%2) — retrying",
     u"Falló el inicio de sesión en %1 (%2) — reintentando",
     u"Falha ao entrar em %1 (%2) — tentando de novo"},
    {Text::kSiteCounts, u"%1 pumps · %2 tanks", u"%1 surtidores · %2 tanques",
     u"%1 bombas · %2 tanques"},
    {Text::kLogLoggedOn, u"Logged on to %1 as client %2", u"Sesión iniciada en %1 como cliente %2",
     u"Conectado a %1 como cliente %2"},
    {Text::kLogLogonFailed, u"Logon to %1 failed: %2", u"Falló el inicio de sesión en %1: %2",
     u"Falha ao entrar em %1: %2"},
    {Text::kLogBroken, u"Connection to the server broken", u"Conexión con el servidor perdida",
     u"Conexão com o servidor perdida"},
    {Text::kLogSessionLost, u"Session lost; renewing", u"Sesión perdida; renovando",
     u"Sessão perdida; renovando"},
    {Text::kLogReconnected, u"Reconnected to the server", u"Reconectado al servidor",
     u"Reconectado ao servidor"},
    {Text::kLogCalling, u"Pump %1 calls", u"El surtidor %1 llama", u"A bomba %1 está chamando"},
    {Text::kLogDeliveryCompleted, u"Pump %1: sale %2 completed, %3 L, %4",
     u"Surtidor %1: venta %2 terminada, %3 L, %4", u"Bomba %1: venda %2 concluída, %3 L, %4"},
    {Text::kLogDeliveryCleared, u"Sale %1 cleared by client %2",
     u"Venta %1 cobrada por el cliente %2", u"Venda %1 baixada pelo cliente %2"},
    {Text::kLogDeliveryStacked, u"Sale %1 stacked", u"Venta %1 apilada", u"Venda %1 empilhada"},
    {Text::kLogDeliveryLogged, u"Sale %1 logged: %2 L, %3", u"Venta %1 registrada: %2 L, %3",
     u"Venda %1 registrada: %2 L, %3"},
    {Text::kLogZeroDelivery, u"Pump %1, hose %2: nozzle hung up without fuel",
     u"Surtidor %1, manguera %2: colgada sin despachar",
     u"Bomba %1, bico %2: bico devolvido sem abastecer"},
    {Text::kLogServerEvent, u"Server event %1: %2", u"Evento del servidor %1: %2",
     u"Evento do servidor %1: %2"},
    {Text::kLogClientEvent, u"Client %1, event %2: %3", u"Cliente %1, evento %2: %3",
     u"Cliente %1, evento %2: %3"},
    {Text::kLogLogEvent, u"%1: %2", u"%1: %2", u"%1: %2"},
    {Text::kLogDbLog, u"Log %1, device %2: %3", u"Registro %1, dispositivo %2: %3",
     u"Registro %1, dispositivo %2: %3"},
    {Text::kLogAttendantLogon, u"Attendant %1 logged on at pump %2",
     u"El vendedor %1 inició sesión en el surtidor %2", u"O frentista %1 entrou na bomba %2"},
    {Text::kLogAttendantLogoff, u"Attendant %1 logged off", u"El vendedor %1 cerró sesión",
     u"O frentista %1 saiu"},
    {Text::kLogConfigurationChanged, u"Configuration changed (table %1, row %2)",
     u"Configuración cambiada (tabla %1, fila %2)", u"Configuração alterada (tabela %1, linha %2)"},
    {Text::kLogSaleItem, u"Sale item %1: %2 × %3", u"Artículo %1: %2 × %3", u"Item %1: %2 × %3"},
    {Text::kLogCardRead, u"Card %1 (%2) read at pump %3",
     u"Tarjeta %1 (%2) leída en el surtidor %3", u"Cartão %1 (%2) lido na bomba %3"},
    {Text::kLogAuthorised, u"Pump %1 authorised", u"Surtidor %1 autorizado",
     u"Bomba %1 autorizada"},
    {Text::kLogAllStop, u"All pumps stopped", u"Todos los surtidores parados",
     u"Todas as bombas paradas"},
    {Text::kLogActionFailed, u"%1 failed: %2 (%3)", u"%1 falló: %2 (%3)", u"%1 falhou: %2 (%3)"},
    {Text::kLogLocked, u"Sale %1 locked", u"Venta %1 bloqueada", u"Venda %1 bloqueada"},
    {Text::kLogTankAlarm, u"Tank %1: alarms %2", u"Tanque %1: alarmas %2",
     u"Tanque %1: alarmes %2"},
    {Text::kDoAuthorise, u"Authorise pump %1", u"Autorizar el surtidor %1",
     u"Autorizar a bomba %1"},
    {Text::kDoAllStop, u"All stop", u"Parar todo", u"Parar tudo"},
    {Text::kDoLock, u"Lock sale %1", u"Bloquear la venta %1", u"Bloquear a venda %1"},
    {Text::kDoClear, u"Clear sale %1", u"Cobrar la venta %1", u"Baixar a venda %1"},
    {Text::kDoLockAndClear, u"Lock and clear sale %1", u"Bloquear y cobrar la venta %1",
     u"Bloquear e baixar a venda %1"},
};
// The enumerators take the default values 0, 1, 2 ..., so kCount equals the number of texts; a
// text added to the enumeration without a row here, or a row without a text, stops the build.
static_assert(std::size(kTable) == static_cast<size_t>(Text::kCount), "one row per text");

// Evaluated at compile time: a row moved, dropped or duplicated breaks the match between position
// and id, and the assert below fails instead of Tr answering with a neighbouring text.
constexpr bool InOrder() {
    for (size_t i = 0; i < std::size(kTable); ++i) {
        if (static_cast<size_t>(kTable[i].id) != i) return false;
    }
    return true;
}
static_assert(InOrder(), "the rows follow the enumeration");

// Set only by SetLanguage and read by Tr(Text); it starts as English, so a Tr call made before any
// language is chosen answers in English.
Language g_language = Language::kEnglish;

// The locale a language is at home in; kEnglish, and any value outside the three enumerators,
// reaches the final return and gets English (United States).
QLocale LocaleOf(Language language) {
    switch (language) {
        case Language::kSpanish:
            return QLocale(QLocale::Spanish, QLocale::Spain);
        case Language::kPortugueseBrazil:
            return QLocale(QLocale::Portuguese, QLocale::Brazil);
        case Language::kEnglish:
            break;
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

}  // namespace

// QLocale::setDefault governs QLocale objects made afterwards, so numbers formatted before this
// call keep the previous conventions until they are formatted again.
void SetLanguage(Language language) {
    g_language = language;
    // The user's own locale when it speaks the chosen language; else the language in the user's
    // country (number, currency and measurement conventions stay the country's); for a user
    // without a country (the C locale), English keeps the C locale's plain, metric conventions
    // and the others take their home locale.
    const QLocale system = QLocale::system();
    const QLocale home = LocaleOf(language);
    QLocale chosen = home;
    // Example: a user in es_MX choosing Spanish keeps es_MX, Mexican conventions included.
    if (system.language() == home.language()) {
        chosen = system;
    } else if (system.territory() != QLocale::AnyTerritory) {
        chosen = QLocale(home.language(), system.territory());
    } else if (language == Language::kEnglish) {
        chosen = QLocale::c();
    }
    QLocale::setDefault(chosen);
}

// The language is read at each call, so a text fetched before SetLanguage stays in the old
// language until it is fetched again.
QString Tr(Text id) {
    return Tr(id, g_language);
}

// `id` indexes the table directly, so it must be one of the texts, never kCount. Example:
// Text::kMenuFile has the value 1 and reads kTable[1], whose Spanish string is "&Archivo". The
// strings are zero-terminated UTF-16 literals, read up to the terminator.
QString Tr(Text id, Language language) {
    const Row& row = kTable[static_cast<size_t>(id)];
    // kEnglish and any value outside the enumeration reach the final return and get the English
    // column.
    switch (language) {
        case Language::kSpanish:
            return QString::fromUtf16(row.spanish);
        case Language::kPortugueseBrazil:
            return QString::fromUtf16(row.portuguese);
        case Language::kEnglish:
            break;
    }
    return QString::fromUtf16(row.english);
}

// Each language's name is written in that language itself and does not go through Tr, so a
// language menu reads the same whatever language is current.
QString LanguageName(Language language) {
    switch (language) {
        case Language::kSpanish:
            return QStringLiteral("Español");
        case Language::kPortugueseBrazil:
            return QStringLiteral("Português (Brasil)");
        case Language::kEnglish:
            break;
    }
    return QStringLiteral("English");
}

// These keys are what the settings store; each must stay distinct from the others, or
// LanguageFromKey would return only the first language carrying it.
QString LanguageKey(Language language) {
    switch (language) {
        case Language::kSpanish:
            return QStringLiteral("es");
        case Language::kPortugueseBrazil:
            return QStringLiteral("pt_BR");
        case Language::kEnglish:
            break;
    }
    return QStringLiteral("en");
}

// The comparison is exact and case-sensitive: "es" matches, "ES" or "pt" do not. On no match
// `language` is left untouched and false is returned, so a default the caller placed there stands.
bool LanguageFromKey(const QString& key, Language& language) {
    for (Language l : kLanguages) {
        if (LanguageKey(l) == key) {
            language = l;
            return true;
        }
    }
    return false;
}

// The interface languages come in the user's order of preference, and the first one whose primary
// part is among the three wins. Example: {"de-DE", "es-419"} gives Spanish; {"fr-FR"} gives
// English.
Language LanguageOfSystem() {
    for (const QString& name : QLocale::system().uiLanguages()) {
        // Cutting at '-' and then at '_' handles both "pt-PT" and "pt_BR"; each gives "pt", so any
        // Portuguese maps to Portuguese (Brazil).
        const QString lang =
            name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
        if (lang == QLatin1String("en")) return Language::kEnglish;
        if (lang == QLatin1String("es")) return Language::kSpanish;
        if (lang == QLatin1String("pt")) return Language::kPortugueseBrazil;
    }
    return Language::kEnglish;
}

}  // namespace console
