#include "analog/line_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace morbelt {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

const char* skip_space(const char* p) {
    while (is_line_space(*p)) {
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

// The number parse_real takes from text: the digits from start (after the
// sign) to end; no digits when start == end.
struct RealPrefix {
    const char* start;
    const char* end;
    bool negative;
};

RealPrefix scan_real(const char* text) {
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
        return {start, start, negative};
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
    return {start, p, negative};
}

// The sign and digits parse_int takes; no digits when start == end.
struct IntPrefix {
    const char* start;
    const char* end;
    bool negative;
};

IntPrefix scan_int(const char* text) {
    const char* p = skip_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* const start = p;
    while (is_digit(*p)) {
        ++p;
    }
    return {start, p, negative};
}

} // namespace

bool is_line_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

double parse_real(const char* text) {
    const auto [start, p, negative] = scan_real(text);
    if (start == p) {
        return 0.0;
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

std::size_t real_prefix_length(const char* text) {
    const RealPrefix prefix = scan_real(text);
    return prefix.start == prefix.end ? 0 : static_cast<std::size_t>(prefix.end - text);
}

std::int32_t parse_int(const char* text) {
    const auto [start, end, negative] = scan_int(text);
    // Accumulate the magnitude with saturation just past the 32-bit range.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (const char* p = start; p != end; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    if (negative) {
        return static_cast<std::int32_t>(-magnitude);
    }
    return magnitude >= limit ? std::numeric_limits<std::int32_t>::max()
                              : static_cast<std::int32_t>(magnitude);
}

std::size_t int_prefix_length(const char* text) {
    const IntPrefix prefix = scan_int(text);
    return prefix.start == prefix.end ? 0 : static_cast<std::size_t>(prefix.end - text);
}

void take_word(const char* text, char (&word)[31]) {
    std::memset(word, 0, sizeof word);
    const char* p = skip_space(text);
    std::size_t length = 0;
    while (p[length] != '\0' && !is_line_space(p[length]) && length < 30) {
        word[length] = p[length];
        ++length;
    }
}

} // namespace morbelt
