#pragma once

#include <string>

#include "verify/verify_report.h"

namespace morbelt {

// text as a JSON string with its quotes, read as text_as_utf8 reads it
// (UTF-8 kept, any other byte a Windows-1252 character). '"' and '\' are
// escaped, and so is every character that is not printable ASCII, as \uXXXX:
// the result is valid JSON and plain ASCII whatever the bytes.
std::string json_string(const std::string& text);

// The whole report as one JSON object, ending in a line end: the file, the
// verdict and counts, the records read, every problem with its place, the
// image's fields with the names and values of the digital dump, and, when
// NAME was given, whether the image matches.
std::string format_json_report(const VerifyReport& report);

} // namespace morbelt
