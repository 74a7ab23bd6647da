// The component against a scripted client library: this program defines the library functions
// below, and the dynamic linker binds libVarnel's calls of them here instead of libQuendril.
// Every other function still reaches the real library (which answers 8 without a session).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <deque>
#include <type_traits>
#include <functional>
#include <string>
#include <vector>

#include "controls/Quendril.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/recording_widgets.h"
#include "quendril/include/quendril_control.h"

namespace fake {

// Runs the Quendril component against client-library functions defined in this program, so its
// event drain, connection-loss renewal, notification channel and wrappers can be driven without a
// server. The state in namespace fake holds queued events, the result codes to answer with,
// countdowns and recorded calls and logons. The extern "C" functions read and update that state.
// Each test sets the state, calls the component through a Drainer built by SetUp with 30 ms
// timers, and then asserts on the counted ServerConnectionBroken, ServerReconnected and
// DBAttendantLogoffEvent signals and on what the fake recorded. Asynchronous paths are driven by
// writing QuendrilNotification records into the descriptor the component passed as the window at
// logon.
struct Queued {
    // The type GetNextEventType reports while this event is at the front. Tests use 12 for the
    // event the reader consumes.
    int16_t kind;
    // Written to the reader's ID output only when readResult is 0.
    int32_t id = 0;
    // A nonzero value also leaves the ID output unwritten. Unless the event is stuck, the event is
    // still popped.
    int32_t readResult = 0;  // what the reader returns
    bool stuck = false;      // the reader leaves the event in place when it fails
};

// The front is the next event. GetNextEventType, DiscardNextEvent, GetEventsCount and the reader
// all work on it.
std::deque<Queued> queue;
// Returned by ProcessEvents, the first call of a drain. With -14 the drain stops before asking for
// any type.
int32_t processResult = 0;
// Consulted only after failLogons reaches 0. Only a 0 here stores a session descriptor.
int32_t logonResult = 0;
int failLogons = 0;  // the next n logons fail with 8
// Shared by SetClientType, TestConnection, GetPumpsCount and CaldrexPrompt. A code set for one of
// them answers the others too.
int32_t methodResult = 0;
double dateTime = 0.0;
// Names are appended in call order by ProcessEvents, GetNextEventType, DiscardNextEvent, the
// reader ("Reader") and ClientLogoff. Tests count entries here.
std::vector<std::string> calls;
std::vector<BSTR> names;       // GetPumpByName's argument, copied
std::vector<bool> nameIsNull;  // ... and whether it was a null BSTR
double sentDate = 0.0;
int wasReconnected = 0;  // WasReconnected answers 1 this many times
// The window of the latest logon attempt, failed ones included. Notify writes to it.
int64_t window = 0;
// Each successful logon's own descriptor of its window, as the library keeps one per session.
std::vector<int> sessionWindows;

// One record per logon attempt, whatever its result. Fields the calling variant has no parameter
// for stay 0 or empty, and ClientLogon records serverNull as true.
struct LogonCall {
    std::string fn;
    int32_t clientID;
    int16_t clientType;
    bool serverNull;
    std::u16string server, clientName, hashKey;
    uint16_t callPort, eventsPort;
    int32_t timeout, eventMask;
    int16_t category;
};
// Every logon attempt in order, including ones that failed through failLogons.
std::vector<LogonCall> logons;
// Every key passed to SetClientType, in order, so a key re-sent after a renewal shows up as a
// second entry.
std::vector<int32_t> clientTypes;

// Closes each duplicated session descriptor before forgetting it, so descriptors do not pile up
// across tests. dateTime, sentDate, window and names are left as they were.
void Reset() {
    for (int fd : sessionWindows) ::close(fd);
    sessionWindows.clear();
    queue.clear();
    processResult = logonResult = methodResult = 0;
    failLogons = 0;
    wasReconnected = 0;
    calls.clear();
    logons.clear();
    clientTypes.clear();
    nameIsNull.clear();
}

// A null BSTR becomes empty text. That is why LogonCall keeps serverNull apart, so a null server
// can be told from an empty one.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Stores the window and records the call before anything can fail. A failLogons countdown answers
// 8 before logonResult is looked at. On success with a positive window, the descriptor is
// duplicated with close-on-exec at the lowest free number. Each session then writes through its
// own copy, independent of the window a later logon stores.
int32_t Logon(LogonCall c, int64_t w) {
    window = w;
    logons.push_back(std::move(c));
    if (failLogons > 0) {
        --failLogons;
        return 8;
    }
    if (logonResult == 0 && w > 0) sessionWindows.push_back(::fcntl(static_cast<int>(w), F_DUPFD_CLOEXEC, 0));
    return logonResult;
}

// A record written by the session of the n-th successful logon; false when its channel is gone.
bool NotifyFromSession(size_t n, int64_t lParam) {
    // Uses the same record layout as Notify. at() throws std::out_of_range for an n past the
    // successful logons. A failed or short write, such as EPIPE once the reading end is closed,
    // gives false.
    QuendrilNotification record{1024, 0, lParam};
    return ::write(sessionWindows.at(n), &record, sizeof record) == static_cast<ssize_t>(sizeof record);
}

// Writes to the latest window. ASSERT_EQ here returns only from Notify, so a failed write is
// recorded as a failure while the calling test carries on.
void Notify(int64_t lParam) {
    QuendrilNotification n{1024, 0, lParam};
    ASSERT_EQ(::write(static_cast<int>(window), &n, sizeof n), static_cast<ssize_t>(sizeof n));
}

}  // namespace fake

