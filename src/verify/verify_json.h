#pragma once

#include <string>

#include "verify/verify_report.h"

namespace morbelt {

// text as a JSON string with its quotes. '"' and '\' are escaped, and so is
// every byte that is not printable ASCII, as \u00XX: the result is valid JSON
// and plain ASCII whatever the bytes, and each escape stands for one byte.
std::string json_string(const std::string& text);

// The whole report as one JSON object, ending in a line end: the file, the
// verdict and counts, the records read, every problem with its place, the
// image's fields with the names and values of the digital dump, and, when
// NAME was given, whether the image matches.
std::string format_json_report(const VerifyReport& report);

} // namespace morbelt
