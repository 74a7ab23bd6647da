/*
 * Keeps the live sessions in a map keyed by number, hands out numbers and random events keys, and
 * fans EVENT frames out through Deliver, which disconnects and erases a session whose Push refuses
 * the frame. Publish and PublishTo both end in Deliver. Publish walks the copy returned by All(),
 * because Deliver can erase from the map while the loop runs.
 */
#include "wyrlan/sessions.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "quendril/include/quendril.h"
#include "wyrlan/log.h"

namespace wyrlan {
namespace {

// A non-zero key from getrandom(2); false when the kernel cannot give one.
bool RandomKey(uint64_t& key) {
    // Tries up to 100 times. A short read, a zero key, EINTR or EAGAIN each lead to another try;
    // any other errno fails at once.
    for (int tries = 0; tries < 100; ++tries) {
        ssize_t n = getrandom(&key, sizeof key, 0);
        if (n == static_cast<ssize_t>(sizeof key) && key != 0) return true;
        if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
    }
    return false;
}

}  // namespace

Sessions::Sessions(int maxSessions) : max_(maxSessions) {}

std::shared_ptr<Session> Sessions::Create() {
    // The limit is checked before a number or key is drawn, so a refused logon uses up neither.
    if (static_cast<int>(sessions_.size()) >= max_) return nullptr;
    // Numbers are not reused while the server runs (wrapping only after 2^31 logons).
    while (next_ <= 0 || sessions_.count(next_)) next_ = next_ <= 0 ? 1 : next_ + 1;
    uint64_t key = 0;
    if (!RandomKey(key)) {
        LogError("no random events key: %s", std::strerror(errno));
        return nullptr;
    }
    // next_ is advanced here, so the following Create starts searching one past this number.
    auto s = std::make_shared<Session>(next_++, key);
    sessions_.emplace(s->Number(), s);
    return s;
}

std::shared_ptr<Session> Sessions::Find(int32_t number) const {
    auto it = sessions_.find(number);
    return it == sessions_.end() ? nullptr : it->second;
}

void Sessions::Remove(int32_t number) { sessions_.erase(number); }

void Sessions::Deliver(const std::shared_ptr<Session>& s, int kind, const Frame& frame) {
    if (s->Push(kind, frame)) return;
    LogError("session %d: event backlog over %zu bytes / %zu events, disconnecting", s->Number(),
             kMaxBacklogBytes, kMaxBacklogEvents);
    // Disconnect runs before Remove; the caller's shared_ptr keeps the session alive through both
    // calls.
    s->Disconnect(QUENDRIL_EVENT_BACKLOG);
    Remove(s->Number());
}

void Sessions::Publish(int kind, const Frame& frame, int32_t except) {
    // Copy first: a session over its backlog is removed while we go.
    for (auto& s : All()) {
        if (s->Number() != except) Deliver(s, kind, frame);
    }
}

bool Sessions::PublishTo(int32_t number, int kind, const Frame& frame) {
    auto s = Find(number);
    if (!s) return false;
    Deliver(s, kind, frame);
    return true;
}

void Sessions::DisconnectAll(int32_t reason) {
    // The map is moved out first, so the registry is already empty while each Disconnect runs;
    // clear() makes sure the moved-from map is empty.
    auto all = std::move(sessions_);
    sessions_.clear();
    for (auto& [number, s] : all) s->Disconnect(reason);
}

std::vector<std::shared_ptr<Session>> Sessions::All() const {
    std::vector<std::shared_ptr<Session>> out;
    out.reserve(sessions_.size());
    for (auto& [number, s] : sessions_) out.push_back(s);
    return out;
}

}  // namespace wyrlan
