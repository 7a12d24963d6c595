/*
 * Builds the list of findings that the checks fill and the reports print. The functions that add a
 * problem first format the caller's text, then put the place, if there is one, in front of it, and
 * hand both to append. The place is thus kept twice: in the text for people and in the members of
 * Problem for programs.
 */
#include "verify/problems.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "verify/image_fields.h"

namespace morbelt {

namespace {

std::string format_text(const char* format, std::va_list args) {
    // A longer text is cut to 511 characters and still ends in a zero byte. The arguments are used
    // up here, and the caller ends the list.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// The defaults are the values that Problem documents for having no place, so each caller passes
// only what it knows.
void append(Problems& problems, std::string text, int line = 0, int offset = -1,
            std::string field = "") {
    Problem problem;
    problem.text = std::move(text);
    problem.line = line;
    problem.offset = offset;
    problem.field = std::move(field);
    problems.push_back(std::move(problem));
}

} // namespace

void add_problem(Problems& problems, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    append(problems, format_text(format, args));
    va_end(args);
}

void add_line_problem(Problems& problems, int line, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = format_text(format, args);
    va_end(args);
    append(problems, "line " + std::to_string(line) + ": " + text, line);
}

void add_column_problem(Problems& problems, int line, int column, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = format_text(format, args);
    va_end(args);
    // The column is kept in the text alone, as Problem has no member for it.
    append(problems,
           "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + text,
           line);
}

void add_field_problem(Problems& problems, std::size_t offset, const std::string& label,
                       const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = format_text(format, args);
    va_end(args);
    char place[32];
    std::snprintf(place, sizeof place, "offset 0x%02X (", static_cast<unsigned>(offset));
    std::string field;
    // The search goes by offset and not by label, since a label may name just part of a field. An
    // offset that no field covers leaves the name empty.
    for (const ImageField& candidate : image_fields()) {
        if (offset >= candidate.offset && offset < candidate.offset + candidate.size) {
            field = candidate.name;
        }
    }
    append(problems, place + label + "): " + text, 0, static_cast<int>(offset), field);
}

std::vector<std::string> problem_texts(const Problems& problems) {
    std::vector<std::string> texts;
    texts.reserve(problems.size());
    for (const Problem& problem : problems) {
        texts.push_back(problem.text);
    }
    return texts;
}

} // namespace morbelt
