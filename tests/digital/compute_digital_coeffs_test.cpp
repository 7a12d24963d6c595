/*
 * Checks the arithmetic that turns analog coefficients into 32-bit integers, from the rounding
 * helper up to whole records. A test fills a record, usually starting from zeros, and passes it to
 * compute_digital_coeffs with an image whose scale factors are already set, because the
 * computation divides by the factors it finds there. Slot 4 * a + b of the digital pc array
 * belongs to pc[a][b] of the record. The cases cover exact results, the replacement of a low
 * prescale, zero coefficients beside infinite factors, values too large for 32 bits, and which
 * bytes of the image may change.
 */
#include "digital/compute_digital_coeffs.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "digital_test_support.h"

namespace morbelt {
namespace {

// Stands for two things: the result for a value that does not fit, and an ordinary result for
// values that round to -2147483648. Only fits_int32 tells them apart.
constexpr std::int32_t INT32_LOW = std::numeric_limits<std::int32_t>::min();

// With no offsets and no coefficients set, a test fills in just the fields whose effect it
// examines. The zero m counts as too low and is replaced, and a zero span wipes out its
// coefficients, so tests set these where they matter.
AnalogCoeffs zero_record() {
    AnalogCoeffs r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// An image whose scale factors stand as the builder leaves them, 2^-12.
DigitalCoeffs scaled_image() {
    DigitalCoeffs image;
    std::memset(&image, 0, sizeof image);
    // Must be set before the computation, which would otherwise divide by zero.
    image.pcal_scale_std = std::bit_cast<float>(SCALE_STD_BITS);
    image.tcal_scale_std = std::bit_cast<float>(SCALE_STD_BITS);
    return image;
}

// Works on a copy of the record.
DigitalCoeffs computed(AnalogCoeffs record) {
    DigitalCoeffs image = scaled_image();
    compute_digital_coeffs(record, image);
    return image;
}

// Compares slot by slot, so that a failure names the slot, and leaves out the slots that the
// computation does not write.
void expect_same_coefficients(const DigitalCoeffs& a, const DigitalCoeffs& b) {
    for (int k = 0; k < TC_COMPUTED; ++k) {
        EXPECT_EQ(a.tc[k], b.tc[k]) << "tc[" << k << "]";
    }
    for (int k = 0; k < PC_COMPUTED; ++k) {
        EXPECT_EQ(a.pc[k], b.pc[k]) << "pc[" << k << "]";
    }
}

struct RoundCase {
    double x;
    std::int32_t expected;
    bool fits = true; // the lowest value is the nearest integer, not a mark
};

TEST(DigitalRoundToInt, NearestWithHalvesAwayFromZero) {
    const double inf = std::numeric_limits<double>::infinity();
    // 0.49999999999999994 is the largest double below one half; adding 0.5 and truncating would
    // wrongly give 1, since that sum rounds up to 1.0. At the upper end 2147483647.4 still rounds
    // to the largest integer, while 2147483647.5 rounds to 2147483648 and no longer fits. The
    // range is not symmetric, so the matching negative value -2147483647.5 does fit.
    const RoundCase cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.5, 1},
        {-0.5, -1},
        {1.5, 2},
        {-1.5, -2},
        {-0.0, 0},
        {0.0, 0},
        {0.49999999999999994, 0},
        {-0.49999999999999994, 0},
        {4.9406564584124654e-324, 0},
        {2.4999999999999996, 2},
        {145.6356, 146},
        {-145.6356, -146},
        {2147483646.5, 2147483647},
        {2147483647.4, 2147483647},
        {2147483647.5, INT32_LOW, false},
        {-2147483647.5, INT32_LOW}, // rounds to the lowest value, which fits
        {-2147483648.4, INT32_LOW},
        {-2147483648.5, INT32_LOW, false}, // rounds to -2147483649
        {1e300, INT32_LOW, false},
        {-1e300, INT32_LOW, false},
        {inf, INT32_LOW, false},
        {-inf, INT32_LOW, false},
        {std::numeric_limits<double>::quiet_NaN(), INT32_LOW, false},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(round_to_int(c.x), c.expected) << "x = " << c.x;
        EXPECT_EQ(fits_int32(c.x), c.fits) << "x = " << c.x;
    }
}

TEST(DigitalCompute, WorkedExample) {
    AnalogCoeffs r = zero_record();
    // Below the minimum, so the computation has to put STD_PRESCALE in its place.
    r.m = 0.0;
    r.pf0 = 500.0;
    r.tf0 = 1000.0;
    r.p_span = 2.0;
    r.t_span = 1.0;
    r.tc[1] = 1.0;
    r.pc[1][1] = 1.0;

    DigitalCoeffs image = scaled_image();
    compute_digital_coeffs(r, image);

    EXPECT_EQ(r.m, STD_PRESCALE);
    // tc[1] = 1 gives 1 / 2^-12 = 4096 in slot 1, and the offset adds -4096 * STD_PRESCALE * 1000,
    // about -145.6, to slot 0. pc[1][1] = 1 with p_span 2 gives 8192 in slot 5. Its offset
    // products go to the lower slots: -8192 * STD_PRESCALE * 1000, about -291.3, in slot 4, the
    // same with pf0 = 500, about -145.6, in slot 1, and the product of both offsets, about 5.18,
    // in slot 0.
    const std::int32_t tc[] = {-146, 4096, 0, 0};
    const std::int32_t pc[] = {5, -146, 0, 0, -291, 8192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < TC_COMPUTED; ++k) {
        EXPECT_EQ(image.tc[k], tc[k]) << "tc[" << k << "]";
    }
    for (int k = 0; k < PC_COMPUTED; ++k) {
        EXPECT_EQ(image.pc[k], pc[k]) << "pc[" << k << "]";
    }

    // The values before rounding, each the one that its slot was rounded from.
    const DigitalQuotients q =
        digital_quotients(r, prescale_used(0.0), image.pcal_scale_std, image.tcal_scale_std);
    EXPECT_NEAR(q.tc[0], -145.6356, 1e-4);
    EXPECT_NEAR(q.pc[0], 5.1782, 1e-4);
    EXPECT_NEAR(q.pc[4], -291.2711, 1e-4);
    for (int k = 0; k < TC_COMPUTED; ++k) {
        EXPECT_EQ(round_to_int(q.tc[k]), tc[k]) << "tc[" << k << "]";
    }
    for (int k = 0; k < PC_COMPUTED; ++k) {
        EXPECT_EQ(round_to_int(q.pc[k]), pc[k]) << "pc[" << k << "]";
    }
}

// With no offsets, the standard prescale and unit spans, each digital
// coefficient is the analog one in units of 2^-12.
TEST(DigitalCompute, IdentityScalesEachCoefficientBy4096) {
    AnalogCoeffs r = zero_record();
    r.m = STD_PRESCALE;
    r.p_span = 1.0;
    r.t_span = 1.0;
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            // A different value in each slot reveals swapped indices. With k = 4 * a + b the
            // digital value is 0.25 * (k - 10) * 4096 = 1024 * (k - 10), so slot 0 holds -10240
            // and slot 10 holds 0. The products are whole numbers, which keeps rounding out of
            // this test.
            r.pc[a][b] = 0.25 * (4 * a + b - 10); // pc[2][3] = 0.25
        }
    }
    for (int k = 0; k < 4; ++k) {
        r.tc[k] = -1.5 + 0.75 * (k - 2); // tc[2] = -1.5
    }

    const DigitalCoeffs image = computed(r);

    EXPECT_EQ(image.pc[11], 1024);
    EXPECT_EQ(image.tc[2], -6144);
    for (int k = 0; k < PC_COMPUTED; ++k) {
        EXPECT_EQ(image.pc[k], 1024 * (k - 10)) << "pc[" << k << "]";
    }
    const std::int32_t tc[] = {-12288, -9216, -6144, -3072};
    for (int k = 0; k < TC_COMPUTED; ++k) {
        EXPECT_EQ(image.tc[k], tc[k]) << "tc[" << k << "]";
    }
}

