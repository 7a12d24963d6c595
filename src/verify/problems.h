#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/log_file.h"

namespace morbelt {

// One problem found, with the place it is about where it has one, so that a
// report for programs can give the place apart from the text.
struct Problem {
    // The report's line for it, e.g. "line 3: record checksum is B1, expected B0".
    std::string text;
    int line = 0;      // line of the HEX file; 0 when it is about no one line
    int offset = -1;   // byte offset in the image; -1 when it is about no image byte
    std::string field; // name of the image field; empty when it is about no one field
    std::string code;  // a stable word for what it is, where programs act on it
};

// The problems in the order found.
using Problems = std::vector<Problem>;

// Appends one problem, its text formatted as printf formats it, at no place.
void add_problem(Problems& problems, const char* format, ...) MORBELT_PRINTF(2, 3);

// Appends one problem about a line of the HEX file; the text begins "line N: ".
void add_line_problem(Problems& problems, int line, const char* format, ...) MORBELT_PRINTF(3, 4);

// Appends one problem about a character of a line; the text begins
// "line N, column C: ".
void add_column_problem(Problems& problems, int line, int column, const char* format, ...)
    MORBELT_PRINTF(4, 5);

// Appends one problem about the image bytes from offset on; the text begins
// "offset 0xHH (LABEL): ". Its field is the image field that holds offset,
// which label may name more closely ("Serial Number, top byte").
void add_field_problem(Problems& problems, std::size_t offset, const std::string& label,
                       const char* format, ...) MORBELT_PRINTF(4, 5);

// The texts alone, in order.
std::vector<std::string> problem_texts(const Problems& problems);

} // namespace morbelt
