// The import (and the export's first steps) in process, against a stand-in controller that takes
// every write and records it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tool_fixture.h"

using kestrum::testing::ReadFile;
using kestrum::testing::ToolFixture;

namespace {

// One row of the table below: the file text, the three skip flags passed straight to
// ImportConfiguration, an optional entry point to refuse, and the exact stdout and call trace the
// import must produce.
struct ImportCase {
    const char* name;
    std::string file;
    bool noProducts = false;
    bool noAttendants = false;
    bool noCardClients = false;
    const char* failing = nullptr;  // entry point of the stand-in that answers -102
    // Compared whole against the captured stdout, so dots, blank lines and the three-wide count
    // column must match byte for byte.
    std::string output;
    // One recorded call per line, in call order; ResultString lines appear where the tool asked
    // for the text of a failing status.
    std::string trace;
};

// Each test gets its own ToolFixture, logged on before the test body runs, so Import can call the
// controller at once.
class ImportTest : public ::testing::Test {
protected:
    ImportTest() : tool_(KESTRUM_FAKE_RECORDER) {}
    void SetUp() override {
        // A failed logon stops the test here, before any case runs against a controller that is
        // not logged on.
        ASSERT_EQ(tool_.Logon(), 0);
        // Clears the calls made by Logon, so that every expected trace starts with the import's
        // first write.
        tool_.ResetTrace();
    }

    // Writes the file, runs the import; the status, with the output in `output`.
    int Import(const std::string& text, bool noProducts, bool noAttendants, bool noCardClients,
               std::string& output) {
        // Always the same name under the fixture root, so each call overwrites the previous case's
        // file; the refused message in FilesWithoutSectionsAreRefused names this path.
        const std::string path = tool_.Root() / "site.ini";
        // Binary mode keeps the \r\n pairs and embedded NUL bytes exactly as given; the temporary
        // stream is closed at the end of this statement, before the import opens the file.
        std::ofstream(path, std::ios::binary) << text;
        ::testing::internal::CaptureStdout();
        // Everything the import prints between CaptureStdout and GetCapturedStdout lands in
        // `output`; the status is returned unchanged.
        int status = ImportConfiguration(CStr(path.c_str()), noProducts, noAttendants, noCardClients);
        output = ::testing::internal::GetCapturedStdout();
        return status;
    }

