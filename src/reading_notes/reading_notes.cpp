/*
 * Looks for places where a reader's view of a line differs from what the line holds, and turns
 * each into a note. Each file is first checked as a whole, for its encoding, a byte-order mark and
 * a split line, and then line by line according to line_meaning. The line checks stop before the
 * first split line, since later reads no longer match their line numbers. How far each file got
 * then limits the comparison of the CRT's serial and date lines with the CRF's. All checks append
 * to one shared list, which is sorted by file and line at the end.
 */
#include "reading_notes/reading_notes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "analog/analog_coeffs.h"
#include "analog/line_values.h"
#include "digital/build_digital_coeffs.h"
#include "digital/cal_date.h"
#include "reading_notes/line_layout.h"
#include "reading_notes/note_text.h"

namespace morbelt {

namespace {

constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";
// The mark alone, without the closing zero that sizeof UTF8_BOM would add.
constexpr std::size_t UTF8_BOM_SIZE = 3;

// Bundles what the checks of one file pass around. It holds references, so the input and the list
// must outlive it, and both files' bundles append to the same list.
struct FileNotes {
    const InputFile& input;
    CoefficientFile file;
    ReadingNotes& notes;
};

// Notes are appended in the order they are found; reading_notes sorts them later. code is stored
// as a pointer and must outlive the list.
void add(const FileNotes& f, NoteSeverity severity, const char* code, int line,
         std::string message) {
    ReadingNote note;
    note.severity = severity;
    note.code = code;
    note.file = f.file;
    note.line = line;
    note.message = std::move(message);
    f.notes.push_back(std::move(note));
}

std::string hex8(std::uint32_t value) {
    char text[16];
    // The cast matches the l in the format, whatever type uint32_t is. Zeros fill the front:
    // 0x1A2B gives 00001A2B.
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
    return text;
}

bool has_utf8_bom(const InputFile& input) {
    // An input shorter than the mark compares as unequal, so no length test is needed.
    return input.bytes.compare(0, UTF8_BOM_SIZE, UTF8_BOM) == 0;
}

// A UTF-16 byte-order mark, or, in the first bytes, a zero in every other
// byte and text in the others.
bool looks_utf16(const std::string& bytes, bool& bom) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    bom = bytes.size() >= 2 &&
          ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF));
    if (bom) {
        return true;
    }
    // At most 64 bytes are looked at, and clearing the lowest bit makes their number even, so that
    // even and odd places are equally many: 37 bytes give 36.
    const std::size_t n = std::min<std::size_t>(bytes.size(), 64) & ~std::size_t{1};
    // One pair of bytes is too little to show a pattern.
    if (n < 4) {
        return false;
    }
    // Each flag holds until a byte that is not zero turns up at such a place. The bytes 41 00 42
    // 00 clear even_zero and leave odd_zero set.
    bool even_zero = true;
    bool odd_zero = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (byte(i) != 0) {
            (i % 2 == 0 ? even_zero : odd_zero) = false;
        }
    }
    // Exactly one half must be all zero. Plain text clears both flags and a run of zeros clears
    // neither, so both give false.
    return even_zero != odd_zero;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_letter_o(char c) {
    return c == 'O' || c == 'o';
}

// ---- number lines

// Why a line without a number may hold none, as a technician would type it.
std::string no_number_hint(const char* text) {
    // text starts at its first byte that is not white space, and the caller has made sure there is
    // one, so text[1] is at worst the closing zero. This test precedes the one for letters, which
    // would otherwise take O.5 for a word.
    if (is_letter_o(text[0]) && (is_digit(text[1]) || text[1] == '.' || text[1] == ',')) {
        return "(the letter O for a zero?)";
    }
    if (text[0] == ',' && is_digit(text[1])) {
        return "(a decimal comma?)";
    }
    if (static_cast<unsigned char>(text[0]) >= 0x80) {
        return "(a character that is not plain ASCII, such as a typographic minus sign?)";
    }
    // A word in a number's place suggests that the lines have shifted, so the hint points above
    // the line and not at its spelling.
    if (is_ascii_letter(text[0])) {
        return "(text where a number belongs: is a line missing or added above it?)";
    }
    return "(write the value in digits)";
}

