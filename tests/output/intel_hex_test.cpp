/*
 * Checks the Intel HEX text made from a digital image, first in memory and then as a file on disk.
 * The format tests pin exact records, lengths and checksums through hex_text and hex_line. The
 * write tests then use hex_text as the expected file content, so they rely on the format tests for
 * its correctness. They also follow the run log line and the folder's entries, both on success and
 * when a step of the file replacement is made to fail.
 */
#include "output/intel_hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "output/hex_test_files.h"

namespace morbelt {
namespace {

using hex_test::CapturedLog;
using hex_test::read_bytes;
using hex_test::ScratchDir;
using hex_test::write_bytes;

using Image = std::uint8_t[DIGITAL_IMAGE_SIZE];

// The text has no terminating null to rely on, so the string is built from the full INTEL_HEX_SIZE
// characters.
std::string hex_text(const Image& image) {
    char out[INTEL_HEX_SIZE];
    format_intel_hex(image, out);
    return std::string(out, sizeof out);
}

// Line k (0-based) of the text, with its CR LF.
std::string hex_line(const std::string& text, int k) {
    std::size_t start = 0;
    // Each pass moves start just past one CR LF: with 45-character records, k = 1 gives 43 + 2 =
    // 45. Line k must exist, since a failed search is not caught here.
    for (int i = 0; i < k; ++i) {
        start = text.find("\r\n", start) + 2;
    }
    return text.substr(start, text.find("\r\n", start) + 2 - start);
}

// Every byte value once, in an order that mixes digits and letters.
void fill_all_values(Image& image) {
    for (std::size_t i = 0; i < DIGITAL_IMAGE_SIZE; ++i) {
        // 167 is odd, so multiplying by it modulo 256 repeats no value over 256 steps; the bytes
        // begin 13, 180, 91.
        image[i] = static_cast<std::uint8_t>(i * 167 + 13);
    }
}

TEST(FormatIntelHex, FirstRecordOfAKnownHeader) {
    Image image = {0x0D, 0x01, 0x01, 0x23, 0x0D, 0x12, 0x34, 0x56,
                   0x41, 0x42, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The checksum makes all bytes of a record sum to zero modulo 256: length 0x10 plus the data
    // gives 0x1B1, and 0x100 - 0xB1 is 0x4F.
    EXPECT_EQ(hex_line(hex_text(image), 0), ":100000000D0101230D12345641424300000000004F\r\n");
}

TEST(FormatIntelHex, ZeroImageRecordsCarryOnlyLengthAndAddressInChecksum) {
    static const char* const expected[16][2] = {
        {"0000", "F0"}, {"0010", "E0"}, {"0020", "D0"}, {"0030", "C0"},
        {"0040", "B0"}, {"0050", "A0"}, {"0060", "90"}, {"0070", "80"},
        {"0080", "70"}, {"0090", "60"}, {"00A0", "50"}, {"00B0", "40"},
        {"00C0", "30"}, {"00D0", "20"}, {"00E0", "10"}, {"00F0", "00"},
    };
    Image image = {};
    const std::string text = hex_text(image);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        // With zero data only 0x10 and the address count: record 1 gives 0x100 - 0x20 = 0xE0, and
        // record 15 sums to exactly 0x100, so its checksum wraps to 00.
        EXPECT_EQ(hex_line(text, k), std::string(":10") + expected[k][0] + "00" +
                                         std::string(32, '0') + expected[k][1] + "\r\n");
    }
}

TEST(FormatIntelHex, LastDataRecordEndsWithEndMarkerAndImageChecksum) {
    // The tail of every image: unused coefficients, the end marker, the checksum.
    Image image = {};
    // Byte 16 is the first of the second record, which shows that records split the image every 16
    // bytes.
    image[0x10] = 0x77;
    image[252] = 0xFF;
    image[255] = 0x5A;
    const std::string text = hex_text(image);
    EXPECT_EQ(hex_line(text, 1).substr(0, 9), ":10001000");
    EXPECT_EQ(hex_line(text, 1).substr(9, 2), "77");
    // Offsets 252 and 255 are the 13th and 16th data bytes here. The sum 0x10 + 0xF0 + 0xFF + 0x5A
    // is 0x259, so the checksum is 0x100 - 0x59 = 0xA7.
    EXPECT_EQ(hex_line(text, 15), ":1000F000000000000000000000000000FF00005AA7\r\n");
}

TEST(FormatIntelHex, SeventeenUpperCaseCrLfLinesEndingWithEndRecord) {
    Image image;
    fill_all_values(image);
    const std::string text = hex_text(image);
    // Sixteen records of 45 characters and an end record of 13 make 733.
    ASSERT_EQ(text.size(), 733u);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        const std::string line = hex_line(text, k);
        ASSERT_EQ(line.size(), 45u);
        EXPECT_EQ(line[0], ':');
        // The first character after the colon that is no upper-case hex digit must be the CR at
        // 43, so a lower-case digit fails too.
        EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF", 1), 43u);
        EXPECT_EQ(line.substr(43), "\r\n");
    }
    EXPECT_EQ(text.substr(16 * 45), ":00000001FF\r\n");
}

TEST(WriteIntelHex, WritesTheTextAndFinishesTheLogLine) {
    ScratchDir dir;
    // Declared after dir, so the log file is closed before the folder object is destroyed.
    CapturedLog log(dir / "RUN.LOG");
    const std::string path = dir / "NAME.HEX";
    // A longer earlier file must not leave its tail behind.
    write_bytes(path, std::string(2000, 'x'));
    Image image;
    fill_all_values(image);

    EXPECT_EQ(write_intel_hex(image, path.c_str()), 0);

    EXPECT_EQ(read_bytes(path), hex_text(image));
    EXPECT_EQ(log.text(), "Writing Intel Hex file " + path + " ... Done\r\n");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"NAME.HEX", "RUN.LOG"}));
}

