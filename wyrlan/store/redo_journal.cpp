#include "wyrlan/store/redo_journal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace wyrlan::store {
namespace {

constexpr size_t kHeader = 8;
// The smallest payload: sequence, name length, client, host time, value count.
constexpr size_t kMinPayload = 8 + 2 + 4 + 8 + 2;
// The largest payload one write makes: its in-values fit a 1 MiB frame, and take no more room
// here than on the wire but for a few bytes per value.
constexpr size_t kMaxPayload = size_t{2} << 20;
// The most records the file can hold.
constexpr uint64_t kMaxRecords = RedoJournal::kCapacity / (kHeader + kMinPayload);
// Function names are short ASCII words.
constexpr uint16_t kMaxNameLength = 64;

uint32_t Fnv1a(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

template <class T>
T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);  // the host is little-endian (x86-64, arm64)
    return v;
}

// Writes into the mapping; the caller checked the room.
struct Writer {
    uint8_t* p;
    template <class T>
    void Put(T v) {
        std::memcpy(p, &v, sizeof(T));
        p += sizeof(T);
    }
    void Bytes(const void* data, size_t n) {
        std::memcpy(p, data, n);
        p += n;
    }
};

// Reads from a payload; every Get fails once the payload is exhausted.
struct Cursor {
    const uint8_t* p;
    size_t left;
    template <class T>
    bool Get(T& v) {
        if (left < sizeof(T)) return false;
        std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        left -= sizeof(T);
        return true;
    }
    bool Bytes(void* out, size_t n) {
        if (left < n) return false;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
};

size_t ValueSize(const Value& v) {
    if (v.IsText()) return 1 + 1 + 4 + v.text.size() * 2;
    return 1 + 8;
}

// Decodes one payload from the start of `c`; the bytes it took, 0 when they are not a payload.
size_t Decode(Cursor c, RedoRecord& r) {
    const size_t available = c.left;
    uint16_t nameLength = 0, count = 0;
    if (!c.Get(r.sequence) || !c.Get(nameLength) || nameLength == 0 || nameLength > kMaxNameLength) return 0;
    r.function.resize(nameLength);
    if (!c.Bytes(r.function.data(), nameLength)) return 0;
    for (char ch : r.function) {
        if (ch < 0x21 || ch > 0x7e) return 0;
    }
    if (!c.Get(r.clientId) || !c.Get(r.hostNow) || !c.Get(count)) return 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t type = 0;
        if (!c.Get(type) || type > static_cast<uint8_t>(Type::kDate)) return 0;
        Value v = Value::Zero(static_cast<Type>(type));
        if (v.IsText()) {
            uint8_t null = 0;
            uint32_t units = 0;
            if (!c.Get(null) || null > 1 || !c.Get(units) || units > c.left / 2) return 0;
            v.null = null != 0;
            v.text.resize(units);
            if (!c.Bytes(v.text.data(), units * 2u)) return 0;
        } else if (v.IsReal()) {
            if (!c.Get(v.f)) return 0;
        } else if (!c.Get(v.i)) {
            return 0;
        }
        r.in.push_back(std::move(v));
    }
    return available - c.left;
}

// The record at `at` when its header, checksum and payload all agree: its size, header included;
// 0 otherwise.
size_t RecordAt(const uint8_t* map, size_t at, RedoRecord& r) {
    if (RedoJournal::kCapacity - at < kHeader + kMinPayload) return 0;
    const uint32_t length = Load<uint32_t>(map + at), sum = Load<uint32_t>(map + at + 4);
    if (length < kMinPayload || length > kMaxPayload || length > RedoJournal::kCapacity - at - kHeader) return 0;
    if (Fnv1a(map + at + kHeader, length) != sum) return 0;
    RedoRecord record;
    if (Decode(Cursor{map + at + kHeader, length}, record) != length) return 0;
    r = std::move(record);
    return kHeader + length;
}

