/*
 * Implements a buffered log that sends lines to standard output, a file and an Output hook. Write,
 * WriteLevel, WriteError, WriteEvent and WriteDump build a line in a local array, Append copies it
 * into buffer_, and WriteOut passes the buffer to WriteBlock, which sends it to the outputs
 * switched on. Write-outs happen when the buffer would overflow, on Flush (which Poll triggers),
 * on output changes and in the destructor; CheckSize then measures the file and Rotate renames the
 * numbered files and may start the archiver thread. section_ guards this state and is taken again
 * by nested calls on the same thread.
 */
#include "common/CLog.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

constexpr const char16_t* kDatePicture = u"dd'/'MM'/'yyyy";
constexpr const char16_t* kTimePicture = u"HH':'mm':'ss";
constexpr int kArchiverStartDelayMs = 100;
constexpr int kArchiverPollMs = 100;

// Indexed by the category and event numbers passed to WriteEvent; numbers outside a table print as
// "*UNK" through Code().
const char* const kCategoryCodes[] = {"SRVC", "PUMP", "TANK", "HOSE", "GRAD", "VQID",
                                      "ATTD", "CARD", "PORT", "PROC", "POS ", "ATG ",
                                      "SENS", "PRSG", "PROD", "MVC ", "USER"};
const char* const kEventCodes[] = {"INIT", "TERM", "STRT", "STOP", "SPST", "ADD ", "DEL ",
                                   "EDIT", "PRIC", "OFPR", "OFLN", "EREV", "VQER", "MEM ",
                                   "RSET", "MVC",  "CLSH", "CLDY", "CLMT"};
constexpr const char* kUnknownCode = "*UNK";

template <size_t N>
const char* Code(const char* const (&table)[N], int index) {
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : kUnknownCode;
}

// The number of characters snprintf-style output left in an area of `size` bytes.
int Stored(int result, int size) {
    // Converts an snprintf result into the characters actually stored: a negative result counts as
    // nothing, and a result that did not fit is capped at size - 1, so 1500 into 1024 bytes gives
    // 1023.
    if (result < 0) return 0;
    return result >= size ? size - 1 : result;
}

CLog::NowSource g_nowSource = nullptr;

// Renders a byte dump into out (size bytes, at most size - 1 characters); see WriteDump.
void RenderDump(char* out, int size, const uint8_t* bytes, int length, int kind) {
    // state remembers whether the last byte opened a hex group, a quoted run or nothing, so a
    // bracket or quote is written only when the kind of byte changes.
    enum { kNone, kHex, kText } state = kNone;
    int used = 0;
    auto put = [&](char c) {
        // put drops characters once size - 1 are stored, keeping room for the terminating zero; a
        // closing bracket or quote can therefore be lost on a full area.
        if (used < size - 1) out[used++] = c;
    };
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; bytes != nullptr && i < length && used < size - 1; ++i) {
        const uint8_t b = bytes[i];
        // Trace with kind 2 and bytes 41 00 01: 'A' opens a quote, 00 closes it and opens a
        // bracket, 01 joins the group after a space, and the end closes it: "A"[00 01].
        const bool text = (kind == 1 && b >= '0' && b <= '9') || (kind == 2 && b >= 32 && b <= 125);
        if (text) {
            if (state == kHex) put(']');
            if (state != kText) put('"');
            put(static_cast<char>(b));
            state = kText;
        } else {
            if (state == kText) put('"');
            put(state == kHex ? ' ' : '[');
            put(kDigits[b >> 4]);
            put(kDigits[b & 0x0F]);
            state = kHex;
        }
    }
    if (state == kHex) put(']');
    if (state == kText) put('"');
    out[used] = '\0';
}

}  // namespace

CLog::CLog(const CStr& path, const CStr& version, TimeStampType timeStampType, uint32_t maxSize,
           uint16_t archiveCount, bool writeStart, bool keepOpen, const char* archiver)
    : CHFile(path, true, "rt", "a+t"),
      basePath_(path),
      version_(version),
      timeStampType_(timeStampType),
      maxSize_(maxSize),
      archiveCount_(archiveCount),
      keepOpen_(keepOpen) {
    buffer_[0] = '\0';
    SetArchiver(archiver);
    // fileOutput_ starts true, so this switches the name from the base path to B + ".L00" and,
    // with keep-open, opens it in the append mode "a+t" given to CHFile.
    SetFileOutput(true);
    if (writeStart) {
        WriteStartLine();
        CheckSize();
    } else {
        // Without a start line no stamp was taken, so the clock for the once-a-minute time line
        // starts now.
        lastStamp_ = Now();
    }
}

