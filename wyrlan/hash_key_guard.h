// Slows down anyone guessing the hash key of InternalClientLogon. Wrong keys are counted per
// client address; once an address has given a few in a row, every InternalClientLogon from it is
// answered only after a delay that doubles with each further failure (up to a cap), whether its
// key is right or wrong, so the answer's timing tells nothing. An address is forgiven after a
// while without failures. The connection is closed after each wrong key, so the guesses of one
// address are bounded by the pending connections a port allows and the delay each one waits.
// Single-threaded (the server's thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>

#include <asio.hpp>

namespace wyrlan {

class HashKeyGuard {
public:
    using Time = std::chrono::steady_clock::time_point;

    // Failures in a row that cost nothing; the delay after the next one; the largest delay.
    static constexpr int kFreeFailures = 3;
    static constexpr std::chrono::milliseconds kFirstDelay{250};
    static constexpr std::chrono::milliseconds kMaxDelay{3000};
    // An address without a failure for this long starts again from nothing.
    static constexpr std::chrono::seconds kForgetAfter{60};
    // The addresses remembered at once; past this, the one forgotten first is the oldest.
    static constexpr size_t kMaxAddresses = 4096;

    // How long to hold back the answer to a logon from `address` at `now`.
    std::chrono::milliseconds DelayFor(const asio::ip::address& address, Time now);

    // Records a wrong key from `address`; the number of failures in a row it has now.
    int Failed(const asio::ip::address& address, Time now);

private:
    struct Record {
        int failures = 0;
        Time last{};
    };
    std::map<asio::ip::address, Record> records_;
};

}  // namespace wyrlan
