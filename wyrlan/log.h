// The server's log: one line per event to stderr, prefixed with the time. Single-threaded use
// (the server runs on one thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace wyrlan {

// Quiet: only LogError lines are written.
void SetLogQuiet(bool quiet);

// Where the lines go: stderr unless set; null drops every line (for in-process fuzzing).
void SetLogOutput(std::FILE* out);

void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Lets a line that a client can cause over and over (a refused accept, a wrong hash key) through
// at most once per interval, so that a flood cannot fill the disk or slow the server down.
class LogLimiter {
public:
    explicit LogLimiter(std::chrono::milliseconds interval = std::chrono::seconds(10)) : interval_(interval) {}

    // True when a line may be written now; `heldBack` is then the number of lines held back since
    // the last one that was let through. False (the line is counted) inside the interval.
    bool Allow(uint64_t& heldBack);

private:
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_{};
    bool any_ = false;
    uint64_t heldBack_ = 0;
};

// LogError through `limiter`: written when it allows, with the number of lines held back since
// the last one appended ("... (12 more like this since the last report)").
void LogErrorLimited(LogLimiter& limiter, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace wyrlan
