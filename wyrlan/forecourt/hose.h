// One hose: its configuration and its totals. The electronic and theoretical totals rise by
// every completed delivery's volume and value (SetHoseETotals sets the electronic ones); the
// delivered sums and count only ever rise; periods hold the totals at their opening.
#pragma once

#include <cstdint>

#include "wyrlan/forecourt/codes.h"
#include "wyrlan/forecourt/config.h"

namespace wyrlan::forecourt {

// A period of one type (shift, day, week, month) of a hose, for GetPeriod and ClosePeriod.
struct Period {
    double openVolume = 0, openValue = 0;  // electronic totals when the open period began
    double openedDate = 0;                 // when it began (0: when the hose was first seen)
    bool closedOnce = false;               // the last closed period below is set
    double startVolume = 0, startValue = 0, endVolume = 0, endValue = 0, closeDate = 0;
};

struct Hose {
    HoseConfig cfg;
    double elecVolume = 0, elecValue = 0, theoVolume = 0, theoValue = 0, elecVolume2 = 0;
    double delVolume = 0, delValue = 0, delVolume2 = 0;
    int32_t delCount = 0;
    Period periods[kPeriodTypes];
};

}  // namespace wyrlan::forecourt
