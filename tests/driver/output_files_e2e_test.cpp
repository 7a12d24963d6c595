// How runs of the built morbelt command leave NAME.HEX and NAME.LOG: long and
// non-ASCII names, leftovers of killed runs, files and folders the user may
// not write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tools.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The example's expected run log, for the base name name.
std::string expected_log(const std::string& name) {
    std::string log = fixture("PT4471.LOG");
    for (std::size_t at = log.find("PT4471."); at != std::string::npos;
         at = log.find("PT4471.", at + name.size())) {
        log.replace(at, 6, name);
    }
    return log;
}

void put_example(const TempDir& dir, const std::string& name) {
    write_bytes(dir / (name + ".CRF"), example("PT4471.CRF"));
    write_bytes(dir / (name + ".CRT"), example("PT4471.CRT"));
}

bool has_temporary_file(const TempDir& dir) {
    for (const std::string& entry : entries(dir)) {
        if (entry.rfind(".mb", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Every base name the command accepts converts, up to the longest.
TEST(OutputFiles, BaseNamesOfEveryAcceptedLengthConvert) {
    for (const std::size_t length : {1u, 200u, 251u}) {
        TempDir dir;
        const std::string name(length, 'P');
        put_example(dir, name);
        const auto run = run_program(MORBELT_EXE, {name + ".CRF"}, dir.path);
        EXPECT_EQ(run.exit_status, 0) << length;
        EXPECT_EQ(run.output, BANNER + SUCCESS) << length;
        EXPECT_EQ(read_bytes(dir / (name + ".HEX")), fixture("PT4471.HEX")) << length;
        EXPECT_EQ(read_bytes(dir / (name + ".LOG")), expected_log(name)) << length;
        EXPECT_EQ(entries(dir).size(), 4u) << length;
    }
}

// A run killed while writing leaves its temporary file; later runs work all
// the same and leave it alone.
TEST(OutputFiles, LeftoverTemporaryFilesDoNotStopLaterRuns) {
    TempDir dir;
    put_example(dir, "PT4471");
    write_bytes(dir / ".mbk3x9qa.tmp", ":1000000");
    for (int run_number = 0; run_number < 2; ++run_number) {
        const auto run = run_program(MORBELT_EXE, {"PT4471"}, dir.path);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(read_bytes(dir / "PT4471.HEX"), fixture("PT4471.HEX"));
    }
    EXPECT_EQ(read_bytes(dir / ".mbk3x9qa.tmp"), ":1000000");
    EXPECT_EQ(entries(dir).size(), 5u);
}

#ifdef _WIN32
// A name the ANSI code page holds outside ASCII (an en dash in code page 1252)
// is opened, written, renamed and cleaned up as one and the same name.
TEST(OutputFiles, NonAsciiBaseNameConverts) {
    const std::wstring wide = L"PT\u20131";
    char narrow[16] = {};
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, narrow,
                                           sizeof narrow, nullptr, &lossy);
    if (length <= 0 || lossy) {
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no en dash";
    }
    const std::string name = narrow;
    TempDir dir;
    put_example(dir, "PT4471");
    fs::rename(dir.path / "PT4471.CRF", dir.path / (wide + L".CRF"));
    fs::rename(dir.path / "PT4471.CRT", dir.path / (wide + L".CRT"));
    const auto run = run_program(MORBELT_EXE, {name}, dir.path);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    std::ifstream hex(dir.path / (wide + L".HEX"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(hex), {}), fixture("PT4471.HEX"));
    EXPECT_TRUE(fs::exists(dir.path / (wide + L".LOG")));
    EXPECT_FALSE(has_temporary_file(dir));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), {}), 4);
}
#endif

// What the user may not write directly is refused, and stays as it was. Root
// may write anything, so as root the command runs as the user nobody, in a
// folder that user owns.
struct ForbiddenCase {
    const char* name;
    bool read_only_hex;
    bool read_only_folder;
};

TEST(OutputFiles, HexTheUserMayNotWriteIsRefusedAndKept) {
    const std::vector<ForbiddenCase> cases = {
        {"read-only NAME.HEX", true, false},
        {"read-only folder", false, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        put_example(dir, "PT4471");
        write_bytes(dir / "PT4471.HEX", "released image");
        std::string program = MORBELT_EXE;
        std::vector<std::string> args = {"PT4471"};
#ifdef _WIN32
        if (c.read_only_folder) {
            continue; // a read-only folder still takes new files on Windows
        }
        SetFileAttributesW((dir.path / "PT4471.HEX").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
#else
        if (geteuid() == 0) {
            const uid_t nobody = 65534;
            MORBELT_NEED_TOOL(access("/usr/bin/setpriv", X_OK) == 0,
                              "/usr/bin/setpriv (package util-linux), to run as an ordinary user "
                              "when the tests run as root");
            ASSERT_EQ(chown(dir.path.c_str(), nobody, nobody), 0);
            for (const std::string& entry : entries(dir)) {
                ASSERT_EQ(chown((dir / entry).c_str(), nobody, nobody), 0);
            }
            program = "/usr/bin/setpriv";
            args = {"--reuid=65534", "--regid=65534", "--clear-groups", MORBELT_EXE, "PT4471"};
            if (run_program(program, {args[0], args[1], args[2], MORBELT_EXE}, dir.path)
                    .exit_status != 1) {
                GTEST_SKIP() << "the user nobody cannot run " << MORBELT_EXE;
            }
        }
        if (c.read_only_hex) {
            ASSERT_EQ(chmod((dir / "PT4471.HEX").c_str(), 0444), 0);
        }
        if (c.read_only_folder) {
            ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
        }
#endif
        const auto run = run_program(program, args, dir.path);
        EXPECT_EQ(run.exit_status, 1) << c.name;
        EXPECT_EQ(run.output, BANNER + "Failed to write PT4471.HEX\n" + PROMPT) << c.name;
        EXPECT_EQ(read_bytes(dir / "PT4471.HEX"), "released image") << c.name;
        EXPECT_FALSE(has_temporary_file(dir)) << c.name;
#ifdef _WIN32
        SetFileAttributesW((dir.path / "PT4471.HEX").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
#else
        chmod(dir.path.c_str(), 0755); // so the scratch folder can be removed
#endif
    }
}

} // namespace
} // namespace morbelt
