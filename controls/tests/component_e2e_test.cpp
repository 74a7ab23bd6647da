// The component against a real wyrlan: events injected through the library's control
// interface reach the right signal or widget sink with every value; a killed server takes the
// widgets offline and the component back on line once the server is up again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controls/Quendril.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/recording_widgets.h"
#include "quendril/api/api_table.h"
#include "quendril/include/quendril_control.h"
#include "wyrlan/testing/server_process.h"

namespace {

using quendril::api::kRecords;
using quendril::api::RecordInfo;
using quendril::api::Type;
using Varnel::Quendril;

// Searches the record table by name, one entry at a time. An unknown name aborts the test program
// instead of returning a reference to nothing.
const RecordInfo& RecordNamed(std::string_view name) {
    for (const RecordInfo& r : kRecords) {
        if (name == r.name) return r;
    }
    std::abort();
}

// Distinct values for every field of a record, by position and type; `set` overrides by name.
QVariantList SampleValues(const RecordInfo& r, const std::vector<std::pair<std::string, QVariant>>& set = {}) {
    QVariantList values;
    int i = 0;
    for (const auto& f : quendril::api::FieldsOf(r)) {
        QVariant v;
        switch (f.type) {
            // Unsigned 16-bit fields get the same signed values as signed ones.
            case Type::kI16: case Type::kU16: v = QVariant::fromValue<int16_t>(static_cast<int16_t>(100 + i)); break;
            case Type::kI32: v = QVariant::fromValue<int32_t>(1000 + i); break;
            case Type::kI64: v = QVariant::fromValue<int64_t>(10000000000LL + i); break;
            case Type::kF64: v = i + 0.5; break;
            case Type::kText: v = QStringLiteral("T%1 ü").arg(i); break;
            case Type::kDate: v = Varnel::DATE2DateTime(45000.25 + i); break;
        }
        for (const auto& [name, value] : set) {
            if (name == f.name) v = value;
        }
        values.push_back(v);
        ++i;
    }
    return values;
}

// Dates compare as date-times and everything else through its text, so 1002 as int16 and 1002 as
// int32 compare equal. A failed size check returns from this helper only; the calling test goes
// on.
void ExpectValues(const QVariantList& got, const QVariantList& want) {
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        if (want[i].metaType() == QMetaType::fromType<QDateTime>()) {
            EXPECT_EQ(got[i].toDateTime(), want[i].toDateTime()) << "value " << i;
        } else {
            EXPECT_EQ(got[i].toString(), want[i].toString()) << "value " << i;
        }
    }
}

// A count of -1 takes everything from `from` to the end.
QVariantList Slice(const QVariantList& v, qsizetype from, qsizetype count = -1) { return v.mid(from, count); }

// Searches only the signals Quendril itself declares, starting at methodOffset, so QObject's own
// signals never match. The first signal with that name wins, and null comes back when there is
// none.
std::unique_ptr<QSignalSpy> Spy(Quendril* q, const char* name) {
    const QMetaObject* mo = q->metaObject();
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal && m.name() == name) return std::make_unique<QSignalSpy>(q, m);
    }
    return nullptr;
}

