#pragma once

// Tests that need a program or library from outside the project (a HEX tool,
// a JSON parser, a browser) skip with the reason where it is missing. Where
// every tool must be there (CI sets MORBELT_REQUIRE_TOOLS=1) a missing one
// fails the test instead, so that no check can silently stop running.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace morbelt::testing {

inline bool tools_required() {
    const char* value = std::getenv("MORBELT_REQUIRE_TOOLS");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// True where path, a program the build found when it was configured, is still
// there to be run; an empty path is one the build did not find.
inline bool program_found(const std::string& path) {
    using std::filesystem::perms;
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::is_regular_file(status) &&
           (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
               perms::none;
}

} // namespace morbelt::testing

// Skips the test (or fails it where tools are required) unless available;
// what names the tool and the package that has it.
#define MORBELT_NEED_TOOL(available, what)                                                         \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            if (::morbelt::testing::tools_required()) {                                            \
                FAIL() << "missing tool: " << what << " (MORBELT_REQUIRE_TOOLS is set)";           \
            }                                                                                      \
            GTEST_SKIP() << "missing tool: " << what;                                              \
        }                                                                                          \
    } while (false)
