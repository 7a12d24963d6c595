/*
 * Checks what check_image reports for a digital image and how decode_cal_date judges a packed
 * date. The image tests start from example_image and alter a copy, either through changed, which
 * recomputes the checksum byte, or by hand where a stale checksum is wanted. The copy then goes
 * through check, which renders both problem lists as text, or straight to check_image. Error lists
 * are compared whole or counted exactly, so a surplus problem fails a test just as a missing one
 * does.
 */
#include "verify/image_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "verify/verify_test_support.h"

namespace morbelt {
namespace {

using verify_test::example_bytes;
using verify_test::Texts;

struct Image {
    std::uint8_t bytes[DIGITAL_IMAGE_SIZE];
};

Image example_image() {
    Image image;
    const std::vector<std::uint8_t> bytes = example_bytes();
    // example_bytes must give exactly DIGITAL_IMAGE_SIZE bytes: fewer would leave the tail of the
    // array uninitialised, and more would write past its end.
    std::copy(bytes.begin(), bytes.end(), image.bytes);
    return image;
}

// Writes bytes at offset and sets the checksum anew, so that only the change
// itself can be reported.
Image changed(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    Image image = example_image();
    std::copy(bytes.begin(), bytes.end(), image.bytes + offset);
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < DIGITAL_IMAGE_SIZE; ++i) {
        sum += image.bytes[i];
    }
    // Makes all the bytes add up to 0 modulo 256. With a sum ending in C6 the byte is 0x100 - 0xC6
    // = 3A; with a sum ending in 00 the difference is 0x100, which the cast reduces to 00.
    image.bytes[DIGITAL_IMAGE_SIZE - 1] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    return image;
}

struct Report {
    Texts errors;
    Texts warnings;
};

Report check(const Image& image) {
    Problems errors;
    Problems warnings;
    check_image(image.bytes, errors, warnings);
    return {problem_texts(errors), problem_texts(warnings)};
}

TEST(ImageChecks, TheImageMorbeltWritesPassesThemAll) {
    const Report report = check(example_image());
    EXPECT_EQ(report.errors, Texts{});
    EXPECT_EQ(report.warnings, Texts{});
}

// offset is where the bytes are written, while expected names the start of the field that holds
// them and shows the whole field. Writing 24 at 0x03 alters the second byte of the word at 0x02,
// so the report reads 01 24 at 0x02; writing 0D at 0xFE shows up as FF 00 0D at 0xFC.
TEST(ImageChecks, NameEachChangedFixedFieldWithItsOffset) {
    const struct {
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::string expected;
    } cases[] = {
        // Host order where the file must hold most significant byte first.
        {0x00, {0x01, 0x0D}, "offset 0x00 (File Type word 0): 01 0D, expected 0D 01"},
        {0x03, {0x24}, "offset 0x02 (File Type word 1): 01 24, expected 01 23"},
        {0x04, {0x00}, "offset 0x04 (Serial Number, top byte): 00, expected 0D"},
        {0x18, {0x02}, "offset 0x18 (PCal Type): 02, expected 01"},
        {0x19, {0x04}, "offset 0x19 (PCal Prescale): 04, expected 03"},
        {0x1A, {0x02}, "offset 0x1A (PCal NP): 02, expected 03"},
        {0x1B, {0x00}, "offset 0x1B (PCal NT): 00, expected 03"},
        {0x1C,
         {0x00, 0x00, 0x80, 0x39},
         "offset 0x1C (PCal Scale Std): 00 00 80 39, expected 39 80 00 00"},
        {0x23, {0x67}, "offset 0x20 (PCal Scale Alt): 37 8D 34 67, expected 37 8D 34 66"},
        {0x27, {0x01}, "offset 0x24 (PCal Offset Alt): 00 00 00 01, expected 00 00 00 00"},
        {0x68, {0xFF}, "offset 0x68 (P Coeff PC[16]): FF 00 00 00, expected 00 00 00 00"},
        {0x8B, {0x01}, "offset 0x88 (P Coeff PC[24]): 00 00 00 01, expected 00 00 00 00"},
        {0x8C, {0x01}, "offset 0x8C (TCal Type): 01, expected 02"},
        {0x8D, {0x00}, "offset 0x8D (TCal Prescale): 00, expected 03"},
        {0x8E, {0x03}, "offset 0x8E (TCal NP): 03, expected 00"},
        {0x8F, {0x02}, "offset 0x8F (TCal NT): 02, expected 03"},
        {0x90, {0x3F}, "offset 0x90 (TCal Scale Std): 3F 80 00 00, expected 39 80 00 00"},
        {0x94, {0x37}, "offset 0x94 (TCal Scale Alt): 37 E6 66 66, expected 39 E6 66 66"},
        {0x98,
         {0x71, 0x1C, 0x01, 0x00},
         "offset 0x98 (TCal Offset Alt): 71 1C 01 00, expected 00 01 1C 71"},
        {0xAF, {0x01}, "offset 0xAC (T Coeff TC[4]): 00 00 00 01, expected 00 00 00 00"},
        {0xF8, {0x80}, "offset 0xF8 (T Coeff TC[23]): 80 00 00 00, expected 00 00 00 00"},
        {0xFC, {0x00}, "offset 0xFC (End of File): 00 00 00, expected FF 00 00"},
        {0xFE, {0x0D}, "offset 0xFC (End of File): FF 00 0D, expected FF 00 00"},
    };
    for (const auto& c : cases) {
        const Report report = check(changed(c.offset, c.bytes));
        EXPECT_EQ(report.errors, Texts{c.expected}) << "offset " << c.offset;
        EXPECT_EQ(report.warnings, Texts{}) << "offset " << c.offset;
    }
}

// The fields that come from the calibration may hold any value.
TEST(ImageChecks, LeaveTheCalibrationFieldsFree) {
    const struct {
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {0x05, {0xFF, 0xFF, 0xFF}},                          // serial value
        {0x08, {'X', 0x00, 0x7F, 0xFF, 'A', 'B', 'C', 'D'}}, // part number
        {0x10, {0x19, 0x99, 0x12, 0x31}},                    // date
        {0x14, {0x80, 0x7F, 0x00, 0xFF}},                    // range bytes
        {0x28, {0x80, 0x00, 0x00, 0x00}},                    // PC[0]
        {0x64, {0x7F, 0xFF, 0xFF, 0xFF}},                    // PC[15]
        {0x9C, {0xFF, 0xFF, 0xFF, 0xFF}},                    // TC[0]
        {0xA8, {0x12, 0x34, 0x56, 0x78}},                    // TC[3]
    };
    for (const auto& c : cases) {
        const Report report = check(changed(c.offset, c.bytes));
        EXPECT_EQ(report.errors, Texts{}) << "offset " << c.offset;
    }
}

// Both images bypass changed, so the stored checksum no longer fits. Raising a data byte by one
// lowers the checksum needed from 3A to 39 while the image still holds 3A; raising the checksum
// byte leaves 3A needed and 3B stored.
TEST(ImageChecks, ApplyTheChecksumRuleToAllBytes) {
    Image coefficient = example_image();
    ++coefficient.bytes[0x2B]; // lowest byte of PC[0]
    Image checksum = example_image();
    ++checksum.bytes[0xFF];
    EXPECT_EQ(check(coefficient).errors,
              Texts{"offset 0xFF (Checksum): image checksum is 3A, expected 39"});
    EXPECT_EQ(check(checksum).errors,
              Texts{"offset 0xFF (Checksum): image checksum is 3B, expected 3A"});
}

// Each problem carries the offset and the name of the image field it is
// about, whatever closer label its text gives.
TEST(ImageChecks, GiveEachProblemItsFieldApart) {
    // changed fits the checksum to the new serial byte, and the date byte written after it breaks
    // the sum again. The date then reads 2026033A, whose A is no decimal digit, so one image gives
    // two errors and a warning.
    Image image = changed(0x04, {0x00});
    image.bytes[0x13] = 0x3A; // no date, and the checksum no longer fits
    Problems errors;
    Problems warnings;
    check_image(image.bytes, errors, warnings);
    // A wrong count has to stop the test here, because the table below binds references to
    // errors[0], errors[1] and warnings[0].
    ASSERT_EQ(errors.size(), 2u);
    ASSERT_EQ(warnings.size(), 1u);
    const struct {
        const Problem& problem;
        int offset;
        const char* field;
    } cases[] = {
        {errors[0], 0xFF, "Checksum"},
        {errors[1], 0x04, "Serial Number"},
        {warnings[0], 0x10, "Calibration Date"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.problem.offset, c.offset) << c.problem.text;
        EXPECT_EQ(c.problem.field, c.field) << c.problem.text;
        EXPECT_EQ(c.problem.line, 0) << c.problem.text;
    }
}

// The packed value holds one decimal digit per four bits in the order YYYYMMDD. Each row sets
// either text or reason and leaves the other nullptr. The rows for 29 February cover the century
// rule: 2000 is a leap year as a multiple of 400, 1900 is not. All zeros has a reason of its own,
// ahead of the one for year 0000 that 0x00000315 gets.
TEST(CalibrationDate, IsACalendarDateOrSaysWhyNot) {
    const struct {
        std::uint32_t packed;
        const char* text; // when valid
        const char* reason;
    } cases[] = {
        {0x20260315, "15 Mar 2026", nullptr},
        {0x20240229, "29 Feb 2024", nullptr},
        {0x20000229, "29 Feb 2000", nullptr},
        {0x20261231, "31 Dec 2026", nullptr},
        // A two-digit year is packed as written, and is still a date.
        {0x00150515, "15 May 0015", nullptr},
        {0x00000000, nullptr, "all digits zero: the date line's month was not recognised"},
        {0x20230229, nullptr, "Feb 2023 has no day 29"},
        {0x19000229, nullptr, "Feb 1900 has no day 29"},
        {0x20260431, nullptr, "Apr 2026 has no day 31"},
        {0x20260300, nullptr, "Mar 2026 has no day 00"},
        {0x20261301, nullptr, "there is no month 13"},
        {0x20260015, nullptr, "there is no month 00"},
        {0x00000315, nullptr, "there is no year 0000"},
        {0x2026031A, nullptr, "digit A is not decimal"},
        {0xF0260315, nullptr, "digit F is not decimal"},
    };
    for (const auto& c : cases) {
        const CalDate date = decode_cal_date(c.packed);
        // A null pointer in the row stands for an empty string, so a valid date must carry no
        // reason and an invalid one no text. std::hex makes a failure show the packed digits as
        // they read, such as 20230229.
        EXPECT_EQ(date.valid, c.text != nullptr) << std::hex << c.packed;
        EXPECT_EQ(date.text, c.text != nullptr ? c.text : "") << std::hex << c.packed;
        EXPECT_EQ(date.reason, c.reason != nullptr ? c.reason : "") << std::hex << c.packed;
    }
}

// morbelt writes date 0 for a date line whose month it does not recognise;
// the image is still sound.
TEST(CalibrationDate, ThatIsNoDateIsAWarningOnly) {
    // changed refits the checksum to the zeroed date, so an empty error list shows that the date
    // itself does not count as an error.
    const Report report = check(changed(0x10, {0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(report.errors, Texts{});
    EXPECT_EQ(report.warnings, Texts{"offset 0x10 (Calibration Date): 00000000 is not a "
                                     "calendar date (all digits zero: the date line's month "
                                     "was not recognised)"});
}

} // namespace
} // namespace morbelt
