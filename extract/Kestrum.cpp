// The tool's entry: command line, logon with tries, client type, export or import, logoff.
#include "extract/Kestrum.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <strings.h>

#include "common/CLog.h"
#include "extract/CClientLibrary.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrum {

// Global rather than passed along so the export can read it; a VERSION argument also selects
// export mode, but a later IMPORT argument switches back to import.
bool VersionOnly = false;

namespace {
// The log and client library that BindTool installs; they are not owned here and stay null until
// bound.
CLog* g_log = nullptr;
CClientLibrary* g_library = nullptr;

// Keyword comparison ignoring case. The CE build compares the arguments as wide text.
bool IsKeyword(const char* argument, const char* keyword) {
#ifdef KESTRUM_CE
    // Both strings become CStr, and the lengths are compared before any character, so a keyword
    // never matches a longer or shorter argument.
    CStr wideArgument(argument, int(std::strlen(argument)));
    CStr wideKeyword(keyword);
    const char16_t* a = wideArgument.Wide();
    const char16_t* k = wideKeyword.Wide();
    int n = wideArgument.Length();
    if (n != wideKeyword.Length()) return false;
    for (int i = 0; i < n; ++i) {
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(k[i]))) return false;
    }
    return true;
#else
    // The desktop build compares the bytes case-insensitively, so "/nocardclients" matches
    // "/NoCardClients".
    return strcasecmp(argument, keyword) == 0;
#endif
}

const char* ModeText(bool importMode) { return importMode ? "import" : "export"; }
}  // namespace

CStr FromTypedText(const std::string& bytes) {
    const std::u16string wide = platform::FromFileSystemName(bytes);
    CStr text(u"");
    text.Assign(wide.data(), int(wide.size()));
    return text;
}

std::string TypedText(const CStr& text) {
    return platform::ToFileSystemName(text.Wide(), size_t(text.Length()));
}

// The CE build drops the "log" folder, so with root R its base is R/Kestrum, and the desktop's is
// R/log/Kestrum.
CStr LogBasePath() {
#ifdef KESTRUM_CE
    std::string base = platform::TalvorneRoot() + "/Kestrum";
#else
    std::string base = platform::TalvorneRoot() + "/log/Kestrum";
#endif
    return FromTypedText(base);
}

void BindTool(CLog* log, CClientLibrary* library) {
    g_log = log;
    g_library = library;
}
CLog* ToolLog() { return g_log; }
CClientLibrary* ToolLibrary() { return g_library; }

