#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace morbelt {
namespace {

using testing::TempDir;

// A file is read from its start up to the limit, whole where it fits and
// cut where it holds more; what is no regular file is never opened.
TEST(ReadFileBytes, TakesAFileUpToTheLimit) {
    constexpr std::size_t LIMIT = 8192;
    struct Case {
        const char* name;
        std::size_t size;
        bool cut;
    };
    const std::vector<Case> cases = {
        {"empty", 0, false},
        {"one byte", 1, false},
        {"a coefficient file", 411, false},
        {"just over a block", 4097, false},
        {"the limit exactly", LIMIT, false},
        {"one byte over", LIMIT + 1, true},
        {"far over", 5 * LIMIT + 3, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i) {
            bytes[i] = static_cast<char>('a' + i % 23);
        }
        testing::write_bytes(dir / "f.bin", bytes);
        const FileBytes read = read_file_bytes(dir / "f.bin", LIMIT);
        EXPECT_TRUE(read.opened) << c.name;
        EXPECT_FALSE(read.failed) << c.name;
        EXPECT_EQ(read.cut, c.cut) << c.name;
        EXPECT_EQ(read.bytes, bytes.substr(0, LIMIT)) << c.name;
    }

    std::filesystem::create_directory(dir.path / "folder.CRF");
    EXPECT_FALSE(read_file_bytes(dir / "folder.CRF", LIMIT).opened);
    EXPECT_FALSE(read_file_bytes(dir / "missing.CRF", LIMIT).opened);
#ifndef _WIN32
    // Refused at once, not waited on for a writer.
    ASSERT_EQ(mkfifo((dir / "fifo.CRF").c_str(), 0644), 0);
    EXPECT_FALSE(read_file_bytes(dir / "fifo.CRF", LIMIT).opened);
#endif
}

} // namespace
} // namespace morbelt
