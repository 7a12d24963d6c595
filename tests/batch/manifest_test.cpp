/*
 * Renders batch results to CSV and checks the text a reader gets back, along with the one-line
 * progress message. The manifest tests build UnitReports, mostly from one shared sample, change a
 * few members, pass them to manifest_text with or without a ManifestRun, and parse the result
 * before comparing fields. Columns are found by position in some tests and by header name in
 * others, so the order of the header matters as well as its names. The quoting and formula-guard
 * helpers are also tested directly, with short texts.
 */
#include "batch/manifest.h"
#include "platform/utf8_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "batch/progress.h"
#include "csv.h"

namespace morbelt {
namespace {

// A comma, a double quote, a CR or an LF puts the field in quotes, and a quote inside is doubled.
// Apostrophes, full stops and empty text stay bare.
TEST(CsvField, QuotedOnlyWhereItMustBe) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"lot7/PT1", "lot7/PT1"},
        {"", ""},
        {"Would replace PT2.LOG, which lot7/PT2 wrote",
         "\"Would replace PT2.LOG, which lot7/PT2 wrote\""},
        {"the name holds a '.'", "the name holds a '.'"},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lone\nfeed", "\"lone\nfeed\""},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(csv_field(text), field) << text;
    }
}

// A converted unit whose manifest fields are all known. Callers get their own copy to change, and
// several expected rows repeat these values, so a change here must be made there too.
UnitReport report_with_image() {
    UnitReport report;
    // The comma in the folder reaches the unit, hex_file and log_file columns, so parsing them
    // back also proves their quoting.
    report.unit = {"lot,7/", "PT1", "", ""};
    report.status = UnitStatus::converted;
    report.has_image = true;
    // Bytes 4 to 7 come out as serial number 0D20A517, bytes 8 to 15 as the text PT20K-A ended by
    // a zero, and bytes 16 to 19 as the date 20260315, two digits a byte.
    const std::uint8_t head[20] = {0x0D, 0x01, 0x01, 0x23, 0x0D, 0x20, 0xA5, 0x17, 'P',  'T',
                                   '2',  '0',  'K',  '-',  'A',  0,    0x20, 0x26, 0x03, 0x15};
    std::copy(std::begin(head), std::end(head), report.image);
    // The last byte of the image is what the checksum column shows, as 3A.
    report.image[255] = 0x3A;
    report.hex_file = "lot,7/PT1.HEX";
    report.log_file = "lot,7/PT1.LOG";
    report.programmable = true;
    return report;
}

TEST(Manifest, HeaderAndOneRowPerUnitThatParseBack) {
    // The status is left at its default, which the expected row shows to be "failed"; with no
    // image set, the serial, part, date and checksum columns stay empty.
    UnitReport failed;
    failed.unit = {"", "PT4", "", ""};
    failed.message = "Inconsistent data value in line 23 of PT4.CRT";
    UnitReport skipped;
    skipped.unit = {"lot/", "PT1.v2", "the name holds a '.'", ""};
    skipped.status = UnitStatus::skipped;
    skipped.message = "the name \"PT1.v2\" holds a '.'";
    // A unit that fails its verify keeps its image and file names, so its row still identifies it;
    // only programmable turns to "no".
    UnitReport verify = report_with_image();
    verify.status = UnitStatus::verify_failed;
    verify.programmable = false;
    // Eight characters and no terminator: all eight are the part number.
    std::copy_n("ABCDEFGH", 8, verify.image + 8);
    // A missing log leaves the image usable: the row keeps hex_file and "yes" for programmable,
    // with log_file empty.
    UnitReport no_log = report_with_image();
    no_log.status = UnitStatus::converted_without_log;
    no_log.message = "Failed to write PT1.LOG (PT1.HEX was written)";
    no_log.log_file.clear();

    auto rows =
        testing::parse_csv(manifest_text({report_with_image(), failed, skipped, verify, no_log}));
    ASSERT_TRUE(rows.has_value());
    // The lot record's columns are the same in every row without a lot, a
    // time, a version or a verify.
    const std::size_t columns = rows->front().size();
    std::vector<std::string> programmable;
    for (std::vector<std::string>& row : *rows) {
        ASSERT_EQ(row.size(), columns);
        programmable.push_back(row[column_programmable]);
        // Comparing addresses skips the header, which works because the loop takes rows by
        // reference.
        if (&row != &rows->front()) {
            std::vector<std::string> rest(row.begin() + 9, row.end());
            // The copy starts at column 9, so the index shifts by 9. With 27 columns, 18 are
            // copied, programmable is taken out and 17 must be empty.
            rest.erase(rest.begin() + (column_programmable - 9));
            EXPECT_EQ(rest, (std::vector<std::string>(columns - 10, "")));
        }
        // Cuts the row in place for the comparison with expected below, so it has to follow the
        // reads of the later columns.
        row.resize(9);
    }
    // After every older column: yes or no, never empty.
    EXPECT_EQ(programmable,
              (std::vector<std::string>{"programmable", "yes", "no", "no", "no", "yes"}));
    const testing::CsvRows expected = {
        {"unit", "status", "message", "serial_number", "part_number", "calibration_date",
         "checksum", "hex_file", "log_file"},
        {"lot,7/PT1", "converted", "", "0D20A517", "PT20K-A", "20260315", "3A", "lot,7/PT1.HEX",
         "lot,7/PT1.LOG"},
        {"PT4", "failed", "Inconsistent data value in line 23 of PT4.CRT", "", "", "", "", "", ""},
        {"lot/PT1.v2", "skipped", "the name \"PT1.v2\" holds a '.'", "", "", "", "", "", ""},
        {"lot,7/PT1", "verify-failed", "", "0D20A517", "ABCDEFGH", "20260315", "3A",
         "lot,7/PT1.HEX", "lot,7/PT1.LOG"},
        {"lot,7/PT1", "converted-without-log", "Failed to write PT1.LOG (PT1.HEX was written)",
         "0D20A517", "PT20K-A", "20260315", "3A", "lot,7/PT1.HEX", ""},
    };
    EXPECT_EQ(*rows, expected);
}

