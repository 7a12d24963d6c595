/*
 * Picks one note that explains a failed read, going from causes that disturb the whole file to
 * those of a single line. A status that names a line leads to the pass's notes, then to the line
 * count, and last to a new comparison of the values. The statuses for too few or too many lines
 * lead to the line count once their own special causes are ruled out. The notes handed in must
 * come from the same two inputs, since they are matched by file and line number. The first
 * explanation found ends the search, and an empty result means that none applied.
 */
#include "reading_notes/read_failure_notes.h"

#include <cstring>
#include <limits>

#include "analog/line_rules.h"
#include "analog/line_values.h"
#include "reading_notes/line_layout.h"
#include "reading_notes/note_text.h"
#include "reading_notes/reading_notes.h"

namespace morbelt {

namespace {

// code is kept as a pointer and not copied, so it must outlive the note; the note_code constants
// do.
ReadingNote error_note(const char* code, CoefficientFile file, int line, std::string message) {
    ReadingNote note;
    note.severity = NoteSeverity::error;
    note.code = code;
    note.file = file;
    note.line = line;
    note.message = std::move(message);
    return note;
}

// The first note of file with code at a line up to last.
std::optional<ReadingNote> find_note(const ReadingNotes& notes, CoefficientFile file,
                                     const char* code, int last) {
    // In the order that reading_notes gives, the first match is the one with the lowest line. The
    // limit is inclusive, and the codes are compared as text, not as pointers. The caller gets a
    // copy of the note.
    for (const ReadingNote& note : notes) {
        if (note.file == file && std::strcmp(note.code, code) == 0 && note.line <= last) {
            return note;
        }
    }
    return std::nullopt;
}

// As the limit of find_note this excludes no line.
constexpr int ANY_LINE = std::numeric_limits<int>::max();

std::string lines_text(int count) {
    return std::to_string(count) + (count == 1 ? " line" : " lines");
}

// A file that holds more or fewer lines than its format: where the shift
// shows first, when an ignored line holds a number, else the failing line.
std::optional<ReadingNote> line_count_note(const InputFile& input, CoefficientFile file,
                                           const ReadingNotes& notes, ReadStatus status) {
    const int expected = format_lines(file);
    // A status below READ_OPEN_FAILED is itself the number of the failing line. Any other status
    // leaves 0, which below means that no single line is known to have failed.
    const int failing = status < READ_OPEN_FAILED ? status : 0;
    const int total = static_cast<int>(input.reads.size());
    // The number of the last line that holds more than white space, so empty lines at the end do
    // not count but empty lines between others do.
    const int with_text = lines_with_text(input);
    const char* label = file_label(file);

    // The reads held show no surplus, so the status cannot be explained from them.
    if (status == READ_TOO_MANY_LINES && total <= expected) {
        return std::nullopt;
    }
    if (status == READ_TOO_MANY_LINES && with_text <= expected) {
        const int extra = total - expected;
        const std::string first = std::to_string(expected + 1);
        return error_note(note_code::EMPTY_LINES_AFTER_END, file, expected + 1,
                          extra == 1 ? std::string(label) + " line " + first +
                                           " is empty and follows the last line, " +
                                           std::to_string(expected) + "; delete it"
                                     : std::string(label) + " lines " + first + " to " +
                                           std::to_string(total) +
                                           " are empty and follow the last line, " +
                                           std::to_string(expected) + "; delete them");
    }
    // After READ_TOO_FEW_LINES every read counts, blank or not. In the other cases blank lines at
    // the end are left out, so a CRF of 36 reads whose last is empty counts as 35 and is not taken
    // for a shifted file.
    const int lines = status == READ_TOO_FEW_LINES ? total : with_text;
    if (lines == expected) {
        return std::nullopt;
    }
    const bool missing = lines < expected;
    // For a cut input the count is worded as a lower bound.
    std::string message = std::string(label) + (input.cut ? " has more than " : " has ") +
                          lines_text(lines) + ", not " + std::to_string(expected) + ": ";
    // Only a number at or before the failing line can point to the shift that made that line fail,
    // so the search stops there. Without a failing line the whole file is searched.
    const std::optional<ReadingNote> number = find_note(
        notes, file, note_code::IGNORED_TEXT_LOOKS_LIKE_NUMBER, failing != 0 ? failing : ANY_LINE);
    // The fallback place when no number turns up: the failing line, else the first line that is
    // absent or too many. A CRF with 33 of its 35 lines gives 34, one with too many gives 36.
    int line = failing != 0 ? failing : (missing ? total + 1 : expected + 1);
    if (number) {
        // The free-text line that holds a number is where the shift first becomes visible, so it
        // replaces the fallback, even when a later line is the one that failed.
        line = number->line;
        message += "line " + std::to_string(line) +
                   ", which is not read, holds only a number, so a line at or above it seems "
                   "to be " +
                   (missing ? "missing" : "added");
    } else if (failing != 0) {
        message += "a line at or above line " + std::to_string(failing) + " seems to be " +
                   (missing ? "missing" : "added");
    } else {
        message += std::string("a line seems to be ") + (missing ? "missing" : "added");
    }
    message += missing ? ", so every later line moved up" : ", so every later line moved down";
    return error_note(missing ? note_code::LINES_MISSING : note_code::LINES_ADDED, file, line,
                      message);
}

// Whether the line passes the readers' test against its partner, with the
// readers' own tests.
bool passes(LineKind kind, const std::string& read, const std::string& partner) {
    // The partner's text goes through the same conversion that its stored value went through, and
    // the line's own text is then tested against that value. Comparing the two texts instead would
    // report lines such as 3 and 3.0, which differ only in how the number is written.
    switch (kind) {
    case LineKind::real:
        return same_real(parse_real(partner.c_str()), read.c_str());
    case LineKind::integer:
        // The limit is narrowed to 16 bits before the test, because that is the form in which it
        // is kept: 40000 becomes 40000 - 65536 = -25536.
        return same_integer(static_cast<std::int16_t>(parse_int(partner.c_str())), read.c_str());
    case LineKind::type: {
        char word[31];
        take_word(partner.c_str(), word);
        return same_word(word, read.c_str());
    }
    default:
        // Serial and date lines are compared byte for byte, including a line feed where the read
        // holds one.
        return read == partner;
    }
}

// The two values of a compared line that differ, or a zero line's value that
// is not zero; none when the line passes its test after all.
std::optional<ReadingNote> value_note(const InputFile& crf, const InputFile& input,
                                      CoefficientFile file, int line) {
    const LineMeaning meaning = line_meaning(file, line);
    // Lines count from 1 and reads from 0. The caller has checked that line lies within both the
    // format and the reads, so the index is valid.
    const std::string read = reader_text(input.reads[line - 1]);
    const std::string place = line_place(file, line);
    // A zero line is judged by itself, so this comes before the test for a partner, which would
    // end the function for a line that repeats none.
    if (meaning.kind == LineKind::zero) {
        if (is_zero_line(read.c_str())) {
            return std::nullopt;
        }
        return error_note(note_code::NOT_ZERO, file, line,
                          place + " reads " + std::to_string(parse_int(read.c_str())) +
                              "; it must read as 0");
    }
    // The CRF may hold fewer lines than its format, so the partner's number is checked before it
    // is used as an index.
    if (meaning.partner == 0 || meaning.partner > static_cast<int>(crf.reads.size())) {
        return std::nullopt;
    }
    const std::string partner = reader_text(crf.reads[meaning.partner - 1]);
    if (passes(meaning.kind, read, partner)) {
        return std::nullopt;
    }
    const std::string partner_place = line_place(CoefficientFile::crf, meaning.partner);
    std::string message;
    switch (meaning.kind) {
    case LineKind::real:
        message = place + " reads " + real_text(parse_real(read.c_str())) + ", " + partner_place +
                  " reads " + real_text(parse_real(partner.c_str()));
        break;
    case LineKind::integer: {
        const std::int32_t stored = parse_int(partner.c_str());
        message = place + " reads " + std::to_string(parse_int(read.c_str())) + ", " +
                  partner_place + " reads " + std::to_string(stored);
        // Two lines can show the same number and still fail, because the stored one has wrapped.
        // For 40000 the message adds that it is kept as -25536, which makes the failure
        // understandable; for a value that fits in 16 bits nothing is added.
        if (stored != static_cast<std::int16_t>(stored)) {
            message += ", which is kept as " + std::to_string(static_cast<std::int16_t>(stored)) +
                       " (range limits are 16-bit values, -32768 to 32767)";
        }
        break;
    }
    case LineKind::type: {
        char word[31];
        char partner_word[31];
        take_word(read.c_str(), word);
        take_word(partner.c_str(), partner_word);
        message = place + " reads " + quoted(word) + ", " + partner_place + " reads " +
                  quoted(partner_word) + " (their first words are compared)";
        break;
    }
    default:
        message =
            place + " reads " + quoted(read) + ", " + partner_place + " reads " + quoted(partner);
        break;
    }
    return error_note(note_code::VALUE_DIFFERS, file, line, message);
}

std::optional<ReadingNote> explain_failed_line(const InputFile& crf, const InputFile& input,
                                               CoefficientFile file, int line,
                                               const ReadingNotes& notes) {
    // Guards the lookups below: line_meaning takes only lines of the format, and value_note
    // indexes the reads by line.
    if (line < 1 || line > format_lines(file) || line > static_cast<int>(input.reads.size())) {
        return std::nullopt;
    }
    // A line read in pieces moves every later line down, so a split at or before this line is the
    // cause, whatever the line itself seems to hold.
    if (auto split = find_note(notes, file, note_code::LINE_SPLIT, line)) {
        return split;
    }
    const LineMeaning meaning = line_meaning(file, line);
    const auto at = [&](CoefficientFile where, const char* code, int place) {
        std::optional<ReadingNote> note = find_note(notes, where, code, place);
        return note && note->line == place ? note : std::nullopt;
    };
    if (meaning.kind == LineKind::serial) {
        // A mark in one file only is the difference; in both, the lines match.
        const auto crf_mark = at(CoefficientFile::crf, note_code::BYTE_ORDER_MARK, 1);
        const auto crt_mark = at(CoefficientFile::crt, note_code::BYTE_ORDER_MARK, 1);
        if (crf_mark.has_value() != crt_mark.has_value()) {
            return crf_mark ? crf_mark : crt_mark;
        }
    }
    if (meaning.kind == LineKind::real || meaning.kind == LineKind::zero ||
        meaning.kind == LineKind::integer) {
        // The outer loop runs over the codes, so text after a number is looked for on this line
        // and on its CRF partner before a missing number is looked for on either. The partner
        // counts because the comparison also fails when the CRF's value was misread.
        for (const char* code : {note_code::TEXT_AFTER_NUMBER, note_code::NO_NUMBER}) {
            if (auto note = at(file, code, line)) {
                return note;
            }
            if (meaning.partner != 0) {
                if (auto note = at(CoefficientFile::crf, code, meaning.partner)) {
                    return note;
                }
            }
        }
    }
    if (auto blanks = at(file, note_code::COMPARED_TEXT_BLANKS, line)) {
        return blanks;
    }
    // The line number is passed on as the status, which line_count_note takes as the failing line.
    // This comes before the values are compared, because in a shifted file the two values belong
    // to different items and their difference would mislead.
    if (auto shifted = line_count_note(input, file, notes, line)) {
        return shifted;
    }
    return value_note(crf, input, file, line);
}

} // namespace

std::optional<ReadingNote> explain_read_failure(const InputFile& crf, const InputFile& crt,
                                                CoefficientFile file, ReadStatus status) {
    return explain_read_failure(crf, crt, reading_notes(crf, crt), file, status);
}

std::optional<ReadingNote> explain_read_failure(const InputFile& crf, const InputFile& crt,
                                                const ReadingNotes& notes, CoefficientFile file,
                                                ReadStatus status) {
    // Only the file whose read failed is counted and searched for a Ctrl-Z; the CRF is still
    // needed as the partner of compared lines.
    const InputFile& input = file == CoefficientFile::crf ? crf : crt;
    if (status == READ_OK || status == READ_OPEN_FAILED || !input.opened) {
        return std::nullopt;
    }
    // UTF-16 text upsets every line of the file, so it is reported ahead of anything a single line
    // shows.
    if (auto utf16 = find_note(notes, file, note_code::UTF16, ANY_LINE)) {
        return utf16;
    }
    if (status == READ_TOO_MANY_LINES) {
        // A split adds reads without adding lines to the file, so it is ruled out before lines are
        // called surplus.
        if (auto split = find_note(notes, file, note_code::LINE_SPLIT, ANY_LINE)) {
            return split;
        }
        return line_count_note(input, file, notes, status);
    }
    if (status == READ_TOO_FEW_LINES) {
        // A Ctrl-Z makes the text look short although more bytes may follow it, so it is named
        // before lines are called missing. A ctrl_z_line of 0 means there is none.
        if (input.ctrl_z_line != 0) {
            return error_note(note_code::CTRL_Z, file, input.ctrl_z_line,
                              line_place(file, input.ctrl_z_line) +
                                  " holds a Ctrl-Z byte (1A), which ends the file for the "
                                  "reader, so no line after it is read; delete it");
        }
        return line_count_note(input, file, notes, status);
    }
    // What remains is a status that is a line number.
    return explain_failed_line(crf, input, file, status, notes);
}

std::string with_explanation(const std::string& failure,
                             const std::optional<ReadingNote>& explanation) {
    return explanation ? failure + " (" + explanation->message + ")" : failure;
}

} // namespace morbelt
