#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <system_error>

#include "support/temp_dir.h"

namespace morbelt {
namespace {

namespace fs = std::filesystem;

using ScratchDir = testing::TempDir;
using testing::read_bytes;
using testing::write_bytes;

bool replace(const std::string& path, const std::string& data) {
    return replace_file(path.c_str(), data.data(), data.size());
}

// Text with every byte value, so nothing is translated on the way.
std::string all_byte_values() {
    std::string data;
    for (int i = 0; i < 256; ++i) {
        data += static_cast<char>(i);
    }
    return data + "\r\n\n\r";
}

struct ArmedFault {
    explicit ArmedFault(ReplaceFault fault) { replace_fault = fault; }
    ~ArmedFault() { replace_fault = ReplaceFault::none; }
    ArmedFault(const ArmedFault&) = delete;
    ArmedFault& operator=(const ArmedFault&) = delete;
};

TEST(ReplaceFile, NewFileGetsContentsAndUsualPermissions) {
    ScratchDir dir;
    const std::string data = all_byte_values();
    ASSERT_TRUE(replace(dir / "NAME.HEX", data));
    // What any program creating a file here gets under the current umask.
    std::FILE* usual = std::fopen((dir / "usual").c_str(), "wb");
    ASSERT_NE(usual, nullptr);
    std::fclose(usual);

    EXPECT_EQ(read_bytes(dir / "NAME.HEX"), data);
    EXPECT_EQ(fs::status(dir / "NAME.HEX").permissions(), fs::status(dir / "usual").permissions());
    EXPECT_EQ(dir.names(), (std::set<std::string>{"NAME.HEX", "usual"}));
}

TEST(ReplaceFile, ReplacesALongerFileWhole) {
    ScratchDir dir;
    write_bytes(dir / "NAME.HEX", std::string(5000, 'e'));
    ASSERT_TRUE(replace(dir / "NAME.HEX", "new\r\n"));
    EXPECT_EQ(read_bytes(dir / "NAME.HEX"), "new\r\n");
    EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.HEX"});
}

TEST(ReplaceFile, LeavesAFileThatHasTheTemporaryNameAlone) {
    // Knows the naming of the temporary file: one that happens to exist
    // already belongs to someone else and must survive.
    ScratchDir dir;
    write_bytes(dir / "NAME.HEX.0.tmp", "not ours");
    ASSERT_TRUE(replace(dir / "NAME.HEX", "new"));
    EXPECT_EQ(read_bytes(dir / "NAME.HEX.0.tmp"), "not ours");
    EXPECT_EQ(read_bytes(dir / "NAME.HEX"), "new");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"NAME.HEX", "NAME.HEX.0.tmp"}));
}

struct FailureCase {
    const char* name;
    ReplaceFault fault;
    bool earlier_file; // whether NAME.HEX exists before the call
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplaceFileFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReplaceFileFailure, LeavesPathAsItWasAndNoTemporaryFile) {
    const FailureCase& c = GetParam();
    ScratchDir dir;
    const std::string earlier = "earlier\r\n\x1A";
    if (c.earlier_file) {
        write_bytes(dir / "NAME.HEX", earlier);
    }
    bool result;
    {
        ArmedFault armed(c.fault);
        result = replace(dir / "NAME.HEX", all_byte_values());
    }
    EXPECT_FALSE(result);
    if (c.earlier_file) {
        EXPECT_EQ(read_bytes(dir / "NAME.HEX"), earlier);
        EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.HEX"});
    } else {
        EXPECT_EQ(dir.names(), std::set<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(, ReplaceFileFailure,
                         ::testing::Values(FailureCase{"WriteOverFile", ReplaceFault::write, true},
                                           FailureCase{"CloseOverFile", ReplaceFault::close, true},
                                           FailureCase{"RenameOverFile", ReplaceFault::rename,
                                                       true},
                                           FailureCase{"WriteNew", ReplaceFault::write, false},
                                           FailureCase{"CloseNew", ReplaceFault::close, false},
                                           FailureCase{"RenameNew", ReplaceFault::rename, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceFile, FailsOnADirectoryAndLeavesItAsItWas) {
    ScratchDir dir;
    fs::create_directory(dir / "NAME.HEX");
    write_bytes(dir / "NAME.HEX/inside", "kept");
    EXPECT_FALSE(replace(dir / "NAME.HEX", "new"));
    EXPECT_TRUE(fs::is_directory(dir / "NAME.HEX"));
    EXPECT_EQ(read_bytes(dir / "NAME.HEX/inside"), "kept");
    EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.HEX"});
}

TEST(ReplaceFile, FailsWhenTheDirectoryIsMissing) {
    ScratchDir dir;
    EXPECT_FALSE(replace(dir / "missing/NAME.HEX", "new"));
    EXPECT_EQ(dir.names(), std::set<std::string>{});
}

} // namespace
} // namespace morbelt