// Pins every column name, their order and the closing CRLF, even for an empty batch. A column
// inserted before the fourteenth would also shift the slices that other tests take by position.
TEST(Manifest, NoUnitsGiveTheHeaderAlone) {
    EXPECT_EQ(manifest_text({}), "unit,status,message,serial_number,part_number,"
                                 "calibration_date,checksum,hex_file,log_file,lot,converted_utc,"
                                 "morbelt_version,verified,warnings,hex_sha256,accuracy,"
                                 "pressure_error_percent_fs,temperature_error,accuracy_problems,"
                                 "input_problems,stale_hex,programmable,crf_sha256,crt_sha256,"
                                 "operator,record_id,drift_pressure_percent_fs\r\n");
}

// The lot, the time, the program and the checks, in every row.
TEST(Manifest, LotRecordColumns) {
    UnitReport converted = report_with_image();
    converted.converted_utc = "2026-12-16T21:40:05Z";
    converted.verified = true;
    converted.warnings = {"not_a_calendar_date", "other_code"};
    UnitReport failed;
    failed.unit = {"", "PT4", "", ""};
    UnitReport not_started = not_started_report(Unit{"lot/", "PT9", "", ""});
    // With the third member true, the verified column says yes or no for units that were run; the
    // default run in the parse-back test leaves it empty.
    const ManifestRun run{"=LOT 7", "2.0.0", true, ""};
    const auto rows = testing::parse_csv(manifest_text({converted, failed, not_started}, run));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 4u);
    // The half-open range 9 to 14 gives five fields: lot, converted_utc, morbelt_version, verified
    // and warnings.
    const auto tail = [&](std::size_t row) {
        return std::vector<std::string>((*rows)[row].begin() + 9, (*rows)[row].begin() + 14);
    };
    // Warning codes share one field, joined by a space, so they need no quotes. The lot gains an
    // apostrophe because it begins with "=".
    EXPECT_EQ(tail(1), (std::vector<std::string>{"'=LOT 7", "2026-12-16T21:40:05Z", "2.0.0", "yes",
                                                 "not_a_calendar_date other_code"}));
    EXPECT_EQ(tail(2), (std::vector<std::string>{"'=LOT 7", "", "2.0.0", "no", ""}));
    EXPECT_EQ((*rows)[3][1], "not-started");
    // A unit never started has an empty verified field, unlike the "no" of the failed unit above.
    EXPECT_EQ(tail(3), (std::vector<std::string>{"'=LOT 7", "", "2.0.0", "", ""}));
}

// Every field is UTF-8 that spreadsheets and CSV readers take as it is.
TEST(Manifest, TextIsUtf8AndNeverAFormula) {
    UnitReport report = report_with_image();
    // The folder is empty, so the name itself begins the unit field and its "=" must be guarded.
    report.unit = {"", "=1+2", "", ""};
    report.hex_file = "=1+2.HEX";
    // A part number of Latin-1 bytes: E9 is e acute, 80 the euro sign of 1252.
    const std::uint8_t part[8] = {'C', 0xE9, '-', 0x80, 0x81, 0, 0, 0};
    std::copy(std::begin(part), std::end(part), report.image + 8);
    report.message = "-x \xC3\xA9"; // already UTF-8: kept, but for names on Windows
    const auto rows = testing::parse_csv(manifest_text({report}));
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ((*rows)[1][0], "'=1+2");
    // Names and messages are in the system's code page on Windows.
    EXPECT_EQ((*rows)[1][2], "'" + name_as_utf8("-x \xC3\xA9"));
#ifndef _WIN32
    EXPECT_EQ((*rows)[1][2], "'-x \xC3\xA9");
#endif
    // E9 becomes C3 A9 and 80 becomes E2 82 AC. 81 has no character in code page 1252 and becomes
    // U+0081, C2 81. The zeros end the text.
    EXPECT_EQ((*rows)[1][4], "C\xC3\xA9-\xE2\x82\xAC\xC2\x81");
    EXPECT_EQ((*rows)[1][7], "'=1+2.HEX");
    // Only the first character decides. The apostrophe is added before the quoting, so a leading
    // CR gives an apostrophe inside the quotes, while a leading tab needs none. An apostrophe
    // already there is not doubled.
    const struct {
        std::string text;
        std::string field;
    } cases[] = {
        {"", ""},
        {"+1", "'+1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a=b", "a=b"},
        {"'quoted", "'quoted"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csv_text_field(c.text), c.field) << c.text;
    }
}

