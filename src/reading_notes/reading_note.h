#pragma once

#include <string>
#include <vector>

namespace morbelt {

// The two coefficient files of a unit.
enum class CoefficientFile { crf, crt };

// "CRF" or "CRT".
const char* file_label(CoefficientFile file);

enum class NoteSeverity { error, warning };

// "error" or "warning".
const char* severity_name(NoteSeverity severity);

// One place where what a reader took from NAME.CRF or NAME.CRT differs from
// what the line holds, or where a failed read has its cause.
struct ReadingNote {
    NoteSeverity severity = NoteSeverity::error;
    const char* code = ""; // stable, e.g. "text_after_number"
    CoefficientFile file = CoefficientFile::crf;
    int line = 0;        // as the readers count lines (one read, one line)
    std::string message; // one sentence that names the place and the fix
};

// In file order, the CRF's first, each file's in line order.
using ReadingNotes = std::vector<ReadingNote>;

// The codes of the pass.
namespace note_code {
// Errors:
inline constexpr const char* TEXT_AFTER_NUMBER = "text_after_number";
inline constexpr const char* NO_NUMBER = "no_number";
inline constexpr const char* SERIAL_NOT_HEX = "serial_not_hex";
inline constexpr const char* DATE_UNREADABLE = "date_unreadable";
inline constexpr const char* BYTE_ORDER_MARK = "byte_order_mark";
inline constexpr const char* UTF16 = "utf16";
inline constexpr const char* LINE_SPLIT = "line_split";
inline constexpr const char* NUL_IN_LINE = "nul_in_line";
// Warnings:
inline constexpr const char* COMPARED_TEXT_BLANKS = "compared_text_blanks";
inline constexpr const char* IGNORED_TEXT_LOOKS_LIKE_NUMBER = "ignored_text_looks_like_number";

// Codes that only explain a failed read, where no note of the pass does: a
// compared value that differs, a zero line that is not zero, a file with lines
// missing or added, empty lines after the last, a Ctrl-Z that ends the text.
inline constexpr const char* VALUE_DIFFERS = "value_differs";
inline constexpr const char* NOT_ZERO = "not_zero";
inline constexpr const char* LINES_MISSING = "lines_missing";
inline constexpr const char* LINES_ADDED = "lines_added";
inline constexpr const char* EMPTY_LINES_AFTER_END = "empty_lines_after_end";
inline constexpr const char* CTRL_Z = "ctrl_z";
} // namespace note_code

int error_count(const ReadingNotes& notes);
int warning_count(const ReadingNotes& notes);

// How the programs that check inputs treat the pass: enforce (errors fail the
// file or unit), report (everything shown, nothing fails), off (not run).
enum class InputsMode { enforce, report, off };

// Reads "enforce", "report" or "off"; false for anything else.
bool parse_inputs_mode(const char* text, InputsMode& mode);
const char* inputs_mode_name(InputsMode mode);

} // namespace morbelt
