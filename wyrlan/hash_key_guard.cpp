/*
 * Keeps one record per address holding its consecutive wrong keys and the time of the last one.
 * DelayFor reads the record and Failed updates it, and each of them discards records that have
 * been idle for kForgetAfter.
 */
#include "wyrlan/hash_key_guard.h"

#include <algorithm>

namespace wyrlan {

std::chrono::milliseconds HashKeyGuard::DelayFor(const asio::ip::address& address, Time now) {
    auto it = records_.find(address);
    if (it == records_.end()) return std::chrono::milliseconds(0);
    // A stale record is erased here, so the address's next failure counts from one again.
    if (now - it->second.last >= kForgetAfter) {
        records_.erase(it);
        return std::chrono::milliseconds(0);
    }
    const int over = it->second.failures - kFreeFailures;
    if (over <= 0) return std::chrono::milliseconds(0);
    // kFirstDelay * 2^(over - 1), capped; the shift stays small.
    const auto delay = kFirstDelay * (int64_t{1} << std::min(over - 1, 16));
    return std::min<std::chrono::milliseconds>(delay, kMaxDelay);
}

int HashKeyGuard::Failed(const asio::ip::address& address, Time now) {
    auto it = records_.find(address);
    if (it == records_.end()) {
        // When the map is full, stale records are dropped first; if none are stale, the record
        // with the oldest last failure is removed.
        if (records_.size() >= kMaxAddresses) {
            std::erase_if(records_, [&](const auto& r) { return now - r.second.last >= kForgetAfter; });
        }
        if (records_.size() >= kMaxAddresses) {
            records_.erase(std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            }));
        }
        it = records_.emplace(address, Record{}).first;
    } else if (now - it->second.last >= kForgetAfter) {
        // An old record restarts its count, so this failure counts as the first.
        it->second.failures = 0;
    }
    ++it->second.failures;
    it->second.last = now;
    return it->second.failures;
}

}  // namespace wyrlan
