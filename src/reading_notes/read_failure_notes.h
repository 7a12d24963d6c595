#pragma once

#include <optional>
#include <string>

#include "analog/analog_coeffs.h"
#include "reading_notes/input_file.h"
#include "reading_notes/reading_note.h"

namespace morbelt {

// The note that explains why the read of file ended with status (neither
// READ_OK nor READ_OPEN_FAILED), both files given as they were read; none when
// nothing is known beyond the status. A note of the pass when one explains it
// (a line read in pieces, a byte-order mark, a value with text after it, ...);
// else the values that differ, or the lines the file has against those it
// should have.
std::optional<ReadingNote> explain_read_failure(const InputFile& crf, const InputFile& crt,
                                                CoefficientFile file, ReadStatus status);

// The same with the pass's notes of the two files already made, so that a
// caller that shows them makes them once.
std::optional<ReadingNote> explain_read_failure(const InputFile& crf, const InputFile& crt,
                                                const ReadingNotes& notes, CoefficientFile file,
                                                ReadStatus status);

// morbelt's text for a failed read with the explanation after it:
// "Inconsistent data value in line 29 of PT4471.CRF (CRF line 3 is 30
// characters and was read as two lines, so every later line moved down)".
std::string with_explanation(const std::string& failure,
                             const std::optional<ReadingNote>& explanation);

} // namespace morbelt
