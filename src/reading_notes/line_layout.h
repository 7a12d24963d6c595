#pragma once

#include "reading_notes/reading_note.h"

namespace morbelt {

// What a line of a coefficient file holds, as the notes look at it.
enum class LineKind {
    serial,  // the serial number line, copied (CRF) or compared as text (CRT)
    ignored, // free text, never read
    real,    // a real, stored or compared
    zero,    // an integer that must be 0
    integer, // a range limit, stored or compared as an integer
    date,    // the calibration date line, copied (CRF) or compared as text (CRT)
    type,    // the transducer type, its first word
};

struct LineMeaning {
    LineKind kind;
    // The CRF line whose value this line must repeat (CRF line 10: line 6;
    // the CRT's compared lines: their CRF line); 0 when it repeats none.
    int partner;
};

// Lines in the file's format: 35 for the CRF, 23 for the CRT.
int format_lines(CoefficientFile file);

// The meaning of line 1 to format_lines(file).
LineMeaning line_meaning(CoefficientFile file, int line);

} // namespace morbelt