// A record at `at` whose length field alone is damaged: the payload decodes to a length whose
// checksum is the one in the header. Its size, or 0.
size_t RepairedRecordAt(const uint8_t* map, size_t at, RedoRecord& r) {
    if (RedoJournal::kCapacity - at < kHeader + kMinPayload) return 0;
    const uint32_t sum = Load<uint32_t>(map + at + 4);
    if (sum == 0) return 0;
    RedoRecord record;
    const size_t room = std::min(kMaxPayload, RedoJournal::kCapacity - at - kHeader);
    const size_t length = Decode(Cursor{map + at + kHeader, room}, record);
    if (length == 0 || Fnv1a(map + at + kHeader, length) != sum) return 0;
    r = std::move(record);
    return kHeader + length;
}

// The first offset in [from, end) that holds an intact record which may follow the record with
// sequence `last` (0: none yet, the database holding `dbSequence`); `end` when there is none.
size_t FindRecord(const uint8_t* map, size_t from, size_t end, uint64_t last, uint64_t dbSequence,
                  RedoRecord& r) {
    // Cheap tests first, so that a long damaged stretch costs a scan, not a checksum per byte.
    const uint64_t low = last != 0 ? last + 1 : (dbSequence > kMaxRecords ? dbSequence - kMaxRecords : 1);
    const uint64_t high = (last != 0 ? last : dbSequence) + kMaxRecords;
    for (size_t p = from; p < end && RedoJournal::kCapacity - p >= kHeader + kMinPayload; ++p) {
        const uint32_t length = Load<uint32_t>(map + p);
        if (length < kMinPayload || length > kMaxPayload) continue;
        const uint64_t sequence = Load<uint64_t>(map + p + kHeader);
        if (sequence < low || sequence > high) continue;
        if (RecordAt(map, p, r) != 0) return p;
    }
    return end;
}

// What the stretch [at, end) at the end of the records is; `expected` is the sequence its first
// record would carry.
JournalDamage::Kind TailKind(const uint8_t* map, size_t at, size_t end, uint64_t expected) {
    const uint32_t length = Load<uint32_t>(map + at);
    if (length == 0) {
        // An append writes the payload from its start, then the checksum, then the length: a
        // crash in between leaves a length of 0 before a payload that starts with the next
        // sequence.
        if (end - at > kHeader + kMaxPayload || RedoJournal::kCapacity - at < kHeader + 8) {
            return JournalDamage::Kind::kUnknown;
        }
        return Load<uint64_t>(map + at + kHeader) == expected ? JournalDamage::Kind::kUnfinished
                                                                : JournalDamage::Kind::kUnknown;
    }
    // One record whose length reaches past the last non-zero byte: its contents are damaged.
    if (length >= kMinPayload && length <= kMaxPayload && length <= RedoJournal::kCapacity - at - kHeader &&
        at + kHeader + length >= end) {
        return JournalDamage::Kind::kOneRecord;
    }
    return JournalDamage::Kind::kUnknown;
}

// The end of the part of the file that was ever written: the holes of the sparse file after it
// read as zeros without being looked at (touching them would fill the page cache with zeros).
size_t WrittenExtent(int fd) {
    off_t at = 0, end = 0;
    for (;;) {
        const off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0) break;
        const off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0) return RedoJournal::kCapacity;
        end = hole;
        at = hole;
    }
    if (end == 0 && errno != ENXIO) return RedoJournal::kCapacity;  // no SEEK_DATA here
    return std::min(static_cast<size_t>(end), RedoJournal::kCapacity);
}

// The offset after the last non-zero byte of the mapping, looking no further than `limit`.
size_t EndOfData(const uint8_t* map, size_t limit) {
    size_t end = limit;
    while (end % 8 != 0 && map[end - 1] == 0) --end;
    if (end % 8 != 0) return end;
    while (end >= 8 && Load<uint64_t>(map + end - 8) == 0) end -= 8;
    while (end > 0 && map[end - 1] == 0) --end;
    return end;
}