class ComponentE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }

    void SetUp() override {
        // The first interval is the logon timer's, as RenewalsComeWhenDue relies on. Short values
        // let renewals happen within the tests' waits. TearDown puts back 10000 and 5000, since
        // the setting is set on the class, not on this component.
        Quendril::SetTimerIntervals(100, 200);
        ASSERT_TRUE(server.Start("127.0.0.61"));
        q = std::make_unique<Quendril>();
        QObject::connect(q.get(), &Quendril::ServerConnectionBroken, [this] { ++broken; });
        QObject::connect(q.get(), &Quendril::ServerReconnected, [this] { ++reconnected; });
        // The component's session comes first, then the injector's, then Retarget reads the
        // component's session number. With logOnFirst false, target stays 0.
        if (logOnFirst) {
            ASSERT_EQ(LogOn(), 0);
        }
        ASSERT_TRUE(LogOnInjector());
        if (logOnFirst) {
            ASSERT_TRUE(Retarget());
        }
    }

    // Opens a second session through the library's C interface. The tests use it only to inject
    // events, hold answers and drop sessions. The three strings are freed whatever the result.
    bool LogOnInjector() {
        BSTR key = Varnel::String2BSTR(QStringLiteral(QUENDRIL_DEFAULT_HASH_KEY));
        BSTR host = Varnel::String2BSTR(QString::fromStdString(server.Address()));
        BSTR name = Varnel::String2BSTR(QStringLiteral("injector"));
        const int32_t res = InternalClientLogonMT(&injector, 99, 1, name, 1, key, 0, host, server.CallPort(),
                                                  server.EventsPort(), 5000, -1, 0, 0);
        SysFreeString(key);
        SysFreeString(host);
        SysFreeString(name);
        return res == 0;
    }

    // The injector is logged off only if its logon gave it a session. The component is destroyed
    // before the intervals are put back.
    void TearDown() override {
        if (injector != 0) ClientLogoffMT(&injector);
        q.reset();
        Quendril::SetTimerIntervals(10000, 5000);
    }

    // The ports are narrowed to int16_t for the component's call. A test passes a short
    // callTimeout or a wrong hashKey to get -23 or QUENDRIL_WRONG_HASH_KEY.
    int32_t LogOn(int32_t callTimeout = 5000, const char* hashKey = QUENDRIL_DEFAULT_HASH_KEY) {
        return q->InternalClientLogon(5, 1, QStringLiteral("e2e"), 1, QString::fromLatin1(hashKey), 0x07FFFFFF,
                                      QString::fromStdString(server.Address()),
                                      static_cast<int16_t>(server.CallPort()), static_cast<int16_t>(server.EventsPort()),
                                      callTimeout);
    }

    // Events reach the component's session under the number the server gives it now (a renewed
    // session has a new one).
    bool Retarget() { return QuendrilServerSession(&target) == 0; }

    // Whether the component's session takes a trigger event within ms.
    bool TakesTrigger(int ms = 2000) {
        // The spy exists before the injection, so a signal that arrives at once is still counted.
        // The result is true only when the injection succeeds and exactly one signal arrives
        // within ms.
        auto spy = Spy(q.get(), "DBTriggerEvent");
        const QVariantList v = SampleValues(RecordNamed("DBTriggerEvent"));
        return Inject(10, &RecordNamed("DBTriggerEvent"), v) == 0 && WaitFor([&] { return spy->count() == 1; }, ms);
    }

    // Builds one QuendrilValue per field of r, in order, so values needs at least that many
    // entries. Texts become BSTRs, which are freed as soon as the call returns. A null r sends the
    // kind with no fields.
    int32_t Inject(int16_t kind, const RecordInfo* r, const QVariantList& values) {
        std::vector<QuendrilValue> fields;
        std::vector<BSTR> texts;
        if (r != nullptr) {
            auto defs = quendril::api::FieldsOf(*r);
            for (size_t i = 0; i < defs.size(); ++i) {
                QuendrilValue v{static_cast<int32_t>(defs[i].type), 0, 0, 0.0, nullptr};
                switch (defs[i].type) {
                    case Type::kF64: v.Real = values[i].toDouble(); break;
                    case Type::kDate: v.Real = Varnel::DateTime2DATE(values[i].toDateTime()); break;
                    case Type::kText: v.Text = Varnel::String2BSTR(values[i].toString()); texts.push_back(v.Text); break;
                    // Every integer type goes through toLongLong into Int.
                    default: v.Int = values[i].toLongLong(); break;
                }
                fields.push_back(v);
            }
        }
        // Events go to the session numbered target. That is 0 until Retarget runs, or
        // QUENDRIL_TARGET_ALL where a test sets it.
        int32_t res = QuendrilInjectEventMT(injector, target, kind, fields.data(), static_cast<int32_t>(fields.size()));
        for (BSTR t : texts) SysFreeString(t);
        return res;
    }

    wyrlan::ServerProcess server;
    std::unique_ptr<Quendril> q;
    int32_t injector = 0;
    int32_t target = 0;
    int broken = 0;
    int reconnected = 0;
    // SetUp reads logOnFirst, so a derived fixture sets it in its constructor, which runs before
    // SetUp.
    bool logOnFirst = true;
};

// The same rig with the component not logged on.
class ComponentE2ENoLogon : public ComponentE2E {
protected:
    ComponentE2ENoLogon() { logOnFirst = false; }
};


// What the widgets are told when the connection is lost.
const QVariantList kPumpOffline = {0, 1, -1, -1, 0, 0, -1, 0, "", "", 1, 0.0, 0.0, 0.0, 0, "", -1, -1, -1, 1, 2, 0,
                                   -1, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, "", -1, -1, 0, "", -1, -1.0, -1.0};
// The pump list has 41 values and the tank list 18. They are compared, field by field, with the
// first status each recording widget takes after a loss.
const QVariantList kTankOffline = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, "", -1, "", 0, 0.0, 0.0, -1, 0, 6, 0};

// Every kind whose record goes straight to its one signal, driven by the record table.
TEST_F(ComponentE2E, EveryPlainKindReachesItsSignalWithEveryValue) {
    // Kinds 1, 2, 9 and 13 raise more than one signal and are covered by the tests below. Records
    // of kind 0 are not injected.
    const std::vector<int> routed = {1, 2, 9, 13};
    int kinds = 0;
    for (const RecordInfo& r : kRecords) {
        if (r.kind == 0 || std::find(routed.begin(), routed.end(), r.kind) != routed.end()) continue;
        SCOPED_TRACE(r.name);
        auto spy = Spy(q.get(), r.name);
        ASSERT_TRUE(spy && spy->isValid());
        const QVariantList values = SampleValues(r);
        ASSERT_EQ(Inject(static_cast<int16_t>(r.kind), &r, values), 0);
        ASSERT_TRUE(WaitFor([&] { return spy->count() == 1; }));
        ExpectValues(spy->at(0), values);
        ++kinds;
    }
    // The count of 17 fails whenever a record enters or leaves the table without this test being
    // updated.
    EXPECT_EQ(kinds, 17);
}