// Each column of text from a file or a name, with a value that begins as a
// formula does: the field starts with "'" whatever the column. The figures
// that the program writes stay numbers, a minus sign and all.
TEST(Manifest, EveryTextColumnIsGuardedAgainstFormulas) {
    using Set = void (*)(UnitReport&, ManifestRun&, const std::string&);
    // The setters convert to plain function pointers, so they cannot capture; a value that must
    // outlive the call needs static storage.
    const struct {
        const char* column;
        Set set;
    } columns[] = {
        {"unit",
         [](UnitReport& r, ManifestRun&, const std::string& v) {
             r.unit = {"", v, "", ""};
         }},
        {"message", [](UnitReport& r, ManifestRun&, const std::string& v) { r.message = v; }},
        {"part_number",
         [](UnitReport& r, ManifestRun&, const std::string& v) {
             // Clears the sample's part number first: four new characters alone would leave its
             // tail, giving "=1+2K-A". The value must fit in eight bytes.
             std::fill_n(r.image + 8, 8, 0);
             std::copy(v.begin(), v.end(), r.image + 8);
         }},
        {"hex_file", [](UnitReport& r, ManifestRun&, const std::string& v) { r.hex_file = v; }},
        {"log_file", [](UnitReport& r, ManifestRun&, const std::string& v) { r.log_file = v; }},
        {"lot", [](UnitReport&, ManifestRun& run, const std::string& v) { run.lot = v; }},
        {"stale_hex", [](UnitReport& r, ManifestRun&, const std::string& v) { r.stale_hex = v; }},
        {"warnings", [](UnitReport& r, ManifestRun&, const std::string& v) { r.warnings = {v}; }},
        {"operator",
         [](UnitReport&, ManifestRun& run, const std::string& v) { run.operator_name = v; }},
        {"input_problems",
         [](UnitReport& r, ManifestRun&, const std::string& v) {
             // The code outlives the row: the table's values are kept below.
             static std::deque<std::string> codes;
             // ReadingNote holds a bare pointer into this string. Growing a deque at its end
             // leaves its elements where they are, so earlier pointers stay valid; a vector could
             // move them.
             codes.push_back(v);
             ReadingNote note;
             note.code = codes.back().c_str();
             r.inputs_noted = true;
             r.input_notes = {note};
         }},
    };
    for (const auto& column : columns) {
        for (const char* lead : {"=", "+", "-", "@", "\t", "\r"}) {
            const std::string value = std::string(lead) + "1+2";
            // Built afresh for each pair of column and lead, so just one column carries the
            // formula-like value.
            UnitReport report = report_with_image();
            report.judged = true;
            report.has_pressure_error = true;
            report.pressure_error_percent_fs = -0.5;
            report.has_temperature_error = true;
            report.temperature_error = -1.25;
            ManifestRun run{"lot 7", "2.0.0", false, ""};
            // Comes after the defaults, so that the lot setter replaces "lot 7".
            column.set(report, run, value);
            const auto rows = testing::parse_csv(manifest_text({report}, run));
            ASSERT_TRUE(rows.has_value()) << column.column;
            // Parsing has removed any CSV quotes, so the CR case compares like the others. The
            // lead is printed as a number because a tab or CR would not show.
            EXPECT_EQ(testing::field_of(*rows, 1, column.column), "'" + value)
                << column.column << " " << static_cast<int>(lead[0]);
            // These must come back without an apostrophe, the negative errors included, or a
            // spreadsheet would take them as text.
            for (const auto& [numeric, bare] : std::vector<std::pair<std::string, std::string>>{
                     {"pressure_error_percent_fs", "-0.5"},
                     {"temperature_error", "-1.25"},
                     {"serial_number", "0D20A517"},
                     {"calibration_date", "20260315"},
                     {"checksum", "3A"},
                     {"morbelt_version", "2.0.0"}}) {
                EXPECT_EQ(testing::field_of(*rows, 1, numeric), bare) << column.column;
            }
        }
    }
}

// Time left appears only when some units are done and some remain. At 250 of 1000 in 30 seconds,
// the other 750 need 750 * 30 / 250 = 90 seconds, shown as 1:30. With none done there is no rate
// to go by.
TEST(ProgressLine, DoneTotalFailuresAndTimeLeft) {
    char text[96];
    format_progress(text, 0, 1000, 0, 0.0);
    EXPECT_STREQ(text, "0/1000 units, 0 failed");
    format_progress(text, 250, 1000, 2, 30.0);
    EXPECT_STREQ(text, "250/1000 units, 2 failed, about 1:30 left");
    format_progress(text, 1000, 1000, 2, 120.0);
    EXPECT_STREQ(text, "1000/1000 units, 2 failed");
}

} // namespace
} // namespace morbelt
