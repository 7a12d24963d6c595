#pragma once

// What runs of the morbelt command show, and the files they start from.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/examples.h"
#include "support/temp_dir.h"

namespace morbelt::testing {

inline const std::string BANNER =
    "\nMorbelt V2.0 - Pressure transducer calibration converter\n\n\n\n";
inline const std::string PROMPT = "\n!!CONVERSION FAILED!!\nPRESS 'ENTER' TO QUIT";
inline const std::string SUCCESS =
    "Conversion Successful - Hex File Written\n" + std::string(40, '-') + "\n";
inline const std::string LOG_HEADER = "Morbelt V2.0 - Pressure transducer calibration converter\r\n"
                                      "            https://morbelt.invalid/\r\n"
                                      "This utility converts CRF/CRT coeffs into HEX\r\n"
                                      "---------------------------------------------\r\n";

inline std::string fixture(const std::string& name) {
    return read_bytes(std::string(MORBELT_FIXTURES) + "/" + name);
}

// text with its line number line (from 1) replaced by replacement, its line
// end kept.
inline std::string with_line(std::string text, int line, const std::string& replacement) {
    std::size_t start = 0;
    for (int n = 1; n < line; ++n) {
        start = text.find('\n', start) + 1;
    }
    std::size_t end = text.find('\n', start);
    if (end > start && text[end - 1] == '\r') {
        --end;
    }
    return text.replace(start, end - start, replacement);
}

// The names in dir, sorted.
inline std::vector<std::string> entries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace morbelt::testing