TEST_F(ComponentE2E, PumpStatusRaisesTheExtendedEventsItsFieldsAllow) {
    const RecordInfo& r = RecordNamed("PumpStatusEventEx3");
    std::vector<std::string> order;
    QObject::connect(q.get(), &Quendril::PumpStatusEventEx3, [&](auto...) { order.push_back("Ex3"); });
    QObject::connect(q.get(), &Quendril::PumpStatusEventEx2, [&](auto...) { order.push_back("Ex2"); });
    QObject::connect(q.get(), &Quendril::PumpStatusEventEx, [&](auto...) { order.push_back("Ex"); });
    QObject::connect(q.get(), &Quendril::PumpStatusEvent, [&](auto...) { order.push_back("Plain"); });
    auto ex2 = Spy(q.get(), "PumpStatusEventEx2");
    auto ex = Spy(q.get(), "PumpStatusEventEx");
    auto plain = Spy(q.get(), "PumpStatusEvent");

    // A pump number beyond 16 bits: whole in Ex2, its low 16 bits (signed) in the older events.
    const QVariantList wide = SampleValues(r, {{"PumpNumber", QVariant::fromValue<int32_t>(70000)},
                                               {"HoseNumber", QVariant::fromValue<int32_t>(-70000)}});
    ASSERT_EQ(Inject(1, &r, wide), 0);
    ASSERT_TRUE(WaitFor([&] { return order.size() == 4; }));
    // Ex3 comes first, then each older event in turn down to the plain one.
    EXPECT_EQ(order, (std::vector<std::string>{"Ex3", "Ex2", "Ex", "Plain"}));
    // Ex2 carries the first 41 fields unchanged.
    ExpectValues(ex2->at(0), Slice(wide, 0, 41));
    EXPECT_EQ(ex->at(0)[1].toInt(), static_cast<int16_t>(70000));
    EXPECT_EQ(plain->at(0)[1].toInt(), 4464);
    EXPECT_EQ(plain->at(0)[6].toInt(), static_cast<int16_t>(-70000));
    EXPECT_EQ(ex->at(0)[16].toInt(), static_cast<int16_t>(wide[18].toInt()));  // PhysicalNumber

    order.clear();
    // Each of these three fields sits just below the value that raises an extended event, so only
    // the plain event comes.
    const QVariantList narrow = SampleValues(r, {{"CurFlowRate", -1.0},
                                                 {"HosePhysicalNumber", QVariant::fromValue<int32_t>(-1)},
                                                 {"PriceFormat", QVariant::fromValue<int16_t>(0)}});
    ASSERT_EQ(Inject(1, &r, narrow), 0);
    ASSERT_TRUE(WaitFor([&] { return order.size() == 1; }));
    // One more pass of the event loop, so that an extended event queued after the plain one would
    // still show in order.
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"Plain"}));
    // The plain event's arguments are: field 0, field 1 narrowed to 16 bits, fields 2 to 5, field
    // 6 narrowed, field 8 and fields 10 to 16. Fields 7 and 9, and every field past 16, are left
    // out.
    QVariantList want = {narrow[0], QVariant::fromValue<int16_t>(static_cast<int16_t>(narrow[1].toInt()))};
    want += Slice(narrow, 2, 4);
    want += QVariant::fromValue<int16_t>(static_cast<int16_t>(narrow[6].toInt()));
    want += narrow[8];
    want += Slice(narrow, 10, 7);
    ExpectValues(plain->at(1), want);
}

TEST_F(ComponentE2E, RegisteredWidgetsTakeTheirEventsInsteadOfTheHost) {
    RecordingPump pump;
    pump.SetID(31);
    RecordingTank tank;
    tank.SetID(32);
    q->AddVQPump(&pump);
    q->AddVQTank(&tank);
    int raised = 0;
    QObject::connect(q.get(), &Quendril::PumpStatusEvent, [&](auto...) { ++raised; });
    QObject::connect(q.get(), &Quendril::DeliveryEvent, [&](auto...) { ++raised; });
    QObject::connect(q.get(), &Quendril::DBTankStatusEvent, [&](auto...) { ++raised; });

    // The IDs match the widgets' IDs 31 and 32, so all three records belong to registered widgets.
    const QVariantList status = SampleValues(RecordNamed("PumpStatusEventEx3"), {{"PumpID", QVariant::fromValue<int32_t>(31)}});
    const QVariantList delivery = SampleValues(RecordNamed("DeliveryEventEx3"), {{"PumpID", QVariant::fromValue<int32_t>(31)}});
    const QVariantList gauge = SampleValues(RecordNamed("DBTankStatusEventEx2"), {{"TankID", QVariant::fromValue<int32_t>(32)}});
    ASSERT_EQ(Inject(1, &RecordNamed("PumpStatusEventEx3"), status), 0);
    ASSERT_EQ(Inject(2, &RecordNamed("DeliveryEventEx3"), delivery), 0);
    ASSERT_EQ(Inject(13, &RecordNamed("DBTankStatusEventEx2"), gauge), 0);
    ASSERT_TRUE(WaitFor([&] { return !pump.status.empty() && !pump.deliveries.empty() && !tank.status.empty(); }));
    // The pump sink takes the status from field 2 on, the delivery whole, and the tank status from
    // field 1 on.
    ExpectValues(pump.status[0], Slice(status, 2));
    ExpectValues(pump.deliveries[0], delivery);
    ExpectValues(tank.status[0], Slice(gauge, 1));
    // None of the three host signals was raised for a registered widget's record.
    EXPECT_EQ(raised, 0);
    q->RemoveVQPump(&pump);
    q->RemoveVQTank(&tank);
}