// Why text may follow the number.
std::string ignored_text_hint(const char* text, const char* rest, bool whole, bool real_whole) {
    // The tests run from specific to general and the first match wins. For 4,5 the number ends
    // after the 4, rest begins with the comma, and a digit follows it.
    if (rest[0] == ',' && is_digit(rest[1])) {
        return "(a decimal comma?)";
    }
    // rest > text keeps rest[-1] inside the line. In 1O5 the number ends after the 1, so the O
    // directly follows a digit.
    if (is_letter_o(rest[0]) && rest > text && (is_digit(rest[-1]) || rest[-1] == '.')) {
        return "(the letter O for a zero?)";
    }
    // The whole line is one real number, but the line takes an integer, as with 20000.5.
    if (whole && real_whole) {
        return "(this line takes a whole number)";
    }
    // In 0x1F, when the number stops after the 0, that 0 stands right before the x.
    if ((rest[0] == 'x' || rest[0] == 'X') && rest > text && rest[-1] == '0') {
        return "(a hexadecimal number, which is not read?)";
    }
    const char* next = after_space(rest);
    // next != rest means that white space follows the number. In 12 345 the value is read as 12,
    // and the 3 after the blank suggests one number typed in two parts.
    if (next != rest && (is_digit(*next) || *next == 'e' || *next == 'E' || *next == '.')) {
        return "(a blank inside the number?)";
    }
    if (static_cast<unsigned char>(rest[0]) >= 0x80) {
        return "(a character that is not plain ASCII?)";
    }
    return "(only the number belongs on the line)";
}

void note_number_line(const FileNotes& f, int line, LineKind kind, const std::string& read) {
    const char* text = read.c_str();
    const bool whole = kind == LineKind::zero || kind == LineKind::integer;
    // The length of the text the number takes up from the start of the line; 0 means that no
    // number was found there. Zero and integer lines are measured as integers, so on them a
    // decimal point already ends the number.
    const std::size_t taken = whole ? int_prefix_length(text) : real_prefix_length(text);
    const std::string place = line_place(f.file, line);
    if (taken == 0) {
        const char* start = after_space(text);
        // An empty line and a line of other text are both read as 0, but they need different
        // advice, so they get different wording.
        if (*start == '\0') {
            add(f, NoteSeverity::error, note_code::NO_NUMBER, line,
                place + " is empty and is read as 0; write " +
                    (kind == LineKind::zero ? "0" : "its value") + " there");
        } else {
            add(f, NoteSeverity::error, note_code::NO_NUMBER, line,
                place + ": no number in " + quoted(read) + ", so it is read as 0 " +
                    no_number_hint(start));
        }
        return;
    }
    const char* rest = text + taken;
    // White space after the number, the line end included, changes nothing about the value.
    if (is_blank(rest)) {
        return;
    }
    // An integer line that holds the same whole number in a real's notation
    // ("20000.0") is taken as written.
    const bool real_whole = whole && is_blank(text + real_prefix_length(text));
    // Both readings must agree: 20000.0 gives 20000 either way and passes without a note, while
    // 20000.5 gives 20000 as an integer and is noted.
    if (real_whole && parse_real(text) == static_cast<double>(parse_int(text))) {
        return;
    }
    const std::string value = whole ? std::to_string(parse_int(text)) : real_text(parse_real(text));
    add(f, NoteSeverity::error, note_code::TEXT_AFTER_NUMBER, line,
        place + ": read as " + value + " from " + quoted(read) + "; " +
            quoted(without_trailing_space(rest)) + " is ignored " +
            ignored_text_hint(text, rest, whole, real_whole));
}

void note_ignored_line(const FileNotes& f, int line, const std::string& read) {
    const char* text = read.c_str();
    const std::size_t taken = real_prefix_length(text);
    // Only a line that is a number from end to end is suspicious. Free text that merely begins
    // with one, such as 25 degrees, gets no note.
    if (taken == 0 || !is_blank(text + taken)) {
        return;
    }
    // A warning and not an error, because the line is not read and the number may be there on
    // purpose. line_count_note uses this note to place a missing or added line.
    add(f, NoteSeverity::warning, note_code::IGNORED_TEXT_LOOKS_LIKE_NUMBER, line,
        line_place(f.file, line) + " is free text that is not read, but it holds only a number, " +
            quoted(without_trailing_space(after_space(text))) +
            "; check that no line above it is missing or added");
}

// ---- text lines

