/*
 * Checks the notes made from a pair of coefficient texts before anyone has to puzzle over a failed
 * read. The unedited example must give no note, and neither may other valid notations; against
 * that baseline, each note in the mistake table comes from the row's own edit. Further tests
 * combine mistakes, feed in bytes that are not text, and check how files are found, limited in
 * size and searched for a Ctrl-Z. Most texts are built from the example's lines and go through
 * notes_of in memory, and only the last test needs files on disk.
 */
#include "reading_notes/reading_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reading_notes/notes_test_support.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

using notes_test::example_lines;
using notes_test::join;
using notes_test::Lines;
using notes_test::notes_of;
using notes_test::with;

// The base for the edits below. with works on a copy, so edits add up only where a test assigns
// the result back.
const Lines CRF = example_lines("PT4471.CRF");
const Lines CRT = example_lines("PT4471.CRT");

// Lists the notes one per line for failure messages, so that a wrong count also shows which notes
// were given.
std::string described(const ReadingNotes& notes) {
    std::string text;
    for (const ReadingNote& note : notes) {
        text += std::string("\n  ") + severity_name(note.severity) + " " + note.code + " " +
                file_label(note.file) + " " + std::to_string(note.line) + ": " + note.message;
    }
    return text;
}

// The same text with UTF-16 code units, little-endian, the mark first or not.
std::string utf16_of(const std::string& text, bool mark) {
    // Without the mark, the zero bytes are the only sign of the encoding left to find.
    std::string wide = mark ? "\xFF\xFE" : "";
    for (const char c : text) {
        if (c == '\n') {
            // The length is given because a string built from the literal alone would end at its
            // zero byte. A line feed thus becomes the four bytes 0D 00 0A 00, a CR LF in UTF-16.
            wide += std::string("\r\0", 2);
        }
        // Following a character with a zero byte is right only for ASCII, which is what the
        // example edits passed in here consist of.
        wide += c;
        wide += '\0';
    }
    return wide;
}

TEST(ReadingNotes, TheExampleGivesNone) {
    const ReadingNotes notes = notes_of(join(CRF), join(CRT));
    // If the example gave a note of its own, the counts in the later tests would be off by it.
    EXPECT_TRUE(notes.empty()) << described(notes);
}

// Values as technicians write them, which the readers take as written.
TEST(ReadingNotes, RealValuesInOtherNotationsGiveNone) {
    // Other notations, leading blanks, and blanks or a CR after a value.
    Lines crf = CRF;
    for (const auto& [line, text] :
         {std::pair{6, "3.555555555556E-05"}, std::pair{10, "0.00003555555555556"},
          std::pair{7, "   2650.5"}, std::pair{11, "4120.25 "}, std::pair{12, "0.00127\r"},
          std::pair{16, "+9.8731E-01"}, std::pair{28, "2.0e4"}, std::pair{33, "20000.0"}}) {
        // The result is assigned back, so all the edits end up in one text and are read together.
        crf = with(crf, line, text);
    }
    Lines crt = CRT;
    // The edits to the CRT avoid its text lines, where a blank at the end would count as a
    // difference.
    for (const auto& [line, text] :
         {std::pair{6, "+3.555555555556e-5"}, std::pair{10, "3.555555555556e-05\t"},
          std::pair{11, "\t4120.25"}, std::pair{17, "  0"}, std::pair{21, "+20000"}}) {
        crt = with(crt, line, text);
    }
    // Either line end in either file.
    for (const auto& [crf_end, crt_end] : {std::pair{"\n", "\n"}, std::pair{"\r\n", "\n"},
                                           std::pair{"\n", "\r\n"}, std::pair{"\r\n", "\r\n"}}) {
        const std::string crf_text = join(crf, crf_end);
        const std::string crt_text = join(crt, crt_end);
        const notes_test::PairRead read = notes_test::read_pair(crf_text, crt_text);
        // The readers have to accept the pair first. Without this, an empty list of notes could
        // also mean that a real mistake was missed.
        ASSERT_EQ(read.status, READ_OK) << file_label(read.file);
        const ReadingNotes notes = notes_of(crf_text, crt_text);
        EXPECT_TRUE(notes.empty()) << described(notes);
    }
    // A real's notation where a whole number belongs gives that number.
    const ReadingNotes notes = notes_of(join(with(CRF, 29, "+0.0E+00")), join(CRT));
    EXPECT_TRUE(notes.empty()) << described(notes);
}

