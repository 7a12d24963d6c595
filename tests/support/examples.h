#pragma once

// The bundled example pair and the HEX file that morbelt writes for it.

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace morbelt::testing {

inline std::string example(const std::string& name) {
    return read_bytes(std::string(MORBELT_SOURCE_DIR) + "/examples/" + name);
}

// A line of a coefficient file, counted from 1, and its new text.
using LineEdit = std::pair<int, std::string>;

// text with the lines that edits name replaced.
inline std::string edited(std::string text, const std::vector<LineEdit>& edits) {
    for (const LineEdit& edit : edits) {
        std::size_t start = 0;
        for (int line = 1; line < edit.first; ++line) {
            start = text.find('\n', start) + 1;
        }
        const std::size_t end = text.find('\n', start);
        text.replace(start, end - start, edit.second);
    }
    return text;
}

// The example file name (PT4471.CRF or PT4471.CRT) with lines replaced.
inline std::string edited_example(const std::string& name, const std::vector<LineEdit>& edits) {
    return edited(example(name), edits);
}

inline std::string example_hex() {
    return read_bytes(std::string(MORBELT_SOURCE_DIR) + "/tests/driver/fixtures/PT4471.HEX");
}

} // namespace morbelt::testing
