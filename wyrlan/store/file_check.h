// The checks an existing database file passes before the store uses it: it holds the store's
// schema (an empty or foreign file does not), and SQLite's own check finds nothing wrong.
#pragma once

#include <chrono>
#include <string>

struct sqlite3;

namespace wyrlan::store {

// Checks the open database `db` (the file at `path`, which existed before it was opened).
// False with a one-line reason in `error` when it is not a store or is damaged. A check that has
// not finished within `limit` is given up: true, with a line saying so in `note`.
bool CheckExistingFile(sqlite3* db, const std::string& path, std::chrono::milliseconds limit, std::string& error,
                       std::string& note);

}  // namespace wyrlan::store
