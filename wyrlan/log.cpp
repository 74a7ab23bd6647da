/*
 * Writes timestamped lines to a settable stream, with an info level that can be silenced and an
 * error level that cannot. LogErrorLimited formats the message itself, asks a LogLimiter whether
 * its interval has passed, and then hands the text to LogError, adding how many lines were held
 * back. All state lives in file-level variables or the limiter, with no locking.
 */
#include "wyrlan/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace wyrlan {
namespace {

bool quiet = false;
std::FILE* output = stderr;

void Write(const char* level, const char* format, va_list args) {
    if (output == nullptr) return;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    char line[1024];
    vsnprintf(line, sizeof line, format, args);
    // Milliseconds are tv_usec / 1000, so 123456 µs prints as .123. vsnprintf cuts a message
    // longer than 1023 characters short.
    std::fprintf(output, "wyrlan %s.%03ld %s %s\n", stamp, static_cast<long>(tv.tv_usec / 1000), level, line);
}

}  // namespace

void SetLogQuiet(bool q) { quiet = q; }

void SetLogOutput(std::FILE* out) { output = out; }

void LogInfo(const char* format, ...) {
    if (quiet) return;
    va_list args;
    va_start(args, format);
    Write("info", format, args);
    va_end(args);
}

void LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write("error", format, args);
    va_end(args);
}

bool LogLimiter::Allow(uint64_t& heldBack) {
    const auto now = std::chrono::steady_clock::now();
    // The first call always passes because any_ starts false. After that, a call within interval_
    // of the last line let through only counts.
    if (any_ && now - last_ < interval_) {
        ++heldBack_;
        return false;
    }
    any_ = true;
    last_ = now;
    heldBack = heldBack_;
    heldBack_ = 0;
    return true;
}

void LogErrorLimited(LogLimiter& limiter, const char* format, ...) {
    uint64_t heldBack = 0;
    if (!limiter.Allow(heldBack)) return;
    char line[900];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (heldBack == 0) {
        LogError("%s", line);
    } else {
        LogError("%s (%llu more like this since the last report)", line, static_cast<unsigned long long>(heldBack));
    }
}

}  // namespace wyrlan