std::string Sequences(uint64_t first, uint64_t last) {
    if (first == last) return "sequence " + std::to_string(first);
    return "sequences " + std::to_string(first) + " to " + std::to_string(last);
}

}  // namespace

RedoJournal::~RedoJournal() {
    if (map_) munmap(map_, kCapacity);
}

bool RedoJournal::Open(const std::string& path, std::string* error) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct stat st {};
    bool ok = fd >= 0 && fstat(fd, &st) == 0;
    // Only ever grown: a shorter file is one from an older build or a cut copy; its tail reads
    // as zeros, which ends the records.
    if (ok && static_cast<size_t>(st.st_size) < kCapacity) ok = ftruncate(fd, static_cast<off_t>(kCapacity)) == 0;
    if (ok) {
        void* m = mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ok = m != MAP_FAILED;
        if (ok) map_ = static_cast<uint8_t*>(m);
    }
    if (!ok && error) *error = "cannot map the journal " + path + ": " + std::strerror(errno);
    if (ok) written_ = WrittenExtent(fd);
    if (fd >= 0) close(fd);  // the mapping keeps the file
    used_ = 0;
    return ok;
}

JournalContents RedoJournal::Read(uint64_t dbSequence) const {
    JournalContents out;
    if (!map_) return out;
    const size_t end = EndOfData(map_, std::max(written_, used_));
    found_ = end;
    size_t at = 0;
    uint64_t last = 0;
    while (at < end) {
        RedoRecord r;
        size_t size = RecordAt(map_, at, r);
        if (size == 0) size = RepairedRecordAt(map_, at, r);
        if (size != 0) {
            last = r.sequence;
            out.records.push_back(std::move(r));
            at += size;
            continue;
        }
        JournalDamage d;
        d.offset = at;
        d.lastBefore = last;
        const size_t next = FindRecord(map_, at + 1, end, last, dbSequence, r);
        if (next < end) {
            d.kind = JournalDamage::Kind::kRecords;
            d.length = next - at;
            d.firstAfter = r.sequence;
            out.damage.push_back(d);
            at = next;
            continue;
        }
        d.length = end - at;
        d.kind = TailKind(map_, at, end, (last != 0 ? last : dbSequence) + 1);
        out.damage.push_back(d);
        break;
    }
    return out;
}

bool RedoJournal::SaveCopy(const std::string& path, std::string* error) const {
    const size_t size = std::max(used_, found_);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && map_ != nullptr;
    for (size_t at = 0; ok && at < size;) {
        ssize_t n = write(fd, map_ + at, size - at);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) at += static_cast<size_t>(n);
    }
    if (!ok && error) *error = "cannot write " + path + ": " + std::strerror(errno);
    if (fd >= 0 && close(fd) != 0) ok = false;
    return ok;
}

