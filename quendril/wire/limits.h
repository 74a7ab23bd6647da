// Bounds both sides of the protocol keep.
#pragma once

#include <cstddef>

namespace wire {

// Events queued for one session and not yet read. The server disconnects a session whose events
// connection falls behind by more (CLOSE -119); the library ends a session whose caller leaves
// more unread in the same way.
inline constexpr size_t kMaxEventBacklogBytes = 8u << 20;
inline constexpr size_t kMaxEventBacklogEvents = 50000;

}  // namespace wire
