/*
 * Tests the redo journal on a file in the temp directory. Records written by one RedoJournal and
 * read by a fresh one on the same path come back whole, and Truncate starts the file over. Flipped
 * or overwritten bytes cost only the records they hit, and AssessLoss names those writes by
 * sequence or marks the loss as unknown. AssessLoss also reports when the database ends before the
 * journal begins, and a record too big for the journal is refused. Letting the writer go out of
 * scope before reopening stands in for a process that stops without emptying its journal, and the
 * fixture's Load, Save and Damage edit the raw bytes in between.
 */
#include "wyrlan/store/redo_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace wyrlan::store {
namespace {

using Bytes = std::vector<char>;
using Range = std::pair<uint64_t, uint64_t>;

class RedoJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps parallel test processes off each other's file, and the remove makes
        // every test start with no file.
        path_ = (std::filesystem::temp_directory_path() / ("redo_test_" + std::to_string(getpid()))).string();
        std::filesystem::remove(path_);
    }
    void TearDown() override { std::filesystem::remove(path_); }

    Bytes Load() const {
        std::ifstream f(path_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    void Save(const Bytes& b) const {
        std::ofstream f(path_, std::ios::binary | std::ios::trunc);
        f.write(b.data(), static_cast<std::streamsize>(b.size()));
    }
    // Flips one byte of the file at `offset`, as a damaged record would look.
    void Damage(size_t offset) {
        Bytes b = Load();
        // A nonzero XOR mask always changes the byte, so the damaged record is sure to differ from
        // what was written.
        b[offset] = static_cast<char>(b[offset] ^ 0x5A);
        Save(b);
    }

    std::string path_;
};

// Sequences in read order, so a whole expected list can be compared at once, including which
// records were skipped.
std::vector<uint64_t> SequencesOf(const JournalContents& c) {
    std::vector<uint64_t> s;
    for (const RedoRecord& r : c.records) s.push_back(r.sequence);
    return s;
}

TEST_F(RedoJournalTest, RecordsComeBackWholeAndEmptyingStartsOver) {
    // One value of each kind, with null text beside empty text, negative zero and a 2^40 integer,
    // so every encoding is checked on the way back.
    const std::vector<Value> in = {Value::I32(7), Value::Text(u"Diesel \u00e9"), Value::NullText(), Value::Text(u""),
                                   Value::F64(-0.0), Value::Date(45000.5), Value::I64(int64_t{1} << 40),
                                   Value::I16(-3)};
    {
        RedoJournal j;
        ASSERT_TRUE(j.Open(path_, nullptr));
        EXPECT_TRUE(j.Read().records.empty());
        ASSERT_TRUE(j.Append(1, "SetGradePropertiesEx", 11, 45001.25, in));
        ASSERT_TRUE(j.Append(2, "DeleteGrade", 12, 45001.5, std::vector<Value>{Value::I32(7)}));
    }  // the process goes away without emptying the journal
    RedoJournal j;
    ASSERT_TRUE(j.Open(path_, nullptr));
    JournalContents c = j.Read();
    EXPECT_TRUE(c.damage.empty());
    ASSERT_EQ(c.records.size(), 2u);
    EXPECT_EQ(c.records[0].sequence, 1u);
    EXPECT_EQ(c.records[0].function, "SetGradePropertiesEx");
    EXPECT_EQ(c.records[0].clientId, 11);
    EXPECT_EQ(c.records[0].hostNow, 45001.25);
    EXPECT_EQ(c.records[0].in, in);
    // -0.0 compares equal to 0.0, so only signbit shows that the sign survived.
    EXPECT_TRUE(std::signbit(c.records[0].in[4].f));
    EXPECT_EQ(c.records[1].in, std::vector<Value>{Value::I32(7)});
    // Emptied, it starts over; what was behind the new records does not come back.
    ASSERT_TRUE(j.Truncate());
    ASSERT_TRUE(j.Append(3, "DeleteGrade", 1, 1.0, std::vector<Value>{Value::I32(9)}));
    EXPECT_EQ(SequencesOf(j.Read()), std::vector<uint64_t>{3});
}

// Nine records of different sizes, then one kind of damage each: every intact record comes back,
// and the writes lost are named exactly, or said to be unknown.
TEST_F(RedoJournalTest, DamageCostsOnlyTheRecordsItHitAndSaysWhich) {
    // Used() before each Append is the offset of that record, so the damage cases can aim at a
    // record's length, checksum or payload.
    std::vector<size_t> at;  // where each record starts; at[9] is the end
    {
        RedoJournal j;
        ASSERT_TRUE(j.Open(path_, nullptr));
        for (uint64_t seq = 1; seq <= 9; ++seq) {
            at.push_back(j.Used());
            std::vector<Value> in = {Value::I32(static_cast<int32_t>(seq))};
            // Every third record carries 40*seq characters (120, 240, 360), so the records differ
            // in size and their offsets are not a fixed stride.
            if (seq % 3 == 0) in.push_back(Value::Text(std::u16string(40 * seq, u'x')));
            ASSERT_TRUE(j.Append(seq, seq % 3 == 0 ? "SetIniValue" : "DeleteGrade", 1, 1.0, in));
        }
        at.push_back(j.Used());
    }
    const Bytes pristine = Load();
    // Builds a damage function that flips the byte at a fixed offset, whatever the record offsets
    // passed in.
    auto flip = [](size_t offset) { return [offset](Bytes& b, const std::vector<size_t>&) { b[offset] ^= 0x5A; }; };
    const std::vector<uint64_t> all = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char* what;
        std::function<void(Bytes&, const std::vector<size_t>&)> damage;
        std::vector<uint64_t> intact;
        std::vector<Range> lost;
        bool unknown;
    } cases[] = {
        {"payload of a middle record", flip(at[4] + 20), {1, 2, 3, 4, 6, 7, 8, 9}, {{5, 5}}, false},
        {"checksum of a middle record", flip(at[4] + 5), {1, 2, 3, 4, 6, 7, 8, 9}, {{5, 5}}, false},
        {"length of a middle record (the payload tells it)", flip(at[4]), all, {}, false},
        {"payload of the first record", flip(at[0] + 20), {2, 3, 4, 5, 6, 7, 8, 9}, {{1, 1}}, false},
        {"payload of the last record", flip(at[9] - 3), {1, 2, 3, 4, 5, 6, 7, 8}, {{9, 9}}, false},
        {"three records overwritten",
         [](Bytes& b, const std::vector<size_t>& a) { std::memset(&b[a[2] + 3], 0xAB, a[5] - a[2] - 5); },
         {1, 2, 6, 7, 8, 9}, {{3, 5}}, false},
        {"last record cut off before its length was written",
         [](Bytes& b, const std::vector<size_t>& a) {
             // Zeroing the last record's first four bytes makes it look like an append cut off
             // before its length was written; the case expects record 9 dropped with no loss
             // named.
             std::memset(&b[a[8]], 0, 4);
             b[a[8] + 30] ^= 0x5A;
         },
         {1, 2, 3, 4, 5, 6, 7, 8}, {}, false},
        {"bytes after the last record",
         [](Bytes& b, const std::vector<size_t>& a) { std::memset(&b[a[9] + 16], 0xEE, 40); }, all, {}, true},
        {"the end of the journal overwritten",
         [](Bytes& b, const std::vector<size_t>& a) { std::memset(&b[a[7] + 2], 0x11, a[9] - a[7]); },
         {1, 2, 3, 4, 5, 6, 7}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = pristine;
        c.damage(b, at);
        Save(b);
        RedoJournal j;
        ASSERT_TRUE(j.Open(path_, nullptr));
        JournalContents contents = j.Read();
        EXPECT_EQ(SequencesOf(contents), c.intact);
        // A database that holds sequence 0, so every journal record counts toward the loss.
        JournalLoss loss = AssessLoss(contents, 0);
        EXPECT_EQ(loss.lost, c.lost);
        EXPECT_EQ(loss.unknown, c.unknown);
        EXPECT_FALSE(loss.inconsistent);
        // A report line is expected exactly when Read found damage, and none for an intact file.
        EXPECT_EQ(loss.lines.empty(), contents.damage.empty());
        // Emptying clears the damage too.
        ASSERT_TRUE(j.Truncate());
        EXPECT_TRUE(j.Read().damage.empty());
    }
}

TEST_F(RedoJournalTest, TheDatabaseAndTheJournalMustMeet) {
    {
        RedoJournal j;
        ASSERT_TRUE(j.Open(path_, nullptr));
        for (uint64_t seq = 5; seq <= 7; ++seq) ASSERT_TRUE(j.Append(seq, "DeleteGrade", 1, 1.0, std::vector<Value>{}));
    }
    RedoJournal j;
    ASSERT_TRUE(j.Open(path_, nullptr));
    JournalContents c = j.Read(4);
    // The journal holds 5 to 7. A database ending at 4 or 6 meets it, but one ending at 2 leaves 3
    // and 4 in neither, which gives one line.
    EXPECT_FALSE(AssessLoss(c, 4).inconsistent);  // the journal goes on where the database ends
    EXPECT_FALSE(AssessLoss(c, 6).inconsistent);  // records the database holds already
    JournalLoss behind = AssessLoss(c, 2);        // the database lacks 3 and 4
    EXPECT_TRUE(behind.inconsistent);
    ASSERT_EQ(behind.lines.size(), 1u);
    EXPECT_NE(behind.lines[0].find("sequences 3 to 4"), std::string::npos) << behind.lines[0];
}

TEST_F(RedoJournalTest, ARecordThatDoesNotFitIsRefused) {
    RedoJournal j;
    ASSERT_TRUE(j.Open(path_, nullptr));
    std::u16string big(RedoJournal::kCapacity / 2, u'x');
    // Append returns false and leaves Used() at 0 with nothing to read, so a refused record leaves
    // no partial bytes behind.
    EXPECT_FALSE(j.Append(1, "SetIniValue", 1, 1.0, std::vector<Value>{Value::Text(big)}));
    EXPECT_EQ(j.Used(), 0u);
    EXPECT_TRUE(j.Read().records.empty());
}

}  // namespace
}  // namespace wyrlan::store