TEST_F(ComponentE2E, DeliveryForAnUnregisteredPumpCarriesTheSingleTag) {
    const RecordInfo& r = RecordNamed("DeliveryEventEx3");
    std::vector<std::string> order;
    QObject::connect(q.get(), &Quendril::DeliveryEventEx3, [&](auto...) { order.push_back("Ex3"); });
    QObject::connect(q.get(), &Quendril::DeliveryEventEx2, [&](auto...) { order.push_back("Ex2"); });
    QObject::connect(q.get(), &Quendril::DeliveryEvent, [&](auto...) { order.push_back("Plain"); });
    auto ex = Spy(q.get(), "DeliveryEventEx");
    QObject::connect(q.get(), &Quendril::DeliveryEventEx, [&](auto...) { order.push_back("Ex"); });

    // OldVolumeETot -1 keeps Ex3 and Ex2 off, and NewVolumeETot 5 allows Ex. With Tag and
    // AttendantTag at -1, the older events carry CardClientTag, 77.
    const QVariantList v = SampleValues(r, {{"OldVolumeETot", -1.0}, {"NewVolumeETot", 5.0},
                                            {"Tag", QVariant::fromValue<int64_t>(-1)},
                                            {"AttendantTag", QVariant::fromValue<int64_t>(-1)},
                                            {"CardClientTag", QVariant::fromValue<int64_t>(77)}});
    ASSERT_EQ(Inject(2, &r, v), 0);
    ASSERT_TRUE(WaitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"Ex", "Plain"}));
    const QVariantList& got = ex->at(0);
    EXPECT_EQ(got[22].toLongLong(), 77);          // Tag
    EXPECT_EQ(got[19].toDouble(), 5.0);           // VolumeETot from NewVolumeETot
    EXPECT_EQ(got[20].toDouble(), v[32].toDouble());  // Volume2Etot from NewVolume2ETot
    EXPECT_EQ(got[7].toString(), v[13].toString());   // ShortGradeName from GradeShortName

    order.clear();
    // The sample values are all positive and allow every event. With Tag at -1, Ex2 carries
    // AttendantTag instead.
    const QVariantList all = SampleValues(r, {{"Tag", QVariant::fromValue<int64_t>(-1)}});
    auto ex2 = Spy(q.get(), "DeliveryEventEx2");
    auto ex3 = Spy(q.get(), "DeliveryEventEx3");
    ASSERT_EQ(Inject(2, &r, all), 0);
    ASSERT_TRUE(WaitFor([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"Ex3", "Ex2", "Ex", "Plain"}));
    EXPECT_EQ(ex3->at(0)[34].toLongLong(), -1);                   // Tag unchanged in Ex3
    EXPECT_EQ(ex2->at(0)[25].toLongLong(), all[38].toLongLong());  // AttendantTag chosen
}

TEST_F(ComponentE2E, TankAndTotalsRaiseOnlyWhatTheirFieldsAllow) {
    std::vector<std::string> order;
    QObject::connect(q.get(), &Quendril::DBTankStatusEventEx2, [&](auto...) { order.push_back("TankEx2"); });
    QObject::connect(q.get(), &Quendril::DBTankStatusEventEx, [&](auto...) { order.push_back("TankEx"); });
    QObject::connect(q.get(), &Quendril::DBTankStatusEvent, [&](auto...) { order.push_back("Tank"); });
    QObject::connect(q.get(), &Quendril::DBLogETotalsEventEx, [&](auto...) { order.push_back("TotalsEx"); });
    QObject::connect(q.get(), &Quendril::DBLogETotalsEvent, [&](auto...) { order.push_back("Totals"); });
    // State -1 keeps TankEx2 off, and TankNumber 0 allows TankEx. In the next record, HoseNumber 0
    // keeps TotalsEx off. The third record keeps the sample's positive HoseNumber and raises
    // TotalsEx before Totals.
    ASSERT_EQ(Inject(13, &RecordNamed("DBTankStatusEventEx2"),
                     SampleValues(RecordNamed("DBTankStatusEventEx2"), {{"State", QVariant::fromValue<int16_t>(-1)},
                                                                       {"TankNumber", QVariant::fromValue<int32_t>(0)}})),
              0);
    ASSERT_EQ(Inject(9, &RecordNamed("DBLogETotalsEventEx"),
                     SampleValues(RecordNamed("DBLogETotalsEventEx"), {{"HoseNumber", QVariant::fromValue<int32_t>(0)}})),
              0);
    ASSERT_EQ(Inject(9, &RecordNamed("DBLogETotalsEventEx"), SampleValues(RecordNamed("DBLogETotalsEventEx"))), 0);
    ASSERT_TRUE(WaitFor([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"TankEx", "Tank", "Totals", "TotalsEx", "Totals"}));
}

TEST_F(ComponentE2E, DiscardedKindsDoNotStopTheDrain) {
    auto spy = Spy(q.get(), "DBTriggerEvent");
    // These kinds come with no fields. Each must be taken with result 0, and the trigger sent
    // after them must still arrive.
    for (int16_t kind : {14, 15, 16, 18, 20, 21, 28}) {
        EXPECT_EQ(Inject(kind, nullptr, {}), 0) << kind;
    }
    const QVariantList v = SampleValues(RecordNamed("DBTriggerEvent"));
    ASSERT_EQ(Inject(10, &RecordNamed("DBTriggerEvent"), v), 0);
    ASSERT_TRUE(WaitFor([&] { return spy->count() == 1; }));
    ExpectValues(spy->at(0), v);
}