// One row per finding, each the example with one edit. Every sentence names
// its place and what to fix.
TEST(ReadingNotes, OneNotePerMistake) {
    const std::string bom = "\xEF\xBB\xBF";
    // Rows with a NUL byte give the length of the string, as 4 + 1 + 3 = 8 for 0.98, NUL, 731,
    // since it would otherwise end at the NUL. Their literals are split after \0 because an octal
    // escape takes up to three digits: \0 written directly before 731 would be read as \073 and
    // then 1.
    const struct {
        const char* mistake;
        std::string crf;
        std::string crt;
        // Two rows expect a warning: a compared text that differs only in white space, and a label
        // line that holds only a number. The other rows expect an error.
        NoteSeverity severity;
        const char* code;
        // The file that holds the mistake, whichever file a read of the pair would fail in.
        CoefficientFile file;
        int line;
        // The parts state what the reader makes of the text, which is what a change to the readers
        // would break. The serial 20A5 17 stops at the blank and gives 0D0020A5, while 20A5171
        // keeps its first six digits and gives 0D20A517. 31 Apr 2026 gives 20260431, and 15 Mar 26
        // gives the year 0026.
        std::vector<std::string> says; // each part of the sentence
        std::size_t count = 1;         // notes in all; the first is the row's
    } rows[] = {
        {"a decimal comma",
         join(with(CRF, 6, "3,555555555556e-05")),
         join(CRT),
         NoteSeverity::error,
         note_code::TEXT_AFTER_NUMBER,
         CoefficientFile::crf,
         6,
         {"CRF line 6: read as 3 from '3,555555555556e-05'; ',555555555556e-05' is ignored (a "
          "decimal comma?)"}},
        {"a decimal comma after the first digit",
         join(with(CRF, 16, "0,98731")),
         join(CRT),
         NoteSeverity::error,
         note_code::TEXT_AFTER_NUMBER,
         CoefficientFile::crf,
         16,
         {"CRF line 16: read as 0 from '0,98731'; ',98731' is ignored (a decimal comma?)"}},
        {"a decimal comma before the first digit",
         join(with(CRF, 16, ",98731")),
         join(CRT),
         NoteSeverity::error,
         note_code::NO_NUMBER,
         CoefficientFile::crf,
         16,
         {"CRF line 16: no number in ',98731', so it is read as 0 (a decimal comma?)"}},
        {"a lone comma",
         join(with(CRF, 16, ",")),
         join(CRT),
         NoteSeverity::error,
         note_code::NO_NUMBER,
         CoefficientFile::crf,
         16,
         {"CRF line 16: no number in ',', so it is read as 0 (write the value in digits)"}},
        {"the letter O after the point",
         join(with(CRF, 12, "0.O0127")),
         join(CRT),
         NoteSeverity::error,
         note_code::TEXT_AFTER_NUMBER,
         CoefficientFile::crf,
         12,
         {"CRF line 12: read as 0 from '0.O0127'; 'O0127' is ignored (the letter O for a zero?)"}},
        {"the letter O after a digit",
         join(with(CRF, 12, "0.0O127")),
         join(CRT),
         NoteSeverity::error,
         note_code::TEXT_AFTER_NUMBER,
         CoefficientFile::crf,
         12,
         {"CRF line 12: read as 0 from '0.0O127'; 'O127' is ignored (the letter O for a zero?)"}},
        {"a NUL byte inside a value",
         join(with(CRF, 16,
                   std::string("0.98\0"
                               "731",
                               8))),
         join(CRT),
         NoteSeverity::error,
         note_code::NUL_IN_LINE,
         CoefficientFile::crf,
         16,
         {"CRF line 16: read as '0.98'; the bytes after a NUL byte ('731') are not read"}},
        {"a NUL byte inside a range limit",
         join(CRF),
         join(with(CRT, 21,
                   std::string("2\0"
                               "0000",
                               6))),
         NoteSeverity::error,
         note_code::NUL_IN_LINE,
         CoefficientFile::crt,
         21,
         {"CRT line 21: read as '2'; the bytes after a NUL byte ('0000') are not read"}},
        {"a NUL byte inside the serial",
         join(with(CRF, 1,
                   std::string("20A5\0"
                               "17",
                               7))),
         join(CRT),
         NoteSeverity::error,
         note_code::NUL_IN_LINE,
         CoefficientFile::crf,
         1,
         {"CRF line 1: read as '20A5'; the bytes after a NUL byte ('17') are not read"}},
        {"a NUL byte inside the type",
         join(CRF),
         join(with(CRT, 23,
                   std::string("PT20K\0"
                               "-A",
                               8))),
         NoteSeverity::error,
         note_code::NUL_IN_LINE,
         CoefficientFile::crt,
         23,
         {"CRT line 23: read as 'PT20K'; the bytes after a NUL byte ('-A') are not read"}},
        {"a unit after the span",
         join(with(CRF, 28, "20000 kPa")),
         join(CRT),
         NoteSeverity::error,
         note_code::TEXT_AFTER_NUMBER,
         CoefficientFile::crf,
         28,
         {"CRF line 28: read as 20000 from '20000 kPa'; ' kPa' is ignored",
          "only the number belongs on the line"}},
        {"an exponent in a range limit",
         join(CRF),
         join(with(CRT, 21, "2e4")),
         NoteSeverity::error,
         note_code::TEXT_AFTER_NUMBER,
         CoefficientFile::crt,
         21,
         {"CRT line 21: read as 2 from '2e4'; 'e4' is ignored", "takes a whole number"}},
        {"the letter O for a zero",
         join(with(CRF, 16, "O.98731")),
         join(CRT),
         NoteSeverity::error,
         note_code::NO_NUMBER,
         CoefficientFile::crf,
         16,
         {"CRF line 16: no number in 'O.98731', so it is read as 0", "letter O for a zero"}},
        {"an empty value line",
         join(with(CRF, 12, "")),
         join(CRT),
         NoteSeverity::error,
         note_code::NO_NUMBER,
         CoefficientFile::crf,
         12,
         {"CRF line 12 is empty and is read as 0", "write its value there"}},
        {"a serial with a prefix",
         join(with(CRF, 1, "SN20A517")),
         join(CRT),
         NoteSeverity::error,
         note_code::SERIAL_NOT_HEX,
         CoefficientFile::crf,
         1,
         {"'SN20A517' is not 1 to 6 hexadecimal digits", "image gets serial number 0D000000",
          "write the serial number as 1 to 6 hexadecimal digits"}},
        {"a blank inside the serial, in both files",
         join(with(CRF, 1, "20A5 17")),
         join(with(CRT, 1, "20A5 17")),
         NoteSeverity::error,
         note_code::SERIAL_NOT_HEX,
         CoefficientFile::crf,
         1,
         {"CRF line 1: the serial number '20A5 17' is not 1 to 6 hexadecimal digits, so the "
          "image gets serial number 0D0020A5; write the serial number as 1 to 6 hexadecimal "
          "digits (0-9, A-F)"},
         2},
        {"a tab inside the serial",
         join(with(CRF, 1, "20A5\t17")),
         join(with(CRT, 1, "20A5\t17")),
         NoteSeverity::error,
         note_code::SERIAL_NOT_HEX,
         CoefficientFile::crf,
         1,
         {"CRF line 1: the serial number '20A5\\x0917' is not 1 to 6 hexadecimal digits"},
         2},
        {"an empty serial line",
         join(with(CRF, 1, "")),
         join(CRT),
         NoteSeverity::error,
         note_code::SERIAL_NOT_HEX,
         CoefficientFile::crf,
         1,
         {"CRF line 1 holds no serial number, so the image gets serial number 0D000000; write "
          "the serial number as 1 to 6 hexadecimal digits (0-9, A-F)"}},
        {"an empty serial line in both files",
         join(with(CRF, 1, "")),
         join(with(CRT, 1, "")),
         NoteSeverity::error,
         note_code::SERIAL_NOT_HEX,
         CoefficientFile::crf,
         1,
         {"CRF line 1 holds no serial number, so the image gets serial number 0D000000"},
         2},
        {"a serial of seven digits in the CRF",
         join(with(CRF, 1, "20A5171")),
         join(CRT),
         NoteSeverity::error,
         note_code::SERIAL_NOT_HEX,
         CoefficientFile::crf,
         1,
         {"CRF line 1: the serial number '20A5171' is not 1 to 6 hexadecimal digits, so the "
          "image gets serial number 0D20A517;"}},
        {"a serial of seven digits",
         join(CRF),
         join(with(CRT, 1, "20A5171")),
         NoteSeverity::error,
         note_code::SERIAL_NOT_HEX,
         CoefficientFile::crt,
         1,
         {"CRT line 1: the serial number '20A5171' is not 1 to 6 hexadecimal digits"}},
        {"a date in ISO form",
         join(with(CRF, 34, "2026-03-15")),
         join(CRT),
         NoteSeverity::error,
         note_code::DATE_UNREADABLE,
         CoefficientFile::crf,
         34,
         {"CRF line 34: '2026-03-15' gives the date 00000000, which is no calendar date",
          "write it as day, month and year, e.g. 15 Mar 2026"}},
        {"a month in German",
         join(with(CRF, 34, "15 Okt 2026")),
         join(CRT),
         NoteSeverity::error,
         note_code::DATE_UNREADABLE,
         CoefficientFile::crf,
         34,
         {"the month 'Okt' is not an English month abbreviation and is taken as Oct",
          "write the month as Jan"}},
        {"a month the reader takes from its letters",
         join(with(CRF, 34, "15 Mrz 2026")),
         join(CRT),
         NoteSeverity::error,
         note_code::DATE_UNREADABLE,
         CoefficientFile::crf,
         34,
         {"CRF line 34: in '15 Mrz 2026' the month 'Mrz' is not an English month abbreviation "
          "and is taken as May (date 20260515)"}},
        {"a day the month does not have",
         join(with(CRF, 34, "31 Apr 2026")),
         join(CRT),
         NoteSeverity::error,
         note_code::DATE_UNREADABLE,
         CoefficientFile::crf,
         34,
         {"CRF line 34: '31 Apr 2026' gives the date 20260431, which is no calendar date ("}},
        {"a two-digit year",
         join(with(CRF, 34, "15 Mar 26")),
         join(CRT),
         NoteSeverity::error,
         note_code::DATE_UNREADABLE,
         CoefficientFile::crf,
         34,
         {"the year is taken as 0026 (date 00260315)", "four digits"}},
        {"the largest two-digit year",
         join(with(CRF, 34, "15 Mar 99")),
         join(CRT),
         NoteSeverity::error,
         note_code::DATE_UNREADABLE,
         CoefficientFile::crf,
         34,
         {"the year is taken as 0099 (date 00990315)", "four digits"}},
        {"a byte-order mark",
         bom + join(CRF),
         join(CRT),
         NoteSeverity::error,
         note_code::BYTE_ORDER_MARK,
         CoefficientFile::crf,
         1,
         {"CRF begins with a UTF-8 byte-order mark", "image gets serial number 0D000000",
          "save the file as plain text without the mark"}},
        {"a byte-order mark in the CRT",
         join(CRF),
         bom + join(CRT),
         NoteSeverity::error,
         note_code::BYTE_ORDER_MARK,
         CoefficientFile::crt,
         1,
         {"CRT begins with a UTF-8 byte-order mark (bytes EF BB BF), which the reader takes as "
          "part of line 1, the serial number line, which must match the CRF's; save the file as "
          "plain text without the mark"}},
        // The mark is no part of the serial the CRT's is compared with.
        {"a byte-order mark in the CRF and a blank after the CRT's serial",
         bom + join(CRF),
         join(with(CRT, 1, "20A517 ")),
         NoteSeverity::error,
         note_code::BYTE_ORDER_MARK,
         CoefficientFile::crf,
         1,
         {"CRF begins with a UTF-8 byte-order mark"},
         2},
        {"UTF-16 with its mark",
         utf16_of(join(CRF), true),
         join(CRT),
         NoteSeverity::error,
         note_code::UTF16,
         CoefficientFile::crf,
         1,
         {"CRF is saved as UTF-16 text", "save it as plain text"}},
        {"UTF-16 without a mark",
         join(CRF),
         utf16_of(join(CRT), false),
         NoteSeverity::error,
         note_code::UTF16,
         CoefficientFile::crt,
         1,
         {"a zero byte in every other byte", "save it as plain text"}},
        {"a comment of 30 characters",
         join(with(CRF, 3, std::string(30, 'c'))),
         join(CRT),
         NoteSeverity::error,
         note_code::LINE_SPLIT,
         CoefficientFile::crf,
         3,
         {"CRF line 3 is 30 characters and was read as two lines, so every later line moved "
          "down"}},
        {"blanks after a value",
         join(CRF),
         join(with(CRT, 7, "2650.5" + std::string(30, ' '))),
         NoteSeverity::error,
         note_code::LINE_SPLIT,
         CoefficientFile::crt,
         7,
         {"CRT line 7 is 36 characters and was read as two lines",
          "the last 30 characters are blanks at its end: delete them"}},
        {"a blank after the date",
         join(CRF),
         join(with(CRT, 22, "15 Mar 2026 ")),
         NoteSeverity::warning,
         note_code::COMPARED_TEXT_BLANKS,
         CoefficientFile::crt,
         22,
         {"CRT line 22: '15 Mar 2026 ' differs from CRF line 34, '15 Mar 2026', only in white "
          "space (at its end)",
          "make the two lines the same"}},
        {"a number where a label belongs",
         join(with(CRF, 8, "2650.5")),
         join(CRT),
         NoteSeverity::warning,
         note_code::IGNORED_TEXT_LOOKS_LIKE_NUMBER,
         CoefficientFile::crf,
         8,
         {"CRF line 8 is free text that is not read, but it holds only a number, '2650.5'",
          "check that no line above it is missing or added"}},
    };
    for (const auto& row : rows) {
        const ReadingNotes notes = notes_of(row.crf, row.crt);
        ASSERT_EQ(notes.size(), row.count) << row.mistake << described(notes);
        const ReadingNote& note = notes[0];
        EXPECT_EQ(note.severity, row.severity) << row.mistake;
        EXPECT_STREQ(note.code, row.code) << row.mistake;
        EXPECT_EQ(note.file, row.file) << row.mistake;
        EXPECT_EQ(note.line, row.line) << row.mistake;
        for (const std::string& part : row.says) {
            // The parts are searched for separately, so the wording between them may change
            // without breaking the row.
            EXPECT_NE(note.message.find(part), std::string::npos)
                << row.mistake << ": " << part << "\nnot in: " << note.message;
        }
    }
}