extern "C" {

int32_t ProcessEvents(void) {
    fake::calls.push_back("ProcessEvents");
    return fake::processResult;
}
// Always answers 0 as its result. An empty queue reports type 0, after which the drain asks
// nothing more, as EmptyQueueAsksOnce shows.
int32_t GetNextEventType(int16_t* type) {
    fake::calls.push_back("GetNextEventType");
    *type = fake::queue.empty() ? 0 : fake::queue.front().kind;
    return 0;
}
// Pops only a non-empty queue, so a discard with nothing queued changes nothing.
int32_t DiscardNextEvent(void) {
    fake::calls.push_back("DiscardNextEvent");
    if (!fake::queue.empty()) fake::queue.pop_front();
    return 0;
}
// Not recorded in calls, so the call counts in the tests never include it.
int32_t GetEventsCount(int32_t* count) {
    *count = static_cast<int32_t>(fake::queue.size());
    return 0;
}
// Three outcomes. A stuck failure returns with the event still at the front, so the next type
// query sees it again. A plain failure pops the event without writing ID. Success pops it and
// writes its id.
int32_t GetNextDBAttendantLogoffEvent(int32_t* ID) {
    fake::calls.push_back("Reader");
    fake::Queued e = fake::queue.front();
    if (e.readResult != 0 && e.stuck) return e.readResult;
    fake::queue.pop_front();
    if (e.readResult == 0) *ID = e.id;
    return e.readResult;
}
// Ports, timeout, mask and category are recorded as 0 and the server as null, which is how tests
// tell this variant apart.
int32_t ClientLogon(int32_t ClientID, int16_t ClientType, int32_t, int64_t Window, int32_t) {
    return fake::Logon({"ClientLogon", ClientID, ClientType, true, {}, {}, {}, 0, 0, 0, 0, 0}, Window);
}
// Records whether the server is null apart from its text, because Text turns null into empty.
int32_t ClientLogonEx(int32_t ClientID, int16_t ClientType, BSTR ServerName, uint16_t CallPortNo,
                      uint16_t EventsPortNo, int32_t CallTimeout, int32_t, int64_t Window, int32_t) {
    return fake::Logon({"ClientLogonEx", ClientID, ClientType, ServerName == nullptr, fake::Text(ServerName), {}, {},
                        CallPortNo, EventsPortNo, CallTimeout, 0, 0},
                       Window);
}
int32_t InternalClientLogon(int32_t ClientID, int16_t ClientType, BSTR ClientName, int16_t ClientCategory,
                            BSTR HashKey, int32_t EventMask, BSTR ServerName, uint16_t CallPortNo,
                            uint16_t EventsPortNo, int32_t CallTimeout, int32_t, int64_t Window, int32_t) {
    return fake::Logon({"InternalClientLogon", ClientID, ClientType, ServerName == nullptr, fake::Text(ServerName),
                        fake::Text(ClientName), fake::Text(HashKey), CallPortNo, EventsPortNo, CallTimeout, EventMask,
                        ClientCategory},
                       Window);
}
// Tests count these entries to tell whether a loss logged the session off.
int32_t ClientLogoff(void) {
    fake::calls.push_back("ClientLogoff");
    return 0;
}
// Records every key, including ones the component does not keep for a renewal.
int32_t SetClientType(int32_t ClientKey) {
    fake::clientTypes.push_back(ClientKey);
    return fake::methodResult;
}
// Called by the component's poll. EventPollDrainsAndTestsTheConnection sets -14 here to get a
// broken signal.
int32_t TestConnection(void) { return fake::methodResult; }
// Counts down: with wasReconnected at 2, the next two calls answer 1 and later ones 0.
int32_t WasReconnected(void) {
    if (fake::wasReconnected == 0) return 0;
    --fake::wasReconnected;
    return 1;
}
// Writes 4 even when it fails, so tests can see the output passed through whatever the code.
int32_t GetPumpsCount(int32_t* pCount) {
    *pCount = 4;
    return fake::methodResult;
}
// The ID is the name's length, or 99 for a null BSTR. An empty but non-null name therefore gives
// 0.
int32_t GetPumpByName(BSTR Name, int32_t* pID) {
    fake::nameIsNull.push_back(Name == nullptr);
    *pID = static_cast<int32_t>(Name ? SysStringLen(Name) : 99);
    return 0;
}
// Its code is returned to the caller. UncheckedResultsStartNoRenewal shows that a loss code from
// it starts no renewal.
int32_t CaldrexPrompt(int32_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t,
                      int16_t, int16_t, int16_t, BSTR) {
    return fake::methodResult;
}
// Fails without touching its outputs: the presets come back.
int32_t GetPriceSignElement(int16_t, int16_t*, int32_t*, int16_t*, double*, int16_t*, int16_t*, int16_t*) {
    return 5;
}
// Hands back whatever the test stored in fake::dateTime.
int32_t GetDateTime(DATE* pDate) {
    *pDate = fake::dateTime;
    return 0;
}
// Records the value the wrapper converted, so the test can check the conversion of MinDateTime.
int32_t SetDateTime(DATE NewDateTime) {
    fake::sentDate = NewDateTime;
    return 0;
}
// Fills every output with a value of its position (pump ID 77) and fails: the delivery is
// offered to the pump widget whatever the result.
int32_t GetDeliverySummaryEx4(int32_t, int32_t* pHoseID, int32_t* pHoseNumber, int32_t* pHosePhysicalNumber,
                              int32_t* pPumpID, int32_t* pPumpNumber, BSTR* pPumpName, int32_t* pTankID,
                              int32_t* pTankNumber, BSTR* pTankName, int32_t* pGradeID, int32_t* pGradeNumber,
                              BSTR* pGradeName, BSTR* pGradeShortName, BSTR* pGradeCode, int16_t* pState,
                              int16_t* pType, double* pVolume, int16_t* pPriceLevel, double* pPrice, double* pValue,
                              double* pVolume2, DATE* pCompletedDT, int32_t* pLockedBy, int32_t* pReservedBy,
                              int32_t* pAttendantID, int32_t* pAge, DATE* pClearedDT, double* pOldVolumeETot,
                              double* pOldVolume2ETot, double* pOldValueETot, double* pNewVolumeETot,
                              double* pNewVolume2ETot, double* pNewValueETot, int64_t* pTag, int32_t* pDuration,
                              int32_t* pAttendantNumber, BSTR* pAttendantName, int64_t* pAttendantTag,
                              BSTR* pAttendantIDNumber, int32_t* pCardClientID, int32_t* pCardClientNumber,
                              BSTR* pCardClientName, int64_t* pCardClientTag, BSTR* pCardClientIDNumber,
                              double* pPeakFlowRate) {
    // Counts outputs from 1 in parameter order, so pHoseID is 1 and pPeakFlowRate is 45.
    int position = 0;
    // Each output's value comes from its position. pPumpName (6) gets "t" plus 'A'+6. pVolume (17)
    // gets 17.5. pState (15) gets 115. DATE outputs get position + 0.5, as the test's expected
    // list assumes.
    auto put = [&position](auto* out) {
        ++position;
        using T = std::remove_pointer_t<decltype(out)>;
        if constexpr (std::is_same_v<T, BSTR>) {
            const std::u16string text = u"t" + std::u16string(1, static_cast<char16_t>(u'A' + position));
            *out = SysAllocString(text.c_str());
        } else if constexpr (std::is_same_v<T, double>) {
            *out = position + 0.5;
        } else {
            *out = static_cast<T>(100 + position);
        }
    };
    // The order must follow the parameter list, because position is shared. Moving one call would
    // shift every later expected value.
    put(pHoseID), put(pHoseNumber), put(pHosePhysicalNumber), put(pPumpID), put(pPumpNumber), put(pPumpName);
    put(pTankID), put(pTankNumber), put(pTankName), put(pGradeID), put(pGradeNumber), put(pGradeName);
    put(pGradeShortName), put(pGradeCode), put(pState), put(pType), put(pVolume), put(pPriceLevel), put(pPrice);
    put(pValue), put(pVolume2), put(pCompletedDT), put(pLockedBy), put(pReservedBy), put(pAttendantID), put(pAge);
    put(pClearedDT), put(pOldVolumeETot), put(pOldVolume2ETot), put(pOldValueETot), put(pNewVolumeETot);
    put(pNewVolume2ETot), put(pNewValueETot), put(pTag), put(pDuration), put(pAttendantNumber);
    put(pAttendantName), put(pAttendantTag), put(pAttendantIDNumber), put(pCardClientID), put(pCardClientNumber);
    put(pCardClientName), put(pCardClientTag), put(pCardClientIDNumber), put(pPeakFlowRate);
    *pPumpID = 77;
    return -106;
}
// Code 1 yields a null BSTR, which the wrapper must turn into an empty, non-null QString.
BSTR ResultString(int32_t Res) {
    if (Res == 1) return nullptr;
    return SysAllocString(u"text");
}

}  // extern "C"

