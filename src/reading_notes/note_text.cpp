/*
 * Turns raw line bytes and values into the pieces that messages are built from. Each function
 * works on its arguments alone and keeps no state between calls. The white space helpers rest on
 * is_line_space, so trimming the end, skipping the start and testing for a blank line agree on
 * what white space is.
 */
#include "reading_notes/note_text.h"

#include <charconv>
#include <cstdio>

#include "analog/line_values.h"

namespace morbelt {

std::string reader_text(const std::string& read) {
    return std::string(read.c_str());
}

std::string line_place(CoefficientFile file, int line) {
    return std::string(file_label(file)) + " line " + std::to_string(line);
}

std::string quoted(const std::string& text) {
    std::size_t length = text.size();
    if (length > 0 && text[length - 1] == '\n') {
        --length;
    }
    std::string shown = "'";
    for (std::size_t i = 0; i < length; ++i) {
        // The unsigned type keeps bytes from 0x80 up from turning negative, so a byte E9 is shown
        // as \xE9.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte <= 0x7E) {
            shown += text[i];
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
            shown += escape;
        }
    }
    return shown + "'";
}

std::string real_text(double value) {
    // 64 characters are more than the shortest form of a double needs, so result's error code is
    // not looked at.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string count_text(std::size_t count) {
    static const char* const WORDS[] = {"two",   "three", "four", "five", "six",
                                        "seven", "eight", "nine", "ten"};
    // WORDS begins at two: 2 takes WORDS[0] and 10 takes WORDS[8]. 0 and 1 come out in digits as
    // well.
    return count >= 2 && count <= 10 ? WORDS[count - 2] : std::to_string(count);
}

std::string without_trailing_space(const std::string& text) {
    std::size_t length = text.size();
    while (length > 0 && is_line_space(text[length - 1])) {
        --length;
    }
    return text.substr(0, length);
}

bool is_blank(const char* text) {
    return *after_space(text) == '\0';
}

const char* after_space(const char* text) {
    while (is_line_space(*text)) {
        ++text;
    }
    return text;
}

} // namespace morbelt