    ToolFixture tool_;
};

// Every case returns status 0, including those whose sections are skipped, looped or refused;
// failures show only in the output and the trace.
TEST_F(ImportTest, SectionsAreWrittenDependenciesFirstAndCounted) {
    // The traces show dependencies written before their dependents and written again for each one.
    // In the pump case, ZigBee 6 is written three times: for the pump's slot, for the tank's slot,
    // and for its own section. A dot is printed per section read, and a count line only for kinds
    // with at least one success.
    const ImportCase cases[] = {
        {"single port",
         "[Port03]\r\nNumber=3\r\nName=COM3\r\nProtocolID=2\r\nDeviceType=1\r\nSerialNo=S3\r\n",
         false, false, false, nullptr,
         "\n  Ports .\n\n  1 Port imported successfully.\n\nAll done.\n",
         "SetPortPropertiesMT(3,3,COM3,2,1,S3)\n"},
        {"tank gauge section imports its tank",
         "[Grade01]\r\nNumber=1\r\nName=G\r\nPrice01=1.5\r\nPrice03=2\r\n"
         "[Port05]\r\nNumber=5\r\nName=COM5\r\n[TankGauge05]\r\nPort=COM5\r\nProtocol=2\r\n"
         "[Tank05]\r\nNumber=5\r\nName=T5\r\nGrade=1\r\n",
         false, false, false, nullptr,
         "\n  Grades .\n  Ports .\n  Tanks ..\n\n  1 Port imported successfully.\n"
         "  1 Grade imported successfully.\n  2 Tanks imported successfully.\n\nAll done.\n",
         "SetGradePropertiesExMT(1,1,G,,,0)\nSetGradePriceMT(1,1,1.5)\nSetPortPropertiesMT(5,5,COM5,0,0,)\n"
         "SetTankPropertiesEx3MT(5,5,T5,1,0,0,0,0,0,0,0,0,0,0)\n"},
        {"pump before its slot device, tanks and grades",
         "[Application]\r\nName=x\r\n"
         "[Pump01]\r\nNumber=1\r\nSlot=6\r\nHose1ID=11\r\nHose1Tank=1\r\nHose1Price1=1.25\r\nHose1Enabled=1\r\n"
         "Hose2ID=12\r\nHose2Tank=0\r\n"
         "[ZigBee06]\r\nNumber=6\r\n[Tank01]\r\nNumber=1\r\nGrade=1\r\nSlotZigBeeID=6\r\n[Grade01]\r\nNumber=1\r\n",
         false, false, false, nullptr,
         "\n  Pumps *.\n  ZigBee devices.\n  Tanks .\n  Grades .  1 Grade imported successfully.\n"
         "  1 Tank imported successfully.\n  1 ZigBee device imported successfully.\n"
         "  1 Pump imported successfully.\n\nAll done.\n",
         "SetZigBeePropertiesMT(6,6,,0,,,0)\nSetPumpPropertiesExMT(1,1,,0,0,0,6,0)\n"
         "SetGradePropertiesExMT(1,1,,,,0)\nSetZigBeePropertiesMT(6,6,,0,,,0)\n"
         "SetTankPropertiesEx3MT(1,1,,1,0,0,0,0,0,0,6,0,0,0)\nSetHosePropertiesEx3MT(11,1,1,1,0,0,1.25,0,0,0,1)\n"
         "SetZigBeePropertiesMT(6,6,,0,,,0)\n"},
        {"section without leading zeros is looked up with them",
         "[Pump7]\r\nNumber=7\r\n", false, false, false, nullptr, "\n  Pumps .\nAll done.\n", ""},
        {"a tank whose grade is missing is not imported",
         "[Tank02]\r\nNumber=2\r\nGrade=9\r\n", false, false, false, nullptr, "\n  Tanks .\nAll done.\n", ""},
        {"a section numbered below 1 is passed over",
         "[Sensor04]\r\nNumber=0\r\n[Sensor05]\r\nNumber=5\r\nSlotZigBeeID=9\r\nSensorSerialNo=70000\r\n",
         false, false, false, nullptr,
         "\n  Sensors ..  1 Sensor imported successfully.\n\nAll done.\n",
         "SetSensorPropertiesExMT(5,5,,0,0,0,0,9,70000)\n"},
        {"attendant type 0 takes Enabled",
         "[Attendant04]\r\nNumber=4\r\nName=Al\r\nEnabled=2\r\nType=0\r\n", false, false, false, nullptr,
         "\n  Attendants .  1 Attendant imported successfully.\n\nAll done.\n",
         "SetAttendantPropertiesEx2MT(4,4,Al,2)\n"},
        {"product parent of a card client is written under /NoProducts",
         "[Product005]\r\nNumber=5\r\nName=Oil\r\nPrice1=2\r\n[Client003]\r\nNumber=3\r\nCardType=7\r\nParentID=5\r\n",
         true, false, false, nullptr,
         "\n  Products .\n  Cards .  1 Product imported successfully.\n  1 Card imported successfully.\n\nAll done.\n",
         "SetProductPropertiesExMT(5,5,Oil,2)\nSetCardClientPropertiesEx4MT(3,3,,7,0.00000,5,1)\n"},
        {"skip flags read and count without writing",
         "[Client003]\r\nNumber=3\r\nCardType=7\r\nParentID=5\r\n[Product005]\r\nNumber=5\r\n", false, false, true,
         nullptr, "\n  Cards .\n  Products .  1 Product imported successfully.\n  1 Card imported successfully.\n\nAll done.\n",
         "SetProductPropertiesExMT(5,5,,0)\n"},
        {"a parent chain is written from its top down; the exported date and Factor 0 pass as exported",
         "[Client001]\r\nNumber=1\r\nName=A\r\nCardType=4\r\nParentID=2\r\nFactor=0\r\nExpirationDate=45123.50000\r\n"
         "[Client002]\r\nNumber=2\r\nName=B\r\nCardType=6\r\nParentID=3\r\nFactor=3\r\n"
         "[Client003]\r\nNumber=3\r\nName=C\r\nCardType=1\r\nExpirationDate=2030/01/02 00:00:00\r\n",
         false, false, false, nullptr, "\n  Cards ...  3 Cards imported successfully.\n\nAll done.\n",
         "SetCardClientPropertiesEx4MT(3,3,C,1,47485.00000,0,1)\nSetCardClientPropertiesEx4MT(2,2,B,6,0.00000,3,3)\n"
         "SetCardClientPropertiesEx4MT(1,1,A,4,45123.50000,2,1)\n"
         "SetCardClientPropertiesEx4MT(3,3,C,1,47485.00000,0,1)\nSetCardClientPropertiesEx4MT(2,2,B,6,0.00000,3,3)\n"
         "SetCardClientPropertiesEx4MT(3,3,C,1,47485.00000,0,1)\n"},
        {"a parent chain that loops is reported for each client on it or leading into it, none written",
         "[Client001]\r\nNumber=1\r\nCardType=4\r\nParentID=2\r\n[Client002]\r\nNumber=2\r\nCardType=6\r\nParentID=1\r\n"
         "[Client009]\r\nNumber=9\r\nCardType=4\r\nParentID=9\r\n"
         "[Client005]\r\nNumber=5\r\nCardType=4\r\nParentID=1\r\n[Client006]\r\nNumber=6\r\nCardType=2\r\n",
         false, false, false, nullptr,
         "\n  Cards Card client 1 not imported - Its chain of parent clients loops.\n"
         ".Card client 2 not imported - Its chain of parent clients loops.\n"
         ".Card client 9 not imported - Its chain of parent clients loops.\n"
         ".Card client 5 not imported - Its chain of parent clients loops.\n"
         "..  1 Card imported successfully.\n\nAll done.\n",
         "SetCardClientPropertiesEx4MT(6,6,,2,0.00000,0,1)\n"},
        {"a client whose parent section is missing fails silently with it",
         "[Client004]\r\nNumber=4\r\nCardType=4\r\nParentID=7\r\n", false, false, false, nullptr,
         "\n  Cards .\nAll done.\n", ""},
        {"a failed write is reported, its dependents fail without a second report of their own",
         "[Grade01]\r\nNumber=1\r\n[Tank02]\r\nNumber=2\r\nGrade=1\r\n[Port01]\r\nNumber=1\r\n", false, false, false,
         "SetGradePropertiesExMT",
         "\n  Grades SetGradeProperties failed. - Refused.\n.\n  Tanks SetGradeProperties failed. - Refused.\n."
         "\n  Ports .\n\n  1 Port imported successfully.\n\nAll done.\n",
         "SetGradePropertiesExMT(1,1,,,,0)\nResultString(-102)\nSetGradePropertiesExMT(1,1,,,,0)\n"
         "ResultString(-102)\nSetPortPropertiesMT(1,1,,0,0,)\n"},
        {"a failed port write has its own message",
         "[Port02]\r\nNumber=2\r\n", false, false, false, "SetPortPropertiesMT",
         "\n  Ports SetPortProperties failed - Refused.\n.\nAll done.\n",
         "SetPortPropertiesMT(2,2,,0,0,)\nResultString(-102)\n"},
    };
    // One fixture serves every case, so the trace is cleared per case and any refusal is set only
    // when the case names one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tool_.ResetTrace();
        // The named entry point answers -102; the expected output shows the message text that
        // ResultString returns for that status ("Refused.").
        if (c.failing != nullptr) tool_.Fail(c.failing, -102);
        std::string output;
        EXPECT_EQ(Import(c.file, c.noProducts, c.noAttendants, c.noCardClients, output), 0);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(tool_.Trace(), c.trace);
    }
}

