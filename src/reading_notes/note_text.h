#pragma once

#include <cstddef>
#include <string>

#include "reading_notes/reading_note.h"

namespace morbelt {

// The pieces the notes' sentences are made of.

// The text the readers take from a read: up to its first zero byte.
std::string reader_text(const std::string& read);

// "CRF line 6".
std::string line_place(CoefficientFile file, int line);

// text in single quotes, without its line feed; a byte that is not printable
// ASCII is shown as \xHH, so that the sentence shows what the line holds.
std::string quoted(const std::string& text);

// A real as its shortest text that reads back as the same double: 3,
// 4120.25, 3.555555555556e-05.
std::string real_text(double value);

// "two" to "ten", digits above.
std::string count_text(std::size_t count);

// text without the white space at its end.
std::string without_trailing_space(const std::string& text);

// Only white space, or nothing.
bool is_blank(const char* text);

// text after its leading white space.
const char* after_space(const char* text);

} // namespace morbelt