namespace {

using Varnel::Quendril;

// Compares values as text, so an int and a double with the same printed form match. A size
// mismatch stops the check before any element is compared.
void ExpectValues(const QVariantList& got, const QVariantList& want) {
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].toString(), want[i].toString()) << "value " << i;
}

// CheckEvents is protected: reach it as a derived class does.
struct Drainer : Quendril {
    // One synchronous drain, the same path the notification channel and the poll take.
    void Run() { CheckEvents(); }
};

// Fixture that counts the component's connection signals and collects the logged-off IDs it
// reports.
class Component : public ::testing::Test {
protected:
    // The old component is destroyed before fake::Reset closes the session descriptors. Tests that
    // loop over cases call SetUp again, so the fixture must accept an existing component. The
    // intervals are static and are set before the new component is built.
    void SetUp() override {
        App();
        q.reset();
        fake::Reset();
        broken = reconnected = 0;
        logoffs.clear();
        Quendril::SetTimerIntervals(30, 30);
        q = std::make_unique<Drainer>();
        QObject::connect(q.get(), &Quendril::ServerConnectionBroken, [this] { ++broken; });
        QObject::connect(q.get(), &Quendril::ServerReconnected, [this] { ++reconnected; });
        QObject::connect(q.get(), &Quendril::DBAttendantLogoffEvent, [this](int32_t id) { logoffs.push_back(id); });
    }
    // Puts the static intervals back to 10000 and 5000 after the component is gone, so later
    // components get those intervals.
    void TearDown() override {
        q.reset();
        Quendril::SetTimerIntervals(10000, 5000);
    }
    void Drain() { q->Run(); }