TEST_F(ComponentE2E, KilledServerTakesWidgetsOfflineAndRenewalBringsThemBack) {
    RecordingPump pump;
    pump.SetID(3);
    RecordingTank tank;
    tank.SetID(4);
    q->AddVQPump(&pump);
    q->AddVQTank(&tank);
    // The injector is logged off before its server is killed.
    ClientLogoffMT(&injector);
    ASSERT_TRUE(server.Kill());
    ASSERT_TRUE(WaitFor([&] { return broken == 1; }));
    // Exactly one offline status per widget, present as soon as the loss has been reported.
    ASSERT_EQ(pump.status.size(), 1u);
    ExpectValues(pump.status[0], kPumpOffline);
    ASSERT_EQ(tank.status.size(), 1u);
    ExpectValues(tank.status[0], kTankOffline);
    // WaitFor with a condition that never holds serves as a 400 ms pause. With a 100 ms logon
    // interval, several renewals fail meanwhile.
    WaitFor([] { return false; }, 400);  // several renewals fail while the server is down
    EXPECT_EQ(reconnected, 0);
    EXPECT_EQ(pump.status.size(), 1u);  // failed renewals report nothing more
    ASSERT_TRUE(server.Restart());
    // Allows up to 10 s for the restarted server to accept the renewal.
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }, 10000));
    EXPECT_EQ(broken, 1);
    // The renewed session is the stored one: a trigger event, outside the default mask but
    // inside the one given at logon, reaches it.
    ASSERT_TRUE(LogOnInjector());
    ASSERT_TRUE(Retarget());
    EXPECT_TRUE(TakesTrigger());
    q->RemoveVQPump(&pump);
    q->RemoveVQTank(&tank);
}

// Logging on again replaces the session, while logged on or while renewing; the replaced
// session's end is not a lost connection. Events flow the whole time and keep reaching the
// session of the moment.
TEST_F(ComponentE2E, LoggingOnAgainIsNoLoss) {
    RecordingPump pump;
    pump.SetID(3);
    q->AddVQPump(&pump);
    // Events go to every session, so they reach the component whatever session number it has at
    // the moment.
    target = QUENDRIL_TARGET_ALL;  // whichever session the component has
    auto triggers = Spy(q.get(), "DBTriggerEvent");
    const RecordInfo& trigger = RecordNamed("DBTriggerEvent");
    const QVariantList values = SampleValues(trigger);
    // Thirty rounds of inject, log on again, inject, with a 15 ms pause after each.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(Inject(10, &trigger, values), 0);  // to the session about to be replaced
        ASSERT_EQ(LogOn(), 0);
        ASSERT_EQ(Inject(10, &trigger, values), 0);  // to the new one
        WaitFor([] { return false; }, 15);
    }
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(broken, 0);
    EXPECT_TRUE(pump.status.empty());  // never offline
    // Only at least one trigger is required, not all sixty.
    EXPECT_GT(triggers->count(), 0);
    ASSERT_TRUE(Retarget());
    EXPECT_TRUE(TakesTrigger());

    // A logon while renewing leaves the logon timer running: its tick renews the session once
    // more. The loss is reported once, and so is the renewal.
    for (int loss = 1; loss <= 5; ++loss) {
        SCOPED_TRACE(loss);
        ASSERT_TRUE(Retarget());
        // The injector ends the component's session on the server. The component takes this as a
        // lost connection.
        ASSERT_EQ(QuendrilDropSessionMT(injector, target), 0);
        ASSERT_TRUE(WaitFor([&] { return broken == loss; }));
        // Logging on while renewing is under way. In each round, losses, renewals and offline
        // statuses must each rise by exactly one.
        ASSERT_EQ(LogOn(), 0);
        ASSERT_TRUE(WaitFor([&] { return reconnected == loss; }));
        WaitFor([] { return false; }, 300);
        EXPECT_EQ(broken, loss);
        EXPECT_EQ(pump.status.size(), size_t(loss));
    }
    ASSERT_TRUE(Retarget());
    EXPECT_TRUE(TakesTrigger());
    q->RemoveVQPump(&pump);
}

// Stands where a killed server was: accepts each logon's call connection, holds it for the next
// of `holdsMs` and closes it, so the logon fails; the times of each accept and close are kept.
class RefusingListener {
public:
    // Binds to the killed server's address and call port. SO_REUSEADDR lets the bind succeed while
    // connections of the old server may linger. The serving thread starts only if bind and listen
    // both succeeded.
    RefusingListener(const std::string& address, uint16_t port, std::vector<int> holdsMs)
        : holdsMs_(std::move(holdsMs)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(fd_, 8) == 0;
        if (listening_) thread_ = std::thread([this] { Serve(); });
    }
    // stop_ ends an accept wait within one 50 ms poll, but not a hold already under way. The
    // listening socket is closed only after the thread has ended.
    ~RefusingListener() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    bool Listening() const { return listening_; }
    bool Done() const { return done_; }
    // Milliseconds from each close to the next accept.
    std::vector<double> Gaps() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<double> gaps;
        // Gap i runs from close i to accept i + 1, so nine holds give eight gaps.
        for (size_t i = 0; i + 1 < accepts_.size() && i < closes_.size(); ++i) {
            gaps.push_back(std::chrono::duration<double, std::milli>(accepts_[i + 1] - closes_[i]).count());
        }
        return gaps;
    }

private:
    void Serve() {
        // One connection per hold entry. A hold of 0 closes the connection at once.
        for (int hold : holdsMs_) {
            int client = -1;
            while (client < 0 && !stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) == 1) client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            }
            // Stopped before a connection came, so it returns without setting done_.
            if (client < 0) return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                accepts_.push_back(std::chrono::steady_clock::now());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(hold));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                closes_.push_back(std::chrono::steady_clock::now());
            }
            ::close(client);
        }
        done_ = true;
    }

    std::vector<int> holdsMs_;
    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> accepts_;
    std::vector<std::chrono::steady_clock::time_point> closes_;
};

