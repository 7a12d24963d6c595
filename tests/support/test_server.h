#pragma once

// The PostgreSQL server of the tests, started by scripts/test-postgres.sh
// (the CTest fixture test_server), found through MORBELT_TEST_SERVER, the
// folder where it wrote server.env. Each test that records into it gets a
// schema of its own, so that no test sees another's records.

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "register/register.h"
#include "support/tools.h"

namespace morbelt::testing {

struct TestServer {
    bool available = false;
    std::string reason; // why not
    std::string admin;  // the administrator's connection string
    std::string station;
    std::string passfile;
    std::string bindir;
    std::string data;
};

inline void set_environment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    // NOLINTNEXTLINE(concurrency-mt-unsafe): set before the test starts a thread.
    setenv(name, value.c_str(), 1);
#endif
}

// The server whose server.env is in folder (and the password file it names,
// set as PGPASSFILE for this process and the programs it starts).
inline TestServer server_in(const std::string& folder) {
    TestServer server;
    std::ifstream unavailable(folder + "/unavailable");
    if (unavailable) {
        std::getline(unavailable, server.reason);
        return server;
    }
    std::ifstream env(folder + "/server.env");
    if (!env) {
        server.reason = "the test server did not start (no " + folder + "/server.env)";
        return server;
    }
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(env, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    server.admin = values["admin"];
    server.station = values["station"];
    server.passfile = values["passfile"];
    server.bindir = values["bindir"];
    server.data = values["data"];
    server.available = !server.admin.empty();
    if (server.available) {
        set_environment("PGPASSFILE", server.passfile);
    }
    return server;
}

inline const TestServer& test_server() {
    static const TestServer server = [] {
        const char* folder = std::getenv("MORBELT_TEST_SERVER");
        if (folder == nullptr || *folder == '\0') {
            TestServer none;
            none.reason = "no test server: MORBELT_TEST_SERVER is not set (ctest starts one with "
                          "the fixture test_server)";
            return none;
        }
        return server_in(folder);
    }();
    return server;
}

// connection with a search path of the schema alone.
inline std::string in_schema(const std::string& connection, const std::string& schema) {
    return connection + " options='-csearch_path=" + schema + "'";
}

// Makes a schema of the test's own on the server, with a register in it made
// by init-server's rules; gives its location for the administrator and for
// a station's role. False with error.
inline bool own_server_register(const TestServer& server, std::string& admin, std::string& station,
                                std::string& error) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string schema = "test_" + std::to_string(random() % 1000000000000ULL);
    Register reg;
    if (!open_register(server.admin, RegisterAccess::read, reg, error) ||
        !reg.store->execute("CREATE SCHEMA " + schema, {}, nullptr, {})) {
        error = error.empty() ? reg.store->error() : error;
        return false;
    }
    admin = in_schema(server.admin, schema);
    station = in_schema(server.station, schema);
    std::string shown;
    return make_server_register(admin, shown, error);
}

} // namespace morbelt::testing

// Skips (or fails, under MORBELT_REQUIRE_TOOLS) a test that needs the server.
#define MORBELT_NEED_SERVER()                                                                      \
    MORBELT_NEED_TOOL(::morbelt::testing::test_server().available,                                 \
                      "a PostgreSQL test server (package postgresql-15): "                         \
                          << ::morbelt::testing::test_server().reason)
