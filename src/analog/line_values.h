#pragma once

#include <cstddef>
#include <cstdint>

namespace morbelt {

// How a value is taken from one line of a coefficient file. Each is defined for
// every input and independent of the user's locale.

// The longest prefix, after white space, of the form [sign] digits [. digits]
// [e|E [sign] digits] as a double; 0 when there is none. Text such as "inf",
// "nan" or "0x10" gives the value of its decimal prefix. A value out of range
// gives infinity or zero.
double parse_real(const char* text);

// How many characters of text, white space before the number included,
// parse_real takes; 0 when it finds no number and gives 0.
std::size_t real_prefix_length(const char* text);

// White space, an optional sign and decimal digits as a signed 32-bit integer;
// 0 without digits. Values outside the 32-bit range saturate.
std::int32_t parse_int(const char* text);

// How many characters of text parse_int takes; 0 when it finds no digits.
std::size_t int_prefix_length(const char* text);

// White space as the C library's "C" locale classifies it, which all three
// conversions skip.
bool is_line_space(char c);

// The first white-space-delimited word, at most 30 characters, into word; the
// 31 characters of word are cleared first.
void take_word(const char* text, char (&word)[31]);

} // namespace morbelt