// After a loss the renewal comes every interval, measured from the failure of the one before:
// never early, and not much later. The failures come at scattered moments, so that a timer
// rounded to a coarse boundary would show.
TEST_F(ComponentE2E, RenewalsComeWhenDue) {
    constexpr int kInterval = 500;
    Quendril::SetTimerIntervals(kInterval, 200);  // the next start of the logon timer takes it
    ClientLogoffMT(&injector);
    ASSERT_TRUE(server.Kill());
    // The nine holds add up to 1074 ms. With eight gaps of at least 500 ms, the listener needs
    // about 5.1 s, well inside the 15 s wait.
    RefusingListener listener(server.Address(), server.CallPort(), {0, 137, 11, 263, 58, 301, 89, 192, 23});
    ASSERT_TRUE(listener.Listening());
    ASSERT_TRUE(WaitFor([&] { return listener.Done(); }, 15000));
    const std::vector<double> gaps = listener.Gaps();
    ASSERT_EQ(gaps.size(), 8u);
    for (double gap : gaps) {
        // Each gap must be at least the interval and below 750 ms.
        EXPECT_GE(gap, kInterval);
        EXPECT_LT(gap, kInterval + 250);
    }
    // Nine failed renewals still mean one reported loss and no renewal.
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(reconnected, 0);
}

// Each extended event at the boundary of its condition, with the others held below theirs.
TEST_F(ComponentE2E, ExtendedEventsAreRaisedAtTheBoundaryOfTheirConditions) {
    std::vector<std::string> order;
    // Each slot copies the name pointer, which points to a string literal and so stays valid. It
    // holds order by reference.
    auto record = [&](const char* name) { return [&order, name](auto...) { order.push_back(name); }; };
    QObject::connect(q.get(), &Quendril::PumpStatusEventEx3, record("PumpEx3"));
    QObject::connect(q.get(), &Quendril::PumpStatusEventEx2, record("PumpEx2"));
    QObject::connect(q.get(), &Quendril::PumpStatusEventEx, record("PumpEx"));
    QObject::connect(q.get(), &Quendril::PumpStatusEvent, record("Pump"));
    QObject::connect(q.get(), &Quendril::DeliveryEventEx3, record("DeliveryEx3"));
    QObject::connect(q.get(), &Quendril::DeliveryEventEx2, record("DeliveryEx2"));
    QObject::connect(q.get(), &Quendril::DeliveryEventEx, record("DeliveryEx"));
    QObject::connect(q.get(), &Quendril::DeliveryEvent, record("Delivery"));
    QObject::connect(q.get(), &Quendril::DBTankStatusEventEx2, record("TankEx2"));
    QObject::connect(q.get(), &Quendril::DBTankStatusEventEx, record("TankEx"));
    QObject::connect(q.get(), &Quendril::DBTankStatusEvent, record("Tank"));

    using Fields = std::vector<std::pair<std::string, QVariant>>;
    // Each value sits just below its boundary: flow rate -0.001, physical number -1 and price
    // format 0. The delivery totals sit at -0.001, and the tank's State and TankNumber at -1.
    const Fields pumpBelow = {{"CurFlowRate", -0.001}, {"HosePhysicalNumber", QVariant::fromValue<int32_t>(-1)},
                              {"PriceFormat", QVariant::fromValue<int16_t>(0)}};
    const Fields deliveryBelow = {{"OldVolumeETot", -0.001}, {"NewVolumeETot", -0.001}};
    const Fields tankBelow = {{"State", QVariant::fromValue<int16_t>(-1)}, {"TankNumber", QVariant::fromValue<int32_t>(-1)}};
    struct Case {
        const char* record;
        int16_t kind;
        Fields below;
        Fields set;
        std::vector<std::string> want;
    };
    // Each case lifts one field to its boundary. OldVolumeETot 0 raises both Ex3 and Ex2; every
    // other field raises one event. The plain event always follows.
    const Case cases[] = {
        {"PumpStatusEventEx3", 1, pumpBelow, {}, {"Pump"}},
        {"PumpStatusEventEx3", 1, pumpBelow, {{"CurFlowRate", 0.0}}, {"PumpEx3", "Pump"}},
        {"PumpStatusEventEx3", 1, pumpBelow, {{"HosePhysicalNumber", QVariant::fromValue<int32_t>(0)}}, {"PumpEx2", "Pump"}},
        {"PumpStatusEventEx3", 1, pumpBelow, {{"PriceFormat", QVariant::fromValue<int16_t>(1)}}, {"PumpEx", "Pump"}},
        {"DeliveryEventEx3", 2, deliveryBelow, {}, {"Delivery"}},
        {"DeliveryEventEx3", 2, deliveryBelow, {{"OldVolumeETot", 0.0}}, {"DeliveryEx3", "DeliveryEx2", "Delivery"}},
        {"DeliveryEventEx3", 2, deliveryBelow, {{"NewVolumeETot", 0.0}}, {"DeliveryEx", "Delivery"}},
        {"DBTankStatusEventEx2", 13, tankBelow, {}, {"Tank"}},
        {"DBTankStatusEventEx2", 13, tankBelow, {{"State", QVariant::fromValue<int16_t>(0)}}, {"TankEx2", "Tank"}},
        {"DBTankStatusEventEx2", 13, tankBelow, {{"TankNumber", QVariant::fromValue<int32_t>(0)}}, {"TankEx", "Tank"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.front());
        order.clear();
        // set is appended after below. In SampleValues a later entry wins, so the lifted value is
        // the one used.
        Fields fields = c.below;
        fields.insert(fields.end(), c.set.begin(), c.set.end());
        ASSERT_EQ(Inject(c.kind, &RecordNamed(c.record), SampleValues(RecordNamed(c.record), fields)), 0);
        // Waits for the last expected event, which is always the plain one.
        ASSERT_TRUE(WaitFor([&] { return !order.empty() && order.back() == c.want.back(); }));
        EXPECT_EQ(order, c.want);
    }
}

TEST_F(ComponentE2E, OlderDeliveryEventsCarryTheFirstTagThatIsSet) {
    auto ex3 = Spy(q.get(), "DeliveryEventEx3");
    auto ex2 = Spy(q.get(), "DeliveryEventEx2");
    auto ex = Spy(q.get(), "DeliveryEventEx");
    struct Case {
        int64_t tag, attendantTag, cardClientTag, want;
    };
    // Tag 0 counts as set. Tag -1 passes to AttendantTag, here 0. With both at -1, CardClientTag
    // is taken even at -7. Tag -2 is passed over like -1, so AttendantTag 9 is carried.
    for (Case c : {Case{0, 5, 6, 0}, Case{-1, 0, 6, 0}, Case{-1, -1, -7, -7}, Case{-2, 9, 6, 9}}) {
        SCOPED_TRACE(c.want);
        ex3->clear();
        ex2->clear();
        ex->clear();
        const RecordInfo& r = RecordNamed("DeliveryEventEx3");
        ASSERT_EQ(Inject(2, &r, SampleValues(r, {{"Tag", QVariant::fromValue(c.tag)},
                                                 {"AttendantTag", QVariant::fromValue(c.attendantTag)},
                                                 {"CardClientTag", QVariant::fromValue(c.cardClientTag)}})),
                  0);
        ASSERT_TRUE(WaitFor([&] { return ex->count() == 1; }));
        EXPECT_EQ(ex3->at(0)[34].toLongLong(), c.tag);  // the record's own Tag
        EXPECT_EQ(ex3->at(0)[38].toLongLong(), c.attendantTag);
        EXPECT_EQ(ex2->at(0)[25].toLongLong(), c.want);
        EXPECT_EQ(ex->at(0)[22].toLongLong(), c.want);
    }
}

// 8 (the session is gone) takes the widgets offline without ServerConnectionBroken; the renewal
// still reports ServerReconnected.
TEST_F(ComponentE2E, SessionGoneIsSilentAndRenewed) {
    RecordingPump pump;
    pump.SetID(3);
    q->AddVQPump(&pump);
    ASSERT_EQ(::ClientLogoff(), 0);  // the component's session ends behind its back
    int32_t count = -1;
    // The call that finds the session gone returns 8.
    EXPECT_EQ(q->GetPumpsCount(count), 8);
    // Checked without waiting: the offline status is already recorded when GetPumpsCount returns.
    ASSERT_EQ(pump.status.size(), 1u);
    ExpectValues(pump.status[0], kPumpOffline);
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }));
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(q->GetPumpsCount(count), 0);
    q->RemoveVQPump(&pump);
}