TEST(DigitalCompute, UsesTheScaleFactorsStandingInTheImage) {
    AnalogCoeffs r = zero_record();
    r.m = STD_PRESCALE;
    r.p_span = 1.0;
    r.t_span = 1.0;
    r.pc[1][2] = 1.0;
    r.tc[3] = 1.0;

    DigitalCoeffs image = scaled_image();
    // Two different factors show that each array uses its own: 1 / 2^-11 = 2048 for pc and 1 /
    // 2^-10 = 1024 for tc. Coefficient pc[1][2] is found in slot 4 * 1 + 2 = 6.
    image.pcal_scale_std = 0x1p-11f;
    image.tcal_scale_std = 0x1p-10f;
    compute_digital_coeffs(r, image);

    EXPECT_EQ(image.pc[6], 2048);
    EXPECT_EQ(image.tc[3], 1024);
}

TEST(DigitalCompute, PrescaleBelowTheMinimumIsReplaced) {
    AnalogCoeffs standard = test::sample_record();
    standard.m = STD_PRESCALE;
    const DigitalCoeffs expected = computed(standard);

    // -STD_PRESCALE shows that the signed value is compared and not its magnitude. The last entry
    // is the largest double below the minimum, the closest a value can come and still be replaced.
    const double low_values[] = {0.0,           -0.0,   -1.0,
                                 -STD_PRESCALE, 9.9e-8, std::nextafter(MIN_PRESCALE, 0.0)};
    for (double m : low_values) {
        // The hexadecimal form shows the exact value; in the default decimal form the last entry
        // would print like the minimum itself.
        SCOPED_TRACE(testing::Message() << "m = " << std::hexfloat << m);
        AnalogCoeffs low = test::sample_record();
        low.m = m;
        DigitalCoeffs image = scaled_image();
        // Called directly and not through computed(), which works on a copy and would hide the
        // change to m.
        compute_digital_coeffs(low, image);
        EXPECT_EQ(low.m, STD_PRESCALE);
        expect_same_coefficients(image, expected);
    }
}

