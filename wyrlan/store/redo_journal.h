// The store's redo journal: one record per configuration write that was answered 0, put into
// the journal before the answer leaves the server. The SQLite file takes the same writes in
// batches (one transaction every few thousand writes or at the server's tick), so a write costs
// one small copy instead of a commit; the journal is emptied after each batch commit and
// replayed at the next open for whatever the file does not hold yet.
//
// The journal file is mapped shared into memory and a record is copied into the mapping: the
// pages belong to the kernel's page cache, so a record is as safe from a crash of the server
// (SIGKILL included) as a write() would make it, without a system call per write. Like the
// database's WAL with synchronous=NORMAL, it is not synced: an OS crash may lose the last writes.
//
// Layout: records of [u32 payload length][u32 FNV-1a of the payload][payload], little-endian;
// payload = u64 sequence, u16 name length, the function's name, i32 client ID, f64 host time,
// u16 value count, then each value as u8 type and i64 | f64 | (u8 null, u32 UTF-16 units, the
// units). Sequences go up by one from record to record. The length is written last, so a record
// cut off by a crash has length 0 and was never answered. The first zero length followed only
// by zero bytes ends the records; records left from before an emptying carry sequences the
// database already holds.
//
// Damage (a flipped byte, a torn page) never hides the records after it: Read() takes every
// record that checks, skips what does not, and reports each damaged stretch with the sequences
// on either side, so that the caller can tell exactly which writes were lost, or that it cannot.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wyrlan/store/value.h"

namespace wyrlan::store {

struct RedoRecord {
    uint64_t sequence = 0;
    std::string function;  // the API function's name
    int32_t clientId = 0;
    double hostNow = 0;    // the host clock the write saw, so that a replay stamps the same times
    std::vector<Value> in;
};

// A stretch of the journal between intact records (or after the last) that does not read as
// records.
struct JournalDamage {
    enum class Kind {
        kRecords,     // records lost between lastBefore and firstAfter (both intact)
        kOneRecord,   // at the end: exactly one record, whose contents do not check
        kUnfinished,  // at the end: a record a crash cut off before it was complete (never answered)
        kUnknown,     // at the end: bytes that do not tell how many records they held
    };
    Kind kind = Kind::kUnknown;
    size_t offset = 0;        // in the file
    size_t length = 0;        // bytes
    uint64_t lastBefore = 0;  // sequence of the last intact record before it; 0 when none
    uint64_t firstAfter = 0;  // kRecords: sequence of the first intact record after it
};

struct JournalContents {
    std::vector<RedoRecord> records;     // every intact record, in file order
    std::vector<JournalDamage> damage;   // in file order
};

// What the damage in a journal means for a database that holds the writes up to `dbSequence`:
// which answered writes are gone for good, and whether that can be told at all.
struct JournalLoss {
    std::vector<std::pair<uint64_t, uint64_t>> lost;  // ranges [first, last] of sequences
    uint64_t lostCount = 0;
    bool unknown = false;      // damage whose extent in writes cannot be told
    bool inconsistent = false; // the database lacks writes the journal never held
    std::vector<std::string> lines;  // what was found, one line each, for the log
};
JournalLoss AssessLoss(const JournalContents& contents, uint64_t dbSequence);

class RedoJournal {
public:
    RedoJournal() = default;
    ~RedoJournal();
    RedoJournal(const RedoJournal&) = delete;
    RedoJournal& operator=(const RedoJournal&) = delete;

    // The size of the mapped file; a batch is committed before it fills up.
    static constexpr size_t kCapacity = size_t{32} << 20;

    // Opens (creating) the journal at `path` and maps it; false with a reason in `error`.
    bool Open(const std::string& path, std::string* error);

    // Every intact record in the file, in order, and the damaged stretches between them.
    // `dbSequence` is the last write the database holds; it guides the search for the next
    // intact record after damage at the start of the file.
    JournalContents Read(uint64_t dbSequence = 0) const;

    // Writes the part of the file in use to `path`, to keep a damaged journal for inspection.
    bool SaveCopy(const std::string& path, std::string* error) const;

    // Appends one record; false when it does not fit in what is left of the file.
    bool Append(uint64_t sequence, std::string_view function, int32_t clientId, double hostNow,
                std::span<const Value> in);

    // The bytes in use, and what a record of these values needs.
    size_t Used() const { return used_; }
    static size_t RecordSize(std::string_view function, std::span<const Value> in);

    // Empties the journal (after the database took every record).
    bool Truncate();

private:
    uint8_t* map_ = nullptr;
    size_t used_ = 0;
    size_t written_ = kCapacity;  // the file's bytes beyond this were never written (holes)
    mutable size_t found_ = 0;  // the end of the last non-zero byte Read() found
};

}  // namespace wyrlan::store
