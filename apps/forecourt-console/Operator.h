// The operator's actions on the forecourt, for the menus, the toolbar, the sales panel and the
// autopilot alike: each goes through the component, is logged, and counts a lost session.
// Nothing is called while the session is being renewed.
#pragma once

#include <cstdint>
#include <vector>

#include "EventLog.h"
#include "ForecourtView.h"
#include "SalesPanel.h"
#include "Session.h"

namespace console {

class Operator {
public:
    Operator(Session& session, ForecourtView& view, SalesPanel& sales, EventLog& log)
        : session_(session), view_(view), sales_(sales), log_(log) {}

    // Authorises every pump that calls (state 6): how many were authorised.
    int AuthoriseAllCalling();
    // Authorises one pump: its result (8 while the session is away).
    int32_t Authorise(Varnel::VQPump& pump);
    // Stops every pump (AllStop).
    int32_t AllStop();

    // The sales' operations; each returns how many succeeded. A clear counts in the panel's
    // "cleared here" line.
    int Lock(const std::vector<int32_t>& ids);
    int Clear(const std::vector<int32_t>& ids);
    int LockAndClear(const std::vector<int32_t>& ids);

private:
    enum class SaleAction { kLock, kClear, kLockAndClear };
    int OnSales(SaleAction action, const std::vector<int32_t>& ids);
    // Logs `what` failing with `result`; returns `result`.
    int32_t Failed(const QString& what, int32_t result);

    Session& session_;
    ForecourtView& view_;
    SalesPanel& sales_;
    EventLog& log_;
};

}  // namespace console