    std::unique_ptr<Drainer> q;
    // Number of ServerConnectionBroken signals since SetUp.
    int broken = 0;
    // Number of ServerReconnected signals since SetUp.
    int reconnected = 0;
    // IDs from DBAttendantLogoffEvent, in the order they were raised.
    std::vector<int32_t> logoffs;
};

// ---- the drain ---------------------------------------------------------------------------

TEST_F(Component, EmptyQueueAsksOnce) {
    // With an empty queue a drain makes exactly two calls: one ProcessEvents and one type query.
    Drain();
    EXPECT_EQ(fake::calls, (std::vector<std::string>{"ProcessEvents", "GetNextEventType"}));
    EXPECT_TRUE(logoffs.empty());
}

TEST_F(Component, KindsWithoutReaderAreDiscardedOnceAndTheDrainGoesOn) {
    // Each kind with no reader is followed by a logoff event whose id is that kind. Eight discards
    // and all eight IDs show that each such event is discarded once and the drain goes on past it,
    // negative kinds included.
    for (int16_t kind : {14, 15, 16, 18, 20, 21, 28, -1}) {
        fake::queue.push_back({kind});
        fake::queue.push_back({12, kind});
    }
    Drain();
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "DiscardNextEvent"), 8);
    EXPECT_EQ(logoffs, (std::vector<int32_t>{14, 15, 16, 18, 20, 21, 28, -1}));
    EXPECT_TRUE(fake::queue.empty());
}

TEST_F(Component, FailedReadIsSkippedAndTheDrainGoesOn) {
    // Non-stuck failures are popped by the reader itself, so no discard is needed and only id 3 is
    // reported.
    fake::queue.push_back({12, 1, -102});
    fake::queue.push_back({12, 2, -102});
    fake::queue.push_back({12, 3});
    Drain();
    EXPECT_EQ(logoffs, (std::vector<int32_t>{3}));
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "DiscardNextEvent"), 0);
}

// One read succeeds, on event 2, because a success pops the event. That leaves two reads on the
// stuck event before its single discard.
TEST_F(Component, EventLeftInPlaceByAFailedReadIsDiscardedAndTheDrainEnds) {
    fake::queue.push_back({12, 1, -102, true});
    fake::queue.push_back({12, 2});
    Drain();  // must return
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "Reader"), 3);
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "DiscardNextEvent"), 1);
    EXPECT_EQ(logoffs, (std::vector<int32_t>{2}));
}

// The queued logoff stays unread. Losing the connection at ProcessEvents emits one broken signal
// and asks for no type.
TEST_F(Component, ProcessEventsLosingTheConnectionStopsTheDrain) {
    fake::queue.push_back({12, 1});
    fake::processResult = -14;
    Drain();
    EXPECT_TRUE(logoffs.empty());
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "GetNextEventType"), 0);
}

// ---- connection loss ---------------------------------------------------------------------