// 130 grades: %02d pads only to two digits, so the last sections are [Grade100] to [Grade130].
// Tanks 1 and 3 use grade 130, and tank 2 uses grade 1.
TEST_F(ImportTest, GradesBeyondTheFirst128AreWrittenAgainForEachTank) {
    std::string file;
    char section[40];
    for (int id = 1; id <= 130; ++id) {
        std::snprintf(section, sizeof section, "[Grade%02d]\r\nNumber=%d\r\n", id, id);
        file += section;
    }
    file += "[Tank01]\r\nNumber=1\r\nGrade=130\r\n[Tank02]\r\nNumber=2\r\nGrade=1\r\n[Tank03]\r\nNumber=3\r\nGrade=130\r\n";
    std::string output;
    ASSERT_EQ(Import(file, false, false, false, output), 0);
    const std::string trace = tool_.Trace();
    // Restarts the search one character past each match, so every occurrence is counted. The
    // pattern "(1,1," does not match grades 10 to 19 or 100 to 130, because the comma must come
    // right after the 1.
    auto count = [&](const std::string& call) {
        int n = 0;
        for (size_t at = trace.find(call); at != std::string::npos; at = trace.find(call, at + 1)) ++n;
        return n;
    };
    // 3 = one write for the [Grade130] section plus one before each of tanks 1 and 3; grade 1 is
    // not written again for tank 2.
    EXPECT_EQ(count("SetGradePropertiesExMT(130,"), 3);  // its section, then once per tank
    EXPECT_EQ(count("SetGradePropertiesExMT(1,1,"), 1);   // recorded: never again
    EXPECT_EQ(count("SetTankPropertiesEx3MT("), 3);
    EXPECT_NE(output.find("3 Tanks imported successfully."), std::string::npos);
}

