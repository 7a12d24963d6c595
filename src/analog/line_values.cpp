#include "analog/line_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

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

// The power of ten of the first non-zero digit of a decimal number
// ("123" gives 2, "0.05e-3" gives -5), saturated far beyond any double's range.
long decimal_magnitude(const char* p, const char* end) {
    long position = -1; // power of ten of the digit at p
    for (const char* q = p; q < end && is_digit(*q); ++q) {
        ++position;
    }
    long magnitude = 0;
    bool found = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            continue;
        }
        if (*p != '0') {
            magnitude = position;
            found = true;
            break;
        }
        --position;
    }
    if (!found) {
        return 0;
    }
    while (p < end && *p != 'e' && *p != 'E') {
        ++p;
    }
    if (p < end) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-') {
            ++p;
        }
        long exponent = 0;
        for (; p < end; ++p) {
            exponent = std::min(exponent * 10 + (*p - '0'), 100000L);
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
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
        // Only a value beyond the largest double or below the smallest
        // subnormal is out of range, so its decimal magnitude tells which.
        value = decimal_magnitude(start, p) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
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
