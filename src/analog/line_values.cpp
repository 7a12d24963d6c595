#include "analog/line_values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace morbelt {

namespace {

// White space as the C library's "C" locale classifies it.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

const char* skip_space(const char* p) {
    while (is_space(*p)) {
        ++p;
    }
    return p;
}

} // namespace

double parse_real(const char* text) {
    const char* p = skip_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* const start = p;
    std::size_t digits = 0;
    while (is_digit(*p)) {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    // An exponent counts only when digits follow it.
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') {
            ++e;
        }
        if (is_digit(*e)) {
            while (is_digit(*e)) {
                ++e;
            }
            p = e;
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(start, p, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, as strtod gives them. The
        // prefix is plain decimal, so strtod's verdict on it is unambiguous.
        const std::string prefix(start, p);
        value = std::isinf(std::strtod(prefix.c_str(), nullptr))
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    } else if (error != std::errc{} || end != p) {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::int32_t parse_int(const char* text) {
    const char* p = skip_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Accumulate the magnitude with saturation just past the 32-bit range.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    while (is_digit(*p)) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) {
            magnitude = limit;
        }
        ++p;
    }
    if (negative) {
        return static_cast<std::int32_t>(-magnitude);
    }
    return magnitude >= limit ? std::numeric_limits<std::int32_t>::max()
                              : static_cast<std::int32_t>(magnitude);
}

void take_word(const char* text, char (&word)[31]) {
    std::memset(word, 0, sizeof word);
    const char* p = skip_space(text);
    std::size_t length = 0;
    while (p[length] != '\0' && !is_space(p[length]) && length < 30) {
        word[length] = p[length];
        ++length;
    }
}

} // namespace morbelt
