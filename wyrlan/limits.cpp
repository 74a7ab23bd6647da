/*
 * Works out how many file descriptors a session count needs and makes the process limit fit. It
 * raises the soft limit up to the hard one when it can, and otherwise explains the shortfall in an
 * error.
 */
#include "wyrlan/limits.h"

#include <sys/resource.h>

namespace wyrlan {

// Each session counts twice, and so does each pending and closing slot per port, plus a spare
// reserve.
int DescriptorsNeeded(int maxSessions) {
    // A session has a calls and an events connection.
    return 2 * (maxSessions + static_cast<int>(kMaxPendingPerPort + kClosingPerPort)) + kSpareDescriptors;
}

bool FitDescriptorLimit(int maxSessions, std::string& error, long& raisedFrom) {
    raisedFrom = 0;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;  // nothing to check against
    const rlim_t needed = static_cast<rlim_t>(DescriptorsNeeded(maxSessions));
    // The limit is unlimited or already large enough, so nothing changes and raisedFrom stays 0.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return true;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed) {
        const rlim_t old = limit.rlim_cur;
        limit.rlim_cur = needed;
        if (setrlimit(RLIMIT_NOFILE, &limit) == 0) {
            raisedFrom = static_cast<long>(old);
            return true;
        }
    }
    const long hard = limit.rlim_max == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_max);
    // Inverts DescriptorsNeeded to find how many sessions the hard limit allows. An unlimited hard
    // limit is reported as -1, which makes fits less than 1, so the error advises only raising the
    // limit.
    const long fits = (hard - DescriptorsNeeded(0)) / 2;
    error = "--max-sessions " + std::to_string(maxSessions) + " needs " + std::to_string(needed) +
            " file descriptors, but the limit is " + std::to_string(hard) + " (ulimit -n); ";
    error += fits >= 1 ? "use --max-sessions " + std::to_string(fits) + " or less, or raise the limit"
                       : "raise the limit";
    return false;
}

}  // namespace wyrlan
