// Handlers of the live tank and hose functions: tank deliveries and dip readings, reading every
// gauge, hose totals and periods.
#pragma once

#include "wyrlan/handler_api.h"

namespace wyrlan {

// Volume > 0: a delivery into the tank, arriving over a tanker's drop time; Volume < 0: a dip
// reading, the tank holds -Volume. InvoiceVolume > 0 is what the book volume takes instead.
WYRLAN_HANDLER(TankDrop)
// Pushes every tank's gauge readings (tank status events) now.
WYRLAN_HANDLER(ReadAllTanks)
// PeriodType 1..4 (shift, day, week, month). GetPeriod reports the last closed period, and
// before the first close the open one so far (CloseDT 0, end = the totals now). ClosePeriod with
// ID 0 closes the period of every hose; CloseDT 0 means now.
WYRLAN_HANDLER(GetPeriod)
WYRLAN_HANDLER(ClosePeriod)
WYRLAN_HANDLER(SetHoseETotals)
WYRLAN_HANDLER(GetHoseDelTotals)

}  // namespace wyrlan