JournalLoss AssessLoss(const JournalContents& contents, uint64_t dbSequence) {
    JournalLoss loss;
    // Sequences above the database's that the journal accounts for: intact, or known lost.
    std::vector<std::pair<uint64_t, uint64_t>> covered;
    for (const RedoRecord& r : contents.records) {
        if (r.sequence > dbSequence) covered.emplace_back(r.sequence, r.sequence);
    }
    auto lose = [&](uint64_t first, uint64_t last, const JournalDamage& d) {
        first = std::max(first, dbSequence + 1);
        if (first > last) {
            loss.lines.push_back("redo journal: " + std::to_string(d.length) + " damaged bytes at byte " +
                                 std::to_string(d.offset) + " held only writes the database already has");
            return;
        }
        loss.lost.emplace_back(first, last);
        loss.lostCount += last - first + 1;
        covered.emplace_back(first, last);
        loss.lines.push_back("redo journal: " + std::to_string(last - first + 1) +
                             " answered write(s) could not be recovered, " + Sequences(first, last) + " (" +
                             std::to_string(d.length) + " damaged bytes at byte " + std::to_string(d.offset) + ")");
    };
    for (const JournalDamage& d : contents.damage) {
        switch (d.kind) {
            case JournalDamage::Kind::kRecords:
                lose((d.lastBefore != 0 ? d.lastBefore : dbSequence) + 1, d.firstAfter - 1, d);
                break;
            case JournalDamage::Kind::kOneRecord: {
                const uint64_t s = (d.lastBefore != 0 ? d.lastBefore : dbSequence) + 1;
                lose(s, s, d);
                break;
            }
            case JournalDamage::Kind::kUnfinished:
                loss.lines.push_back("redo journal: the last record was cut off before its write was answered (" +
                                     std::to_string(d.length) + " bytes at byte " + std::to_string(d.offset) +
                                     "); no answered write is missing");
                break;
            case JournalDamage::Kind::kUnknown:
                loss.unknown = true;
                loss.lines.push_back(
                    "redo journal: " + std::to_string(d.length) + " bytes at byte " + std::to_string(d.offset) +
                    (d.lastBefore != 0 ? ", after " + Sequences(d.lastBefore, d.lastBefore) : std::string()) +
                    ", are damaged and do not show how many answered writes they held");
                break;
        }
    }
    // What is left unaccounted between the database and the journal is in neither.
    std::sort(covered.begin(), covered.end());
    uint64_t next = dbSequence + 1;
    for (auto [first, last] : covered) {
        if (first > next) {
            loss.inconsistent = true;
            loss.lines.push_back("redo journal: the database holds the writes up to " + std::to_string(next - 1) +
                                 " but the journal goes on at " + std::to_string(first) + ": " +
                                 Sequences(next, first - 1) +
                                 " are in neither (the database file is older than its journal, or damaged)");
        }
        next = std::max(next, last + 1);
    }
    return loss;
}

size_t RedoJournal::RecordSize(std::string_view function, std::span<const Value> in) {
    size_t n = kHeader + 8 + 2 + function.size() + 4 + 8 + 2;
    for (const Value& v : in) n += ValueSize(v);
    return n;
}

bool RedoJournal::Append(uint64_t sequence, std::string_view function, int32_t clientId, double hostNow,
                         std::span<const Value> in) {
    // Only what Read() takes back in: a short name, a payload of a bounded size.
    if (!map_ || function.empty() || function.size() > kMaxNameLength || in.size() > UINT16_MAX) return false;
    const size_t size = RecordSize(function, in);
    if (size > kCapacity - used_ || size - kHeader > kMaxPayload) return false;
    uint8_t* record = map_ + used_;
    Writer w{record + kHeader};
    w.Put(sequence);
    w.Put(static_cast<uint16_t>(function.size()));
    w.Bytes(function.data(), function.size());
    w.Put(clientId);
    w.Put(hostNow);
    w.Put(static_cast<uint16_t>(in.size()));
    for (const Value& v : in) {
        w.Put(static_cast<uint8_t>(v.type));
        if (v.IsText()) {
            w.Put(static_cast<uint8_t>(v.null ? 1 : 0));
            w.Put(static_cast<uint32_t>(v.text.size()));
            w.Bytes(v.text.data(), v.text.size() * 2);
        } else if (v.IsReal()) {
            w.Put(v.f);
        } else {
            w.Put(v.i);
        }
    }
    // The length goes last: a record without it was cut off and never counts.
    const uint32_t length = static_cast<uint32_t>(size - kHeader);
    const uint32_t sum = Fnv1a(record + kHeader, length);
    std::memcpy(record + 4, &sum, 4);
    std::memcpy(record, &length, 4);
    used_ += size;
    return true;
}

bool RedoJournal::Truncate() {
    if (!map_) return false;
    std::memset(map_, 0, std::max(used_, found_));
    used_ = 0;
    found_ = 0;
    return true;
}

}  // namespace wyrlan::store
