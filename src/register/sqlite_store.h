#pragma once

#include <memory>
#include <string>

#include "register/register_store.h"

namespace morbelt {

// How long a register file's writer waits for another one (a second batch on
// the station) before it gives up: long enough for any group of units.
inline constexpr int REGISTER_BUSY_TIMEOUT_MS = 30000;

// Opens the register file at path through SQLite, in WAL mode with foreign
// keys on; writable creates it when it does not exist (its folder must). Null,
// with error saying why in the user's terms, when the file is a directory, is
// not an SQLite database, is damaged or truncated, is read-only (writable), or
// is locked past busy_timeout_ms; the schema is checked by the caller.
std::unique_ptr<RegisterStore> open_sqlite_store(const std::string& path, bool writable,
                                                 int busy_timeout_ms, std::string& error);

// An empty register database in memory, for a copy of a server's register;
// file_copy gives its file's bytes.
std::unique_ptr<RegisterStore> open_sqlite_memory_store(std::string& error);

} // namespace morbelt
