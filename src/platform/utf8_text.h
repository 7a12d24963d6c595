#pragma once

#include <string>

namespace morbelt {

// Text from files and names as UTF-8, for outputs that other programs read
// as UTF-8 (the manifest, JSON). Byte runs that already form UTF-8 are kept;
// every other byte is taken as a Windows-1252 character (Latin-1 where 1252
// has none), as text from a Windows editor most likely is.
std::string text_as_utf8(const std::string& bytes);

// A file name as UTF-8: on Windows converted from the code page that the
// program's names are in; elsewhere as text_as_utf8.
std::string name_as_utf8(const std::string& name);

// Appends the UTF-8 bytes of the code point code (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code);

} // namespace morbelt
