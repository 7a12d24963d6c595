// Broken input of every kind a lab meets: each run gets exactly the outcome
// its content calls for, never a crash, a hang or a partial HEX file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string BOM = "\xEF\xBB\xBF";

// Bytes that hold no line end, from a fixed sequence so every run sees the same.
std::string garbage(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(0x80 | ((state >> 16) & 0x7F));
    }
    return bytes;
}

struct BadInput {
    const char* name;
    std::string crf; // absent when it is "-"
    std::string crt;
    std::string console;
    std::string log; // after the header; "-": no log at all
};

void lay_out(const TempDir& dir, const BadInput& c) {
    if (c.crf == "<dir>") {
        fs::create_directory(dir.path / "U.CRF");
    } else if (c.crf != "-") {
        write_bytes(dir / "U.CRF", c.crf);
    }
    if (c.crt != "-") {
        write_bytes(dir / "U.CRT", c.crt);
    }
}

TEST(BadInput, RejectedWithTheReadersVerdict) {
    const std::string crf = example("PT4471.CRF");
    const std::string crt = example("PT4471.CRT");
    const std::string crf_done = "Reading U.CRF ... Done\r\n";
    std::string nul_in_line_6 = crf;
    nul_in_line_6.insert(nul_in_line_6.find("3.5555"), 1, '\0');
    std::string nul_in_serial_crt = crt;
    nul_in_serial_crt.insert(3, 1, '\0');

    const std::vector<BadInput> cases = {
        {"binary garbage", garbage(2000), crt, "Too many lines in U.CRF\n",
         "Reading U.CRF ... Too many lines\r\n"},
        {"NUL byte ends a line's text", nul_in_line_6, crt,
         "Inconsistent data value in line 10 of U.CRF\n",
         "Reading U.CRF ... Inconsistent data value found in line 10\r\n"},
        {"NUL byte in the CRT's serial line", crf, nul_in_serial_crt,
         "Inconsistent data value in line 1 of U.CRT\n",
         crf_done + "Reading U.CRT ... Inconsistent data value found in line 1\r\n"},
        {"byte-order mark in the CRF only", BOM + crf, crt,
         "Inconsistent data value in line 1 of U.CRT\n",
         crf_done + "Reading U.CRT ... Inconsistent data value found in line 1\r\n"},
        {"byte-order mark in the CRT only", crf, BOM + crt,
         "Inconsistent data value in line 1 of U.CRT\n",
         crf_done + "Reading U.CRT ... Inconsistent data value found in line 1\r\n"},
        {"empty files", "", "", "Not enough lines in U.CRF\n",
         "Reading U.CRF ... Not enough lines\r\n"},
        {"empty CRT", crf, "", "Not enough lines in U.CRT\n",
         crf_done + "Reading U.CRT ... Not enough lines\r\n"},
        // Every read of the first 35 falls inside the long line, whose digits
        // make line 29 read as the largest integer.
        {"a line of thousands of characters", std::string(5000, '7') + "\n" + crf, crt,
         "Inconsistent data value in line 29 of U.CRF\n",
         "Reading U.CRF ... Inconsistent data value found in line 29\r\n"},
        {"a huge file", crf + std::string(20 << 20, '\n'), crt, "Too many lines in U.CRF\n",
         "Reading U.CRF ... Too many lines\r\n"},
        {"CRF given as CRT", crf, crf, "Inconsistent data value in line 18 of U.CRT\n",
         crf_done + "Reading U.CRT ... Inconsistent data value found in line 18\r\n"},
        {"directory named NAME.CRF", "<dir>", crt, "Failed to open U.CRF\n",
         "Reading U.CRF ... Failed to open file\r\n"},
        {"directory named NAME.CRF, no CRT", "<dir>", "-", "Failed to open U.CRF\n", "-"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        lay_out(dir, c);
        const auto run = run_program(MORBELT_EXE, {"U"}, dir.path);
        EXPECT_EQ(run.exit_status, 1) << c.name;
        EXPECT_EQ(run.output, BANNER + c.console + PROMPT) << c.name;
        if (c.log == "-") {
            EXPECT_FALSE(fs::exists(dir.path / "U.LOG")) << c.name;
        } else {
            EXPECT_EQ(read_bytes(dir / "U.LOG"), LOG_HEADER + c.log) << c.name;
        }
        EXPECT_FALSE(fs::exists(dir.path / "U.HEX")) << c.name;
    }
}

// First and last data records of the HEX file.
void expect_records(const std::string& hex, const std::string& first, const std::string& last) {
    ASSERT_EQ(hex.size(), 733U);
    EXPECT_EQ(hex.substr(0, 45), first + "\r\n");
    EXPECT_EQ(hex.substr(15 * 45, 45), last + "\r\n");
    EXPECT_EQ(hex.substr(720), ":00000001FF\r\n");
}

// Files of nothing but line ends hold zeros everywhere, which both readers
// accept: the image is the fixed layout with serial value 0 and no date.
TEST(BadInput, FilesOfOnlyLineEndsConvert) {
    TempDir dir;
    write_bytes(dir / "U.CRF", std::string(35, '\n'));
    std::string crlf_only;
    for (int line = 0; line < 23; ++line) {
        crlf_only += "\r\n";
    }
    write_bytes(dir / "U.CRT", crlf_only);
    const auto run = run_program(MORBELT_EXE, {"U"}, dir.path);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, BANNER + SUCCESS);
    expect_records(read_bytes(dir / "U.HEX"), ":100000000D0101230D0000000000000000000000B1",
                   ":1000F000000000000000000000000000FF0000679A");
    const std::string log = read_bytes(dir / "U.LOG");
    EXPECT_NE(log.find("\r\nSerial Number = \r\nP/T Prescale M = 0\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nP Coeff PC[0] = 0\r\n"), std::string::npos);
}

// A byte-order mark in both files is part of both serial lines, so they
// match; the serial number then holds no hexadecimal value.
TEST(BadInput, ByteOrderMarkInBothFilesConverts) {
    TempDir dir;
    write_bytes(dir / "U.CRF", BOM + example("PT4471.CRF"));
    write_bytes(dir / "U.CRT", BOM + example("PT4471.CRT"));
    const auto run = run_program(MORBELT_EXE, {"U"}, dir.path);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, BANNER + SUCCESS);
    const std::string hex = read_bytes(dir / "U.HEX");
    ASSERT_EQ(hex.size(), 733U);
    EXPECT_EQ(hex.substr(0, 25), ":100000000D0101230D000000");
    EXPECT_NE(read_bytes(dir / "U.LOG").find("\r\nSerial Number = " + BOM + "20A517\r\n"),
              std::string::npos);
}

} // namespace
} // namespace morbelt
