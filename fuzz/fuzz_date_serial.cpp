// encode_cal_date and encode_serial_number on arbitrary text: once as a line
// read leaves it in the record (at most 29 characters, zero-filled field), once
// as the whole input up to its first zero byte, however long.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "digital/build_digital_coeffs.h"
#include "fuzz_check.h"

namespace {

using morbelt::encode_cal_date;
using morbelt::encode_serial_number;

// The most characters one line read stores in a record field.
constexpr std::size_t LINE_CHARS = 29;

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// What "%6X" reads from text, for the plain forms: white space, an optional
// sign, then hexadecimal digits, six characters at most with the sign. False
// for text it reads nothing from, and for a "0x" prefix, whose handling inside
// the width is the C library's own business.
bool expected_serial_value(const char* text, std::uint32_t& value) {
    const char* p = text;
    while (is_c_space(*p)) {
        ++p;
    }
    int width = 6;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        --width;
    }
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        return false;
    }
    std::uint32_t magnitude = 0;
    int digits = 0;
    while (digits < width && hex_digit(p[digits]) >= 0) {
        magnitude = magnitude * 16 + static_cast<std::uint32_t>(hex_digit(p[digits]));
        ++digits;
    }
    if (digits == 0) {
        return false;
    }
    value = negative ? 0u - magnitude : magnitude;
    return true;
}

void check_serial(const char* text) {
    const std::uint32_t serial = encode_serial_number(text);
    FUZZ_CHECK(serial == encode_serial_number(text));
    FUZZ_CHECK((serial >> 24) == 0x0D);
    std::uint32_t value = 0;
    if (expected_serial_value(text, value)) {
        FUZZ_CHECK((serial & 0x00FFFFFFu) == (value & 0x00FFFFFFu));
    }
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The month table: the first letter decides, for J, M and A with the help of
// the second or third; a missing letter matches nothing.
int expected_month(const char (&word)[4]) {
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

// Each decimal digit of value in one hexadecimal digit.
std::uint32_t packed_digits(int value) {
    std::uint32_t packed = 0;
    for (int shift = 0; value > 0; shift += 4, value /= 10) {
        packed |= static_cast<std::uint32_t>(value % 10) << shift;
    }
    return packed;
}

void check_date(const char* text) {
    const std::uint32_t date = encode_cal_date(text);
    FUZZ_CHECK(date == encode_cal_date(text));

    // The three items as the standard conversions take them apart.
    int day = 0;
    char word[4] = {};
    int year = 0;
    const int items = std::sscanf(text, "%2d %3s %4d", &day, word, &year);
    const int month = items >= 2 ? expected_month(word) : 0;
    if (month == 0) {
        FUZZ_CHECK(date == 0);
        return;
    }
    // A minus sign in the day or year has no digit-for-digit form.
    if (day < 0 || (items == 3 && year < 0)) {
        return;
    }
    for (int shift = 0; shift < 32; shift += 4) {
        FUZZ_CHECK(((date >> shift) & 0xF) <= 9);
    }
    FUZZ_CHECK((date & 0xFFFF) == (packed_digits(month) << 8 | packed_digits(day)));
    if (items == 3) {
        FUZZ_CHECK((date >> 16) == packed_digits(year));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        check_serial("");
        check_date("");
        return 0;
    }
    const std::size_t line_chars = size < LINE_CHARS ? size : LINE_CHARS;
    char serial_field[32] = {};
    std::memcpy(serial_field, data, line_chars);
    char date_field[31] = {};
    std::memcpy(date_field, data, line_chars);
    check_serial(serial_field);
    check_date(date_field);

    const std::string whole(reinterpret_cast<const char*>(data), size);
    check_serial(whole.c_str());
    check_date(whole.c_str());
    return 0;
}
