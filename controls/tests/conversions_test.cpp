// The value conversions and the string table.
#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <limits>

#include "controls/component/Conversions.h"
#include "platform/bstr.h"

namespace {

using namespace Varnel;

// A null BSTR converts to an empty but non-null QString, so callers cannot tell it from an empty
// BSTR by isNull().
TEST(BSTR2String, NullIsEmptyNotNull) {
    QString s = BSTR2String(nullptr);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(s.isNull());
}

// The BSTR holds five units with a NUL at index 2. Conversion stops at that NUL and gives "ab",
// while the stored length stays 5 and the caller still owns and frees the BSTR.
TEST(BSTR2String, StopsAtFirstNul) {
    const char16_t text[] = {u'a', u'b', u'\0', u'c', u'd'};
    BSTR b = SysAllocStringLen(text, 5);
    EXPECT_EQ(BSTR2String(b), QStringLiteral("ab"));
    EXPECT_EQ(SysStringLen(b), 5u);  // not released by the conversion
    SysFreeString(b);
}

// A null QString maps to nullptr, but an empty one to an allocated zero-length, NUL-terminated
// BSTR. "Água 5" has length 6 because Á is a single UTF-16 unit.
TEST(String2BSTR, NullEmptyAndText) {
    EXPECT_EQ(String2BSTR(QString()), nullptr);

    BSTR empty = String2BSTR(QLatin1String(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    SysFreeString(empty);

    BSTR text = String2BSTR(QStringLiteral("Água 5"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 6u);
    EXPECT_EQ(BSTR2String(text), QStringLiteral("Água 5"));
    SysFreeString(text);
}

// Builds a QDateTime with the default (local) time spec; unspecified fields give midnight.
QDateTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

struct DateCase {
    double date;
    QDateTime dt;
};

// The whole part counts days from 1899-12-30 and the fraction is the time of day. For -1.25 the
// day is -1 (Dec 29) plus 0.25 of a day, so 06:00. For 45848.75, 45848 days on is 2025-07-10, and
// 0.75 gives 18:00.
TEST(Dates, BothWaysAgreeOnKnownValues) {
    const DateCase cases[] = {
        {0.0, Local(1899, 12, 30)},
        {-1.0, Local(1899, 12, 29)},
        {-1.25, Local(1899, 12, 29, 6)},   // the fraction of a negative date counts forwards
        {-2.5, Local(1899, 12, 28, 12)},
        {1.5, Local(1899, 12, 31, 12)},
        {45848.75, Local(2025, 7, 10, 18)},
        {2958465.0, Local(9999, 12, 31)},
        {-657434.0, Local(100, 1, 1)},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(DATE2DateTime(c.date), c.dt);
        // The first OLE day is checked only in the DATE-to-QDateTime direction.
        if (c.date > -657434.0) {
            EXPECT_DOUBLE_EQ(DateTime2DATE(c.dt), c.date);
        }
    }
}

// A leap day at its last second, with 123 ms, must come back exactly, so both directions keep
// millisecond precision.
TEST(Dates, MillisecondsSurviveTheRoundTrip) {
    const QDateTime dt = Local(2024, 2, 29, 23, 59, 59, 123);
    EXPECT_EQ(DATE2DateTime(DateTime2DATE(dt)), dt);
}

// DateTime2DATE returns -1.0 for MinDateTime, MaxDateTime, anything earlier than MinDateTime, an
// invalid QDateTime, and dates before year 100. One millisecond before MaxDateTime is still a real
// date.
TEST(Dates, NoDateValues) {
    EXPECT_EQ(DateTime2DATE(MinDateTime()), -1.0);
    EXPECT_EQ(DateTime2DATE(MaxDateTime()), -1.0);
    EXPECT_EQ(DateTime2DATE(MinDateTime().addSecs(-1)), -1.0);
    EXPECT_EQ(DateTime2DATE(QDateTime()), -1.0);
    EXPECT_EQ(DateTime2DATE(Local(50, 6, 1)), -1.0);  // before an OLE date's first day
    EXPECT_NE(DateTime2DATE(MaxDateTime().addMSecs(-1)), -1.0);
}

// 3.0e6 lies past 2958465 (9999-12-31), -7.0e5 lies below -657434 (100-01-01), and NaN is no
// number, so each gives a null QDateTime.
TEST(Dates, UnrepresentableDateGivesNullDateTime) {
    EXPECT_TRUE(DATE2DateTime(3.0e6).isNull());
    EXPECT_TRUE(DATE2DateTime(-7.0e5).isNull());
    EXPECT_TRUE(DATE2DateTime(std::numeric_limits<double>::quiet_NaN()).isNull());
}

// Local time with daylight-saving time, the rules of Madrid (CET, CEST from the last Sunday of
// March 02:00 to the last Sunday of October 03:00), set for the test and undone after it.
class DatesInMadrid : public ::testing::Test {
protected:
    // Remembers any previous TZ for TearDown. It then overwrites TZ and calls tzset() so the C
    // library rereads the zone before any conversion.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        if (had_) old_ = tz;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    // Restores TZ, or unsets it when it was absent, and calls tzset() again so later tests see the
    // original zone.
    void TearDown() override {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // The OLE Automation date of a clock time.
    static double OleDate(int y, int mo, int d, int h, int mi) {
        // Days since 1899-12-30 plus the minute of the day over 1440. For example, 14:00 is
        // 840/1440, about 0.5833.
        return QDate(1899, 12, 30).daysTo(QDate(y, mo, d)) + (h * 60 + mi) / 1440.0;
    }

private:
    // Unset and set-to-empty differ for TZ, so absence is tracked separately from the saved text.
    bool had_ = false;
    std::string old_;
};

// 12:00 UTC in July is CEST (UTC+2), giving 14:00. 23:30 UTC on Jan 10 is CET (UTC+1), giving
// 00:30 on Jan 11. 09:00 at UTC-3 is 12:00 UTC, which is again 14:00 local.
TEST_F(DatesInMadrid, DateTime2DATESendsTheLocalClockTimeOfTheInstant) {
    const struct {
        const char* name;
        QDateTime dt;
        double date;
    } cases[] = {
        {"UTC in summer", QDateTime(QDate(2025, 7, 10), QTime(12, 0), Qt::UTC), OleDate(2025, 7, 10, 14, 0)},
        {"UTC in winter, the next local day", QDateTime(QDate(2025, 1, 10), QTime(23, 30), Qt::UTC),
         OleDate(2025, 1, 11, 0, 30)},
        {"another zone", QDateTime(QDate(2025, 7, 10), QTime(9, 0), Qt::OffsetFromUTC, -3 * 3600),
         OleDate(2025, 7, 10, 14, 0)},
        {"local", Local(2025, 7, 10, 14), OleDate(2025, 7, 10, 14, 0)},
        {"a local time the clocks skip comes forward", Local(2025, 3, 30, 2, 30), OleDate(2025, 3, 30, 3, 30)},
        {"the first minute after the skip", Local(2025, 3, 30, 3, 0), OleDate(2025, 3, 30, 3, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 1e-9 of a day is under 0.1 ms.
        EXPECT_NEAR(DateTime2DATE(c.dt), c.date, 1e-9);
    }
}

TEST_F(DatesInMadrid, NoClockTimeOfTheSkippedDayIsNoDate) {
    const QDate day(2025, 3, 30);
    // Samples the transition day every 10 minutes, 144 times.
    for (int minute = 0; minute < 24 * 60; minute += 10) {
        const int hour = minute / 60;
        const double date = DateTime2DATE(QDateTime(day, QTime(hour, minute % 60)));
        // The skipped hour, 02:00 to 02:59, is sent an hour later; every other time as it is.
        EXPECT_NEAR(date, OleDate(2025, 3, 30, hour == 2 ? 3 : hour, minute % 60), 1e-9) << minute;
    }
    // A DATE in the skipped hour (from the library) reads as the valid local time after it.
    const QDateTime read = DATE2DateTime(OleDate(2025, 3, 30, 2, 30));
    // The skipped clock time must still give a valid QDateTime, not a null one.
    EXPECT_TRUE(read.isValid());
    EXPECT_EQ(read, Local(2025, 3, 30, 3, 30));
}

class StringTable : public ::testing::Test {
protected:
    // Restores the C locale so the language chosen by Use does not leak into later tests.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    // StringFromResource picks its language from the default QLocale.
    static void Use(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
};

TEST_F(StringTable, EveryIdInEveryLanguage) {
    struct Row {
        int id;
        const char16_t* en;
        const char16_t* es;
        const char16_t* pt;
    };
    const Row rows[] = {
        {3, u"Volume", u"Volumen", u"Volume"},
        {5, u"Water ", u"Agua ", u"Água "},
        {6, u"Level ", u"Nivel ", u"Nível "},
        {7, u"Ullage ", u"Merma ", u"Ullage "},
        {8, u"Grade", u"Producto", u"Comb."},
        {11, u"Hose", u"Manguera", u"Bico"},
        {13, u"Flow rate", u"Fluxo L/m", u"Fluxo L/m"},
        {14, u"Reading", u"Leitura", u"Leitura"},
        {17, u"Are you sure you want to set the tank volume to %0.0fL ?",
         u"¿Estás seguro de configurar el volumen  %0.0fL ?",
         u"Tem certeza de que deseja mudar o volume do tanque  para %0.0fL ?"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        Use("en_US");
        EXPECT_EQ(StringFromResource(r.id), QString::fromUtf16(r.en));
        Use("es_ES");
        EXPECT_EQ(StringFromResource(r.id), QString::fromUtf16(r.es));
        Use("pt_BR");
        EXPECT_EQ(StringFromResource(r.id), QString::fromUtf16(r.pt));
    }
    // Every id from 3 to 19 must have text in each of the three languages.
    for (const char* lang : {"en_US", "es_ES", "pt_BR"}) {
        Use(lang);
        for (int id = 3; id <= 19; ++id) EXPECT_FALSE(StringFromResource(id).isEmpty()) << lang << " " << id;
    }
}

// German has no column in the table, so the English text is used. Id 4 is "Value".
TEST_F(StringTable, UnknownLanguageFallsBackToEnglish) {
    Use("de_DE");
    EXPECT_EQ(StringFromResource(4), QStringLiteral("Value"));
}

TEST_F(StringTable, IdsOutsideTheTableAreEmpty) {
    Use("en_US");
    // Ids below 3 or above 19 give a null QString.
    for (int id : {-1, 0, 1, 2, 20, 1000}) EXPECT_EQ(StringFromResource(id), QString()) << id;
    char16_t buffer[kResourceBufferSize];
    buffer[0] = u'x';
    // The buffer overload writes into the caller's kResourceBufferSize array and returns that same
    // pointer. For an unknown id it leaves an empty, NUL-terminated string.
    EXPECT_EQ(StringFromResource(20, buffer), buffer);
    EXPECT_EQ(buffer[0], u'\0');
}

// Id 18 is a printf format whose three %0.0f take, in order, the delivery, the new volume and the
// tank capacity.
TEST_F(StringTable, DeliveryRejectionHasTwoBreaksAndThreePlaceholders) {
    Use("en_US");
    const QString text = StringFromResource(18);
    EXPECT_EQ(text.count(QLatin1Char('\n')), 2);
    EXPECT_EQ(text.count(QLatin1String("%0.0f")), 3);
    const QByteArray format = text.toUtf8();
    char out[300];
    // Prints 1000.0 as 1000. snprintf truncates anything longer than the 300 bytes of out.
    std::snprintf(out, sizeof out, format.constData(), 1000.0, 21000.0, 20000.0);
    EXPECT_STREQ(out,
                 "This tank delivery of 1000L is invalid,\nThe new tank volume of 21000L\n would be more than the "
                 "tank capacity of 20000L.");
}

}  // namespace