// Client i names client i + 1 as its parent (CardType 4), the last one is the top of the chain.
// Every client whose chain (itself and its parents) is longer than 64 is reported once and not
// written; the others are written with their whole chain, top first.
TEST_F(ImportTest, LongParentChainsAreCutAt64Clients) {
    // Depths below, at and just over the 64 limit, plus one far over it, to show that a long chain
    // is cut and not followed to its end.
    for (int depth : {1, 64, 65, 100000}) {
        SCOPED_TRACE(depth);
        tool_.ResetTrace();
        std::string file;
        char section[96];
        for (int id = 1; id <= depth; ++id) {
            // The last client is the top: CardType 1 and ParentID 0. Every other client has
            // CardType 4 and names the next ID. %03d only pads, so IDs above 999 print in full.
            std::snprintf(section, sizeof section, "[Client%03d]\r\nNumber=%d\r\nCardType=%d\r\nParentID=%d\r\n", id,
                          id, id < depth ? 4 : 1, id < depth ? id + 1 : 0);
            file += section;
        }
        std::string output;
        ASSERT_EQ(Import(file, false, false, false, output), 0);
        // Client k's chain holds depth - k + 1 clients, so exactly clients 1 to depth - 64 are
        // cut. For depth 65, client 1 (chain 65) is reported and client 2 (chain 64) is written,
        // giving cut 1 and written 64.
        const int cut = std::max(depth - 64, 0);
        const int written = depth - cut;
        auto count = [](const std::string& text, const std::string& what) {
            size_t n = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count(output, " not imported - Its chain of parent clients is longer than 64.\n"), size_t(cut));
        if (cut > 0) {
            // Client 1 is the first section, so its report follows "Cards " directly, before any
            // dot; "Cards " is 6 characters long.
            EXPECT_EQ(output.find("Card client 1 not imported"), output.find("Cards ") + 6);
            // The highest ID reported is `cut` and the next one is written, which pins the
            // boundary at exactly 64.
            std::snprintf(section, sizeof section, "Card client %d not imported", cut);
            EXPECT_NE(output.find(section), std::string::npos);
            std::snprintf(section, sizeof section, "Card client %d not imported", cut + 1);
            EXPECT_EQ(output.find(section), std::string::npos);
        }
        // The count is printed with %3d, so 64 appears as " 64" and 1 as "  1"; the plural is
        // dropped only for one card.
        std::snprintf(section, sizeof section, "%3d Card%s imported successfully.\n", written, written == 1 ? "" : "s");
        EXPECT_NE(output.find(section), std::string::npos);
        const std::string trace = tool_.Trace();
        // Each written client writes its whole chain, so the client d places below the top makes d
        // writes: 1 + 2 + ... + 64 = 2080 calls, or 1 call for depth 1.
        EXPECT_EQ(count(trace, "SetCardClientPropertiesEx4MT("), size_t(written * (written + 1) / 2));
        // The first write is the top of the chain.
        std::snprintf(section, sizeof section, "SetCardClientPropertiesEx4MT(%d,%d,,1,", depth, depth);
        // rfind at position 0 tests for a prefix: the trace must begin with the top client, named
        // by its own ID and with CardType 1.
        EXPECT_EQ(trace.rfind(section, 0), 0u);
    }
}