TEST(DigitalCompute, PrescaleOfExactlyTheMinimumIsUsedAsRead) {
    AnalogCoeffs r = zero_record();
    // Together with the nextafter case of the previous test this fixes the boundary: the
    // replacement applies strictly below 1e-7. The offsets are zero, so tc[1] holds a single term
    // that depends directly on m.
    r.m = 1e-7;
    r.t_span = 1.0;
    r.tc[1] = 1.0;

    DigitalCoeffs image = scaled_image();
    compute_digital_coeffs(r, image);

    EXPECT_EQ(r.m, 1e-7);
    // 1e-7 * 4096 / STD_PRESCALE = 11.52; the standard prescale would give 4096.
    EXPECT_EQ(image.tc[1], 12);
}

TEST(DigitalCompute, ZeroCoefficientsGiveZeroWhateverTheRest) {
    AnalogCoeffs r = zero_record();
    // Finite but extreme values, with negative offset and span, none of which may turn a zero
    // coefficient into anything else.
    r.m = 4.2e-3;
    r.pf0 = -12345.0;
    r.tf0 = 678.0;
    r.p_span = 1e9;
    r.t_span = -3.0;

    const DigitalCoeffs image = computed(r);

    for (int k = 0; k < TC_COMPUTED; ++k) {
        EXPECT_EQ(image.tc[k], 0) << "tc[" << k << "]";
    }
    for (int k = 0; k < PC_COMPUTED; ++k) {
        EXPECT_EQ(image.pc[k], 0) << "pc[" << k << "]";
    }
}

struct OverflowCase {
    const char* name;
    double m;
    double pf0;
    double tf0;
    double p_span;
    double t_span;
};

// Zero coefficients stay zero where a span, or a power of the prescale or of an
// offset, is infinite and IEEE arithmetic would make each term NaN.
TEST(DigitalCompute, ZeroCoefficientsGiveZeroWhereTheRestOverflows) {
    const double inf = std::numeric_limits<double>::infinity();
    // Zero times infinity is NaN, and round_to_int turns NaN into INT32_LOW, so a term that was
    // not skipped would show up as that value. Finite inputs reach infinity too: 1e200 squared is
    // 1e400, beyond the largest double of about 1.8e308.
    const OverflowCase cases[] = {
        {"infinite spans", STD_PRESCALE, 500.0, 1000.0, inf, -inf},
        {"prescale whose powers overflow", 1e200, 500.0, 1000.0, 2.0, 1.0},
        {"offsets whose powers overflow", STD_PRESCALE, 1e200, -1e200, 2.0, 1.0},
        {"infinite prescale and offsets", inf, inf, -inf, 1.0, 1.0},
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnalogCoeffs r = zero_record();
        r.m = c.m;
        r.pf0 = c.pf0;
        r.tf0 = c.tf0;
        r.p_span = c.p_span;
        r.t_span = c.t_span;

        const DigitalCoeffs image = computed(r);

        for (int k = 0; k < TC_COMPUTED; ++k) {
            EXPECT_EQ(image.tc[k], 0) << "tc[" << k << "]";
        }
        for (int k = 0; k < PC_COMPUTED; ++k) {
            EXPECT_EQ(image.pc[k], 0) << "pc[" << k << "]";
        }
    }
}

