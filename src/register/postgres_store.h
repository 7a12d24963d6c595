#pragma once

#include <memory>
#include <string>

#include "register/register_store.h"

namespace morbelt {

// Connects to the register on a PostgreSQL server at location (a connection
// URI or key-value string; the password comes from libpq's own places: the
// password file, the service file, PGPASSWORD). shown names the register in
// messages, without its password. A writer waits at most busy_timeout_ms for
// another one. Null, with error saying why, when the server cannot be
// reached or refuses the connection.
std::unique_ptr<RegisterStore> open_postgres_store(const std::string& location,
                                                   const std::string& shown, int busy_timeout_ms,
                                                   std::string& error);

} // namespace morbelt
