#pragma once

#include "reading_notes/input_file.h"
#include "reading_notes/reading_note.h"

namespace morbelt {

// The reading-notes pass: reads both files as the readers do and sets what
// each line gave them beside what the line holds. A file that did not open
// gives no notes. After a line that was read as two or more lines, the rest of
// its file is not looked at: every later line was read out of place.
ReadingNotes reading_notes(const InputFile& crf, const InputFile& crt);

// The first line of the physical line that is longer than 28 characters and
// so was read in pieces, within the file's format (0 when there is none), and
// what it is.
struct SplitLine {
    int line = 0;             // as reads count; the physical line's number too
    std::size_t length = 0;   // characters before its line end
    std::size_t pieces = 0;   // reads it took
    std::size_t trailing = 0; // white space at its end
    bool lone_cr = false;     // it holds a CR that is no line end
};
SplitLine first_split_line(const InputFile& input, int lines);

// The number of reads up to the last one that holds more than white space:
// the lines of the file, empty lines at its end not counted.
int lines_with_text(const InputFile& input);

} // namespace morbelt
