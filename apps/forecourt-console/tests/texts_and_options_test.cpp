// The console's text table in its three languages, and its command line.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <set>

#include "ConsoleOptions.h"
#include "Texts.h"

namespace {

using console::Language;
using console::Text;

std::set<QString> Placeholders(const QString& text) {
    // A set ignores order and repeats, so "%2 of %1" and "%1 %1 %2" both give {%1, %2}. The
    // pattern reads only one digit, so "%10" counts as %1.
    std::set<QString> found;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("%[1-9]")).globalMatch(text);
    while (it.hasNext()) found.insert(it.next().captured());
    return found;
}

// Mnemonic markers ("&x"); "&&" is a literal ampersand.
int Mnemonics(QString text) {
    // Literal "&&" is removed before counting. For example, "Save && &Exit" becomes "Save &Exit"
    // and counts 1.
    text.remove(QStringLiteral("&&"));
    return static_cast<int>(text.count(QLatin1Char('&')));
}

TEST(ConsoleTexts, EveryTranslationKeepsTheEnglishPlaceholdersAndMnemonic) {
    // Every text ID up to kCount is checked, in both translations.
    for (int i = 0; i < static_cast<int>(Text::kCount); ++i) {
        const auto id = static_cast<Text>(i);
        const QString english = console::Tr(id, Language::kEnglish);
        for (Language language : {Language::kSpanish, Language::kPortugueseBrazil}) {
            const QString text = console::Tr(id, language);
            SCOPED_TRACE(text.toStdString());
            EXPECT_FALSE(text.isEmpty()) << "text " << i;
            EXPECT_EQ(Placeholders(text), Placeholders(english)) << "text " << i;
            // Each translation must keep the English text's number of mnemonics, not the same
            // letter.
            EXPECT_EQ(Mnemonics(text), Mnemonics(english)) << "text " << i;
        }
    }
}

TEST(ConsoleTexts, LanguagesRoundTripThroughTheirSettingsKeys) {
    for (Language language : console::kLanguages) {
        Language read = Language::kEnglish;
        // The starting value is kEnglish, so only a read that succeeds can make it equal to the
        // language being checked.
        ASSERT_TRUE(console::LanguageFromKey(console::LanguageKey(language), read));
        EXPECT_EQ(read, language);
    }
    Language untouched = Language::kSpanish;
    // An unknown key is refused and the out-value is left unchanged, as the kSpanish still there
    // afterwards shows.
    EXPECT_FALSE(console::LanguageFromKey(QStringLiteral("de"), untouched));
    EXPECT_EQ(untouched, Language::kSpanish);
}

struct OptionsCase {
    QStringList args;
    bool ok;
    // A substring the refusal's error message must contain; it is empty for accepted command
    // lines.
    const char* errorHas;  // for a refusal
    // The check runs only for accepted command lines, which is why refusals leave it null.
    std::function<void(const console::ConsoleOptions&)> check;
};

TEST(ConsoleOptions, CommandLines) {
    // A lone server name gets ports 5123 and 5124 and no run time. A hash key makes the logon
    // internal. Port 65535 is accepted while 0 and 65536 are refused. --screenshot without
    // --run-for is refused under "run-for". A size without "x" is refused, and so is "100x800". No
    // server, or two of them, is refused under "server".
    const OptionsCase cases[] = {
        {{QStringLiteral("srv")},
         true,
         "",
         [](const console::ConsoleOptions& o) {
             EXPECT_EQ(o.server, QStringLiteral("srv"));
             EXPECT_EQ(o.callPort, 5123);
             EXPECT_EQ(o.eventsPort, 5124);
             EXPECT_FALSE(o.InternalLogon());
             EXPECT_EQ(o.runForMs, 0);
         }},
        {{QStringLiteral("--hash-key"), QStringLiteral("K"), QStringLiteral("--call-port"),
          QStringLiteral("65535"), QStringLiteral("--events-port"), QStringLiteral("6001"),
          QStringLiteral("--run-for"), QStringLiteral("500"), QStringLiteral("--screenshot"),
          QStringLiteral("a.png"), QStringLiteral("--window-size"), QStringLiteral("1920x1080"),
          QStringLiteral("10.0.0.2")},
         true,
         "",
         [](const console::ConsoleOptions& o) {
             EXPECT_TRUE(o.InternalLogon());
             EXPECT_EQ(o.callPort, 65535);
             EXPECT_EQ(o.eventsPort, 6001);
             EXPECT_EQ(o.runForMs, 500);
             EXPECT_EQ(o.screenshot, QStringLiteral("a.png"));
             EXPECT_EQ(o.windowSize, QSize(1920, 1080));
         }},
        {{}, false, "server", nullptr},
        {{QStringLiteral("a"), QStringLiteral("b")}, false, "server", nullptr},
        {{QStringLiteral("--call-port"), QStringLiteral("0"), QStringLiteral("srv")},
         false,
         "call-port",
         nullptr},
        {{QStringLiteral("--events-port"), QStringLiteral("65536"), QStringLiteral("srv")},
         false,
         "events-port",
         nullptr},
        {{QStringLiteral("--client-id"), QStringLiteral("x"), QStringLiteral("srv")},
         false,
         "client-id",
         nullptr},
        {{QStringLiteral("--run-for"), QStringLiteral("0"), QStringLiteral("srv")},
         false,
         "run-for",
         nullptr},
        {{QStringLiteral("--screenshot"), QStringLiteral("a.png"), QStringLiteral("srv")},
         false,
         "run-for",
         nullptr},
        {{QStringLiteral("--window-size"), QStringLiteral("1920"), QStringLiteral("srv")},
         false,
         "window-size",
         nullptr},
        {{QStringLiteral("--window-size"), QStringLiteral("100x800"), QStringLiteral("srv")},
         false,
         "window-size",
         nullptr},
        {{QStringLiteral("--no-such-option"), QStringLiteral("srv")},
         false,
         "no-such-option",
         nullptr},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        console::ConsoleOptions options;
        QString error, usage;
        const bool ok = console::ParseConsoleOptions(
            QStringList{QStringLiteral("forecourt-console")} + c.args, options, error, usage);
        // ASSERT_EQ stops at the first case whose outcome differs, and prints that case's error
        // together with the traced command line.
        ASSERT_EQ(ok, c.ok) << error.toStdString();
        if (ok) {
            c.check(options);
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(c.errorHas))) << error.toStdString();
        }
    }
}

}  // namespace