void note_serial_line(const FileNotes& f, const std::string& read, bool bom) {
    // The whole serial as written: a blank inside it shortens what the reader
    // takes, which stops at the first blank.
    const std::string word =
        without_trailing_space(after_space(read.c_str() + (bom ? UTF8_BOM_SIZE : 0)));
    const std::size_t length = word.size();
    // An empty word fails here, so the loop can only turn hex from true to false.
    bool hex = length >= 1 && length <= 6;
    for (std::size_t i = 0; i < length; ++i) {
        hex = hex && is_hex_digit(word[i]);
    }
    if (hex) {
        return;
    }
    std::string message = line_place(f.file, 1);
    message += length == 0
                   ? " holds no serial number"
                   : ": the serial number " + quoted(word) + " is not 1 to 6 hexadecimal digits";
    // The number shown is encoded from the read as it stands, with a byte-order mark if there is
    // one, because that is the text the reader gets. The CRT gets no such clause.
    if (f.file == CoefficientFile::crf) {
        message += ", so the image gets serial number " + hex8(encode_serial_number(read.c_str()));
    }
    message += "; write the serial number as 1 to 6 hexadecimal digits (0-9, A-F)";
    add(f, NoteSeverity::error, note_code::SERIAL_NOT_HEX, 1, message);
}

bool is_english_month(const char* word) {
    for (int month = 1; month <= 12; ++month) {
        const char* name = month_abbreviation(month);
        // The length is tested first, so the loop reads three characters of word only when it has
        // exactly three.
        bool same = std::strlen(word) == 3;
        for (int i = 0; same && i < 3; ++i) {
            // Both sides are raised to upper case by hand, by subtracting 32 from a to z, so MAR,
            // Mar and mar all match and the locale plays no part.
            const char c =
                word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 32) : word[i];
            const char n =
                name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
            same = c == n;
        }
        if (same) {
            return true;
        }
    }
    return false;
}

void note_date_line(const FileNotes& f, int line, const std::string& read) {
    const char* text = read.c_str();
    const CalDateItems items = scan_cal_date(text);
    // The date is packed and then unpacked again, so the checks below judge the date that would be
    // stored and not just the words on the line.
    const std::uint32_t packed = encode_cal_date(text);
    const CalDate date = decode_cal_date(packed);
    const std::string place = line_place(f.file, line);
    std::string message;
    // The three cases run from worst to mildest and only the first that applies is reported: no
    // calendar date at all, a valid date from an unknown month word, and a year below 100.
    if (!date.valid) {
        message = place + ": " + quoted(read) + " gives the date " + hex8(packed) +
                  ", which is no calendar date" +
                  (packed != 0 ? " (" + date.reason + ")" : std::string()) +
                  "; write it as day, month and year, e.g. 15 Mar 2026";
    } else if (!is_english_month(items.month_word)) {
        message = place + ": in " + quoted(read) + " the month " + quoted(items.month_word) +
                  " is not an English month abbreviation and is taken as " +
                  month_abbreviation(date.month) + " (date " + hex8(packed) +
                  "); write the month as Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov "
                  "or Dec";
    } else if (items.year < 100) {
        // Four digits show which year the reader took: an items.year of 26 appears as 0026, not as
        // 2026.
        char year[16];
        std::snprintf(year, sizeof year, "%04d", items.year);
        message = place + ": in " + quoted(read) + " the year is taken as " + year + " (date " +
                  hex8(packed) + "); write the year with four digits";
    } else {
        return;
    }
    add(f, NoteSeverity::error, note_code::DATE_UNREADABLE, line, message);
}

// A line whose reader stops at a NUL byte: what it took, and what it did not.
void note_nul_in_line(const FileNotes& f, int line, const std::string& read) {
    // read must be the full read and not the result of reader_text, which is already cut at the
    // zero byte and would hide what this looks for.
    const std::size_t nul = read.find('\0');
    if (nul == std::string::npos) {
        return;
    }
    // White space after the zero byte, such as the line end alone, is no loss and gets no note.
    const std::string hidden = without_trailing_space(read.substr(nul + 1));
    if (hidden.empty()) {
        return;
    }
    add(f, NoteSeverity::error, note_code::NUL_IN_LINE, line,
        line_place(f.file, line) + ": read as " + quoted(read.substr(0, nul)) +
            "; the bytes after a NUL byte (" + quoted(hidden) + ") are not read");
}

// ---- the file as a whole

