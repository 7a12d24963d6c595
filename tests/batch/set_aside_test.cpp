#include "batch/set_aside.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace morbelt {
namespace {

using testing::TempDir;
using testing::write_bytes;

// Every stale name up to the last is used before the search gives up.
TEST(BatchSetAside, FreeStaleNameReachesTheLastNumber) {
    const TempDir dir;
    const std::string hex = dir / "PT1.HEX";
    write_bytes(hex + ".stale", "");
    for (int n = 2; n < 9999; ++n) {
        write_bytes(hex + ".stale-" + std::to_string(n), "");
    }
    EXPECT_EQ(free_stale_name(hex), hex + ".stale-9999");
}

} // namespace
} // namespace morbelt
