#include "register/postgres_store.h"

namespace morbelt {

// A build without libpq knows register files only.
std::unique_ptr<RegisterStore> open_postgres_store(const std::string& /*location*/,
                                                   const std::string& shown,
                                                   int /*busy_timeout_ms*/, std::string& error) {
    error = shown + ": this build of morbelt has no PostgreSQL client; it keeps its register in "
                    "a file";
    return nullptr;
}

} // namespace morbelt