// Both a missing file and a directory named "log" under the root give status -1, one line on
// stdout, no file created and no controller call.
TEST_F(ImportTest, MissingOrUnreadableFileIsOneLineAndStatusMinusOne) {
    const std::string missing = tool_.Root() / "missing.ini";
    const std::string directory = tool_.Root() / "log";
    for (const std::string& path : {missing, directory}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(ImportConfiguration(CStr(path.c_str()), false, false, false), -1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot read the configuration file " + path + ".\n");
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(tool_.Trace(), "");
}

// A file in which no section can be found is refused before any write; one whose sections hold
// nothing to import is an empty import.
TEST_F(ImportTest, FilesWithoutSectionsAreRefused) {
    using namespace std::string_literals;
    // "[Port01]\r\nNumber=1\r\n" as UTF-16, little and big endian, with the byte order mark.
    std::string le = "\xFF\xFE"s, be = "\xFE\xFF"s;
    // The std::string literal does not include the terminating NUL, so each character becomes
    // exactly one two-byte UTF-16 unit after the byte order mark.
    for (char c : "[Port01]\r\nNumber=1\r\n"s) {
        le += std::string{c, '\0'};
        be += std::string{'\0', c};
    }
    // Each refusal names the path Import writes to; a UTF-16 file gets an extra note before the
    // final full stop.
    const std::string refused = "No configuration sections in " + (tool_.Root() / "site.ini");
    // The first four cases are refused with -1. The last one parses, but none of its sections
    // yields an object ([Port00] has Number 0), so it is an empty import with status 0 and no
    // count lines.
    const struct {
        const char* name;
        std::string file;
        int status;
        std::string output;
    } cases[] = {
        {"binary data", "\x01\x02\xff\x00\x7f\r\n=\r\n[]\r\n\x89PNG"s, -1, refused + ".\n"},
        {"UTF-16 little endian", le, -1, refused + " (the file is UTF-16).\n"},
        {"UTF-16 big endian", be, -1, refused + " (the file is UTF-16).\n"},
        {"an empty file", "", -1, refused + ".\n"},
        {"sections without objects", "[Application]\r\nName=x\r\n[Port00]\r\nNumber=0\r\n", 0, "\nAll done.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(Import(c.file, false, false, false, output), c.status);
        EXPECT_EQ(output, c.output);
        // In every case, refused or empty, no call reaches the controller.
        EXPECT_EQ(tool_.Trace(), "");
    }
    // The UTF-16 refusal must also appear as a whole line in the fixture's log, not only on
    // stdout.
    const auto log = tool_.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), refused + " (the file is UTF-16)."), log.end());
}

// The target is checked before the controller is asked anything: a name in a folder that does
// not exist, or the name of a directory (which stays), cannot be written.
TEST_F(ImportTest, ExportToATargetThatCannotBeWrittenFails) {
    // A path in a folder that does not exist, and an existing directory, are both refused with -1
    // before any call is recorded.
    const std::string missing = tool_.Root() / "missing/site.ini";
    const std::string directory = tool_.Root() / "empty-dir";
    std::filesystem::create_directory(directory);
    for (const std::string& path : {missing, directory}) {
        SCOPED_TRACE(path);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(ExportConfiguration(CStr(path.c_str()), false, false, false, false, false, false, false), -1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot write the configuration file " + path + ".\n");
        EXPECT_EQ(tool_.Trace(), "");
    }
    // The refusal leaves the directory in place and creates no missing folder.
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    EXPECT_FALSE(std::filesystem::exists(tool_.Root() / "missing"));
}

// A 3000-character value, NUL bytes kept by the explicit length, an oversized section number, a
// client that is its own parent, a duplicate section and a cut-off header must still finish with
// status 0 and "All done.".
TEST_F(ImportTest, BadInputNeverCrashes) {
    std::string file = "[Port01]\r\nNumber=1\r\nName=" + std::string(3000, 'A') + "\r\n";
    const char binary[] = "\x01\xff[Grade\0\r\n[Pump99999999999999]\r\nNumber=1\r\n";
    file += std::string(binary, sizeof binary - 1);
    file += "[Client005]\r\nNumber=5\r\nCardType=4\r\nParentID=5\r\n[Client005]\r\nNumber=5\r\n";
    file += "[Tank";  // cut off
    std::string output;
    EXPECT_EQ(Import(file, false, false, false, output), 0);
    EXPECT_NE(output.find("All done."), std::string::npos);
}

// The old content is replaced: the file keeps only the lines written before DllVersion was
// refused, which are a leading empty line, [Application], Name, IniVersion and a DateGenerated
// line whose value is not checked.
TEST_F(ImportTest, ExportStoppedAtDllVersionKeepsTheFirstKeysOnly) {
    const std::string path = tool_.Root() / "out.ini";
    std::ofstream(path) << "old content\n";
    ::testing::internal::CaptureStdout();
    // All seven flags are false; the -1 comes from the DllVersion failure, and its message is the
    // only stdout.
    EXPECT_EQ(ExportConfiguration(CStr(path.c_str()), false, false, false, false, false, false, false), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DllVersion failed. - Refused.\n");
    const auto lines = kestrum::testing::Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "[Application]");
    EXPECT_EQ(lines[2], "Name=Wyrlan service configuration");
    EXPECT_EQ(lines[3], "IniVersion=2.6.0.0");
    EXPECT_EQ(lines[4].rfind("DateGenerated=", 0), 0u);
}

}  // namespace
