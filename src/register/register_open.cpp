#include "register/register.h"
#include "register/register_schema.h"
#include "register/sqlite_store.h"

namespace morbelt {

bool open_register(const std::string& location, RegisterAccess access, Register& reg,
                   std::string& error, int busy_timeout_ms) {
    const bool writable = access == RegisterAccess::write;
    std::unique_ptr<RegisterStore> store =
        open_sqlite_store(location, writable,
                          busy_timeout_ms < 0 ? REGISTER_BUSY_TIMEOUT_MS : busy_timeout_ms, error);
    if (!store || !prepare_schema(*store, writable, location, error)) {
        return false;
    }
    reg.store = std::move(store);
    reg.location = location;
    reg.writable = writable;
    return true;
}

bool register_copy(Register& reg, std::string& bytes, std::string& error) {
    if (!reg.store->file_copy(bytes)) {
        error = reg.store->error();
        return false;
    }
    return true;
}

} // namespace morbelt
