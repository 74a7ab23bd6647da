// What one client may hold of the server, and the descriptors the server needs for its sessions.
//
// Every connection is either established (a calls connection that logged on, an events
// connection attached to its session) or pending. Established connections are bounded by the
// session limit; pending ones by a pool per port, in which a new connection pushes out the oldest
// when the pool is full. So connections that connect and then stay silent can never take the room
// a real client needs to log on, and the descriptors the server uses stay below a bound known at
// start.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace wyrlan {

// Connections that have not logged on (calls) or attached to a session (events), per port.
inline constexpr size_t kMaxPendingPerPort = 32;
// A pending connection is closed when it has not logged on (or attached) this long after accept.
inline constexpr std::chrono::seconds kLogonDeadline{5};

// A calls connection stops taking calls while this much of its answers waits to be written, and
// stops reading until the client has read enough of them (back-pressure).
inline constexpr size_t kMaxQueuedAnswerBytes = 256 * 1024;
inline constexpr size_t kMaxQueuedAnswers = 256;

// Connections per port that may linger while they close (their session already gone), beyond
// the session limit and the pending pool; past this a port refuses new connections with -105.
inline constexpr size_t kClosingPerPort = 8;

// Descriptors besides the connections: standard streams, the two acceptors, the database, its
// WAL and redo journal, epoll, the signal pipe, and a margin.
inline constexpr int kSpareDescriptors = 32;

// The descriptors a server with `maxSessions` sessions needs at most.
int DescriptorsNeeded(int maxSessions);

// Makes sure the process may open DescriptorsNeeded(maxSessions) descriptors, raising the soft
// limit (RLIMIT_NOFILE) up to the hard one when it is lower. False, with a one-line reason naming
// the largest session count that fits, when even the hard limit is too low. `raisedFrom` is the
// old soft limit when it was raised, else 0.
bool FitDescriptorLimit(int maxSessions, std::string& error, long& raisedFrom);

}  // namespace wyrlan