// The mistakes together in both files: every one is found, and nothing
// read out of place after a split line is.
TEST(ReadingNotes, FindsEveryMistakeOfAPairAndStopsAtASplitLine) {
    const Lines crf =
        with(with(with(CRF, 6, "3,555555555556e-05"), 10, "3,555555555556e-05"), 16, "O.98731");
    const Lines crt = with(with(with(CRT, 6, "3,555555555556e-05"), 10, "3,555555555556e-05"), 3,
                           std::string(40, '-'));
    const ReadingNotes notes = notes_of(join(crf), join(crt));
    // The order is part of what is tested: the CRF's notes by line, then the CRT's. The split in
    // the CRT does not hold back notes on the CRF.
    const std::vector<std::pair<CoefficientFile, int>> places = {{CoefficientFile::crf, 6},
                                                                 {CoefficientFile::crf, 10},
                                                                 {CoefficientFile::crf, 16},
                                                                 {CoefficientFile::crt, 3}};
    // Asserted before the loop and before notes[3], both of which index the notes by position.
    ASSERT_EQ(notes.size(), places.size()) << described(notes);
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(notes[i].file, places[i].first) << described(notes);
        EXPECT_EQ(notes[i].line, places[i].second) << described(notes);
    }
    EXPECT_STREQ(notes[3].code, note_code::LINE_SPLIT);
}

