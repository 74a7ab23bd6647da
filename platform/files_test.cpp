/*
 * Checks the Win32-style file calls against a fresh temporary directory for each test. SetUp
 * creates the directory and TearDown removes it with a shell command, so every test starts empty.
 * The fixture builds narrow and UTF-16 paths inside it and writes and reads contents through
 * standard streams, so each result is checked apart from the calls under test. The tests cover a
 * move that must not overwrite, names with non-ASCII and non-UTF-8 bytes, what delete accepts, and
 * flushing and cutting through a stream.
 */
#include "platform/files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/text.h"

namespace platform {
namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so dir_ takes the finished name only after the
        // call succeeds.
        char pattern[] = "/tmp/platform_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // FromUtf8 suits only names that are valid UTF-8; the test with other bytes goes through
    // FromFileSystemName instead.
    std::u16string Wide(const std::string& name) const { return FromUtf8(Path(name)); }
    void Write(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir_;
};

TEST_F(Files, MoveRefusesAnExistingTarget) {
    Write("a.L00", "new");
    Write("a.L01", "old");
    // A move onto an existing name must fail and leave both files' contents as they were.
    EXPECT_FALSE(MoveFile(Wide("a.L00").c_str(), Wide("a.L01").c_str()));
    EXPECT_EQ(Read("a.L00"), "new");
    EXPECT_EQ(Read("a.L01"), "old");

    ASSERT_TRUE(DeleteFile(Wide("a.L01").c_str()));
    EXPECT_TRUE(MoveFile(Wide("a.L00").c_str(), Wide("a.L01").c_str()));
    EXPECT_EQ(Read("a.L01"), "new");
    // After a successful move the source name no longer exists.
    EXPECT_EQ(GetFileAttributes(Wide("a.L00").c_str()), kInvalidFileAttributes);

    EXPECT_FALSE(MoveFile(Wide("missing").c_str(), Wide("other").c_str()));
    // A null name is refused before any conversion takes place.
    EXPECT_FALSE(MoveFile(nullptr, Wide("other").c_str()));
}

TEST_F(Files, NonAsciiNamesReachTheDiskAsTheirBytes) {
    // The narrow name carries é as its two UTF-8 bytes C3 A9, and the UTF-16 name on the next line
    // must reach that same file.
    Write("caf\xC3\xA9.txt", "x");
    const std::u16string name = FromUtf8(dir_) + u"/caf\u00e9.txt";
    EXPECT_EQ(GetFileAttributes(name.c_str()), kFileAttributeNormal);
    const std::u16string moved = FromUtf8(dir_) + u"/\u20ac.txt";
    EXPECT_TRUE(MoveFile(name.c_str(), moved.c_str()));
    EXPECT_EQ(Read("\xE2\x82\xAC.txt"), "x");
    // A name that is not UTF-8 is reached by its own bytes.
    Write("p\xE9.txt", "y");
    // 0xE9 followed by '.' is not valid UTF-8, so it becomes the lone surrogate U+DCE9 (0xDC00 +
    // 0xE9), and ToFileSystemName turns it back into the byte, so the delete finds the file.
    const std::u16string latin = FromFileSystemName(Path("p\xE9.txt"));
    EXPECT_TRUE(DeleteFile(latin.c_str()));
    EXPECT_EQ(GetFileAttributes(latin.c_str()), kInvalidFileAttributes);
}

TEST_F(Files, DeleteAndAttributes) {
    Write("file", "x");
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    EXPECT_EQ(GetFileAttributes(Wide("file").c_str()), kFileAttributeNormal);
    EXPECT_EQ(GetFileAttributes(Wide("sub").c_str()), kFileAttributeDirectory);
    EXPECT_EQ(GetFileAttributes(Wide("none").c_str()), kInvalidFileAttributes);
    EXPECT_EQ(GetFileAttributes(nullptr), kInvalidFileAttributes);

    EXPECT_FALSE(DeleteFile(Wide("sub").c_str()));  // not for directories
    EXPECT_EQ(GetFileAttributes(Wide("sub").c_str()), kFileAttributeDirectory);
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(DeleteFile(Wide("pipe").c_str()));  // nor for pipes and devices
    // A pipe is not a directory, so it reports as normal even though DeleteFile refused it.
    EXPECT_EQ(GetFileAttributes(Wide("pipe").c_str()), kFileAttributeNormal);
    ASSERT_EQ(symlink(Path("file").c_str(), Path("link").c_str()), 0);
    EXPECT_TRUE(DeleteFile(Wide("link").c_str()));  // the link goes, not what it names
    EXPECT_EQ(Read("file"), "x");
    EXPECT_TRUE(DeleteFile(Wide("file").c_str()));
    // The second delete fails because the name is already gone.
    EXPECT_FALSE(DeleteFile(Wide("file").c_str()));
}

TEST_F(Files, CommitAndTruncate) {
    // Read opens a separate stream, so it sees only what has reached the file, not what is still
    // in this stream's buffer.
    FILE* stream = fopen(Path("log").c_str(), "a+");
    ASSERT_NE(stream, nullptr);
    fputs("0123456789", stream);  // still buffered
    EXPECT_TRUE(CommitFile(stream));
    EXPECT_EQ(Read("log"), "0123456789");
    fputs("ab", stream);
    EXPECT_TRUE(TruncateFile(stream, 4));  // the buffered bytes go out first, then the cut
    EXPECT_EQ(Read("log"), "0123");
    // A negative size is refused before anything is flushed.
    EXPECT_FALSE(TruncateFile(stream, -1));
    fclose(stream);
    EXPECT_FALSE(CommitFile(nullptr));
    EXPECT_FALSE(TruncateFile(nullptr, 0));
}

}  // namespace
}  // namespace platform
