#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morbelt {

// The report's own words for a count: "1 unit", "3 units"; noun is singular.
std::string count_of(std::size_t count, const char* noun);

// "and 1 other", "and 4 others": the rest of a list cut short.
std::string and_others(std::size_t count);

// A packed calibration date as people read it, "15 Mar 2026"; a field that is
// no date stays as its eight hexadecimal digits.
std::string date_text(std::uint32_t packed);

// A serial number field as the CRF's first line gives it: the 24-bit value in
// six hexadecimal digits, "20A517", without the top byte the image adds.
std::string serial_text(std::uint32_t field);

// The first sentence of a unit's message (up to its first "; " outside
// parentheses), at most about most bytes, cut at a character and marked with
// an ellipsis.
std::string first_clause(const std::string& utf8, std::size_t most);

// UTF-8 text as a CSS string, quotes included: every quote, backslash, angle
// bracket, ampersand and control character as an escape, so that no name can
// end the string or the style sheet.
std::string css_string(const std::string& utf8);

} // namespace morbelt
