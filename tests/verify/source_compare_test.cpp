/*
 * Checks how build_source_image turns a CRF and CRT pair into an image in memory, and how
 * compare_with_source lists the fields in which a file's image differs from it. The SourceImage
 * tests that write input files also check that the folder gains nothing and that the global
 * log_file is null afterwards. Where a difference is expected, the example image is the file side
 * and the change is on the source side, which one test builds from edited files and the others
 * fill in by hand.
 */
#include "verify/source_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/log_file.h"
#include "support/examples.h"
#include "support/temp_dir.h"
#include "verify/verify_test_support.h"

namespace morbelt {
namespace {

using testing::example;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
using verify_test::example_bytes;
using verify_test::Texts;

// The file with its line `number` (from 1) replaced; the examples end lines in LF.
std::string with_line(const std::string& file, int number, const std::string& line) {
    std::size_t start = 0;
    for (int i = 1; i < number; ++i) {
        start = file.find('\n', start) + 1;
    }
    const std::size_t end = file.find('\n', start);
    return file.substr(0, start) + line + file.substr(end);
}

std::set<std::string> entries(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The base name is cut at its first '.', so the scratch path must hold none.
void expect_no_dot(const TempDir& dir) {
    ASSERT_EQ(dir.path.string().find('.'), std::string::npos) << dir.path;
}

TEST(SourceImage, IsTheImageMorbeltWritesAndWritesNoFile) {
    TempDir dir;
    expect_no_dot(dir);
    // The two names differ in case, so on a case-sensitive file system both are found only if case
    // is ignored: PT4471 has to match pt4471.crt, and pt4471 has to match PT4471.CRF.
    write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
    write_bytes(dir / "pt4471.crt", example("PT4471.CRT"));
    // The argument is cut at its first '.', as morbelt cuts its own.
    for (const std::string name : {"PT4471", "PT4471.HEX", "pt4471.x.y"}) {
        const SourceImage source = build_source_image((dir / name).c_str());
        ASSERT_TRUE(source.ok) << name << ": " << source.failure;
        // The label keeps the name as the caller typed it, not as the folder spells it. For a name
        // without a '.', find gives npos and substr takes the whole name.
        const std::string base = dir / name.substr(0, name.find('.'));
        EXPECT_EQ(source.label, base + ".CRF/" + base + ".CRT");
        EXPECT_EQ(std::vector<std::uint8_t>(std::begin(source.bytes), std::end(source.bytes)),
                  example_bytes());
    }
    EXPECT_EQ(log_file, nullptr);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"PT4471.CRF", "pt4471.crt"}));
}