CLog::~CLog() {
    platform::CriticalSectionLock lock(section_);
    WriteOut();
    // The stop line goes through Printf straight to the stream, so console and hook outputs never
    // receive it.
    if (fileOutput_) {
        if (!IsOpen()) Open();
        if (IsOpen()) {
            char stamp[kDateTimeSize + 1];
            DateTime(stamp, true);
            Printf("%s ****STOP <%s>\n", stamp, version_.Narrow());
            WriteOut();
            Close();
        }
    }
    consoleOutput_ = false;
    fileOutput_ = false;
    hookOutput_ = false;
}

void CLog::Output(const char* /*text*/) {}

std::string CLog::ArchiverPath() { return platform::TalvorneRoot() + "/pellix"; }

void CLog::SetNowSource(NowSource source) { g_nowSource = source; }

CDate CLog::Now() {
    if (g_nowSource != nullptr) return g_nowSource();
    CDate now;
    now.SetNow();
    return now;
}

void CLog::SetArchiver(const char* archiver) {
    platform::CriticalSectionLock lock(section_);
    archiver_ = archiver != nullptr ? archiver : "";
}

void CLog::DateTime(char* out, bool stamp) {
    const CDate now = Now();
    // Only stamping calls move lastStamp_; WriteEvent passes false so event records do not delay
    // the next ****TIME line.
    if (stamp) lastStamp_ = now;
    now.Format(out, kDateTimeSize + 1, kDatePicture, kTimePicture);
}

int64_t CLog::SecondsSinceStamp() {
    const CDate now = Now();
    if (lastStamp_.IsNull()) {
        lastStamp_ = now;
        return 0;
    }
    return (now.Value() - lastStamp_.Value()) / CDate::FileTime2Seconds;
}

void CLog::Write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

