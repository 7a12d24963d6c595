#include "register/register.h"

namespace morbelt {

namespace {

// Every station's login role is a member of this one, which may read the
// register's tables and add rows to them, and nothing else.
constexpr const char* STATION_ROLE_SQL[] = {
    // Made once per server; a second administrator (or test) at the same time
    // finds it made.
    "DO $$ BEGIN CREATE ROLE morbelt_station NOLOGIN; "
    "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$",
    // The schema the register's tables are in, whichever the connection uses.
    "DO $$ BEGIN EXECUTE format('GRANT USAGE ON SCHEMA %I TO morbelt_station', "
    "current_schema()); END $$",
    "GRANT SELECT, INSERT ON runs, units, run_ends TO morbelt_station",
    "GRANT SELECT ON morbelt_register TO morbelt_station",
};

} // namespace

bool make_server_register(const std::string& location, std::string& shown, std::string& error) {
    Register reg;
    if (!open_register(location, RegisterAccess::make, reg, error)) {
        return false;
    }
    shown = reg.location;
    if (!reg.server) {
        error = reg.location + " is a register file: init-server makes a register on a server "
                               "(give a postgresql:// URI or a connection string)";
        return false;
    }
    RegisterStore& store = *reg.store;
    if (!store.begin_append()) {
        error = store.error();
        return false;
    }
    for (const char* sql : STATION_ROLE_SQL) {
        if (!store.execute(sql, {}, nullptr, {})) {
            error = store.error();
            store.rollback();
            return false;
        }
    }
    if (!store.commit()) {
        error = store.error();
        return false;
    }
    return true;
}

} // namespace morbelt