// -23 (no answer within the call time-out) does the same.
TEST_F(ComponentE2E, CallTimeOutIsSilentAndRenewed) {
    ASSERT_EQ(q->ClientLogoff(), 0);
    // Logs on again with a 300 ms call time-out.
    ASSERT_EQ(LogOn(300), 0);
    ASSERT_TRUE(Retarget());
    RecordingTank tank;
    tank.SetID(4);
    q->AddVQTank(&tank);
    // Answers are held for 1500 ms, longer than the time-out, so the next call gives -23.
    ASSERT_EQ(QuendrilHoldAnswersMT(injector, target, 1500), 0);
    int32_t count = -1;
    EXPECT_EQ(q->GetPumpsCount(count), -23);
    ASSERT_EQ(tank.status.size(), 1u);
    ExpectValues(tank.status[0], kTankOffline);
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }));
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(q->GetPumpsCount(count), 0);
    q->RemoveVQTank(&tank);
}

TEST_F(ComponentE2ENoLogon, FirstLogonThatFailedLeavesNothingToRenew) {
    EXPECT_EQ(LogOn(5000, "not-the-key"), QUENDRIL_WRONG_HASH_KEY);
    RecordingPump pump;
    pump.SetID(3);
    q->AddVQPump(&pump);
    int32_t count = -1;
    // After the failed first logon, the call gives 8 and takes the widget offline once.
    EXPECT_EQ(q->GetPumpsCount(count), 8);
    ASSERT_EQ(pump.status.size(), 1u);
    ExpectValues(pump.status[0], kPumpOffline);
    WaitFor([] { return false; }, 500);  // the logon timer ticks once and stops: nothing to renew
    EXPECT_EQ(reconnected, 0);
    EXPECT_EQ(broken, 0);
    int32_t sessions = -1;
    ASSERT_EQ(GetClientsCountMT(injector, &sessions), 0);
    EXPECT_EQ(sessions, 1);  // the injector's only
    EXPECT_EQ(pump.status.size(), 1u);
    q->RemoveVQPump(&pump);
}

