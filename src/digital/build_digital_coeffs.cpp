#include "digital/build_digital_coeffs.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "digital/compute_digital_coeffs.h"
#include "platform/log_file.h"

namespace morbelt {

namespace {

static_assert(sizeof(unsigned int) == 4, "\"%X\" must read a 32-bit value");

// The record's text fields are terminated by the readers; a bounded copy keeps
// the conversions inside the field even if one is not.
template <std::size_t N> struct TerminatedCopy {
    char text[N + 1] = {};
    explicit TerminatedCopy(const char (&field)[N]) { std::memcpy(text, field, N); }
};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Month from the letters that tell the English month names apart; a letter
// beyond the end of a short word is '\0' and matches nothing.
int month_number(const char (&word)[4]) {
    const char first = upper(word[0]);
    const char second = upper(word[1]);
    const char third = upper(word[2]);
    switch (first) {
    case 'J':
        return third == 'L' ? 7 : second == 'U' ? 6 : 1;
    case 'F':
        return 2;
    case 'M':
        return third == 'R' ? 3 : 5;
    case 'A':
        return third == 'R' ? 4 : 8;
    case 'S':
        return 9;
    case 'O':
        return 10;
    case 'N':
        return 11;
    case 'D':
        return 12;
    default:
        return 0;
    }
}

// Division truncates toward zero; the low 8 bits are kept without a range check.
std::uint8_t range_byte(std::int16_t limit, int divisor) {
    return static_cast<std::uint8_t>(static_cast<int>(limit) / divisor);
}

// The two's complement of the 8-bit sum of every byte before the checksum.
std::uint8_t image_checksum(const DigitalCoeffs& image) {
    unsigned char bytes[sizeof image];
    std::memcpy(bytes, &image, sizeof image);
    unsigned int sum = 0;
    for (std::size_t i = 0; i < offsetof(DigitalCoeffs, checksum); ++i) {
        sum += bytes[i];
    }
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

} // namespace

std::uint32_t encode_serial_number(const char* text) {
    unsigned int value = 0;
    if (std::sscanf(text, "%6X", &value) != 1) {
        value = 0; // no hexadecimal number at the start of the text
    }
    return SERIAL_NUMBER_TOP | (value & SERIAL_VALUE_MASK);
}

CalDateItems scan_cal_date(const char* text) {
    // Whatever the scan cannot read stays zero, so its count is not needed.
    CalDateItems items;
    (void)std::sscanf(text, "%2d %3s %4d", &items.day, items.month_word, &items.year);
    items.month = month_number(items.month_word);
    return items;
}

std::uint32_t encode_cal_date(const char* text) {
    const CalDateItems items = scan_cal_date(text);
    const int month = items.month;
    int day = items.day;
    int year = items.year;
    if (month == 0) {
        day = 0;
        year = 0;
    }

    // Each decimal digit of the date becomes one hexadecimal digit: 0xYYYYMMDD.
    // The widths of the scan keep the text within 8 characters; a negative day
    // or year leaves a '-' that the hexadecimal read stops at or takes as sign.
    char digits[40];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d", year, month, day);
    unsigned int packed = 0;
    if (std::sscanf(digits, "%08X", &packed) != 1) {
        packed = 0;
    }
    return packed;
}

int build_digital_coeffs(AnalogCoeffs& analog, DigitalCoeffs& image) {
    log_printf("Calculating Digital Coeffs ... ");

    // Clearing first fixes every byte, padding-free as the layout is, so the
    // image never depends on what its storage held before.
    image = DigitalCoeffs{};

    image.file_type[0] = FILE_TYPE_WORD0;
    image.file_type[1] = FILE_TYPE_WORD1;
    image.serial_number = encode_serial_number(TerminatedCopy(analog.serial_text).text);

    // At most 8 characters, zero bytes after a shorter word, no terminator
    // after a word of 8.
    char word[9] = {};
    // An empty type reads nothing and leaves the eight zero bytes.
    (void)std::sscanf(TerminatedCopy(analog.xducer_type).text, "%8s", word);
    std::memcpy(image.part_number, word, sizeof image.part_number);

    image.cal_date = encode_cal_date(TerminatedCopy(analog.cal_date_text).text);

    image.p_min = range_byte(analog.p_min, 1000);
    image.p_max = range_byte(analog.p_max, 1000);
    image.t_min = range_byte(analog.t_min, 5);
    image.t_max = range_byte(analog.t_max, 5);

    image.pcal_type = PCAL_TYPE;
    image.pcal_prescale = PCAL_PRESCALE;
    image.pcal_np = PCAL_NP;
    image.pcal_nt = PCAL_NT;
    image.pcal_scale_std = std::bit_cast<float>(SCALE_STD_BITS);
    image.pcal_scale_alt = std::bit_cast<float>(PCAL_SCALE_ALT_BITS);
    image.pcal_offset_alt = PCAL_OFFSET_ALT;

    image.tcal_type = TCAL_TYPE;
    image.tcal_prescale = TCAL_PRESCALE;
    image.tcal_np = TCAL_NP;
    image.tcal_nt = TCAL_NT;
    image.tcal_scale_std = std::bit_cast<float>(SCALE_STD_BITS);
    image.tcal_scale_alt = std::bit_cast<float>(TCAL_SCALE_ALT_BITS);
    image.tcal_offset_alt = TCAL_OFFSET_ALT;

    std::memcpy(image.end_of_file, END_OF_FILE_BYTES, sizeof image.end_of_file);

    // Reads the scale factors set above; the coefficients are part of the sum.
    compute_digital_coeffs(analog, image);
    image.checksum = image_checksum(image);

    log_printf("Done\n");
    return 0;
}

} // namespace morbelt
