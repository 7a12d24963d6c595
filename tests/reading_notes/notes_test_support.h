#pragma once

// The bundled example as lines, edited one line at a time, and the notes and
// read statuses of a pair of texts.

#include <cstddef>
#include <string>
#include <vector>

#include "analog/analog_coeffs.h"
#include "analog/read_crf.h"
#include "analog/read_crt.h"
#include "platform/text_file.h"
#include "reading_notes/input_file.h"
#include "reading_notes/reading_notes.h"
#include "support/examples.h"

namespace morbelt::notes_test {

using Lines = std::vector<std::string>;

// The example file's lines, without their line feeds.
inline Lines example_lines(const std::string& name) {
    const std::string text = testing::example(name);
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::string join(const Lines& lines, const std::string& end = "\n") {
    std::string text;
    for (const std::string& line : lines) {
        text += line + end;
    }
    return text;
}

inline Lines with(Lines lines, int number, const std::string& text) {
    lines.at(static_cast<std::size_t>(number - 1)) = text;
    return lines;
}

inline Lines without(Lines lines, int number) {
    lines.erase(lines.begin() + (number - 1));
    return lines;
}

inline InputFile input_of(const std::string& text) {
    return input_from_memory(text.data(), text.size());
}

inline ReadingNotes notes_of(const std::string& crf, const std::string& crt) {
    return reading_notes(input_of(crf), input_of(crt));
}

// The read that ends first, as morbelt reads the pair.
struct PairRead {
    CoefficientFile file = CoefficientFile::crf;
    ReadStatus status = READ_OK;
};

inline PairRead read_pair(const std::string& crf, const std::string& crt) {
    AnalogCoeffs record{};
    TextIn in;
    text_open_memory(in, crf.data(), crf.size());
    const ReadStatus crf_status = read_crf_lines(in, record);
    if (crf_status != READ_OK) {
        return {CoefficientFile::crf, crf_status};
    }
    text_open_memory(in, crt.data(), crt.size());
    return {CoefficientFile::crt, read_crt_lines(in, record)};
}

} // namespace morbelt::notes_test