void note_split_line(const FileNotes& f, const SplitLine& split) {
    std::string message = line_place(f.file, split.line) + " is " + std::to_string(split.length) +
                          " characters and was read as " + count_text(split.pieces) +
                          " lines, so every later line moved down";
    if (split.lone_cr) {
        message += " (its line ends are CR alone: save the file with CR LF or LF line ends)";
    } else if (split.length - split.trailing < LINE_READ_SIZE - 1) {
        // Reached when the line without its trailing white space is shorter than a full read. It
        // would then fit in one read together with its line feed, so deleting those blanks is
        // enough. trailing never exceeds length, so the subtraction cannot wrap.
        message += " (the last " + std::to_string(split.trailing) +
                   " characters are blanks at its end: delete them)";
    }
    add(f, NoteSeverity::error, note_code::LINE_SPLIT, split.line, message);
}

// Notes the file's own lines; returns how many of its lines were read in place.
int note_file(const FileNotes& f) {
    const InputFile& input = f.input;
    if (!input.opened) {
        return 0;
    }
    const char* label = file_label(f.file);
    bool utf16_bom = false;
    if (looks_utf16(input.bytes, utf16_bom)) {
        add(f, NoteSeverity::error, note_code::UTF16, 1,
            std::string(label) + " is saved as UTF-16 text (" +
                (utf16_bom ? "it begins with a UTF-16 byte-order mark"
                           : "a zero byte in every other byte") +
                "), which the reader takes byte by byte; save it as plain text (ASCII)");
        // Every line would look wrong in such a file, so no further notes are made. The 0 also
        // keeps its lines out of the comparison between the two files.
        return 0;
    }
    const bool bom = has_utf8_bom(input);
    if (bom) {
        std::string message = std::string(label) +
                              " begins with a UTF-8 byte-order mark (bytes EF BB BF), which the "
                              "reader takes as part of line 1, the serial number line";
        if (f.file == CoefficientFile::crf) {
            // encode_serial_number gets the read with the mark still in it, which shows the number
            // the mark leads to.
            message += ", so the image gets serial number " +
                       hex8(encode_serial_number(input.reads[0].c_str()));
        } else {
            message += ", which must match the CRF's";
        }
        message += "; save the file as plain text without the mark";
        add(f, NoteSeverity::error, note_code::BYTE_ORDER_MARK, 1, message);
    }

    const int lines = format_lines(f.file);
    // The search covers only the lines of the format; longer text after them does not move any
    // line that matters.
    const SplitLine split = first_split_line(input, lines);
    if (split.line != 0) {
        note_split_line(f, split);
    }
    const int in_place =
        std::min(split.line != 0 ? split.line - 1 : lines, static_cast<int>(input.reads.size()));
    for (int line = 1; line <= in_place; ++line) {
        // The checks see the text as the readers do, up to a zero byte; only the zero byte check
        // gets the full read.
        const std::string read = reader_text(input.reads[line - 1]);
        const LineKind kind = line_meaning(f.file, line).kind;
        if (kind != LineKind::ignored) {
            note_nul_in_line(f, line, input.reads[line - 1]);
        }
        switch (kind) {
        case LineKind::serial:
            note_serial_line(f, read, bom);
            break;
        case LineKind::ignored:
            note_ignored_line(f, line, read);
            break;
        case LineKind::real:
        case LineKind::zero:
        case LineKind::integer:
            note_number_line(f, line, kind, read);
            break;
        case LineKind::date:
            note_date_line(f, line, read);
            break;
        // The type line has no form to check. A zero byte in it has been noted above, and a
        // difference from its partner shows only when a read fails.
        case LineKind::type:
            break;
        }
    }
    return in_place;
}

// The white space at the start, the text between, the white space at the end.
struct Spaced {
    std::string start;
    std::string middle;
    std::string end;
};