TEST_F(Component, LossCodesSetWidgetsOfflineAndStartRenewal) {
    // Codes 8, -14 and -23 count as a loss, and of those only -14 emits ServerConnectionBroken.
    // Codes 0, 5 and -13 leave widgets and session alone.
    struct Case {
        int32_t code;
        bool loss;
        int brokenSignals;
    };
    for (Case c : {Case{0, false, 0}, Case{5, false, 0}, Case{-13, false, 0}, Case{8, true, 0}, Case{-14, true, 1},
                   Case{-23, true, 0}}) {
        SCOPED_TRACE(c.code);
        // A fresh component and fake state for each case. The previous case's component is
        // destroyed here.
        SetUp();
        RecordingPump pump;
        pump.SetID(3);
        RecordingTank tank;
        tank.SetID(4);
        ASSERT_TRUE(q->AddVQPump(&pump));
        ASSERT_TRUE(q->AddVQTank(&tank));
        ASSERT_EQ(q->ClientLogon(7, 2), 0);
        fake::methodResult = c.code;
        int32_t count = 0;
        EXPECT_EQ(q->GetPumpsCount(count), c.code);
        // The output comes back whatever the code, including when the component treats the code as
        // a loss.
        EXPECT_EQ(count, 4);
        EXPECT_EQ(broken, c.brokenSignals);
        if (!c.loss) {
            EXPECT_TRUE(pump.status.empty());
            EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "ClientLogoff"), 0);
            q->RemoveVQPump(&pump);
            q->RemoveVQTank(&tank);
            continue;
        }
        // A loss pushes one offline status into each registered widget, and the session is logged
        // off once.
        ASSERT_EQ(pump.status.size(), 1u);
        ExpectValues(pump.status[0], {0, 1, -1, -1, 0, 0, -1, 0, "", "", 1, 0.0, 0.0, 0.0, 0, "", -1, -1, -1, 1, 2, 0,
                                      -1, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, "", -1, -1, 0, "", -1, -1.0, -1.0});
        ASSERT_EQ(tank.status.size(), 1u);
        ExpectValues(tank.status[0], {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, "", -1, "", 0, 0.0, 0.0, -1, 0, 6, 0});
        EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "ClientLogoff"), 1);
        // The renewal logs on again and reports it, whatever the code was.
        fake::methodResult = 0;
        // The renewal logs on again from a timer, after methodResult no longer reports a loss.
        ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }));
        EXPECT_EQ(broken, c.brokenSignals);
        q->RemoveVQPump(&pump);
        q->RemoveVQTank(&tank);
    }
}

// The stored plain ClientLogon is repeated through ClientLogonEx with an empty, non-null server,
// ports 5123 and 5124 and a timeout of 10000. The renewal continues past three failed attempts,
// giving five logons in all.
TEST_F(Component, RenewalRepeatsTheStoredClientLogonUntilItSucceeds) {
    ASSERT_EQ(q->ClientLogon(7, 2), 0);
    fake::failLogons = 3;
    fake::methodResult = -14;
    int32_t n;
    q->GetPumpsCount(n);
    fake::methodResult = 0;
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }));
    ASSERT_EQ(fake::logons.size(), 5u);  // the first logon, three failures, the success
    for (size_t i = 1; i < fake::logons.size(); ++i) {
        const fake::LogonCall& c = fake::logons[i];
        EXPECT_EQ(c.fn, "ClientLogonEx");
        EXPECT_EQ(c.clientID, 7);
        EXPECT_EQ(c.clientType, 2);
        EXPECT_FALSE(c.serverNull);
        EXPECT_EQ(c.server, u"");
        EXPECT_EQ(c.callPort, 5123);
        EXPECT_EQ(c.eventsPort, 5124);
        EXPECT_EQ(c.timeout, 10000);
    }
    EXPECT_EQ(broken, 1);
    EXPECT_TRUE(fake::clientTypes.empty());  // the default mask is not re-sent
}

// A null server makes the renewal fall back to ClientLogon. Code 8 is a loss here yet emits no
// broken signal.
TEST_F(Component, RenewalAfterClientLogonExWithNullServerUsesClientLogon) {
    ASSERT_EQ(q->ClientLogonEx(9, 1, QString(), -2, 5124, 3000), 0);
    EXPECT_EQ(fake::logons[0].callPort, 65534);  // the 16 bits of -2, unsigned
    fake::methodResult = 8;
    int32_t n;
    q->GetPumpsCount(n);
    fake::methodResult = 0;
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }));
    EXPECT_EQ(fake::logons.back().fn, "ClientLogon");
    EXPECT_EQ(fake::logons.back().clientID, 9);
    EXPECT_EQ(broken, 0);
}

// The renewal repeats every stored value, with two exceptions. The event mask comes from the later
// SetClientType (0x1234), not the 0x0FF given at logon. The call port -1000 arrives as 64536, its
// 16 bits unsigned.
TEST_F(Component, RenewalOfAnInternalLogonRepeatsEveryValueAndTheMask) {
    ASSERT_EQ(q->InternalClientLogon(11, 3, QStringLiteral("till"), 2, QStringLiteral("KEY"), 0x0FF,
                                     QStringLiteral("10.0.0.9"), -1000, 5124, 2500),
              0);
    ASSERT_EQ(q->SetClientType(0x1234), 0);
    fake::methodResult = -23;
    int32_t n;
    q->GetPumpsCount(n);
    fake::methodResult = 0;
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }));
    const fake::LogonCall& c = fake::logons.back();
    EXPECT_EQ(c.fn, "InternalClientLogon");
    EXPECT_EQ(c.clientID, 11);
    EXPECT_EQ(c.clientType, 3);
    EXPECT_EQ(c.clientName, u"till");
    EXPECT_EQ(c.category, 2);
    EXPECT_EQ(c.hashKey, u"KEY");
    EXPECT_EQ(c.eventMask, 0x1234);
    EXPECT_EQ(c.server, u"10.0.0.9");
    EXPECT_EQ(c.callPort, static_cast<uint16_t>(-1000));
    EXPECT_EQ(c.timeout, 2500);
    EXPECT_EQ(fake::clientTypes, (std::vector<int32_t>{0x1234, 0x1234}));  // sent again after the renewal
}