TEST(ReadingNotes, ShowsBytesThatAreNoTextAndSurvivesAnyInput) {
    // The three bytes are the UTF-8 form of the minus sign U+2212. They stand in a literal of
    // their own because a hexadecimal escape takes every hex digit that follows, so the 0 of the
    // value would be drawn into \x92.
    const ReadingNotes notes =
        notes_of(join(with(CRF, 13, std::string("\xE2\x88\x92") + "0.000354")), join(CRT));
    ASSERT_EQ(notes.size(), 1u) << described(notes);
    // The whole sentence is compared, which pins how such bytes are shown: each as \x and two
    // digits, with the readable 0.000354 following directly.
    EXPECT_EQ(notes[0].message, "CRF line 13: no number in '\\xE2\\x88\\x920.000354', so it is "
                                "read as 0 (a character that is not plain ASCII, such as a "
                                "typographic minus sign?)");

    // Empty files, a lone mark, zero bytes and Ctrl-Z give notes or none, and
    // every note has its place.
    for (const std::string& text :
         {std::string(), std::string("\xEF\xBB\xBF"), std::string("\0\0\0\0", 4),
          std::string("\x1A"), std::string(100, '\n'), std::string("1\0x\n", 4) + join(CRT),
          std::string(5000, 'x')}) {
        // Both files get the same text. The inputs include far more lines than either format has,
        // a line of 5000 characters that takes 173 reads of 29, and a NUL in an added first line
        // that pushes the CRT's own lines down. The list returned by notes_of lives until the loop
        // over it ends.
        for (const ReadingNote& note : notes_of(text, text)) {
            // Lines count from 1, so a note about an empty file also needs a line a user can look
            // for.
            EXPECT_GE(note.line, 1);
            EXPECT_FALSE(note.message.empty());
        }
    }
}