// The three parts joined give back the text. For a text of white space alone, first reaches the
// end, so it all goes into start, and middle and end stay empty.
Spaced spaced(const std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && is_line_space(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    while (last > first && is_line_space(text[last - 1])) {
        --last;
    }
    return {text.substr(0, first), text.substr(first, last - first), text.substr(last)};
}

std::string without_space(const std::string& text) {
    std::string kept;
    for (const char c : text) {
        if (!is_line_space(c)) {
            kept += c;
        }
    }
    return kept;
}

// The CRT's serial and date lines against the CRF's, as read and without a
// byte-order mark, which has a note of its own.
void note_compared_texts(const InputFile& crf, int crf_in_place, const InputFile& crt,
                         int crt_in_place, ReadingNotes& notes) {
    // The notes go to the CRT although both files take part, because it is the CRT's line that is
    // compared with the CRF's.
    const FileNotes f{crt, CoefficientFile::crt, notes};
    for (int line = 1; line <= crt_in_place; ++line) {
        const LineMeaning meaning = line_meaning(CoefficientFile::crt, line);
        // A partner past the CRF's lines in place would be a different line or none at all, so it
        // is skipped. With a count of 0 for the CRF nothing is compared.
        if ((meaning.kind != LineKind::serial && meaning.kind != LineKind::date) ||
            meaning.partner > crf_in_place) {
            continue;
        }
        std::string text = reader_text(crt.reads[line - 1]);
        std::string partner = reader_text(crf.reads[meaning.partner - 1]);
        if (line == 1) {
            text.erase(0, has_utf8_bom(crt) ? UTF8_BOM_SIZE : 0);
            partner.erase(0, has_utf8_bom(crf) ? UTF8_BOM_SIZE : 0);
        }
        // Equal texts need no note, and texts that still differ without their white space have a
        // real difference, which is not this check's concern. AB 12 and AB12 go on; AB12 and AB13
        // do not.
        if (text == partner || without_space(text) != without_space(partner)) {
            continue;
        }
        const Spaced a = spaced(text);
        const Spaced b = spaced(partner);
        std::string where;
        const auto part = [&where](bool differs, const char* place) {
            if (differs) {
                where += (where.empty() ? "" : " and ") + std::string(place);
            }
        };
        // At least one of the three differs, since texts with equal parts would have been equal
        // above, so where is never empty in the message.
        part(a.start != b.start, "at its start");
        part(a.middle != b.middle, "inside it");
        part(a.end != b.end, "at its end");
        add(f, NoteSeverity::warning, note_code::COMPARED_TEXT_BLANKS, line,
            line_place(CoefficientFile::crt, line) + ": " + quoted(text) + " differs from " +
                line_place(CoefficientFile::crf, meaning.partner) + ", " + quoted(partner) +
                ", only in white space (" + where +
                "); make the two lines the same, blank for blank");
    }
}

} // namespace

SplitLine first_split_line(const InputFile& input, int lines) {
    const std::vector<std::string>& reads = input.reads;
    std::size_t i = 0;
    // The limit applies to where a line starts. A split that begins on the last line of the format
    // is still followed to its end.
    while (i < reads.size() && static_cast<int>(i) < lines) {
        const std::size_t start = i;
        std::string text;
        for (;;) {
            const std::string& read = reads[i++];
            text += read;
            // A read that fills its space without a line feed was stopped by the space, so the
            // next read continues the same line. A line whose text just fills one read is split
            // too: its line feed arrives alone in the next.
            const bool full = read.size() == LINE_READ_SIZE - 1 && read.back() != '\n';
            if (!full || i == reads.size()) {
                break;
            }
        }
        // A full read that is the last of the file stands alone and is no split.
        if (i - start > 1) {
            if (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            SplitLine split;
            // Up to here each line took exactly one read, so the index of the read plus 1 is also
            // the line number in the file.
            split.line = static_cast<int>(start) + 1;
            split.length = text.size();
            split.pieces = i - start;
            // Counted after the line feed is removed, so it covers only the blanks that belong to
            // the line.
            split.trailing = text.size() - without_trailing_space(text).size();
            split.lone_cr = text.find('\r') != std::string::npos;
            return split;
        }
    }
    return {};
}

int lines_with_text(const InputFile& input) {
    int lines = 0;
    for (std::size_t i = 0; i < input.reads.size(); ++i) {
        if (!is_blank(input.reads[i].c_str())) {
            // Overwritten by each later line with text, so the last one decides: text, blank,
            // text, blank gives 3.
            lines = static_cast<int>(i) + 1;
        }
    }
    return lines;
}

ReadingNotes reading_notes(const InputFile& crf, const InputFile& crt) {
    ReadingNotes notes;
    // Both files must be checked before they are compared, because the two counts limit which
    // lines note_compared_texts may pair.
    const int crf_in_place = note_file({crf, CoefficientFile::crf, notes});
    const int crt_in_place = note_file({crt, CoefficientFile::crt, notes});
    note_compared_texts(crf, crf_in_place, crt, crt_in_place, notes);
    // The comparison appends CRT notes after all others, and a split is noted before the lines
    // above it, so the list needs sorting. A stable sort keeps notes on the same line in the order
    // they were made, such as a byte-order mark before the serial number it spoils.
    std::stable_sort(notes.begin(), notes.end(), [](const ReadingNote& a, const ReadingNote& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return notes;
}

} // namespace morbelt