// Keys with any of the top four bits set, and 0, are passed on but not kept. For example
// 0x10000000 is not kept while 0x0FFFFFFF is. Only a kept key is sent again after the renewal.
TEST_F(Component, SetClientTypeStoresOnlyKeysWithoutTopBits) {
    struct Case {
        int32_t key;
        bool stored;
    };
    for (Case c : {Case{0, false}, Case{0x10000000, false}, Case{static_cast<int32_t>(0x80000001u), false},
                   Case{0x0FFFFFFF, true}, Case{5, true}}) {
        SCOPED_TRACE(c.key);
        SetUp();
        ASSERT_EQ(q->ClientLogon(1, 1), 0);
        q->SetClientType(c.key);
        EXPECT_EQ(fake::clientTypes.back(), c.key);  // always passed on
        fake::methodResult = 8;
        int32_t n;
        q->GetPumpsCount(n);
        fake::methodResult = 0;
        ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }));
        if (c.stored) {
            EXPECT_EQ(fake::clientTypes, (std::vector<int32_t>{c.key, c.key}));
        } else {
            EXPECT_EQ(fake::clientTypes, (std::vector<int32_t>{c.key}));
        }
    }
}

// With no successful logon there is nothing to repeat. The loss still marks the pump offline and
// signals broken, but the renewal timer stops without a logon.
TEST_F(Component, FirstLogonFailedLeavesNothingToRenew) {
    fake::logonResult = -103;
    EXPECT_EQ(q->ClientLogon(7, 2), -103);
    fake::logonResult = 0;
    RecordingPump pump;
    q->AddVQPump(&pump);
    fake::methodResult = -14;
    int32_t n;
    q->GetPumpsCount(n);
    EXPECT_EQ(pump.status.size(), 1u);
    EXPECT_EQ(broken, 1);
    // Two sleeps of 100 ms with event processing let the 30 ms timers fire several times.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake::logons.size(), 1u);  // the timer ticked and stopped without a logon
    EXPECT_EQ(reconnected, 0);
    q->RemoveVQPump(&pump);
}

// The error code is returned to the caller as is, but this wrapper's result does not trigger loss
// handling.
TEST_F(Component, UncheckedResultsStartNoRenewal) {
    ASSERT_EQ(q->ClientLogon(7, 2), 0);
    fake::methodResult = -14;
    EXPECT_EQ(q->CaldrexPrompt(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("x")), -14);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "ClientLogoff"), 0);
}

// ---- the notification channel ------------------------------------------------------------

TEST_F(Component, ChannelRecordsDrainOrReportTheLoss) {
    // One events record drains the queue. Two closed records for the same loss give only one
    // broken signal.
    ASSERT_EQ(q->ClientLogon(7, 2), 0);
    fake::queue.push_back({12, 42});
    fake::Notify(QUENDRIL_NOTIFY_EVENTS);
    ASSERT_TRUE(WaitFor([&] { return logoffs.size() == 1; }));
    EXPECT_EQ(logoffs[0], 42);
    fake::Notify(QUENDRIL_NOTIFY_CLOSED);
    fake::Notify(QUENDRIL_NOTIFY_CLOSED);  // a stale second record of the same loss
    ASSERT_TRUE(WaitFor([&] { return broken >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(broken, 1);
}

// A session replaced by a new logon, or logged off after a loss, may still report its end; that
// record must not end the session that replaced it.
TEST_F(Component, RecordsOfAReplacedSessionAreIgnored) {
    ::signal(SIGPIPE, SIG_IGN);  // a record for a channel nobody reads any more fails with EPIPE
    RecordingPump pump;
    pump.SetID(3);
    q->AddVQPump(&pump);
    ASSERT_EQ(q->ClientLogon(7, 2), 0);
    // The second session gets its own duplicated descriptor, so session 0 can still write a record
    // after being replaced.
    ASSERT_EQ(q->ClientLogon(7, 2), 0);  // logged on again: the first session is replaced
    // The result goes unchecked, because the write may fail with EPIPE if the replaced channel's
    // reader is gone.
    fake::NotifyFromSession(0, QUENDRIL_NOTIFY_CLOSED);
    fake::queue.push_back({12, 42});
    ASSERT_TRUE(fake::NotifyFromSession(1, QUENDRIL_NOTIFY_EVENTS));
    ASSERT_TRUE(WaitFor([&] { return logoffs.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(broken, 0);
    EXPECT_TRUE(pump.status.empty());
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "ClientLogoff"), 0);

    // The current session's end is a loss; its renewal's session is not ended by it again.
    ASSERT_TRUE(fake::NotifyFromSession(1, QUENDRIL_NOTIFY_CLOSED));
    ASSERT_TRUE(WaitFor([&] { return broken == 1; }));
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }));
    // After the renewal, session 1 is itself a replaced session, so its second closed record must
    // not count as a new loss.
    fake::NotifyFromSession(1, QUENDRIL_NOTIFY_CLOSED);
    // Waits out 100 ms so that a wrongly handled record would have had time to take effect.
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(pump.status.size(), 1u);
    q->RemoveVQPump(&pump);
}

// No record is written here. The component's poll alone drains the queue, checks WasReconnected
// and runs TestConnection.
TEST_F(Component, EventPollDrainsAndTestsTheConnection) {
    ASSERT_EQ(q->ClientLogon(7, 2), 0);
    fake::queue.push_back({12, 5});
    ASSERT_TRUE(WaitFor([&] { return logoffs.size() == 1; }));
    // The library renewed the session by itself: reported, and nothing else done.
    fake::wasReconnected = 1;
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }));
    EXPECT_EQ(fake::logons.size(), 1u);
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "ClientLogoff"), 0);
    fake::methodResult = -14;  // TestConnection
    ASSERT_TRUE(WaitFor([&] { return broken == 1; }));
}

