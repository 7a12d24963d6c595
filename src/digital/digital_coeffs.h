#pragma once

#include <cstddef>
#include <cstdint>

namespace morbelt {

// The 256-byte digital calibration image. Multi-byte fields hold host order
// until to_big_endian converts them just before the image is written.
struct DigitalCoeffs {
    std::uint16_t file_type[2];
    std::uint32_t serial_number;
    char part_number[8];    // not terminated when the word has 8 characters
    std::uint32_t cal_date; // 0xYYYYMMDD
    std::uint8_t p_min;
    std::uint8_t p_max;
    std::uint8_t t_min;
    std::uint8_t t_max;
    std::uint8_t pcal_type;
    std::uint8_t pcal_prescale;
    std::uint8_t pcal_np;
    std::uint8_t pcal_nt;
    float pcal_scale_std;
    float pcal_scale_alt;
    std::uint32_t pcal_offset_alt;
    std::int32_t pc[25];
    std::uint8_t tcal_type;
    std::uint8_t tcal_prescale;
    std::uint8_t tcal_np;
    std::uint8_t tcal_nt;
    float tcal_scale_std;
    float tcal_scale_alt;
    std::uint32_t tcal_offset_alt;
    std::int32_t tc[24];
    std::uint8_t end_of_file[3];
    std::uint8_t checksum;
};

inline constexpr std::size_t DIGITAL_IMAGE_SIZE = 256;

// The image is written byte for byte, so its layout is part of the file format.
static_assert(sizeof(float) == 4);
static_assert(sizeof(DigitalCoeffs) == DIGITAL_IMAGE_SIZE);
static_assert(offsetof(DigitalCoeffs, file_type) == 0);
static_assert(offsetof(DigitalCoeffs, serial_number) == 4);
static_assert(offsetof(DigitalCoeffs, part_number) == 8);
static_assert(offsetof(DigitalCoeffs, cal_date) == 16);
static_assert(offsetof(DigitalCoeffs, p_min) == 20);
static_assert(offsetof(DigitalCoeffs, p_max) == 21);
static_assert(offsetof(DigitalCoeffs, t_min) == 22);
static_assert(offsetof(DigitalCoeffs, t_max) == 23);
static_assert(offsetof(DigitalCoeffs, pcal_type) == 24);
static_assert(offsetof(DigitalCoeffs, pcal_prescale) == 25);
static_assert(offsetof(DigitalCoeffs, pcal_np) == 26);
static_assert(offsetof(DigitalCoeffs, pcal_nt) == 27);
static_assert(offsetof(DigitalCoeffs, pcal_scale_std) == 28);
static_assert(offsetof(DigitalCoeffs, pcal_scale_alt) == 32);
static_assert(offsetof(DigitalCoeffs, pcal_offset_alt) == 36);
static_assert(offsetof(DigitalCoeffs, pc) == 40);
static_assert(offsetof(DigitalCoeffs, tcal_type) == 140);
static_assert(offsetof(DigitalCoeffs, tcal_prescale) == 141);
static_assert(offsetof(DigitalCoeffs, tcal_np) == 142);
static_assert(offsetof(DigitalCoeffs, tcal_nt) == 143);
static_assert(offsetof(DigitalCoeffs, tcal_scale_std) == 144);
static_assert(offsetof(DigitalCoeffs, tcal_scale_alt) == 148);
static_assert(offsetof(DigitalCoeffs, tcal_offset_alt) == 152);
static_assert(offsetof(DigitalCoeffs, tc) == 156);
static_assert(offsetof(DigitalCoeffs, end_of_file) == 252);
static_assert(offsetof(DigitalCoeffs, checksum) == 255);

// Fixed bit patterns of the scale factors; never produced from decimal text.
inline constexpr std::uint32_t SCALE_STD_BITS = 0x39800000u;      // 2^-12
inline constexpr std::uint32_t PCAL_SCALE_ALT_BITS = 0x378D3466u; // about 1.683291e-05
inline constexpr std::uint32_t TCAL_SCALE_ALT_BITS = 0x39E66666u; // about 0.0004394531

// Fixed header and block values of every image.
inline constexpr std::uint16_t FILE_TYPE_WORD0 = 0x0D01;
inline constexpr std::uint16_t FILE_TYPE_WORD1 = 0x0123;
inline constexpr std::uint32_t SERIAL_NUMBER_TOP = 0x0D000000u; // top byte of every serial
inline constexpr std::uint32_t SERIAL_VALUE_MASK = 0x00FFFFFFu; // the 24 bits read from the text

inline constexpr std::uint8_t PCAL_TYPE = 1;
inline constexpr std::uint8_t PCAL_PRESCALE = 3;
inline constexpr std::uint8_t PCAL_NP = 3;
inline constexpr std::uint8_t PCAL_NT = 3;
inline constexpr std::uint32_t PCAL_OFFSET_ALT = 0;

inline constexpr std::uint8_t TCAL_TYPE = 2;
inline constexpr std::uint8_t TCAL_PRESCALE = 3;
inline constexpr std::uint8_t TCAL_NP = 0;
inline constexpr std::uint8_t TCAL_NT = 3;
inline constexpr std::uint32_t TCAL_OFFSET_ALT = 72817; // 0x00011C71

inline constexpr std::uint8_t END_OF_FILE_BYTES[3] = {0xFF, 0x00, 0x00};

// Coefficients that the computation fills; the rest of each array stays zero.
inline constexpr int PC_COMPUTED = (PCAL_NP + 1) * (PCAL_NT + 1); // 16
inline constexpr int TC_COMPUTED = (TCAL_NP + 1) * (TCAL_NT + 1); // 4

} // namespace morbelt