int KestrumMain(int argc, char** argv) {
    // A failed setlocale is only printed; the run goes on.
    if (std::setlocale(LC_ALL, "C") == nullptr) std::printf("Failed SetLocale \n");

    // At least two arguments are needed, so a lone "only.ini" gets the usage text even though it
    // names a file.
    if (argc < 3) {
        std::printf("Kestrum IMPORT | EXPORT | VERSION <destination INI file name> [<server name>|<server IP>] "
                    "[/PAM | /Company] \n");
        return -1;
    }

    bool importMode = false;
    CStr fileName;
    CStr server("127.0.0.1");
    bool PAM = false, Company = false, GSC = false, IPT = false;
    bool NoProducts = false, NoAttendants = false, NoCardClients = false;

    // The library must already be bound; Load runs before any argument is read, and its result is
    // not checked.
    CClientLibrary& library = *g_library;
    library.Load();

    // Arguments may come in any order. The first argument that is not a keyword becomes the file
    // name and each later one replaces the server, so "a.ini s1 s2" connects to s2. An
    // unrecognised option such as "/unknown" is taken as a file name or server.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (IsKeyword(argument, "IMPORT")) {
            importMode = true;
        } else if (IsKeyword(argument, "EXPORT")) {
            importMode = false;
        } else if (IsKeyword(argument, "VERSION")) {
            importMode = false;
            VersionOnly = true;
        } else if (IsKeyword(argument, "/GSC")) {
            GSC = true;
        } else if (IsKeyword(argument, "/PAM")) {
            PAM = true;
            // /PAM and /COMPANY exclude each other; the later one on the line wins.
            Company = false;
        } else if (IsKeyword(argument, "/COMPANY")) {
            Company = true;
            PAM = false;
        } else if (IsKeyword(argument, "/IPT")) {
            IPT = true;
        } else if (IsKeyword(argument, "/NoProducts")) {
            NoProducts = true;
        } else if (IsKeyword(argument, "/NoAttendants")) {
            NoAttendants = true;
        } else if (IsKeyword(argument, "/NoCardClients")) {
            NoCardClients = true;
        } else if (fileName.Length() == 0) {
            fileName = FromTypedText(argument);
        } else {
            server = FromTypedText(argument);
        }
    }
    // /IPT implies /GSC, and /GSC forces PAM on and Company off, whatever order they came in.
    if (IPT) GSC = true;
    if (GSC) {
        PAM = true;
        Company = false;
    }
    if (PAM) Company = false;

    // This second usage text appears when every argument was a keyword, as in "IMPORT /gsc
    // /NoProducts".
    if (fileName.Length() == 0) {
        std::printf("Kestrum IMPORT | EXPORT <destination INI file name> [<server name>|<server IP>] "
                    "[/PAM | /Company] \n");
        return -1;
    }

    std::printf("Kestrum %s - controller configuration export and import\n\n", kVersion);
    const std::string serverText = TypedText(server);
    std::printf("Connecting to %s for %s.\n", serverText.c_str(), ModeText(importMode));

    // An import gets six logon tries and an export one. Result starts non-zero so the loop runs at
    // least once, and the loop stops at the first 0.
    const int tries = importMode ? 6 : 1;
    int32_t result = 8;
    const CStr clientName(kClientName);
    const CStr hashKey(kHashKey);
    for (int attempt = 1; attempt <= tries && result != 0; ++attempt) {
        std::printf("Try %d, Connecting to %s for %s.\n", attempt, serverText.c_str(), ModeText(importMode));
        result = library.Logon(kClientID, kClientType, clientName, kClientCategory, hashKey, 0, server, kCallPort,
                               kEventsPort, kCallTimeout, 0, 0, kMessageNo);
    }
    // Only the last try's code is reported.
    if (!ReportResult("Logon failed", result)) return -1;

    // A failed SetClientType is reported, but the run carries on to the operation.
    ReportResult("SetClientType failed", library.SetClientType(kClientKey));

    // The import takes no PAM, Company, GSC or IPT flags; those shape only the export.
    int status = importMode ? ImportConfiguration(fileName, NoProducts, NoAttendants, NoCardClients)
                            : ExportConfiguration(fileName, PAM, Company, GSC, IPT, NoProducts, NoAttendants,
                                                  NoCardClients);
    // Logoff runs whatever the operation returned, and its status becomes the exit status.
    library.Logoff();
    return status;
}

}  // namespace kestrum

// On failure the numeric code is logged first, then the printed text line is logged as well.
bool ReportResult(const char* message, int32_t result) {
    if (result == 0) return true;
    CLog* log = kestrum::ToolLog();
    if (log != nullptr) log->Write("%s - %d.", message, result);
    CStr text(u"");
    // With no library bound, the text stays empty and the line ends in " - .".
    if (CClientLibrary* library = kestrum::ToolLibrary()) library->ResultString(result, text);
    // A null text from the library shows as nothing, like a missing one.
    const char* shown = text.IsNull() ? "" : text.Narrow();
    std::printf("%s - %s.\n", message, shown);
    if (log != nullptr) log->Write("%s - %s.", message, shown);
    return false;
}

void ReportFault(const char* message, const char* text) {
    std::printf("%s - %s.\n", message, text);
    if (CLog* log = kestrum::ToolLog()) log->Write("%s - %s.", message, text);
}

// The file name is shown as the bytes that were typed, through TypedText.
void ReportFile(const char* message, const CStr& fileName, const char* note) {
    const std::string shown = kestrum::TypedText(fileName);
    std::printf("%s %s%s.\n", message, shown.c_str(), note);
    if (CLog* log = kestrum::ToolLog()) log->Write("%s %s%s.", message, shown.c_str(), note);
}