// ---- registry, current pump, wrappers ----------------------------------------------------

TEST_F(Component, RegistryRefusesDuplicates) {
    RecordingPump pump;
    RecordingTank tank;
    EXPECT_TRUE(q->AddVQPump(&pump));
    EXPECT_FALSE(q->AddVQPump(&pump));
    EXPECT_TRUE(q->RemoveVQPump(&pump));
    EXPECT_FALSE(q->RemoveVQPump(&pump));
    EXPECT_TRUE(q->AddVQTank(&tank));
    EXPECT_FALSE(q->AddVQTank(&tank));
    EXPECT_TRUE(q->RemoveVQTank(&tank));
    EXPECT_FALSE(q->RemoveVQTank(&tank));
}

// Setting the same pump twice raises the event once. -1 clears the mark on every widget, hence the
// three values 1, 2, -1.
TEST_F(Component, CurrentPumpMarksWidgetsAndSignalsChanges) {
    RecordingPump p1, p2;
    p1.SetID(1);
    p2.SetID(2);
    q->AddVQPump(&p1);
    q->AddVQPump(&p2);
    std::vector<int32_t> raised;
    QObject::connect(q.get(), &Quendril::CurrentPumpEvent, [&](int32_t v) { raised.push_back(v); });
    q->SetCurrentPump(1);
    EXPECT_TRUE(p1.IsCurrentPump());
    q->SetCurrentPump(1);
    q->SetCurrentPump(2);
    EXPECT_FALSE(p1.IsCurrentPump());
    EXPECT_TRUE(p2.IsCurrentPump());
    q->SetCurrentPump(-1);
    EXPECT_FALSE(p2.IsCurrentPump());
    EXPECT_EQ(raised, (std::vector<int32_t>{1, 2, -1}));
    EXPECT_EQ(q->CurrentPump(), -1);
    q->RemoveVQPump(&p1);
    q->RemoveVQPump(&p2);
}

// A null QString reaches the library as a null BSTR and an empty one as a non-null BSTR. When the
// call fails, the preset outputs come back: -1 for the link and 0 for the others. MinDateTime is
// sent as -1.0. A null result text becomes an empty, non-null QString.
TEST_F(Component, WrappersConvertTextsDatesAndPresets) {
    int32_t id = 0;
    q->GetPumpByName(QString(), id);
    q->GetPumpByName(QLatin1String(""), id);
    EXPECT_EQ(fake::nameIsNull, (std::vector<bool>{true, false}));
    EXPECT_EQ(id, 0);

    int16_t type = 7, decimals = 7, state = 7, on = 7, off = 7;
    int32_t link = 7;
    double price = 7;
    EXPECT_EQ(q->GetPriceSignElement(1, type, link, decimals, price, state, on, off), 5);
    EXPECT_EQ(link, -1);
    EXPECT_EQ(type + decimals + state + on + off, 0);
    EXPECT_EQ(price, 0.0);

    fake::dateTime = 45848.5;
    QDateTime dt;
    EXPECT_EQ(q->GetDateTime(dt), 0);
    EXPECT_EQ(dt, QDateTime(QDate(2025, 7, 10), QTime(12, 0)));
    EXPECT_EQ(q->SetDateTime(Varnel::MinDateTime()), 0);
    EXPECT_EQ(fake::sentDate, -1.0);

    EXPECT_EQ(q->ResultString(1), QLatin1String(""));
    EXPECT_FALSE(q->ResultString(1).isNull());
    EXPECT_EQ(q->ResultString(0), QStringLiteral("text"));
}

