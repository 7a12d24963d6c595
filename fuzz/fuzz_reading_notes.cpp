// The reading notes of arbitrary coefficient files, and the explanation of a
// failed read: every note has a code, a place in the file it names and a
// sentence that begins with that file, and the notes come in file and line
// order. The readers run only to give the failure that the explanation
// explains.
//
// Input: a CRF and a CRT, as fuzz_input.h describes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "reading_notes/read_failure_notes.h"
#include "reading_notes/reading_notes.h"

namespace {

using namespace morbelt;

void check_note(const ReadingNote& note) {
    FUZZ_CHECK(note.code[0] != '\0');
    FUZZ_CHECK(note.line >= 1);
    FUZZ_CHECK(note.message.rfind(file_label(note.file), 0) == 0);
}

ReadingNotes check_reading_notes(const InputFile& crf, const InputFile& crt) {
    ReadingNotes notes = reading_notes(crf, crt);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        check_note(notes[i]);
        if (i > 0) {
            FUZZ_CHECK(notes[i - 1].file < notes[i].file ||
                       (notes[i - 1].file == notes[i].file && notes[i - 1].line <= notes[i].line));
        }
    }
    return notes;
}

// The explanation is the same whether the caller made the notes or not.
void check_failure_note(const InputFile& crf, const InputFile& crt, const ReadingNotes& notes,
                        CoefficientFile file, ReadStatus status) {
    const std::optional<ReadingNote> note = explain_read_failure(crf, crt, notes, file, status);
    const std::optional<ReadingNote> alone = explain_read_failure(crf, crt, file, status);
    FUZZ_CHECK(note.has_value() == alone.has_value());
    if (note) {
        check_note(*note);
        FUZZ_CHECK(std::strcmp(note->code, alone->code) == 0);
        FUZZ_CHECK(note->file == alone->file && note->line == alone->line);
        FUZZ_CHECK(note->message == alone->message);
        FUZZ_CHECK(with_explanation("x", note) == "x (" + note->message + ")");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzPair pair;
    if (!split_pair(data, size, pair)) {
        return 0;
    }
    const InputFile crf = input_from_memory(pair.crf, pair.crf_size);
    const InputFile crt = input_from_memory(pair.crt, pair.crt_size);
    const ReadingNotes notes = check_reading_notes(crf, crt);

    AnalogCoeffs record;
    bool crt_failed = false;
    const ReadStatus status = read_pair(pair, record, crt_failed);
    if (status != READ_OK) {
        check_failure_note(crf, crt, notes,
                           crt_failed ? CoefficientFile::crt : CoefficientFile::crf, status);
    }
    return 0;
}