void CLog::WriteLevel(int level, const char* format, ...) {
    // level_ starts at 1, so levels 0 and 1 are written until SetLevel changes it.
    if (level > level_) return;
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

void CLog::WriteV(const char* format, va_list args) {
    if (!Active()) return;
    platform::CriticalSectionLock lock(section_);
    char line[kLineSize + 1];
    char stamp[kDateTimeSize + 1];
    int used = 0;
    switch (timeStampType_) {
        case kElapsedTimeStamp: {
            const int ms = static_cast<int>(lineTimer_.Elapsed());
            // The ****TIME line goes in front of the elapsed prefix once 60 or more seconds have
            // passed since the last stamp, only with a version set; DateTime(stamp, true) then
            // restarts that minute.
            if (version_.Length() > 0 && SecondsSinceStamp() >= kTimeLineSeconds) {
                DateTime(stamp, true);
                used = std::snprintf(line, kLineSize, "%s ****TIME <%s>\n%6dms ", stamp,
                                     version_.Narrow(), ms);
            } else {
                used = std::snprintf(line, kLineSize, "%6dms ", ms);
            }
            break;
        }
        case kDateTimeStamp:
            DateTime(stamp, true);
            used = std::snprintf(line, kLineSize, "%s ", stamp);
            break;
        case kDateTimeElapsedStamp: {
            const int ms = static_cast<int>(lineTimer_.Elapsed());
            DateTime(stamp, true);
            used = std::snprintf(line, kLineSize, "%s %6dms ", stamp, ms);
            break;
        }
        default:
            break;
    }
    // Restarted here, so the elapsed prefix measures the time since the previous line written
    // through WriteV.
    lineTimer_.Restart();
    // Stored() keeps the prefix length within the array: a prefix of "    12ms " gives used = 9.
    FinishLine(line, Stored(used, kLineSize), format, args);
}

void CLog::FinishLine(char* line, int used, const char* format, va_list args) {
    // line has kLineSize + 1 bytes: at most kLineSize - 1 characters of text, the newline, zero.
    if (used < kLineSize - 1 && format != nullptr) {
        // Trace: with used = 9 and a 2000-character text, vsnprintf gets 1015 bytes, Stored gives
        // 1014, so used becomes 1023; newline and zero land at 1023 and 1024 of the 1025-byte
        // array.
        used += Stored(std::vsnprintf(line + used, kLineSize - used, format, args), kLineSize - used);
    }
    line[used++] = '\n';
    line[used] = '\0';
    Append(line, used);
}

void CLog::WriteError(int line, const char* source, const char* format, ...) {
    if (!Active()) return;
    platform::CriticalSectionLock lock(section_);
    char text[kLineSize + 1];
    char stamp[kDateTimeSize + 1];
    DateTime(stamp, true);
    const int used = std::snprintf(text, kLineSize, "%s ***ERROR line %d in <%s> ", stamp, line,
                                   source != nullptr ? source : "");
    va_list args;
    va_start(args, format);
    FinishLine(text, Stored(used, kLineSize), format, args);
    va_end(args);
}

void CLog::WriteEvent(int category, int event, int a, int b, const char* format, ...) {
    if (!Active()) return;
    char text[kEventTextSize + 1] = "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    char stamp[kDateTimeSize + 1];
    DateTime(stamp, false);
    const char* categoryCode = Code(kCategoryCodes, category);
    const char* eventCode = Code(kEventCodes, event);
    char line[kLineSize + 1];
    int used;
    if (category == 5) {
        used = std::snprintf(line, sizeof line, "%s,%s,%s,%06X,%6d,\"%s\"\n", stamp, categoryCode,
                             eventCode, static_cast<unsigned>(a), b, text);
    } else {
        used = std::snprintf(line, sizeof line, "%s,%s,%s,%6d,%6d,\"%s\"\n", stamp, categoryCode,
                             eventCode, a, b, text);
    }
    // Formatting above uses only local arrays, so the section is taken just for the append and the
    // size check.
    platform::CriticalSectionLock lock(section_);
    Append(line, Stored(used, sizeof line));
    // Every event record is followed by a size check, which, with file output on, writes the
    // buffer out.
    CheckSize();
}

void CLog::WriteDump(const char* prefix, const char* text, const uint8_t* bytes, int length,
                     int number, int kind) {
    if (!Active()) return;
    char rendering[kDumpSize + 1];
    RenderDump(rendering, sizeof rendering, bytes, length, kind);
    const char* lead = prefix != nullptr ? prefix : "";
    const char* space = lead[0] != '\0' ? " " : "";
    const char* body = text != nullptr ? text : "";
    if (number < 0) {
        Write("%s%sLen %03d %s %s", lead, space, length, body, rendering);
    } else {
        Write("%s%sLen %03d %s %02d %s", lead, space, length, body, number, rendering);
    }
}

void CLog::WriteStartLine() {
    char line[kLineSize + 1];
    if (header_.Length() > 0) {
        // The header may be longer than a line; Append writes such a block out directly.
        std::string text = header_.Narrow();
        text += '\n';
        Append(text.c_str(), static_cast<int>(text.size()));
    } else if (version_.Length() > 0) {
        char stamp[kDateTimeSize + 1];
        DateTime(stamp, true);
        int used = Stored(std::snprintf(line, kLineSize, "%s ***START <%s>", stamp,
                                        version_.Narrow()), kLineSize);
        line[used++] = '\n';
        line[used] = '\0';
        Append(line, used);
    }
}

void CLog::Append(const char* text, int length) {
    platform::CriticalSectionLock lock(section_);
    // Example: with 4000 bytes gathered, a 200-byte line would pass 4096, so the gathered bytes go
    // out first and the line starts an empty buffer; buffer_ has one spare byte for the zero after
    // it.
    if (fill_ + length > kBufferSize) WriteOut();
    if (length > kBufferSize) {
        WriteBlock(text, length);
    } else {
        std::memcpy(buffer_ + fill_, text, length);
        fill_ += length;
        buffer_[fill_] = '\0';
    }
    pending_ = true;
    flushTimer_.Restart();
}

void CLog::WriteOut() {
    platform::CriticalSectionLock lock(section_);
    if (fill_ == 0) return;
    WriteBlock(buffer_, fill_);
    fill_ = 0;
    buffer_[0] = '\0';
}

void CLog::WriteBlock(const char* text, int length) {
    // The console gets exactly length bytes while the file gets the text up to its terminating
    // zero through WriteText, so blocks must be zero-terminated.
    if (consoleOutput_) std::fwrite(text, 1, length, stdout);
    if (fileOutput_) {
        if (!IsOpen()) Open();
        if (IsOpen()) {
            WriteText(text);
            // The block reaches the file now, not when the stream's own buffer fills.
            std::fflush(stream_);
            // Without keep-open the file is closed after every block, so each write-out opens it
            // again in append mode.
            if (!keepOpen_) Close();
        }
    }
    if (hookOutput_) Output(text);
}

void CLog::Poll() {
    platform::CriticalSectionLock lock(section_);
    if (pending_ && flushTimer_.Elapsed() >= kPollFlushMs) Flush();
}

void CLog::Flush() {
    platform::CriticalSectionLock lock(section_);
    WriteOut();
    pending_ = false;
    flushTimer_.Restart();
    // After a write-out with keep-open off the file is closed again, so the commit and size check
    // run here only for a file held open.
    if (fileOutput_ && IsOpen()) {
        Commit();
        CheckSize();
    }
    if (consoleOutput_) std::fflush(stdout);
}

void CLog::SetFileOutput(bool on) {
    platform::CriticalSectionLock lock(section_);
    // Lines gathered so far go where they were meant to go.
    WriteOut();
    fileOutput_ = on;
    if (!on) {
        Close();
    } else if (!IsOpen()) {
        CStr name(basePath_);
        name.Append(".L00");
        SetName(name);
        if (keepOpen_) Open();
    }
}

void CLog::SetConsoleOutput(bool on) {
    platform::CriticalSectionLock lock(section_);
    WriteOut();
    consoleOutput_ = on;
}

void CLog::SetHookOutput(bool on) {
    platform::CriticalSectionLock lock(section_);
    WriteOut();
    hookOutput_ = on;
}

void CLog::CheckSize() {
    platform::CriticalSectionLock lock(section_);
    if (!fileOutput_) return;
    if (!IsOpen() && !Open()) return;
    WriteOut();
    // Without keep file open the write-out closed the file again; the size needs it open.
    if (!IsOpen() && !Open()) return;
    Commit();
    Seek(0, kEnd);
    CFilePos pos;
    const bool known = GetPos(pos);
    if (!keepOpen_) Close();
    // Rotation happens only when the size is known and strictly above maxSize_: with 100000, a
    // 100001-byte file rotates and a 100000-byte one does not.
    if (known && pos.Value() > static_cast<int64_t>(maxSize_)) Rotate();
}

// The base path followed by an ASCII suffix, as a file name.
CStr CLog::BasePlus(const char* suffix) const {
    CStr name(basePath_);
    name.Append(suffix);
    return name;
}

void CLog::Rotate() {
    Close();
    CHFile other;
    char suffix[16];
    // For archiveCount 3: L03.zip is deleted and L02.zip renamed to it, then L02.zip gives way to
    // L01.zip; below 2 no archive moves. other is never opened; Delete and Rename work on its
    // name.
    for (int n = archiveCount_; n >= 2; --n) {
        std::snprintf(suffix, sizeof suffix, "L%02d.zip", n);
        const CStr to = BasePlus(suffix);
        std::snprintf(suffix, sizeof suffix, "L%02d.zip", n - 1);
        other.SetName(to);
        other.Delete();
        other.SetName(BasePlus(suffix));
        other.Rename(to);
    }
    const CStr to = BasePlus(".L01");
    const CStr from = BasePlus(".L00");
    other.SetName(to);
    other.Delete();
    other.SetName(from);
    other.Rename(to);
    if (!archiver_.empty()) StartArchiver();
    SetName(from);
    if (keepOpen_) Open();
}

void CLog::StartArchiver() {
    // The archiver's command line names the files as the file system does.
    const std::string base = platform::ToFileSystemName(basePath_.Wide(), static_cast<size_t>(basePath_.Length()));
    const CStr zipName = BasePlus("L01.zip");
    const CStr previousName = BasePlus(".L01");
    const std::string program = archiver_;
    // The thread captures copies of the names and program, not this, so it never touches the CLog,
    // which may already be gone when it runs.
    const bool started = platform::StartThread([base, zipName, previousName, program] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kArchiverStartDelayMs));
        const std::string commandLine =
            "-Q -C \"" + base + "L01.zip\" \"" + base + ".L01\"";
        const int pid = platform::StartProcess(program, platform::SplitCommandLine(commandLine));
        int exitCode = -1;
        if (pid != -1) {
            // Polls every 100 ms until the process ends; exitCode stays -1 when the process could
            // not be started.
            while (platform::ProcessRunning(pid, &exitCode)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kArchiverPollMs));
            }
        }
        // The previous log goes only once its zip exists: when the archiver could not run or
        // failed, .L01 stays (the next rotation replaces it, as on the desktop build).
        CHFile zip(zipName, false);
        if (exitCode == 0 && zip.Exists()) {
            CHFile log(previousName, false);
            log.Delete();
        }
    });
    (void)started;  // without a thread the previous log simply stays as it is
}