// The component offers a delivery to the widget whose ID matches the returned pump ID, 77 here,
// even when the library call fails.
TEST_F(Component, DeliverySummaryIsOfferedToItsPumpWidgetWhateverTheResult) {
    RecordingPump pump;
    pump.SetID(77);
    q->AddVQPump(&pump);
    int32_t hoseID, hoseNumber, hosePhysical, pumpID, pumpNumber, tankID, tankNumber, gradeID, gradeNumber, lockedBy,
        reservedBy, attendantID, age, duration, attendantNumber, cardClientID, cardClientNumber;
    QString pumpName, tankName, gradeName, gradeShortName, gradeCode, attendantName, attendantIDNumber, cardClientName,
        cardClientIDNumber;
    int16_t state, type, priceLevel;
    double volume, price, value, volume2, oldVolume, oldVolume2, oldValue, newVolume, newVolume2, newValue, peak;
    QDateTime completed, cleared;
    int64_t tag, attendantTag, cardClientTag;
    EXPECT_EQ(q->GetDeliverySummaryEx4(555, hoseID, hoseNumber, hosePhysical, pumpID, pumpNumber, pumpName, tankID,
                                       tankNumber, tankName, gradeID, gradeNumber, gradeName, gradeShortName, gradeCode,
                                       state, type, volume, priceLevel, price, value, volume2, completed, lockedBy,
                                       reservedBy, attendantID, age, cleared, oldVolume, oldVolume2, oldValue, newVolume,
                                       newVolume2, newValue, tag, duration, attendantNumber, attendantName, attendantTag,
                                       attendantIDNumber, cardClientID, cardClientNumber, cardClientName, cardClientTag,
                                       cardClientIDNumber, peak),
              -106);
    EXPECT_EQ(attendantIDNumber, QStringLiteral("t") + QChar(char16_t(u'A' + 39)));  // still returned to the host
    ASSERT_EQ(pump.deliveries.size(), 1u);
    // ID, then every output by position except AttendantIDNumber (39), CardClientIDNumber (44)
    // and PeakFlowRate (45).
    QVariantList want{555};
    // One letter per output in parameter order. i is int32, t is text, h is int16, f is double, d
    // is a date, l is int64, and T is text that is returned but not offered to the widget.
    const char* types = "iiiiitiitiittthhfhfffdiiiidffffffliitlTiitlTf";
    // want already holds the delivery ID 555, so position p lands at index p. This is why want[4]
    // is PumpID.
    for (int position = 1; types[position - 1] != 0; ++position) {
        switch (types[position - 1]) {
            case 'T': continue;
            case 'f': want.push_back(position + 0.5); break;
            case 'd': want.push_back(Varnel::DATE2DateTime(position + 0.5).toString(Qt::ISODateWithMs)); break;
            case 't': want.push_back(QStringLiteral("t") + QChar(char16_t(u'A' + position))); break;
            default: want.push_back(100 + position); break;
        }
    }
    want.removeLast();  // PeakFlowRate
    want[4] = 77;       // PumpID
    QVariantList got = pump.deliveries[0];
    // Dates are compared as ISO text with milliseconds, matching how the expected dates were
    // built.
    for (QVariant& v : got) {
        if (v.metaType() == QMetaType::fromType<QDateTime>()) v = v.toDateTime().toString(Qt::ISODateWithMs);
    }
    pump.deliveries.clear();
    ExpectValues(got, want);
    EXPECT_EQ(pumpID, 77);

    // No widget for the pump: nothing offered, the result as before.
    pump.SetID(78);
    // The widget now has ID 78, so the pump ID 77 matches no widget, while the result stays -106.
    EXPECT_EQ(q->GetDeliverySummaryEx4(555, hoseID, hoseNumber, hosePhysical, pumpID, pumpNumber, pumpName, tankID,
                                       tankNumber, tankName, gradeID, gradeNumber, gradeName, gradeShortName, gradeCode,
                                       state, type, volume, priceLevel, price, value, volume2, completed, lockedBy,
                                       reservedBy, attendantID, age, cleared, oldVolume, oldVolume2, oldValue, newVolume,
                                       newVolume2, newValue, tag, duration, attendantNumber, attendantName, attendantTag,
                                       attendantIDNumber, cardClientID, cardClientNumber, cardClientName, cardClientTag,
                                       cardClientIDNumber, peak),
              -106);
    EXPECT_TRUE(pump.deliveries.empty());
    q->RemoveVQPump(&pump);
}

// The version text is built without any library call. The component's widget size is also checked.
TEST_F(Component, NetVersionNeedsNoLibrary) {
    QString v;
    EXPECT_EQ(q->GetNETVersion(v), 0);
    EXPECT_EQ(v, QStringLiteral("Varnel .NET package Version(2,5,8,1:B1) Built(Jul 10 2025 at 14:30:15)"));
    EXPECT_EQ(q->size(), QSize(46, 34));
}

}  // namespace
