/*
 * Checks how build_digital_coeffs turns an AnalogCoeffs record into a finished DigitalCoeffs
 * image. Most tests take sample_record(), change the fields of interest, run the builder through
 * built() and compare fields or raw bytes. The serial number and date encoders are also called
 * directly with tables of texts, and one more test for each shows that its result reaches the
 * image. The remaining tests look at the image as a whole: constant fields, checksum, independence
 * from what the image held before, the one change made to the record, and the log output with and
 * without an open log.
 */
#include "digital/build_digital_coeffs.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "digital/compute_digital_coeffs.h"
#include "digital_test_support.h"

namespace morbelt {
namespace {

using test::bytes_of;
using test::expect_bytes;
using test::ImageBytes;
using test::sample_record;
using test::set_text;

// Works on a copy of the record.
DigitalCoeffs built(AnalogCoeffs record) {
    DigitalCoeffs image;
    // Zeroing gives the image a known start, so a field the builder skipped would show as zero;
    // PriorContentDoesNotMatter repeats the build over another fill pattern to catch such a skip.
    std::memset(&image, 0, sizeof image);
    // The builder takes the record by reference and may replace its m, which is why this helper
    // receives a copy and can be called with const records.
    build_digital_coeffs(record, image);
    return image;
}

struct SerialCase {
    const char* text;
    std::uint32_t expected;
};

TEST(DigitalSerialNumber, ReadsAtMostSixHexCharactersUnderTheFixedTopByte) {
    // Leading white space does not use up the six characters: the tab before "ABcdEf" still leaves
    // room for six digits. Reading stops at the first character that is not a hexadecimal digit,
    // so "12G4" gives 0x12. A sign is accepted: "-1" becomes 0xFFFFFFFF, and its low 24 bits,
    // FFFFFF, land under the top byte 0x0D.
    const SerialCase cases[] = {
        {"123456\n", 0x0D123456u},   {"12345678\n", 0x0D123456u}, {"  ab12\n", 0x0D00AB12u},
        {"\tABcdEf\n", 0x0DABCDEFu}, {"-1\n", 0x0DFFFFFFu},       {"+7F\n", 0x0D00007Fu},
        {"0x12AB\n", 0x0D0012ABu}, // the prefix counts toward the six characters
        {"0x123456\n", 0x0D001234u}, {"12G4\n", 0x0D000012u},     {"FFFFFF\n", 0x0DFFFFFFu},
        {"SN-1234\n", 0x0D000000u}, // no hexadecimal number
        {"\n", 0x0D000000u},         {"", 0x0D000000u},
    };
    for (const SerialCase& c : cases) {
        EXPECT_EQ(encode_serial_number(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(DigitalSerialNumber, IsStoredFromTheRecordText) {
    AnalogCoeffs r = sample_record();
    set_text(r.serial_text, " 00c0Fe\n");
    EXPECT_EQ(built(r).serial_number, 0x0D00C0FEu);
}

struct DateCase {
    const char* text;
    std::uint32_t expected;
};

TEST(DigitalCalDate, PacksTheDecimalDigitsAsHex) {
    // The result reads as year, month and day when printed in hexadecimal: "1 jul 2016" becomes
    // the digits 20160701 and then the number 0x20160701. An unknown month or a missing day makes
    // the whole value 0, while a missing year only leaves its digits zero. In the last case the
    // digits "-2010315" are read as -0x02010315, which is 0xFDFEFCEB in 32 bits.
    const DateCase cases[] = {
        {"15 Mar 2015\n", 0x20150315u},
        {"1 jul 2016\n", 0x20160701u},
        {"30 JUN 2016\n", 0x20160630u},
        {"9 Aug 2013\n", 0x20130809u},
        {"15 May 15\n", 0x00150515u}, // no century added
        {"15 Xyz 2015\n", 0u},
        {"2015-03-15\n", 0u}, // month word "15-"
        {"  7   Dec   1999\n", 0x19991207u},
        {"07Feb2001\n", 0x20010207u},
        {"31 January 2020\n", 0x00000131u}, // "Jan", then "uary" is no year
        {"15 Mar\n", 0x00000315u},          // no year read
        {"Mar 2015\n", 0u},                 // no day read
        {"\n", 0u},
        {"", 0u},
        // A negative day leaves "201503-5": the hexadecimal read stops at '-'.
        {"-5 Mar 2015\n", 0x00201503u},
        // A negative year leaves "-2010315", read as a signed hexadecimal number.
        {"15 Mar -201\n", 0xFDFEFCEBu},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(encode_cal_date(c.text), c.expected) << '"' << c.text << '"';
    }
}

struct MonthCase {
    const char* word;
    int month;
};

// Only the letters that tell the months apart are examined, in either case.
TEST(DigitalCalDate, MonthFromItsDistinguishingLetters) {
    // Shortened and misspelt words pin down which letter decides. A third letter 'r' picks March
    // over May and April over August, and a third letter 'l' picks July even in "Jxl". Without a
    // deciding letter the result falls back to one month: "J" is 1, "Ju" is 6, "M" is 5 and "A" is
    // 8.
    const MonthCase cases[] = {
        {"Jan", 1}, {"Feb", 2}, {"Mar", 3},  {"Apr", 4},  {"May", 5},  {"Jun", 6}, {"Jul", 7},
        {"Aug", 8}, {"Sep", 9}, {"Oct", 10}, {"Nov", 11}, {"Dec", 12}, {"mxr", 3}, {"Jxl", 7},
        {"jUx", 6}, {"J", 1},   {"Ju", 6},   {"M", 5},    {"A", 8},    {"axR", 4}, {"f", 2},
        {"s", 9},   {"o", 10},  {"n", 11},   {"d", 12},   {"X", 0},    {"1", 0},   {"-", 0},
    };
    for (const MonthCase& c : cases) {
        const std::string text = "20 " + std::string(c.word) + " 2010\n";
        // 0x20100020 is day 20 of year 2010 with the month byte left at zero. The sum writes the
        // month as two decimal digits in hexadecimal: 12 gives 1 * 16 + 2 = 0x12, and times 0x100
        // it makes 0x20101220.
        const std::uint32_t expected =
            c.month == 0
                ? 0u
                : 0x20100020u +
                      static_cast<std::uint32_t>(c.month / 10 * 16 + c.month % 10) * 0x100u;
        EXPECT_EQ(encode_cal_date(text.c_str()), expected) << '"' << c.word << '"';
    }
}

TEST(DigitalCalDate, IsStoredFromTheRecordText) {
    AnalogCoeffs r = sample_record();
    set_text(r.cal_date_text, "30 Nov 2021\n");
    EXPECT_EQ(built(r).cal_date, 0x20211130u);
}

struct PartNumberCase {
    const char* xducer_type;
    std::uint8_t expected[8];
};

TEST(DigitalPartNumber, FirstWordOfAtMostEightCharacters) {
    // Eight characters fill the field completely and leave no terminating zero, so the comparison
    // below uses memcmp over 8 bytes and not a string comparison. Shorter words are padded with
    // zeros, and leading blanks are skipped before the word starts.
    const PartNumberCase cases[] = {
        {"ABC", {0x41, 0x42, 0x43, 0, 0, 0, 0, 0}},
        {"ABCDEFGHIJ", {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}},
        {"ABCDEFGH", {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"  XY Z", {0x58, 0x59, 0, 0, 0, 0, 0, 0}},
    };
    for (const PartNumberCase& c : cases) {
        AnalogCoeffs r = sample_record();
        set_text(r.xducer_type, c.xducer_type);
        const DigitalCoeffs image = built(r);
        EXPECT_EQ(std::memcmp(image.part_number, c.expected, 8), 0) << '"' << c.xducer_type << '"';
    }
}

struct RangeCase {
    std::int16_t p_min, p_max, t_min, t_max;
    // In the order p_min, p_max, t_min, t_max.
    std::uint8_t expected[4];
};

// Truncation toward zero, then the low 8 bits.
TEST(DigitalRangeBytes, DividedAndWrappedToAByte) {
    // Pressures are divided by 1000 and temperatures by 5. For example 1500 / 5 = 300 = 0x12C
    // keeps 0x2C, and -32768 / 5 = -6553 = 0xE667 in 16 bits keeps 0x67. The row with -999 and -4
    // tells truncation from rounding down, which would give 0xFF.
    const RangeCase cases[] = {
        {-1000, 32767, -40, 1500, {0xFF, 0x20, 0xF8, 0x2C}},
        {-999, 999, -4, 4, {0x00, 0x00, 0x00, 0x00}},
        {0, 30000, -5, 125, {0x00, 0x1E, 0xFF, 0x19}},
        {-32768, 255, -32768, 32767, {0xE0, 0x00, 0x67, 0x99}},
    };
    for (const RangeCase& c : cases) {
        AnalogCoeffs r = sample_record();
        r.p_min = c.p_min;
        r.p_max = c.p_max;
        r.t_min = c.t_min;
        r.t_max = c.t_max;
        const DigitalCoeffs image = built(r);
        EXPECT_EQ(image.p_min, c.expected[0]) << c.p_min;
        EXPECT_EQ(image.p_max, c.expected[1]) << c.p_max;
        EXPECT_EQ(image.t_min, c.expected[2]) << c.t_min;
        EXPECT_EQ(image.t_max, c.expected[3]) << c.t_max;
    }
}

TEST(DigitalImage, FixedFieldsOfEveryImage) {
    // This record has no usable serial number, part number or date and has the lowest range
    // values, so a constant field that depended on the input would differ between the two passes.
    AnalogCoeffs odd = sample_record();
    set_text(odd.serial_text, "zz\n");
    set_text(odd.xducer_type, "");
    set_text(odd.cal_date_text, "\n");
    odd.p_min = odd.p_max = odd.t_min = odd.t_max = -32768;
    for (const AnalogCoeffs& r : {sample_record(), odd}) {
        const DigitalCoeffs image = built(r);
        EXPECT_EQ(image.file_type[0], 0x0D01);
        EXPECT_EQ(image.file_type[1], 0x0123);
        EXPECT_EQ(image.serial_number >> 24, 0x0Du);

        // Comparing raw bytes at fixed offsets checks the layout as well as the values: a field
        // that moved or changed size fails here, although reading it by name would still work.
        const ImageBytes bytes = bytes_of(image);
        // Host order, least significant byte first.
        expect_bytes(bytes, 24,
                     {0x01, 0x03, 0x03, 0x03, 0x00, 0x00, 0x80, 0x39, 0x66, 0x34, 0x8D, 0x37, 0x00,
                      0x00, 0x00, 0x00});
        expect_bytes(bytes, 140,
                     {0x02, 0x03, 0x00, 0x03, 0x00, 0x00, 0x80, 0x39, 0x66, 0x66, 0xE6, 0x39, 0x71,
                      0x1C, 0x01, 0x00});
        expect_bytes(bytes, 252, {0xFF, 0x00, 0x00});
        EXPECT_EQ(image.pcal_scale_std, 0x1p-12f);
        EXPECT_EQ(image.tcal_scale_std, 0x1p-12f);

        // The arrays are longer than the part the computation fills; the slots behind it must hold
        // zero.
        for (int k = PC_COMPUTED; k < 25; ++k) {
            EXPECT_EQ(image.pc[k], 0) << "pc[" << k << "]";
        }
        for (int k = TC_COMPUTED; k < 24; ++k) {
            EXPECT_EQ(image.tc[k], 0) << "tc[" << k << "]";
        }
    }
}

TEST(DigitalImage, CoefficientsAreThoseOfTheComputation) {
    AnalogCoeffs for_build = sample_record();
    for_build.m = 0.0; // replaced on the way
    DigitalCoeffs image;
    build_digital_coeffs(for_build, image);

    AnalogCoeffs for_compute = sample_record();
    for_compute.m = 0.0;
    // The copy brings along the two scale factors, which compute_digital_coeffs reads from the
    // image. Clearing the coefficients afterwards makes sure that the values compared below come
    // from the second computation and not from the copy.
    DigitalCoeffs expected = image;
    std::memset(expected.pc, 0, sizeof expected.pc);
    std::memset(expected.tc, 0, sizeof expected.tc);
    compute_digital_coeffs(for_compute, expected);

    EXPECT_EQ(std::memcmp(image.pc, expected.pc, sizeof image.pc), 0);
    EXPECT_EQ(std::memcmp(image.tc, expected.tc, sizeof image.tc), 0);
    EXPECT_EQ(for_build.m, STD_PRESCALE);
    // Two arrays of zeros would also compare equal, so these lines make sure that there was
    // something to compare.
    EXPECT_NE(image.pc[0], 0);
    EXPECT_NE(image.tc[0], 0);
}

TEST(DigitalImage, RecordChangesOnlyInTheReplacedPrescale) {
    AnalogCoeffs r = sample_record();
    // A negative prescale is below the minimum and forces the replacement. Comparing the two
    // records as bytes then shows a change in any other field too.
    r.m = -1.0;
    AnalogCoeffs expected = r;
    expected.m = STD_PRESCALE;
    DigitalCoeffs image;
    build_digital_coeffs(r, image);
    EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
}

TEST(DigitalImage, ChecksumMakesTheByteSumZero) {
    // The second record differs in serial number, part number, one coefficient and a span, so a
    // constant checksum byte could not satisfy both passes.
    AnalogCoeffs varied = sample_record();
    set_text(varied.serial_text, "FEDCBA\n");
    set_text(varied.xducer_type, "P9-XTRA1");
    varied.pc[2][2] = -123.456;
    varied.t_span = 3.5;
    for (const AnalogCoeffs& r : {sample_record(), varied}) {
        const ImageBytes bytes = bytes_of(built(r));
        EXPECT_EQ(test::byte_sum(bytes), 0u);
    }
}

TEST(DigitalImage, PriorContentDoesNotMatter) {
    // Each build gets its own record because the builder may write to m; sharing one could give
    // the second build different input.
    AnalogCoeffs r1 = sample_record();
    AnalogCoeffs r2 = sample_record();
    DigitalCoeffs cleared;
    DigitalCoeffs filled;
    std::memset(&cleared, 0x00, sizeof cleared);
    std::memset(&filled, 0xAA, sizeof filled);
    build_digital_coeffs(r1, cleared);
    build_digital_coeffs(r2, filled);
    EXPECT_EQ(bytes_of(cleared), bytes_of(filled));
}

TEST(DigitalImage, ShortTextsLeaveNoTraceOfEarlierContent) {
    AnalogCoeffs r = sample_record();
    set_text(r.xducer_type, "Q");
    DigitalCoeffs image;
    // A non-zero fill, so that the seven bytes after 'Q' are zero only if the builder wrote them.
    std::memset(&image, 0xAA, sizeof image);
    build_digital_coeffs(r, image);
    const std::uint8_t expected[8] = {'Q', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image.part_number, expected, 8), 0);
}

TEST(DigitalImage, ReturnsZeroAndLogsItsProgress) {
    // The capture must be in place before the build, and its destructor closes the log again so
    // that later tests start without one.
    test::LogCapture log;
    ASSERT_TRUE(log.is_open());
    AnalogCoeffs r = sample_record();
    DigitalCoeffs image;
    EXPECT_EQ(build_digital_coeffs(r, image), 0);
    EXPECT_EQ(log.text(), "Calculating Digital Coeffs ... Done\r\n");
}

TEST(DigitalImage, BuildsWithoutALog) {
    // The test is meaningful only if no earlier test left its log open, so this stops it at once
    // in that case.
    ASSERT_EQ(log_file, nullptr);
    AnalogCoeffs r = sample_record();
    DigitalCoeffs image;
    EXPECT_EQ(build_digital_coeffs(r, image), 0);
    EXPECT_EQ(image.file_type[0], 0x0D01);
}

} // namespace
} // namespace morbelt
