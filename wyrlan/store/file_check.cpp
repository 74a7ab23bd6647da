/*
 * Decides whether an existing SQLite file may be used as a store. First it checks that the file
 * has exactly one schema_version table. Then it runs SQLite's integrity check under a time limit,
 * enforced by a progress handler that compares the clock with a deadline on the stack. Damage
 * found rejects the file; running out of time only adds a note.
 */
#include "wyrlan/store/file_check.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

namespace wyrlan::store {
namespace {

using Clock = std::chrono::steady_clock;

// Steps of the virtual machine between two looks at the clock.
constexpr int kProgressSteps = 10000;

// A non-zero return makes SQLite abandon the running statement with SQLITE_INTERRUPT.
int PastDeadline(void* deadline) { return Clock::now() > *static_cast<Clock::time_point*>(deadline) ? 1 : 0; }

}  // namespace

bool CheckExistingFile(sqlite3* db, const std::string& path, std::chrono::milliseconds limit, std::string& error,
                       std::string& note) {
    struct stat st {};
    // -1 stands for the size when stat fails; it only appears in the error text.
    const long long bytes = ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    // A store always has its schema_version table; a file without it is empty, foreign or cut.
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='schema_version'",
                                -1, &s, nullptr);
    // A failed prepare, a step without a row and a count other than 1 all count as not found.
    bool found = rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == 1;
    const std::string why = rc == SQLITE_OK ? std::string() : std::string(": ") + sqlite3_errmsg(db);
    sqlite3_finalize(s);
    if (!found) {
        error = "the file (" + std::to_string(bytes) + " bytes) holds no Wyrlan database" + why +
                "; it is damaged or not ours. Move it away to start with a new database";
        return false;
    }
    // A zero or negative limit skips the integrity check, and the file is accepted on its schema
    // alone.
    if (limit.count() <= 0) return true;

    Clock::time_point deadline = Clock::now() + limit;
    // The handler holds a pointer to the local deadline, so it is removed further down before the
    // function returns.
    sqlite3_progress_handler(db, kProgressSteps, &PastDeadline, &deadline);
    std::string problems;
    int shown = 0;
    // The argument 5 caps the number of error rows; only the first 3 non-"ok" rows are joined,
    // with "; ", into the error.
    rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(5)", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const char* line = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            std::string text = line ? line : "";
            // Newlines are flattened so that the error stays one line.
            std::replace(text.begin(), text.end(), '\n', ' ');
            if (text != "ok" && shown++ < 3) problems += (problems.empty() ? "" : "; ") + text;
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    const bool interrupted = rc == SQLITE_INTERRUPT;
    // Damage rows win over any step error; other failures report SQLite's message instead.
    if (rc != SQLITE_OK && !interrupted && problems.empty()) problems = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    // Damage found before an interrupt still rejects the file, even though the check did not
    // finish.
    if (!problems.empty()) {
        error = "the database is damaged (SQLite's check: " + problems + ")";
        return false;
    }
    if (interrupted) {
        note = "the database check did not finish within " + std::to_string(limit.count()) +
               " ms and was given up; the file is used unchecked";
    }
    return true;
}

}  // namespace wyrlan::store
