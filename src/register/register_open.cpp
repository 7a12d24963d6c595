/*
 * Picks the PostgreSQL or SQLite store by the form of the location, has its schema prepared, and
 * fills reg only when both succeed, so a failed open leaves the caller's reg as it was.
 */
#include "register/postgres_store.h"
#include "register/register.h"
#include "register/register_location.h"
#include "register/register_schema.h"
#include "register/sqlite_store.h"

namespace morbelt {

bool open_register(const std::string& location, RegisterAccess access, Register& reg,
                   std::string& error, int busy_timeout_ms) {
    const bool writable = access != RegisterAccess::read;
    const bool server = is_server_location(location);
    const std::string shown = location_without_password(location);
    // A negative timeout means the default; 0 is passed on as 0.
    const int timeout = busy_timeout_ms < 0 ? REGISTER_BUSY_TIMEOUT_MS : busy_timeout_ms;
    std::unique_ptr<RegisterStore> store =
        server ? open_postgres_store(location, shown, timeout, error)
               : open_sqlite_store(location, writable, timeout, error);
    // Any writer may make a file's register, but a server's only with make.
    const bool may_make = writable && (!server || access == RegisterAccess::make);
    if (!store || !prepare_schema(*store, writable, may_make, shown, error)) {
        return false;
    }
    reg.store = std::move(store);
    reg.location = shown;
    reg.writable = writable;
    reg.server = server;
    return true;
}

} // namespace morbelt
