#pragma once

// Tests that need a program or library from outside the project (a HEX tool,
// a JSON parser, a browser) skip with the reason where it is missing. Where
// every tool must be there (CI sets MORBELT_REQUIRE_TOOLS=1) a missing one
// fails the test instead, so that no check can silently stop running.

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace morbelt::testing {

inline bool tools_required() {
    const char* value = std::getenv("MORBELT_REQUIRE_TOOLS");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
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
