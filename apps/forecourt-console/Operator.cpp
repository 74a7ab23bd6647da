/*
 * Carries out the operator's commands through the session's component. Each command first checks
 * that the session is usable, passes the component's result through Session::Check, and logs
 * success or failure with the component's text for the result. All three sale commands share one
 * loop that works id by id, counts the successes and reports clears to the sales panel.
 */
#include "Operator.h"

#include "States.h"
#include "Texts.h"

namespace console {
namespace {

constexpr int16_t kKeepType = -1;  // a clear that leaves the delivery's type as it is
// This is returned without calling the component while the session is not usable.
constexpr int32_t kNoSession = 8;

}  // namespace

int32_t Operator::Failed(const QString& what, int32_t result) {
    log_.Add(Tr(Text::kLogActionFailed)
                 .arg(what)
                 .arg(result)
                 .arg(session_.Component()->ResultString(result)));
    return result;
}

int32_t Operator::Authorise(Varnel::VQPump& pump) {
    if (!session_.Usable()) return kNoSession;
    const int32_t rc = session_.Check(pump.Authorise());
    if (rc != 0) return Failed(Tr(Text::kDoAuthorise).arg(pump.Number()), rc);
    log_.Add(Tr(Text::kLogAuthorised).arg(pump.Number()));
    return 0;
}

int Operator::AuthoriseAllCalling() {
    int authorised = 0;
    // Only pumps reporting calling at this moment are tried. A failure is logged by Authorise and
    // is simply not counted.
    for (Varnel::VQPump* pump : view_.Pumps()) {
        if (pump->PumpState() == kPumpCalling && Authorise(*pump) == 0) ++authorised;
    }
    return authorised;
}

int32_t Operator::AllStop() {
    if (!session_.Usable()) return kNoSession;
    const int32_t rc = session_.Check(session_.Component()->AllStop());
    if (rc != 0) return Failed(Tr(Text::kDoAllStop), rc);
    log_.Add(Tr(Text::kLogAllStop));
    return 0;
}

int Operator::Lock(const std::vector<int32_t>& ids) {
    return OnSales(SaleAction::kLock, ids);
}
int Operator::Clear(const std::vector<int32_t>& ids) {
    return OnSales(SaleAction::kClear, ids);
}
int Operator::LockAndClear(const std::vector<int32_t>& ids) {
    return OnSales(SaleAction::kLockAndClear, ids);
}

int Operator::OnSales(SaleAction action, const std::vector<int32_t>& ids) {
    Varnel::Quendril& q = *session_.Component();
    int done = 0;
    for (int32_t id : ids) {
        // Usability is checked before each id, so once the session stops being usable the
        // remaining ids are skipped and not counted.
        if (!session_.Usable()) break;
        // The figures now, before the clear's events take the sale off the panel.
        const Sale* sale = sales_.Find(id);
        // A sale that is not in the panel adds 0.0 to the cleared total.
        const double value = sale != nullptr ? sale->value : 0.0;
        int32_t rc = 0;
        Text what = Text::kDoLock;
        switch (action) {
            case SaleAction::kLock:
                rc = q.LockDelivery(id);
                break;
            case SaleAction::kClear:
                what = Text::kDoClear;
                rc = q.ClearDelivery(id, kKeepType);
                break;
            case SaleAction::kLockAndClear:
                what = Text::kDoLockAndClear;
                rc = q.LockAndClearDelivery(id, kKeepType);
                break;
        }
        if (session_.Check(rc) != 0) {
            Failed(Tr(what).arg(id), rc);
            // A failed id is logged and the loop moves on, so one failure does not stop the rest.
            continue;
        }
        ++done;
        // A clear is logged from the server's report of it, which tells of other clients' too.
        if (action == SaleAction::kLock) {
            log_.Add(Tr(Text::kLogLocked).arg(id));
        } else {
            sales_.CountCleared(value);
        }
    }
    return done;
}

}  // namespace console