// Offsets whose cubes overflow multiply only zero coefficients here, so the
// constant terms come out as they would for any offset.
TEST(DigitalCompute, ZeroHigherCoefficientsLeaveConstantTermsWhenOffsetsOverflow) {
    AnalogCoeffs r = zero_record();
    r.m = STD_PRESCALE;
    // The square, 1e240, is still a finite double, but the cube, 1e360, is not, so only the
    // highest powers overflow. The constant terms use no power of an offset: 1.0 gives 4096 and
    // -0.5 gives -2048.
    r.pf0 = 1e120;
    r.tf0 = -1e120;
    r.p_span = 1.0;
    r.t_span = 1.0;
    r.pc[0][0] = 1.0;
    r.tc[0] = -0.5;

    const DigitalCoeffs image = computed(r);

    EXPECT_EQ(image.pc[0], 4096);
    EXPECT_EQ(image.tc[0], -2048);
    for (int k = 1; k < PC_COMPUTED; ++k) {
        EXPECT_EQ(image.pc[k], 0) << "pc[" << k << "]";
    }
    for (int k = 1; k < TC_COMPUTED; ++k) {
        EXPECT_EQ(image.tc[k], 0) << "tc[" << k << "]";
    }
}

TEST(DigitalCompute, PressureAndTemperatureAreIndependent) {
    const AnalogCoeffs base = test::sample_record();
    const DigitalCoeffs reference = computed(base);

    AnalogCoeffs other_tc = base;
    other_tc.tc[0] = -7.0;
    other_tc.tc[3] = 2.0e3;
    const DigitalCoeffs with_other_tc = computed(other_tc);
    // The first comparison proves that the change had an effect; without it the second, which
    // expects the other array to stay the same, would say little.
    EXPECT_NE(std::memcmp(with_other_tc.tc, reference.tc, sizeof reference.tc), 0);
    EXPECT_EQ(std::memcmp(with_other_tc.pc, reference.pc, sizeof reference.pc), 0);

    AnalogCoeffs other_pc = base;
    other_pc.pc[0][0] = -1.0;
    other_pc.pc[2][1] = 40.0;
    const DigitalCoeffs with_other_pc = computed(other_pc);
    EXPECT_NE(std::memcmp(with_other_pc.pc, reference.pc, sizeof reference.pc), 0);
    EXPECT_EQ(std::memcmp(with_other_pc.tc, reference.tc, sizeof reference.tc), 0);
}

TEST(DigitalCompute, OnlyTheComputedSlotsAreWritten) {
    DigitalCoeffs image = scaled_image();
    // The pattern makes a write to an unused slot visible, even a write of zero. The snapshot has
    // to be taken after the fill and before the computation.
    std::memset(image.pc, 0x5A, sizeof image.pc);
    std::memset(image.tc, 0x5A, sizeof image.tc);
    const test::ImageBytes before = test::bytes_of(image);

    AnalogCoeffs r = test::sample_record();
    compute_digital_coeffs(r, image);
    const test::ImageBytes after = test::bytes_of(image);

    const std::size_t pc_begin = offsetof(DigitalCoeffs, pc);
    const std::size_t pc_end = pc_begin + PC_COMPUTED * sizeof(std::int32_t);
    const std::size_t tc_begin = offsetof(DigitalCoeffs, tc);
    const std::size_t tc_end = tc_begin + TC_COMPUTED * sizeof(std::int32_t);
    // Goes through the image byte by byte, so the scale factors and the other fields are covered
    // along with the unused slots of pc and tc.
    for (std::size_t i = 0; i < DIGITAL_IMAGE_SIZE; ++i) {
        const bool computed_slot = (i >= pc_begin && i < pc_end) || (i >= tc_begin && i < tc_end);
        if (!computed_slot) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
}

// A coefficient too large for 32 bits marks its own slot and no other.
TEST(DigitalCompute, OutOfRangeCoefficientMarksOnlyItsSlot) {
    AnalogCoeffs r = zero_record();
    r.m = STD_PRESCALE;
    r.p_span = 1.0;
    r.t_span = 1.0;
    r.pc[0][0] = 1.0;
    // Beyond the 32-bit limit of 2147483647. The offsets are zero, so this coefficient adds
    // nothing to lower slots, and the mark can appear in slot 15 only.
    r.pc[3][3] = 1e6; // 4.096e9
    r.tc[0] = -1e6;   // -4.096e9
    r.tc[1] = 0.5;

    const DigitalCoeffs image = computed(r);

    EXPECT_EQ(image.pc[15], INT32_LOW);
    EXPECT_EQ(image.pc[0], 4096);
    for (int k = 1; k < PC_COMPUTED - 1; ++k) {
        EXPECT_EQ(image.pc[k], 0) << "pc[" << k << "]";
    }
    EXPECT_EQ(image.tc[0], INT32_LOW);
    EXPECT_EQ(image.tc[1], 2048);
    EXPECT_EQ(image.tc[2], 0);
    EXPECT_EQ(image.tc[3], 0);
}

} // namespace
} // namespace morbelt
