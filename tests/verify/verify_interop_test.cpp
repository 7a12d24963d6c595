// Copies of a HEX file that morbelt wrote, rewritten by HEX tools written by
// others as a programmer's software or a utility would rewrite them: each must
// verify and match the coefficient files it came from.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/examples.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace morbelt {
namespace {

using testing::example;
using testing::read_bytes;
using testing::run_program;
using testing::RunResult;
using testing::TempDir;
using testing::write_bytes;

std::string quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct Tool {
    const char* path; // empty when the build did not find it
    const char* what; // the program and the package that has it
};

const Tool SREC_CAT = {MORBELT_SREC_CAT, "srec_cat (package srecord)"};
const Tool OBJCOPY = {MORBELT_OBJCOPY_PROGRAM, "objcopy (package binutils)"};
const Tool INTELHEX = {MORBELT_INTELHEX_PYTHON,
                       "a python3 with intelhex (package python3-intelhex)"};

struct Rewrite {
    const char* name; // of the test case
    const Tool* tool;
    // The arguments after the tool's path; {in} and {out} stand for the files.
    std::vector<std::string> arguments;
    // Text the copy must hold, and text it must not: they show that the tool
    // wrote what the case is about.
    std::string holds;
    std::string lacks;
    // Records line of the report, from "Records: ".
    std::string records;
};

// The name alone, in test listings.
void PrintTo(const Rewrite& rewrite, std::ostream* out) {
    *out << rewrite.name;
}

const char* const INTELHEX_SCRIPT =
    "import sys, intelhex; intelhex.IntelHex(sys.argv[1]).write_hex_file(sys.argv[2])";

const Rewrite REWRITES[] = {
    {"SrecCatDefaults",
     &SREC_CAT,
     {"{in}", "-Intel", "-o", "{out}", "-Intel"},
     ":020000040000FA\n:20000000",
     "",
     "8 data records give bytes 0000 to 00FF once each; end-of-file record on line 10\n"},
    {"SrecCat2ByteAddresses8ByteRecords",
     &SREC_CAT,
     {"{in}", "-Intel", "-o", "{out}", "-Intel", "-Address_Length=2", "-Output_Block_Size=8"},
     ":08000000",
     ":02000004",
     "32 data records give bytes 0000 to 00FF once each; end-of-file record on line 33\n"},
    {"SrecCat2ByteAddresses32ByteRecords",
     &SREC_CAT,
     {"{in}", "-Intel", "-o", "{out}", "-Intel", "-Address_Length=2", "-Output_Block_Size=32"},
     ":20000000",
     ":02000004",
     "8 data records give bytes 0000 to 00FF once each; end-of-file record on line 9\n"},
    {"SrecCat2ByteAddresses255ByteRecords",
     &SREC_CAT,
     {"{in}", "-Intel", "-o", "{out}", "-Intel", "-Address_Length=2", "-Output_Block_Size=255"},
     ":FF000000",
     ":02000004",
     "2 data records give bytes 0000 to 00FF once each; end-of-file record on line 3\n"},
    {"Objcopy",
     &OBJCOPY,
     {"-I", "ihex", "-O", "ihex", "{in}", "{out}"},
     ":10000000",
     "",
     "16 data records give bytes 0000 to 00FF once each; end-of-file record on line 17\n"},
    {"PythonIntelhexWriteHexFile",
     &INTELHEX,
     {"-c", INTELHEX_SCRIPT, "{in}", "{out}"},
     ":10000000",
     "",
     "16 data records give bytes 0000 to 00FF once each; end-of-file record on line 17\n"},
    {"ExtendedSegmentAddressOfBase0",
     &SREC_CAT,
     {"{in}", "-Intel", "-o", "{out}", "-Intel", "-Address_Length=3"},
     ":020000020000FC\n",
     ":02000004",
     "8 data records give bytes 0000 to 00FF once each; end-of-file record on line 10\n"},
    {"StartSegmentAddress",
     &OBJCOPY,
     {"-I", "ihex", "-O", "ihex", "--set-start=0x1234", "{in}", "{out}"},
     ":0400000300001234B3\r\n:00000001FF",
     "",
     "16 data records give bytes 0000 to 00FF once each; end-of-file record on line 18; "
     "start address record ignored (line 17)\n"},
    {"StartLinearAddress",
     &SREC_CAT,
     {"{in}", "-Intel", "-Execution_Start_Address=0x1234", "-o", "{out}", "-Intel"},
     ":0400000500001234B1\n:00000001FF",
     "",
     "8 data records give bytes 0000 to 00FF once each; end-of-file record on line 11; "
     "start address record ignored (line 10)\n"},
};

// A scratch directory holding the example pair and the HEX file that morbelt
// wrote from it; made once per test program.
const TempDir& example_dir() {
    static const TempDir dir;
    static const bool written = [] {
        write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
        write_bytes(dir / "PT4471.CRT", example("PT4471.CRT"));
        return run_program(MORBELT_EXE, {"PT4471"}, dir.path).exit_status == 0;
    }();
    EXPECT_TRUE(written) << "morbelt did not convert the example";
    return dir;
}

class HexToolCopy : public ::testing::TestWithParam<Rewrite> {};

TEST_P(HexToolCopy, VerifiesAndMatchesItsSource) {
#ifdef _WIN32
    GTEST_SKIP() << "the HEX tools are programs of the build host; a Windows build cannot "
                    "start them. The host build runs these cases.";
#endif
    const Rewrite& rewrite = GetParam();
    const std::string tool = rewrite.tool->path;
    MORBELT_NEED_TOOL(testing::program_found(tool), rewrite.tool->what);
    const TempDir& dir = example_dir();
    const std::string original = read_bytes(dir / "PT4471.HEX");
    ASSERT_FALSE(original.empty());
    const std::string copy_name = std::string(rewrite.name) + ".HEX";
    const std::string copy_path = dir / copy_name;
    std::string command = quoted(tool);
    for (const std::string& argument : rewrite.arguments) {
        // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict
        // in the insert that " " + std::string makes.
        command += ' ';
        command += quoted(argument == "{in}"    ? dir / "PT4471.HEX"
                          : argument == "{out}" ? copy_path
                                                : argument);
    }
    const std::string errors_path = dir / (std::string(rewrite.name) + ".errors");
    command += " 2>" + quoted(errors_path);
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << read_bytes(errors_path);

    const std::string copy = read_bytes(copy_path);
    EXPECT_NE(copy.find(rewrite.holds), std::string::npos)
        << "the copy lacks " << rewrite.holds << ":\n"
        << copy;
    if (!rewrite.lacks.empty()) {
        EXPECT_EQ(copy.find(rewrite.lacks), std::string::npos)
            << "the copy holds " << rewrite.lacks << ":\n"
            << copy;
    }

    const RunResult run = run_program(MORBELT_VERIFY_EXE, {copy_name, "PT4471"}, dir.path);
    EXPECT_EQ(run.exit_status, 0) << copy << run.output;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), "Records: " + rewrite.records)
        << copy;
    EXPECT_NE(run.output.find("\nMatches PT4471.CRF/PT4471.CRT\n"
                              "Accuracy against PT4471.CRF/PT4471.CRT: pass\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1),
              copy_name + ": verified\n");
}

INSTANTIATE_TEST_SUITE_P(Rewrites, HexToolCopy, ::testing::ValuesIn(REWRITES),
                         [](const ::testing::TestParamInfo<Rewrite>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace morbelt