// The stored event mask is what a renewed logon sends again; keys with any of the top four bits
// set, and 0, are passed on but not kept.
TEST_F(ComponentE2ENoLogon, RenewalSendsTheStoredMaskAgain) {
    // ClientLogonEx logs on with the default event mask.
    ASSERT_EQ(q->ClientLogonEx(7, 1, QString::fromStdString(server.Address()), static_cast<int16_t>(server.CallPort()),
                               static_cast<int16_t>(server.EventsPort()), 5000),
              0);
    ASSERT_TRUE(Retarget());
    EXPECT_FALSE(TakesTrigger(300));  // trigger events are outside the default mask
    // Adding bit 9 (512) to the default mask lets trigger events in.
    ASSERT_EQ(q->SetClientType(Quendril::kDefaultEventMask | (1 << 9)), 0);
    EXPECT_TRUE(TakesTrigger());
    // First a key with bit 28 set, then 0. Both calls succeed, and neither replaces the stored
    // mask that includes bit 9.
    ASSERT_EQ(q->SetClientType(static_cast<int32_t>(0x10000000u | 1u)), 0);
    ASSERT_EQ(q->SetClientType(0), 0);
    // The dropped session is renewed with the stored mask, so triggers still reach it afterwards.
    ASSERT_EQ(QuendrilDropSessionMT(injector, target), 0);
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }));
    // A dropped session is reported as broken, unlike the silent 8 and -23 cases.
    EXPECT_EQ(broken, 1);
    ASSERT_TRUE(Retarget());
    EXPECT_TRUE(TakesTrigger());
}

TEST_F(ComponentE2E, WrappersCarryEveryTypeBothWays) {
    int32_t count = -1;
    EXPECT_EQ(q->GetPumpsCount(count), 0);
    EXPECT_EQ(count, 0);  // a new site

    // Texts (empty, null, beyond Latin-1), i16, i32, f64 and a date, in and back out.
    const QDateTime expires(QDate(2026, 3, 1), QTime(13, 45, 30));
    int32_t id = 0, number = 0;
    // Among the texts are one beyond Latin-1, an empty one and a null one.
    ASSERT_EQ(q->AddCardClient(id, number, QStringLiteral("Ana Müller €"), QStringLiteral("TAG-1"), 1, 2,
                               QLatin1String(""), QString(), QStringLiteral("Ana"), QStringLiteral("pw"), 1, 1, 1, 12.5,
                               1, expires, -1, QStringLiteral("SV9"), 1234.5, 7),
              0);
    EXPECT_GT(id, 0);
    int32_t gotNumber = 0, parent = 0, factor = 0;
    QString name, tag, plate, idNumber, shortName, password, serial;
    int16_t enabled = 0, priceLevel = 0, gradeType = 0, cardType = 0, limitType = 0, entryType = 0;
    double limit = 0, odometer = 0;
    QDateTime gotExpires;
    ASSERT_EQ(q->GetCardClientPropertiesEx4(id, gotNumber, name, tag, enabled, priceLevel, plate, idNumber, shortName,
                                            password, gradeType, cardType, limitType, limit, entryType, gotExpires,
                                            parent, serial, odometer, factor),
              0);
    EXPECT_EQ(gotNumber, number);
    EXPECT_EQ(name, QStringLiteral("Ana Müller €"));
    EXPECT_EQ(tag, QStringLiteral("TAG-1"));
    EXPECT_EQ(priceLevel, 2);
    // The empty text and the null text both come back empty and not null.
    EXPECT_TRUE(plate.isEmpty() && !plate.isNull());
    EXPECT_TRUE(idNumber.isEmpty() && !idNumber.isNull());
    EXPECT_EQ(limit, 12.5);
    EXPECT_EQ(gotExpires, expires);
    EXPECT_EQ(parent, -1);
    EXPECT_EQ(odometer, 1234.5);
    EXPECT_EQ(factor, 7);

    // A failed call: the code as the library gave it, texts empty, not null.
    name = QStringLiteral("stale");
    EXPECT_EQ(q->GetCardClientPropertiesEx4(id + 1000, gotNumber, name, tag, enabled, priceLevel, plate, idNumber,
                                            shortName, password, gradeType, cardType, limitType, limit, entryType,
                                            gotExpires, parent, serial, odometer, factor),
              QUENDRIL_NOT_FOUND);
    // The failed call leaves each text empty and not null, replacing the stale value.
    EXPECT_TRUE(name.isEmpty() && !name.isNull());

    // i64 both ways, through a ZigBee coordinator's PAN.
    int32_t port = 0, portNumber = 0;
    ASSERT_EQ(q->AddPort(port, portNumber, QStringLiteral("coordinator"), 1, 3, QStringLiteral("ZB-1")), 0);
    // A 64-bit value goes in here and must come back whole through GetZB2GConfig.
    ASSERT_EQ(q->SetZBCoordPan(port, 0xBEEF), 0);
    int64_t pan = 0, keyA = 0, keyB = 0;
    int32_t channels = 0;
    ASSERT_EQ(q->GetZB2GConfig(port, pan, channels, keyA, keyB), 0);
    EXPECT_EQ(pan, 0xBEEF);

    // The controller's clock, as a date-time both ways.
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
    // The clock is set an hour ahead and must read back within 5 s of that.
    ASSERT_EQ(q->SetDateTime(ahead), 0);
    QDateTime clock;
    ASSERT_EQ(q->GetDateTime(clock), 0);
    EXPECT_LT(std::abs(clock.secsTo(ahead)), 5);

    // A refusal (this server has no pump 1): its code unchanged, no connection loss.
    EXPECT_EQ(q->Authorise(1), QUENDRIL_NOT_FOUND);
    QString dll;
    EXPECT_EQ(q->GetDLLVersion(dll), 0);
    EXPECT_FALSE(dll.isEmpty());
    // The text for -23 is checked word for word.
    EXPECT_EQ(q->ResultString(-23), QStringLiteral("The server did not answer within the call time-out"));
    QString log, subText;
    int32_t res = -1, sub = -1;
    EXPECT_EQ(q->GetLastAPIResult(log, res, sub, subText), 0);
    // None of these calls, the refusal included, counted as a lost connection or a renewal.
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(reconnected, 0);
}

}  // namespace
