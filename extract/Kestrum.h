// Kestrum: the configuration tool's entry, its report of failed calls, and the export and import.
//
// The tool's program-wide objects (its CLog and its CClientLibrary) live in main.cpp; they are
// made known to the rest of the tool with BindTool() before the entry runs. Tests and the fuzz
// target bind their own. Everything here runs on one thread.
#pragma once

#include <cstdint>
#include <string>

#include "common/CStr.h"
#include "quendril/include/quendril_control.h"

class CClientLibrary;
class CLog;

namespace kestrum {

// The tool's version text: banner, log and IniVersion.
inline constexpr const char* kVersion = "2.6.0.0";

// The internal-client hash key presented at logon: the one wyrlan accepts by default.
inline constexpr const char* kHashKey = QUENDRIL_DEFAULT_HASH_KEY;

// The fixed logon identity and ports.
inline constexpr int32_t kClientID = 110;
inline constexpr int16_t kClientType = 5;
inline constexpr const char* kClientName = "Kestrum";
inline constexpr int16_t kClientCategory = 3;
inline constexpr uint16_t kCallPort = 5123;
inline constexpr uint16_t kEventsPort = 5124;
inline constexpr int32_t kCallTimeout = 10000;
inline constexpr int32_t kMessageNo = 1024;

// The log's base path: $TALVORNE_ROOT/log/Kestrum (CE build: $TALVORNE_ROOT/Kestrum).
CStr LogBasePath();

// Text typed by the user (arguments, paths from the environment) <-> CStr: the bytes are read as
// UTF-8 where they are, and any other byte is kept as it is, so a file name reaches the file
// system (and the output) as the bytes that were typed (platform::FromFileSystemName).
CStr FromTypedText(const std::string& bytes);
std::string TypedText(const CStr& text);

// Makes the log and the binding those of the tool (not owned; null unbinds).
void BindTool(CLog* log, CClientLibrary* library);
CLog* ToolLog();
CClientLibrary* ToolLibrary();

// Set by the VERSION keyword, never cleared; read by the export.
extern bool VersionOnly;

// The entry: command line in, exit status out (-1 usage error or failed logon, else the result of
// the export or import). The binding must be bound (BindTool).
int KestrumMain(int argc, char** argv);

}  // namespace kestrum

// True when result is 0. Otherwise logs "%s - %d.", prints "%s - %s.\n" with the library's text
// for the code (empty when the library or ResultString is missing), logs "%s - %s." and returns
// false.
bool ReportResult(const char* message, int32_t result);

// A failure that is not a client-library call, in the form of ReportResult's: prints
// "%s - %s.\n" (message, text) and logs "%s - %s.".
void ReportFault(const char* message, const char* text);

// A file that cannot be used: prints "<message> <file name><note>.\n" (the name as typed) and
// logs it.
void ReportFile(const char* message, const CStr& fileName, const char* note = "");

// Writes the controller's configuration to the file (a file of that name is deleted first; a
// directory or device of that name stays). 0 when everything was read and written; -1 at the
// first failed call (the file keeps what was written before it), and -1 after "Cannot write the
// configuration file <name>." when the file cannot be created or written.
int ExportConfiguration(const CStr& fileName, bool PAM, bool Company, bool GSC, bool IPT, bool NoProducts,
                        bool NoAttendants, bool NoCardClients);

// Writes every object of the file into the controller, dependencies first. 0 whatever was
// written (failures show in the output, the log and the counters); -1 without any write when the
// file does not exist or cannot be read, or holds no section (binary data, a UTF-16 file), after
// one line naming it (nothing is created then).
int ImportConfiguration(const CStr& fileName, bool NoProducts, bool NoAttendants, bool NoCardClients);