TEST(WriteIntelHex, WritesWithoutARunLog) {
    ScratchDir dir;
    const std::string path = dir / "NAME.HEX";
    Image image = {};
    // log_file is shared by all tests in the program; one left open by an earlier test would make
    // this check meaningless.
    ASSERT_EQ(log_file, nullptr);
    EXPECT_EQ(write_intel_hex(image, path.c_str()), 0);
    EXPECT_EQ(read_bytes(path), hex_text(image));
}

struct FailureCase {
    const char* name;
    ReplaceStep fault;
    bool directory_in_place; // NAME.HEX is a directory instead of a file
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteIntelHexFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriteIntelHexFailure, LeavesEarlierFileAndLogLineUnfinished) {
    const FailureCase& c = GetParam();
    ScratchDir dir;
    CapturedLog log(dir / "RUN.LOG");
    const std::string path = dir / "NAME.HEX";
    const std::string earlier = ":10000000EARLIER\r\n\x1A\xFF";
    if (c.directory_in_place) {
        std::filesystem::create_directory(path);
        // A file inside shows that the directory was neither emptied nor replaced.
        write_bytes(dir / "NAME.HEX/inside", earlier);
    } else {
        write_bytes(path, earlier);
    }
    Image image;
    fill_all_values(image);

    const ReplaceSeam seam{c.fault, nullptr};
    const int result = write_intel_hex(image, path.c_str(), &seam);

    EXPECT_NE(result, 0);
    EXPECT_EQ(log.text(), "Writing Intel Hex file " + path + " ... ");
    // No further name may appear, so a temporary file left by the failed step would show here.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"NAME.HEX", "RUN.LOG"}));
    if (c.directory_in_place) {
        EXPECT_TRUE(std::filesystem::is_directory(path));
        EXPECT_EQ(read_bytes(dir / "NAME.HEX/inside"), earlier);
    } else {
        EXPECT_EQ(read_bytes(path), earlier);
    }
}

// The directory case injects no fault: the failure must come from the target itself.
INSTANTIATE_TEST_SUITE_P(, WriteIntelHexFailure,
                         ::testing::Values(FailureCase{"Write", ReplaceStep::write, false},
                                           FailureCase{"Sync", ReplaceStep::sync, false},
                                           FailureCase{"Rename", ReplaceStep::rename, false},
                                           FailureCase{"Directory", ReplaceStep::none, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace morbelt
