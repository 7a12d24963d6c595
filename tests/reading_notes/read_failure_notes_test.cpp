/*
 * Checks the explanation added to a failed read, whose reported line is often not where the
 * mistake is. Each row edits the example pair, lets the real readers fail on it, and passes the
 * status they return together with both texts to explain_read_failure. The note must name the
 * cause, and with_explanation must join it to the failure text built here. A second test covers
 * the cases in which no explanation is given and the failure text has to stay as it was.
 */
#include "reading_notes/read_failure_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reading_notes/notes_test_support.h"

namespace morbelt {
namespace {

using notes_test::example_lines;
using notes_test::input_of;
using notes_test::join;
using notes_test::Lines;
using notes_test::read_pair;
using notes_test::with;
using notes_test::without;

// Both lists are loaded once and stay unedited: with and without take their lines by value, so a
// row's edit does not reach the next row.
const Lines CRF = example_lines("PT4471.CRF");
const Lines CRT = example_lines("PT4471.CRT");

// morbelt's own words for the read that failed first.
std::string failure_text(const notes_test::PairRead& read) {
    const std::string name = read.file == CoefficientFile::crf ? "PT4471.CRF" : "PT4471.CRT";
    if (read.status == READ_TOO_MANY_LINES) {
        return "Too many lines in " + name;
    }
    if (read.status == READ_TOO_FEW_LINES) {
        return "Not enough lines in " + name;
    }
    return "Inconsistent data value in line " + std::to_string(read.status) + " of " + name;
}

// The failures that point away from their cause, each read by the readers as
// morbelt reads them and explained from the two texts.
TEST(ReadFailureNotes, ExplainEachFailureAtItsCause) {
    const std::string bom = "\xEF\xBB\xBF";
    std::string utf16 = "\xFF\xFE";
    // For plain ASCII text, a zero byte after each character gives little-endian UTF-16. The two
    // bytes put in front are its byte-order mark.
    for (const char c : join(CRF, "\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    const struct {
        const char* mistake;
        std::string crf;
        std::string crt;
        const char* code;
        CoefficientFile file; // of the note
        int line;
        std::string text; // the failure with its explanation, or a part of it
        bool whole;       // text is the whole message
    } rows[] = {
        {"a comment of 30 characters", join(with(CRF, 3, std::string(30, '#'))), join(CRT),
         note_code::LINE_SPLIT, CoefficientFile::crf, 3,
         "Inconsistent data value in line 29 of PT4471.CRF (CRF line 3 is 30 characters and was "
         "read as two lines, so every later line moved down)",
         true},
        {"a deleted line 14", join(without(CRF, 14)), join(CRT), note_code::LINES_MISSING,
         CoefficientFile::crf, 29,
         "Inconsistent data value in line 29 of PT4471.CRF (CRF has 34 lines, not 35: a line at "
         "or above line 29 seems to be missing, so every later line moved up)",
         true},
        {"a byte-order mark in the CRF only", bom + join(CRF), join(CRT),
         note_code::BYTE_ORDER_MARK, CoefficientFile::crf, 1,
         "Inconsistent data value in line 1 of PT4471.CRT (CRF begins with a UTF-8 byte-order "
         "mark",
         false},
        {"a blank after the CRT's date", join(CRF), join(with(CRT, 22, "15 Mar 2026 ")),
         note_code::COMPARED_TEXT_BLANKS, CoefficientFile::crt, 22,
         "Inconsistent data value in line 22 of PT4471.CRT (CRT line 22: '15 Mar 2026 ' differs "
         "from CRF line 34, '15 Mar 2026', only in white space (at its end)",
         false},
        {"a CRF saved as UTF-16", utf16, join(CRT), note_code::UTF16, CoefficientFile::crf, 1,
         "Too many lines in PT4471.CRF (CRF is saved as UTF-16 text", false},
        {"a repeated value that differs", join(CRF), join(with(CRT, 11, "4120.5")),
         note_code::VALUE_DIFFERS, CoefficientFile::crt, 11,
         "Inconsistent data value in line 11 of PT4471.CRT (CRT line 11 reads 4120.5, CRF line 11 "
         "reads 4120.25)",
         true},
        {"the prescale repeated differently", join(with(CRF, 10, "3.6e-05")), join(CRT),
         note_code::VALUE_DIFFERS, CoefficientFile::crf, 10,
         "(CRF line 10 reads 3.6e-05, CRF line 6 reads 3.555555555556e-05)", false},
        {"a decimal comma in the CRT only", join(CRF), join(with(CRT, 6, "3,555555555556e-05")),
         note_code::TEXT_AFTER_NUMBER, CoefficientFile::crt, 6,
         "(CRT line 6: read as 3 from '3,555555555556e-05'; ',555555555556e-05' is ignored (a "
         "decimal comma?))",
         false},
        {"a decimal comma in the CRF only", join(with(CRF, 11, "4120,25")), join(CRT),
         note_code::TEXT_AFTER_NUMBER, CoefficientFile::crf, 11,
         "Inconsistent data value in line 11 of PT4471.CRT (CRF line 11: read as 4120", false},
        {"a value where zero belongs", join(with(CRF, 29, "3")), join(CRT), note_code::NOT_ZERO,
         CoefficientFile::crf, 29, "(CRF line 29 reads 3; it must read as 0)", false},
        {"a range limit beyond 16 bits", join(with(CRF, 33, "40000")), join(with(CRT, 21, "40000")),
         note_code::VALUE_DIFFERS, CoefficientFile::crt, 21,
         "(CRT line 21 reads 40000, CRF line 33 reads 40000, which is kept as -25536", false},
        {"another serial", join(CRF), join(with(CRT, 1, "20A518")), note_code::VALUE_DIFFERS,
         CoefficientFile::crt, 1, "(CRT line 1 reads '20A518', CRF line 1 reads '20A517')", false},
        {"another type", join(CRF), join(with(CRT, 23, "PT20K-G")), note_code::VALUE_DIFFERS,
         CoefficientFile::crt, 23, "(CRT line 23 reads 'PT20K-G', CRF line 35 reads 'PT20K-A'",
         false},
        {"an empty line after the last", join(CRF) + "\n", join(CRT),
         note_code::EMPTY_LINES_AFTER_END, CoefficientFile::crf, 36,
         "Too many lines in PT4471.CRF (CRF line 36 is empty and follows the last line, 35; "
         "delete it)",
         true},
        {"a line added above", join(CRF), join(with(CRT, 8, "2650.5")) + "Rig 2\n",
         note_code::LINES_ADDED, CoefficientFile::crt, 8,
         "(CRT has 24 lines, not 23: line 8, which is not read, holds only a number, so a line "
         "at or above it seems to be added, so every later line moved down)",
         false},
        {"a Ctrl-Z in the middle", join(CRF), join(with(CRT, 12, "\x1A-0.24242")),
         note_code::CTRL_Z, CoefficientFile::crt, 12,
         "Not enough lines in PT4471.CRT (CRT line 12 holds a Ctrl-Z byte (1A)", false},
        {"a line missing at the end", join(CRF), join(without(CRT, 23)), note_code::LINES_MISSING,
         CoefficientFile::crt, 23, "(CRT has 22 lines, not 23: a line seems to be missing", false},
    };
    for (const auto& row : rows) {
        // The status comes from the readers and is not written in the row, so a change in where
        // they fail shows up in the expected text.
        const notes_test::PairRead read = read_pair(row.crf, row.crt);
        // A pair that reads without failure has nothing to explain. The assertion ends the whole
        // test, so later rows do not run after it.
        ASSERT_NE(read.status, READ_OK) << row.mistake;
        // Both texts are passed whichever file failed, because the cause may be in the other one.
        const auto note =
            explain_read_failure(input_of(row.crf), input_of(row.crt), read.file, read.status);
        // The note is dereferenced from here on, so an empty result has to stop the test first.
        ASSERT_TRUE(note.has_value()) << row.mistake;
        EXPECT_STREQ(note->code, row.code) << row.mistake << ": " << note->message;
        EXPECT_EQ(note->file, row.file) << row.mistake;
        EXPECT_EQ(note->line, row.line) << row.mistake;
        // The pass's own note keeps its severity; every other explanation is an error.
        EXPECT_EQ(note->severity, std::string(row.code) == note_code::COMPARED_TEXT_BLANKS
                                      ? NoteSeverity::warning
                                      : NoteSeverity::error)
            << row.mistake;
        // The explanation follows the failure text in parentheses. Rows marked whole pin that
        // joined form exactly; the others look for a part of it, which leaves the rest of the
        // sentence free to change.
        const std::string text = with_explanation(failure_text(read), note);
        if (row.whole) {
            EXPECT_EQ(text, row.text) << row.mistake;
        } else {
            EXPECT_NE(text.find(row.text), std::string::npos)
                << row.mistake << ": " << row.text << "\nnot in: " << text;
        }
    }
}

TEST(ReadFailureNotes, AddNothingWhereNothingIsKnown) {
    const InputFile crf = input_of(join(CRF));
    const InputFile crt = input_of(join(CRT));
    // A file that could not be opened has no line to blame, even though both texts given here are
    // good.
    EXPECT_FALSE(explain_read_failure(crf, crt, CoefficientFile::crf, READ_OPEN_FAILED));
    EXPECT_FALSE(explain_read_failure(crf, InputFile{}, CoefficientFile::crt, 1));
    // The CRT has 23 lines, so 99 names no line in it.
    EXPECT_FALSE(explain_read_failure(crf, crt, CoefficientFile::crt, 99));
    EXPECT_EQ(with_explanation("Failed to open PT4471.CRT", std::nullopt),
              "Failed to open PT4471.CRT");
}

} // namespace
} // namespace morbelt