TEST(SourceImage, ReportsAFailedReadInMorbeltsWords) {
    const std::string crf = example("PT4471.CRF");
    const std::string crt = example("PT4471.CRT");
    // Stands for a file that is not written at all, as distinct from an empty one.
    const std::string absent = "\x01";
    const struct {
        std::string crf;
        std::string crt;
        std::string expected; // after the base name
    } cases[] = {
        {absent, crt, ".CRF: Failed to open"},
        {crf, absent, ".CRT: Failed to open"},
        {crf.substr(0, crf.find("20000")), crt, ".CRF: Not enough lines in"},
        {crf + "one more\n", crt, ".CRF: Too many lines in"},
        {crf, with_line(crt, 1, "20A518"), ".CRT: Inconsistent data value in line 1 of"},
        {with_line(crf, 10, "3.6e-05"), crt, ".CRF: Inconsistent data value in line 10 of"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        expect_no_dot(dir);
        if (c.crf != absent) {
            write_bytes(dir / "X.CRF", c.crf);
        }
        if (c.crt != absent) {
            write_bytes(dir / "X.CRT", c.crt);
        }
        // Taken after the inputs are written, so that the comparison below catches any file the
        // failed build leaves behind.
        const std::set<std::string> before = entries(dir);
        const SourceImage source = build_source_image((dir / "X").c_str());
        EXPECT_FALSE(source.ok);
        // e.g. "Failed to open DIR/X.CRF"
        const std::size_t cut = c.expected.find(": ");
        const std::string file = (dir / "X") + c.expected.substr(0, cut);
        EXPECT_EQ(source.failure, c.expected.substr(cut + 2) + " " + file);
        EXPECT_EQ(entries(dir), before);
        EXPECT_EQ(log_file, nullptr);
    }
}

// Both arguments are 256 characters long. The second reaches that only with its .HEX, so an ending
// that would be cut off does not exempt a name.
TEST(SourceImage, RefusesANameTooLongForMorbelt) {
    EXPECT_EQ(build_source_image(std::string(256, 'A').c_str()).failure, "File name too long");
    EXPECT_EQ(build_source_image((std::string(252, 'A') + ".HEX").c_str()).failure,
              "File name too long");
}

TEST(CompareWithSource, ReportsEveryFieldThatDiffersWithBothValues) {
    TempDir dir;
    expect_no_dot(dir);
    // Another transducer's serial number and another day, in both files.
    std::string crf = with_line(example("PT4471.CRF"), 1, "20A518");
    crf = with_line(crf, 34, "16 Mar 2026");
    std::string crt = with_line(example("PT4471.CRT"), 1, "20A518");
    crt = with_line(crt, 22, "16 Mar 2026");
    write_bytes(dir / "OTHER.CRF", crf);
    write_bytes(dir / "OTHER.CRT", crt);
    const SourceImage source = build_source_image((dir / "OTHER").c_str());
    ASSERT_TRUE(source.ok) << source.failure;

    std::uint8_t file[DIGITAL_IMAGE_SIZE];
    const std::vector<std::uint8_t> bytes = example_bytes();
    std::copy(bytes.begin(), bytes.end(), file);
    Problems differences;
    compare_with_source(file, source, differences);
    const std::string give = ", " + source.label + " give ";
    EXPECT_EQ(problem_texts(differences),
              (Texts{"offset 0x04 (Serial Number): file has 0D20A517" + give + "0D20A518",
                     "offset 0x10 (Calibration Date): file has 20260315" + give + "20260316",
                     "offset 0xFF (Checksum): file has 3A" + give + "38"}));

    Problems none;
    compare_with_source(source.bytes, source, none);
    EXPECT_EQ(problem_texts(none), Texts{});
}

// Whichever byte differs, exactly one field reports it: the fields tile the image.
TEST(CompareWithSource, FindsAChangeInAnyByte) {
    const std::vector<std::uint8_t> bytes = example_bytes();
    std::uint8_t file[DIGITAL_IMAGE_SIZE];
    std::copy(bytes.begin(), bytes.end(), file);
    for (std::size_t at = 0; at < DIGITAL_IMAGE_SIZE; ++at) {
        SourceImage source;
        source.ok = true;
        source.label = "S";
        std::copy(bytes.begin(), bytes.end(), source.bytes);
        // Flipping the lowest bit always changes the byte. The checksum is left stale, because
        // refitting it would make a second field differ. A byte that no field covered would give 0
        // differences, and one covered twice would give 2.
        source.bytes[at] ^= 0x01;
        Problems differences;
        compare_with_source(file, source, differences);
        EXPECT_EQ(differences.size(), 1u) << "byte " << at;
    }
}

// Each kind of field is shown as the run log's dump shows it.
TEST(CompareWithSource, ShowsEachKindOfFieldInHostOrder) {
    // The two floats print alike as 0.000244141, so only their bits, 39800000 against 39800001,
    // tell them apart. The part number is shown as text and as bytes; the text omits the closing
    // 00 and escapes an unprintable byte. Coefficients are signed: raising the low byte from 69 to
    // 6A turns -11755927 into -11755926.
    const struct {
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::string expected;
    } cases[] = {
        {0x00, {0x0D, 0x02}, "offset 0x00 (File Type word 0): file has 0D01, S give 0D02"},
        {0x0F,
         {'B'},
         "offset 0x08 (Part Number): file has \"PT20K-A\" (50 54 32 30 4B 2D 41 00), S give "
         "\"PT20K-AB\" (50 54 32 30 4B 2D 41 42)"},
        {0x09,
         {0x01},
         "offset 0x08 (Part Number): file has \"PT20K-A\" (50 54 32 30 4B 2D 41 00), S give "
         "\"P\\x0120K-A\" (50 01 32 30 4B 2D 41 00)"},
        {0x14, {0x01}, "offset 0x14 (Pmin): file has 00, S give 01"},
        {0x1F,
         {0x01},
         "offset 0x1C (PCal Scale Std): file has 0.000244141 (bits 39800000), S give "
         "0.000244141 (bits 39800001)"},
        {0x2B, {0x6A}, "offset 0x28 (P Coeff PC[0]): file has -11755927, S give -11755926"},
        {0x98, {0x01}, "offset 0x98 (TCal Offset Alt): file has 00011C71, S give 01011C71"},
        {0xFD, {0x01}, "offset 0xFC (End of File): file has FF0000, S give FF0100"},
    };
    for (const auto& c : cases) {
        std::uint8_t file[DIGITAL_IMAGE_SIZE];
        const std::vector<std::uint8_t> bytes = example_bytes();
        std::copy(bytes.begin(), bytes.end(), file);
        SourceImage source;
        source.ok = true;
        source.label = "S";
        std::copy(bytes.begin(), bytes.end(), source.bytes);
        std::copy(c.bytes.begin(), c.bytes.end(), source.bytes + c.offset);
        Problems differences;
        compare_with_source(file, source, differences);
        EXPECT_EQ(problem_texts(differences), Texts{c.expected}) << "offset " << c.offset;
    }
}

} // namespace
} // namespace morbelt
