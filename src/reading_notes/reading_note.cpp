/*
 * Gives the fixed names of files, severities and modes, and counts notes by severity. The mode
 * parser compares its input with the names that the mode printer returns, so reading and writing a
 * mode cannot drift apart.
 */
#include "reading_notes/reading_note.h"

#include <cstring>

namespace morbelt {

namespace {

int count_of(const ReadingNotes& notes, NoteSeverity severity) {
    int count = 0;
    for (const ReadingNote& note : notes) {
        count += note.severity == severity ? 1 : 0;
    }
    return count;
}

} // namespace

const char* file_label(CoefficientFile file) {
    return file == CoefficientFile::crf ? "CRF" : "CRT";
}

const char* severity_name(NoteSeverity severity) {
    return severity == NoteSeverity::error ? "error" : "warning";
}

int error_count(const ReadingNotes& notes) {
    return count_of(notes, NoteSeverity::error);
}

int warning_count(const ReadingNotes& notes) {
    return count_of(notes, NoteSeverity::warning);
}

bool parse_inputs_mode(const char* text, InputsMode& mode) {
    // A new mode must be added to this list as well as to inputs_mode_name, or its name is
    // refused. The match is exact, including case, and mode keeps its old value when nothing
    // matches.
    for (const InputsMode candidate : {InputsMode::enforce, InputsMode::report, InputsMode::off}) {
        if (std::strcmp(text, inputs_mode_name(candidate)) == 0) {
            mode = candidate;
            return true;
        }
    }
    return false;
}

const char* inputs_mode_name(InputsMode mode) {
    switch (mode) {
    case InputsMode::enforce:
        return "enforce";
    case InputsMode::report:
        return "report";
    case InputsMode::off:
        return "off";
    }
    // Reached only by a value that is none of the three modes.
    return "";
}

} // namespace morbelt
