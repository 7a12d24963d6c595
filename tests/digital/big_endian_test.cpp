/*
 * Tests the byte swaps for 16-bit, 32-bit and float values, then the conversion of a whole digital
 * image in place. Most image tests start from one built sample, convert it and compare raw bytes
 * at fixed offsets, so they check the layout as well as the swapping. Floats are compared as bit
 * patterns, because a swapped float is often a NaN or a subnormal that float comparison would
 * misjudge. The expected bytes assume a little-endian host.
 */
#include "digital/big_endian.h"

#include <bit>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "digital/build_digital_coeffs.h"
#include "digital_test_support.h"

namespace morbelt {
namespace {

using test::bytes_of;
using test::expect_bytes;
using test::ImageBytes;

std::uint32_t bits_of(float f) {
    return std::bit_cast<std::uint32_t>(f);
}
float float_of(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Copies the bits out through a reference, so the field is never loaded as a float; on some
// targets, such as x87, such a load can turn a signalling NaN into a quiet one.
std::uint32_t stored_bits(const float& field) {
    std::uint32_t bits;
    std::memcpy(&bits, &field, sizeof bits);
    return bits;
}

// The counterpart of stored_bits: it plants a pattern without a float assignment that might alter
// it.
void store_bits(float& field, std::uint32_t bits) {
    std::memcpy(&field, &bits, sizeof bits);
}

// Returns an image in host order with its checksum already set, ready for to_big_endian.
DigitalCoeffs built_sample() {
    AnalogCoeffs r = test::sample_record();
    DigitalCoeffs image;
    build_digital_coeffs(r, image);
    return image;
}

TEST(DigitalSwap, ReversesTheBytesOfIntegers) {
    EXPECT_EQ(swap16(0x0D01), 0x010D);
    EXPECT_EQ(swap16(0x0123), 0x2301);
    EXPECT_EQ(swap16(0xFF00), 0x00FF);
    EXPECT_EQ(swap32(0x00011C71u), 0x711C0100u);
    EXPECT_EQ(swap32(0x12345678u), 0x78563412u);
    EXPECT_EQ(swap32(0xFFFFFFFFu), 0xFFFFFFFFu);
    // With the top bit set, a shift that extended the sign would smear ones into the upper bytes.
    EXPECT_EQ(swap32(0x80000001u), 0x01000080u);
}

// Patterns chosen so that one side of each swap is subnormal, zero or NaN:
// all must come through bit for bit.
TEST(DigitalSwap, FloatBitsAreMovedUntouched) {
    const std::uint32_t patterns[] = {
        0x39800000u, // 2^-12; swapped, a subnormal
        0x378D3466u, 0x39E66666u,
        0x00000001u, // smallest subnormal
        0x00008039u, // subnormal
        0x80000000u, // -0
        0x7FC00000u, // quiet NaN; swapped, a subnormal
        0x0000C07Fu,
        0x7F800000u, // infinity
    };
    for (std::uint32_t p : patterns) {
        const float swapped = swap_float(float_of(p));
        // Compared as integers: as floats, a NaN would differ from itself and -0 would equal +0.
        // Swapping again must give back the starting pattern.
        EXPECT_EQ(bits_of(swapped), swap32(p)) << std::hex << p;
        EXPECT_EQ(bits_of(swap_float(swapped)), p) << std::hex << p;
    }

    // 2^-12 is 0x39800000, which a little-endian host stores as 00 00 80 39. After the swap the
    // bytes in memory must read 39 80 00 00.
    const float swapped = swap_float(0x1p-12f);
    unsigned char storage[4];
    std::memcpy(storage, &swapped, sizeof storage);
    EXPECT_EQ(storage[0], 0x39);
    EXPECT_EQ(storage[1], 0x80);
    EXPECT_EQ(storage[2], 0x00);
    EXPECT_EQ(storage[3], 0x00);
}

TEST(DigitalBigEndian, ImageBytesAsWritten) {
    DigitalCoeffs image = built_sample();
    // The expected bytes below are spelled out from these sample values, so the test stops here if
    // the sample changes.
    ASSERT_EQ(image.serial_number, 0x0D123456u);
    ASSERT_EQ(image.cal_date, 0x20150315u);
    // The bytes of -1 are all FF and look the same in either order; the 1 beside it shows that the
    // order really changes. These edits leave the checksum stale, which does not matter here
    // because no sum is taken.
    image.pc[3] = -1;
    image.pc[4] = 1;
    const ImageBytes before = bytes_of(image);
    to_big_endian(image);
    const ImageBytes after = bytes_of(image);

    // Two separate 16-bit fields: swapping them as one 32-bit value would also exchange their
    // places.
    expect_bytes(after, 0, {0x0D, 0x01, 0x01, 0x23});
    expect_bytes(after, 4, {0x0D, 0x12, 0x34, 0x56});
    expect_bytes(after, 8, {'A', 'B', 'C', 0, 0, 0, 0, 0});
    expect_bytes(after, 16, {0x20, 0x15, 0x03, 0x15});
    // Four single bytes stay in place, and the 32-bit fields after them are each reversed.
    expect_bytes(after, 24,
                 {0x01, 0x03, 0x03, 0x03, 0x39, 0x80, 0x00, 0x00, 0x37, 0x8D, 0x34, 0x66, 0x00,
                  0x00, 0x00, 0x00});
    expect_bytes(after, 40 + 3 * 4, {0xFF, 0xFF, 0xFF, 0xFF});
    expect_bytes(after, 40 + 4 * 4, {0x00, 0x00, 0x00, 0x01});
    expect_bytes(after, 140,
                 {0x02, 0x03, 0x00, 0x03, 0x39, 0x80, 0x00, 0x00, 0x39, 0xE6, 0x66, 0x66, 0x00,
                  0x01, 0x1C, 0x71});
    expect_bytes(after, 252, {0xFF, 0x00, 0x00});
    // Bytes 20 to 23 are compared with their own earlier values, not with constants.
    for (std::size_t i = 20; i < 24; ++i) {
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
    EXPECT_EQ(after[255], before[255]);

    // Read back in host order, the standard scale factor is now a subnormal.
    EXPECT_EQ(stored_bits(image.pcal_scale_std), 0x00008039u);
    EXPECT_EQ(stored_bits(image.tcal_scale_std), 0x00008039u);
}

// Reordering bytes does not change their sum, so the checksum can be set before the conversion and
// needs no update after it.
TEST(DigitalBigEndian, ChecksumStaysValid) {
    DigitalCoeffs image = built_sample();
    ASSERT_EQ(test::byte_sum(bytes_of(image)), 0u);
    const std::uint8_t checksum = image.checksum;
    to_big_endian(image);
    EXPECT_EQ(test::byte_sum(bytes_of(image)), 0u);
    EXPECT_EQ(image.checksum, checksum);
}

struct Field {
    std::size_t offset;
    std::size_t width;
};

// Every multi-byte field is reversed within itself, the last coefficient
// elements included; every other byte stays where it is.
TEST(DigitalBigEndian, EveryMultiByteFieldIsReversedInPlace) {
    // Offset and width of each multi-byte field, written out by hand so that a shifted struct
    // member shows up as well. The two loops add the coefficient arrays, at bytes 40 to 139 and
    // 156 to 251.
    std::vector<Field> fields = {{0, 2},  {2, 2},  {4, 4},   {16, 4},  {28, 4},
                                 {32, 4}, {36, 4}, {144, 4}, {148, 4}, {152, 4}};
    for (std::size_t k = 0; k < 25; ++k) {
        fields.push_back({40 + 4 * k, 4});
    }
    for (std::size_t k = 0; k < 24; ++k) {
        fields.push_back({156 + 4 * k, 4});
    }

    ImageBytes before;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Each byte holds its own offset, so a misplaced byte gives itself away: the field at 4
        // goes from 04 05 06 07 to 07 06 05 04.
        before[i] = static_cast<std::uint8_t>(i);
    }
    DigitalCoeffs image;
    std::memcpy(&image, before.data(), before.size());
    to_big_endian(image);
    const ImageBytes after = bytes_of(image);

    std::vector<bool> moved(DIGITAL_IMAGE_SIZE, false);
    for (const Field& f : fields) {
        for (std::size_t j = 0; j < f.width; ++j) {
            EXPECT_EQ(after[f.offset + j], before[f.offset + f.width - 1 - j])
                << "field at " << f.offset << ", byte " << j;
            moved[f.offset + j] = true;
        }
    }
    // Whatever no field claimed, such as bytes 8 to 15 or 140 to 143, must not have moved.
    for (std::size_t i = 0; i < DIGITAL_IMAGE_SIZE; ++i) {
        if (!moved[i]) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
}

TEST(DigitalBigEndian, LastCoefficientElementsAreConverted) {
    DigitalCoeffs image = built_sample();
    // These are the last elements of both arrays, at offsets 136 and 248. A loop that stopped one
    // short would leave them in host order.
    image.pc[24] = 1;
    image.tc[23] = 0x01020304;
    to_big_endian(image);
    const ImageBytes after = bytes_of(image);
    expect_bytes(after, 40 + 24 * 4, {0x00, 0x00, 0x00, 0x01});
    expect_bytes(after, 156 + 23 * 4, {0x01, 0x02, 0x03, 0x04});
}

// Patterns that become signalling NaNs or subnormals once swapped.
TEST(DigitalBigEndian, FloatFieldPatternsSurviveExactly) {
    DigitalCoeffs image = built_sample();
    // Swapped, this is 0x7FA00001: the exponent is all ones and the quiet bit is clear, so it is a
    // signalling NaN. The next pattern gives a negative one, and the third gives the smallest
    // subnormal.
    store_bits(image.pcal_scale_std, 0x0100A07Fu);
    store_bits(image.pcal_scale_alt, 0x010080FFu);
    store_bits(image.tcal_scale_std, 0x01000000u);
    store_bits(image.tcal_scale_alt, 0x00000001u);
    to_big_endian(image);
    EXPECT_EQ(stored_bits(image.pcal_scale_std), 0x7FA00001u);
    EXPECT_EQ(stored_bits(image.pcal_scale_alt), 0xFF800001u);
    EXPECT_EQ(stored_bits(image.tcal_scale_std), 0x00000001u);
    EXPECT_EQ(stored_bits(image.tcal_scale_alt), 0x01000000u);
}

TEST(DigitalBigEndian, ConvertingTwiceRestoresHostOrder) {
    const DigitalCoeffs original = built_sample();
    DigitalCoeffs image = original;
    to_big_endian(image);
    // Without this check, a conversion that did nothing would pass. Since a second call undoes the
    // first, an image must be converted exactly once before it is written out.
    EXPECT_NE(bytes_of(image), bytes_of(original));
    to_big_endian(image);
    EXPECT_EQ(bytes_of(image), bytes_of(original));
}

TEST(DigitalBigEndian, ReturnsZeroAndLogsItsProgress) {
    DigitalCoeffs image = built_sample();
    // The capture must be in place before the conversion runs, since it logs while it works.
    test::LogCapture log;
    ASSERT_TRUE(log.is_open());
    EXPECT_EQ(to_big_endian(image), 0);
    EXPECT_EQ(log.text(), "Converting from little to big endian ... Done\r\n");
}

} // namespace
} // namespace morbelt