// A file is found as the readers find it, and read up to a size no
// coefficient file comes near.
TEST(InputFiles, AreOpenedAsTheReadersOpenThem) {
    testing::TempDir dir;
    // Written in lower case and asked for in upper case below, so on a file system that tells the
    // two apart it is found only by a match that ignores case.
    testing::write_bytes(dir / "pt4471.crf", join(with(CRF, 6, "3,555555555556e-05")));
    const InputFile found = load_input_file((dir / "PT4471.CRF").c_str());
    ASSERT_TRUE(found.opened);
    // One read per line, since no line of the edited CRF is long enough to be split.
    EXPECT_EQ(found.reads.size(), CRF.size());
    EXPECT_EQ(found.reads[5], "3,555555555556e-05\n");
    EXPECT_FALSE(load_input_file((dir / "PT4471.CRT").c_str()).opened);
    // A folder exists under this name but is not a file that can be read, so it must count as not
    // opened.
    EXPECT_FALSE(load_input_file(dir.path.string().c_str()).opened);

    // One byte more than the limit is the smallest size that has to be cut.
    testing::write_bytes(dir / "HUGE.CRF", std::string(MAX_INPUT_BYTES + 1, '\n'));
    const InputFile huge = load_input_file((dir / "HUGE.CRF").c_str());
    // The flag tells a cut file from one that merely has this size; the bytes kept are exactly the
    // limit.
    EXPECT_TRUE(huge.cut);
    EXPECT_EQ(huge.bytes.size(), MAX_INPUT_BYTES);

    // Text after a Ctrl-Z is lost to the readers; a Ctrl-Z at the very end
    // hides nothing.
    EXPECT_EQ(notes_test::input_of(join(CRF) + "\x1A").ctrl_z_line, 0);
    // A line end after the Ctrl-Z does not count as lost text, so this gives 0 as well.
    EXPECT_EQ(notes_test::input_of(join(CRF) + "\x1A\r\n").ctrl_z_line, 0);
    EXPECT_EQ(notes_test::input_of("1\n2\x1A"
                                   "3\n")
                  .ctrl_z_line,
              2);
    EXPECT_EQ(notes_test::input_of("1\n\x1A"
                                   "3\n")
                  .ctrl_z_line,
              2);
}

} // namespace
} // namespace morbelt
