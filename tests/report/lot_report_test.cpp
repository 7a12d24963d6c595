/*
 * Builds unit reports and run records by hand, turns them into a page with lot_report_html, and
 * searches the returned text for what must or must not be there. Most tests start from a_lot and
 * a_run, which build a fresh value at each call, so a test can change its copy without touching
 * another's. Where the manifest holds the same facts, the expected text is taken from
 * manifest_fields or manifest_text, so that page and manifest cannot drift apart. html_text,
 * error_histogram_svg and first_clause are also tested directly. The helpers drawn_count and
 * element_text cut the page down to the piece a test compares.
 */
#include "report/lot_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "batch/csv.h"
#include "batch/manifest.h"
#include "report/error_histogram.h"
#include "report/html_text.h"
#include "report/report_text.h"
#include "report_rows.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace morbelt {
namespace {

TEST(HtmlText, LeavesNoByteThatCouldChangeTheMarkup) {
    // The whole output is compared, so a byte too many fails as surely as a byte missed. A tab
    // passes unchanged, while the other control characters become the Unicode picture of that
    // character: newline 0A becomes U+240A, byte 01 becomes U+2401 and 7F becomes U+2421. Some
    // literals are split in two because a C++ hex escape takes in as many hex digits as follow it:
    // unsplit, the 'e' of "end" or the 'f' of "fstand" would become part of the escape before it.
    const struct {
        std::string text;
        std::string html;
    } cases[] = {
        {"PT4471", "PT4471"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"say \"x\" or 'y'", "say &quot;x&quot; or &#39;y&#39;"},
        {"tab\there", "tab\there"},
        // Control characters as their pictures, so a cell never hides one.
        {"line\nend\r\x01\x7F", "line\xE2\x90\x8A"
                                "end\xE2\x90\x8D\xE2\x90\x81\xE2\x90\xA1"},
        {"Pr\xC3\xBC"
         "fstand",
         "Pr\xC3\xBC"
         "fstand"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html_text(c.text), c.html) << c.text;
    }
}

// The barest unit: a label of lot7/ and the name, a status and perhaps a message. The other fields
// keep what UnitReport starts with, so tests use it for units that never came to an image or a
// judgement, such as a failed, skipped or not started one.
UnitReport unit_report(const char* name, UnitStatus status, const std::string& message = "") {
    UnitReport report;
    report.unit = {"lot7/", name, "", ""};
    report.status = status;
    report.message = message;
    return report;
}

// A unit with an image: serial 0D20A517, part as given, date 20260315.
UnitReport converted_unit(const char* name, const std::string& part = "PT20K-A") {
    // The unit is judged and well inside the tolerance, 1.051e-6 against 0.01 % FS, but the
    // programmable flag is not set here. A test that expects the page to pass the unit sets the
    // flag itself, and the dry run cases leave it as it is.
    UnitReport report = unit_report(name, UnitStatus::converted);
    report.has_image = true;
    // The last four of these bytes are the serial number field, image[4] to image[7]. The manifest
    // gives it in full as 0D20A517 and the page's serial column shows 20A517. The duplicate test
    // changes only image[7] to make other serial numbers.
    const std::uint8_t head[8] = {0x0D, 0x01, 0x01, 0x23, 0x0D, 0x20, 0xA5, 0x17};
    std::copy(std::begin(head), std::end(head), report.image);
    // The part number has eight bytes, image[8] to image[15]. The copy stops there, so a longer
    // text is cut rather than run on into the date that is written at image[16].
    std::copy_n(part.begin(), std::min<std::size_t>(part.size(), 8), report.image + 8);
    // The date is held as decimal digits, two to a byte: 20 26 03 15 is 2026-03-15, which the page
    // shows as 15 Mar 2026.
    const std::uint8_t date[4] = {0x20, 0x26, 0x03, 0x15};
    std::copy(std::begin(date), std::end(date), report.image + 16);
    report.image[255] = 0x3A;
    report.hex_file = std::string("lot7/") + name + ".HEX";
    report.log_file = std::string("lot7/") + name + ".LOG";
    // A SHA-256 digest is 64 hexadecimal digits. One repeated letter is enough, since the page
    // only has to carry the text through; the earlier HEX of LOST uses 'b', so that the two
    // digests cannot be taken for each other.
    report.hex_sha256 = std::string(64, 'a');
    report.converted_utc = "2026-12-17T04:32:13Z";
    report.judged = true;
    report.has_pressure_error = true;
    report.has_temperature_error = true;
    report.pressure_error_percent_fs = 1.051e-6;
    report.temperature_error = 1.848e-4;
    return report;
}

// One unit of every kind a lot report shows.
std::vector<UnitReport> a_lot() {
    // The order of the units is part of the fixture. RowsSayWhatTheManifestSays names rows by
    // their place here, from 0 for GOOD to 6 for LATE, and ShowsEveryFlaggedUnitWithItsMap expects
    // BAD before EDGE. HeaderSaysWhatRanAndHowItEnded counts them by status: two converted, then
    // one each of inaccurate, suspect input, failed, skipped and not started. A unit added, moved
    // or given another status needs those tests changed with it.
    std::vector<UnitReport> lot;
    lot.push_back(converted_unit("GOOD"));
    lot.back().programmable = true;
    UnitReport inaccurate = converted_unit("BAD");
    inaccurate.hex_file = "lot7/BAD.HEX.rejected";
    inaccurate.status = UnitStatus::inaccurate;
    inaccurate.accuracy = AccuracyVerdict::error;
    inaccurate.pressure_error_percent_fs = 602;
    inaccurate.message = "accuracy error saturated_coefficient";
    inaccurate.accuracy_problems.push_back(
        {AccuracySeverity::error, AccuracyCode::saturated_coefficient, "coefficient pc[15]"});
    inaccurate.error_map_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>BAD map</title>"
                               "</svg>";
    lot.push_back(inaccurate);
    // A warning does not reject a unit: EDGE keeps the status converted and is programmable, yet
    // it must appear in the flagged section with its map. It separates the two questions the
    // report answers, whether a unit may be programmed and whether its accuracy deserves a look.
    UnitReport warned = converted_unit("EDGE");
    warned.accuracy = AccuracyVerdict::warning;
    warned.accuracy_problems.push_back(
        {AccuracySeverity::warning, AccuracyCode::near_turning_point, "near a turning point"});
    warned.error_map_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>EDGE map</title>"
                           "</svg>";
    warned.programmable = true;
    lot.push_back(warned);
    // Texts from files and names that are markup, and a byte that is no UTF-8.
    UnitReport odd = converted_unit("<script>", "P<&\"'X\xE9");
    odd.status = UnitStatus::suspect_input;
    odd.message = "CRF line 1: the serial number '<script>' is not hexadecimal";
    odd.input_notes.push_back({NoteSeverity::error, "serial_not_hex", CoefficientFile::crf, 1,
                               "the serial number '<script>'"});
    lot.push_back(odd);
    UnitReport lost = unit_report("LOST", UnitStatus::failed,
                                  "Failed to open LOST.CRT; LOST.HEX from an earlier run is set "
                                  "aside as LOST.HEX.stale");
    // Only the earlier HEX is named and hex_file is left alone. The row of this unit therefore has
    // to speak of the file set aside, with that file's own digest, without offering it as the
    // unit's HEX.
    lost.stale_hex = "lot7/LOST.HEX.stale";
    lost.stale_hex_sha256 = std::string(64, 'b');
    lot.push_back(lost);
    UnitReport skipped = unit_report("PT9.v2", UnitStatus::skipped, "the name holds a '.'");
    lot.push_back(skipped);
    lot.push_back(unit_report("LATE", UnitStatus::not_started));
    return lot;
}

LotReportRun a_run() {
    // The times are seconds since 1970 in UTC: 1797482000 is 2026-12-17T04:33:20Z, and the end is
    // 65 seconds later, 04:34:25Z. The lot name and the second path hold markup on purpose, so
    // each place that prints them is tested for escaping as well. The summary is two lines of
    // ready text, which the page must show as two paragraphs.
    LotReportRun run;
    run.version = "2.0.0";
    run.host = "bench-3";
    run.started = 1797482000;
    run.finished = 1797482065;
    run.lot = "L<7>";
    run.paths = {"lot7", "extra & more"};
    run.manifest = "lot7.csv";
    run.summary = "7 units: 1 converted, 4 failed (1 inaccurate, 1 suspect-input), 1 skipped\n"
                  "Interrupted: 1 of 7 units not started\n";
    run.exit_status = 130;
    return run;
}

// Where the report may not reach: a script, a link, a resource from elsewhere.
TEST(LotReport, StandsAloneWithEveryOutsideTextEscaped) {
    // The fixture supplies the dangerous texts: a unit named <script>, a part number with quotes
    // and an ampersand, a lot name in angle brackets and a path with an ampersand. The bare forms
    // must be absent and the escaped forms present, for absence alone would also be met by a page
    // that dropped the texts.
    const std::string html = lot_report_html(a_lot(), a_run());
    // The list bars https: but not http: in general, because the maps drawn into the page are SVG,
    // whose namespace name begins with http: and loads nothing. As href= is barred altogether,
    // even a link from one part of the page to another would fail here.
    for (const char* outside : {"<script", "<link", "<img", "<iframe", "<object", "<embed",
                                "href=", "src=", "url(", "@import", "http://example", "https:"}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(html.find("Lot report: lot L&lt;7&gt;"), std::string::npos);
    EXPECT_NE(html.find("<code>extra &amp; more</code>"), std::string::npos);
    // The part number's byte E9 is read as Windows-1252, as in the manifest.
    EXPECT_NE(html.find("P&lt;&amp;&quot;&#39;X\xC3\xA9"), std::string::npos);
    // rfind with position 0 can match only at the very start, so this asks what the page begins
    // with. Nothing may come before the doctype, not even a blank line.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\"/>"), std::string::npos);
    // A lot's name cannot end the style sheet that prints it on every page.
    EXPECT_NE(html.find("@top-left { content: \"Lot L\\3C 7\\3E \""), std::string::npos);
    // The first and the last closing tag are the same one, so no text has slipped in a second. In
    // the escaped name above, the space after 3C belongs to the CSS escape and ends it; without
    // the space, 3C7 would be read as a single code point.
    EXPECT_EQ(html.find("</style>"), html.rfind("</style>"));
    // The block to sign names the lot, and has room for each hand.
    EXPECT_NE(html.find("<p>Sign-off for lot L&lt;7&gt;, morbelt-batch run started "),
              std::string::npos);
    EXPECT_NE(html.find("<th>Converted by</th><td class=\"write\"></td><th>Checked by</th><td "
                        "class=\"write\"></td><th>Date</th><td class=\"write\"></td>"),
              std::string::npos);
    // The block to sign comes after the flagged units, so whoever signs has passed them on the way
    // down the page.
    EXPECT_GT(html.find("class=\"sign-off\""), html.find("id=\"flagged\""));
}

TEST(LotReport, IsWellFormedEveryElementClosed) {
#ifdef _WIN32
    GTEST_SKIP() << "xmllint is a program of the build host; a Windows build cannot start it";
#else
    MORBELT_NEED_TOOL(MORBELT_XMLLINT[0] != '\0', "xmllint (package libxml2-utils)");
    testing::TempDir dir;
    // Three kinds of run, each with the full lot and with an empty one, make six pages. The
    // options matter because they change which parts are written, and the empty lot tries the
    // tables and lists with nothing to put in them.
    LotReportRun dry = a_run();
    dry.options.dry_run = true;
    LotReportRun off = a_run();
    off.options.accuracy = AccuracyMode::off;
    for (const LotReportRun& run : {a_run(), dry, off}) {
        for (const std::vector<UnitReport>& lot : {a_lot(), std::vector<UnitReport>{}}) {
            // Each page overwrites the one before, and xmllint runs on it before the next is
            // written. Being read as XML asks more than closed elements: void elements need their
            // slash, as in <br/>, attribute values need quotes, and a raw byte E9 from the odd
            // unit's part number would be refused as bad UTF-8.
            testing::write_bytes(dir / "report.html", lot_report_html(lot, run));
            // As XML: a parser that accepts no element left open.
            const testing::RunResult xml =
                testing::run_program(MORBELT_XMLLINT, {"--noout", "report.html"}, dir.path);
            EXPECT_EQ(xml.exit_status, 0) << xml.output;
        }
    }
#endif
}

// Each row's cells say what the unit's manifest row says, by meaning, in the
// batch's order; the row below says where the image is and whether it may be
// programmed, and names an earlier HEX set aside beside a failed unit.
TEST(LotReport, RowsSayWhatTheManifestSays) {
    const std::vector<UnitReport> lot = a_lot();
    const LotReportRun run = a_run();
    const std::vector<testing::ReportRow> rows = testing::report_rows(lot_report_html(lot, run));
    ASSERT_EQ(rows.size(), lot.size());
    // The manifest's fields are made from the same lot name and version as the page, so a
    // difference found below lies in how the two present a unit and not in what they were given.
    const ManifestRun manifest_run{run.lot, run.version, false, ""};
    // Pairs each manifest column with the name by which shown_as knows it. The order is that of
    // the cells on the page, so a column moved in the report must be moved here too.
    const struct {
        ManifestColumn column;
        const char* name;
    } shown[] = {{column_unit, "unit"},
                 {column_status, "status"},
                 {column_serial_number, "serial_number"},
                 {column_part_number, "part_number"},
                 {column_calibration_date, "calibration_date"},
                 {column_checksum, "checksum"},
                 {column_accuracy, "accuracy"},
                 {column_pressure_error_percent_fs, "pressure_error_percent_fs"},
                 {column_temperature_error, "temperature_error"},
                 {column_message, "message"}};
    for (std::size_t i = 0; i < lot.size(); ++i) {
        SCOPED_TRACE(unit_label(lot[i].unit));
        const std::vector<ManifestField> fields = manifest_fields(lot[i], manifest_run);
        // A row has one cell more than the list above: cell 0 holds the mark of the unit's
        // standing, which no manifest column has. That is why the column with index c is compared
        // with cell c + 1.
        ASSERT_EQ(rows[i].cells.size(), 1 + std::size(shown));
        for (std::size_t c = 0; c < std::size(shown); ++c) {
            EXPECT_EQ(rows[i].cells[c + 1],
                      testing::shown_as(shown[c].name, fields[shown[c].column].text))
                << shown[c].name;
        }
        // The row below a unit has four parts. Part 1 speaks of the HEX file, part 2 of the serial
        // number field and part 3 of the digest; part 0 is not checked here.
        ASSERT_EQ(rows[i].files.size(), 4u);
        const std::string& hex = fields[column_hex_file].text;
        // Only the beginning of the part is compared, since the name of an earlier HEX may follow.
        // GOOD is programmable, so its part begins "HEX " and the file name. BAD has an image too
        // but was rejected, so its part must begin "not programmable: image in " and never read
        // like an offer to load the file.
        EXPECT_EQ(rows[i].files[1].rfind(hex.empty() ? "no HEX file"
                                         : lot[i].programmable
                                             ? "HEX " + hex
                                             : "not programmable: image in " + hex,
                                         0),
                  0u)
            << rows[i].files[1];
        if (!lot[i].stale_hex.empty()) {
            EXPECT_NE(rows[i].files[1].find("; earlier HEX " + lot[i].stale_hex),
                      std::string::npos);
            EXPECT_NE(
                rows[i].files[3].find("SHA-256 of the earlier HEX " + lot[i].stale_hex_sha256),
                std::string::npos);
        }
        EXPECT_EQ(rows[i].files[2], fields[column_serial_number].text.empty()
                                        ? ""
                                        : "serial field " + fields[column_serial_number].text);
        // The digest is compared as a beginning for the same reason: the digest of an earlier HEX
        // can stand after it.
        if (!lot[i].hex_sha256.empty()) {
            EXPECT_EQ(rows[i].files[3].rfind("SHA-256 " + lot[i].hex_sha256, 0), 0u);
        }
    }
    // The loop above turns the manifest's text into the page's through shown_as, so a mistake
    // shared by that helper and the report would go unseen. These two literal values pin the
    // result: serial 0D20A517 shows as 20A517, and the date bytes 20 26 03 15 as 15 Mar 2026.
    EXPECT_EQ(rows[0].cells[3], "20A517");
    EXPECT_EQ(rows[0].cells[5], "15 Mar 2026");
    // A failed row says so in a word and a mark, not only in colour.
    const struct {
        // The row is the unit's position in a_lot. The marks are a check mark, a ballot X and an
        // en dash in UTF-8. Row 2 is EDGE, which stays good in spite of its warning; row 6 was not
        // started and shares the class and dash of a skipped unit, as neither was tried and found
        // bad.
        std::size_t row;
        const char* css_class;
        const char* mark;
    } standings[] = {
        {0, "unit good", "\xE2\x9C\x93"},    {1, "unit failed", "\xE2\x9C\x97"},
        {2, "unit good", "\xE2\x9C\x93"},    {3, "unit failed", "\xE2\x9C\x97"},
        {4, "unit failed", "\xE2\x9C\x97"},  {5, "unit skipped", "\xE2\x80\x93"},
        {6, "unit skipped", "\xE2\x80\x93"},
    };
    for (const auto& s : standings) {
        EXPECT_EQ(rows[s.row].css_class, s.css_class) << s.row;
        EXPECT_EQ(rows[s.row].cells[0], s.mark) << s.row;
    }
}

TEST(LotReport, HeaderSaysWhatRanAndHowItEnded) {
    LotReportRun run = a_run();
    // A tolerance other than the 0.01 seen in the other tests shows that the page prints the
    // option it was given and not a fixed text. The temperature tolerance stays untouched and must
    // still read 0.01.
    run.options.tolerance.pressure_percent_fs = 0.02;
    run.options.verify = true;
    const std::string html = lot_report_html(a_lot(), run);
    for (const char* expected :
         {"<th scope=\"row\">Program</th><td>morbelt-batch 2.0.0</td>",
          "<th scope=\"row\">Host</th><td>bench-3</td>",
          "<th scope=\"row\">Lot</th><td>L&lt;7&gt;</td>",
          "(2026-12-17T04:33:20Z)</td>", // started, in UTC beside the local time
          "(2026-12-17T04:34:25Z)</td>", // ended
          "<code>lot7</code><br/><code>extra &amp; more</code>",
          "tolerance 0.02 % FS in pressure, 0.01 in temperature; --accuracy enforce; --inputs "
          "enforce; --verify: every HEX file read back",
          "<th scope=\"row\">Manifest</th><td><code>lot7.csv</code></td>",
          "<p class=\"summary-line\">7 units: 1 converted, 4 failed (1 inaccurate, 1 "
          "suspect-input), 1 skipped</p>\n<p class=\"summary-line\">Interrupted: 1 of 7 units not "
          "started</p>",
          "<td id=\"exit-status\">130</td>",
          // converted, inaccurate, suspect input, failed otherwise, skipped, not started
          "<td>2</td><td>1</td><td>1</td><td>1</td><td>1</td><td>1</td>"}) {
        // Each expected text includes the tags around it, so a value only counts when it stands in
        // its own cell. A bare 130, for one, could be found elsewhere on the page.
        EXPECT_NE(html.find(expected), std::string::npos) << expected;
    }
    // A plain run carries neither notice. Without this check, a notice printed on each page would
    // pass the searches that follow.
    EXPECT_EQ(html.find("id=\"dry-run\""), std::string::npos);
    EXPECT_EQ(html.find("id=\"audit\""), std::string::npos);

    run.options.dry_run = true;
    EXPECT_NE(lot_report_html(a_lot(), run)
                  .find("<p class=\"notice\" id=\"dry-run\">Dry run: no "
                        "file was written"),
              std::string::npos);
    // The dry run is switched off before the audit is switched on, so each notice is tested by
    // itself. The audit's sentence ends with "and the manifest" because a_run names a manifest;
    // with none, the sentence speaks of the report alone.
    run.options.dry_run = false;
    run.options.check = true;
    const std::string audit = lot_report_html(a_lot(), run);
    EXPECT_NE(audit.find("id=\"audit\">Audit of the files on disk (--check): no file was "
                         "written but this report and the manifest.</p>"),
              std::string::npos);
    // In an audit the first kind is called matches where a run says converted, and it has its
    // colour swatch beside the word.
    EXPECT_NE(audit.find("<rect width=\"10\" height=\"10\" fill=\"#1a9850\"/></svg> matches</th>"),
              std::string::npos);
}

// The counts drawn above the bars, which must add up to the units given.
int drawn_count(const std::string& svg) {
    // The mark is the exact attribute text in front of a count. It has to tell counts from the
    // other centred labels, since std::stoi throws on a word such as "none". After a count, stoi
    // stops at the "<" of the closing tag. If the chart's font size or the order of these
    // attributes changes, nothing is found and the total is 0, so the mark must be changed along
    // with the drawing.
    int total = 0;
    const std::string mark = "font-size=\"10\" text-anchor=\"middle\">";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at)) {
        at += mark.size();
        total += std::stoi(svg.substr(at));
    }
    return total;
}

// The text of the element that begins with open, its markup taken out.
std::string element_text(const std::string& html, const std::string& open, const char* close) {
    const std::size_t at = html.find(open);
    // A missing element gives a word that no real text equals, so a table of cases can expect
    // absence in the same way as it expects a sentence.
    if (at == std::string::npos) {
        return "(none)";
    }
    // The element ends at the first closing tag after its start, so this suits elements that hold
    // no other of the same name. The opening tag is part of the piece passed on, and markup_text
    // takes it out with the rest.
    const std::size_t end = html.find(close, at);
    return testing::markup_text(html.substr(at, end - at));
}

UnitReport audited(const char* name, UnitStatus status) {
    // Made from a converted unit, so it keeps the image and with it the serial number 20A517, even
    // where the HEX file is missing or cannot be read. The message is left empty, and the rejected
    // list must then give "not programmable" as the reason. Only a matching unit is programmable.
    UnitReport report = converted_unit(name);
    report.status = status;
    report.programmable = status == UnitStatus::matches;
    if (status == UnitStatus::no_hex || status == UnitStatus::hex_unreadable) {
        report.judged = false; // nothing on disk to judge
        report.hex_sha256.clear();
    }
    return report;
}

// Page 1's first words: whether the lot may be programmed, and every unit that
// must not be with its serial number, status and reason.
TEST(LotReport, BeginsWithTheVerdictInWords) {
    UnitReport good = converted_unit("GOOD");
    good.programmable = true;
    UnitReport rejected = converted_unit("BAD");
    rejected.status = UnitStatus::inaccurate;
    // The message has two clauses, and the list of rejected units must show only the first. The
    // part after the semicolon, about the serial number, is there to be left out.
    rejected.message = "accuracy error pressure_error: pressure error 0.5 % FS exceeds the "
                       "tolerance; serial number 0D20A517 is also that of lot7/GOOD";
    const UnitReport lost = unit_report("LOST", UnitStatus::failed, "Failed to open LOST.CRT");
    LotReportRun dry = a_run();
    dry.options.dry_run = true;
    LotReportRun audit = a_run();
    audit.options.check = true;
    // The audit's sentence names at most five units. Seven, six and five differing units test each
    // side of that limit: five are all named, six end with "and 1 other" and seven with "and 2
    // others", which covers the singular and the plural.
    std::vector<UnitReport> seven_differ;
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) {
        seven_differ.push_back(audited(name, UnitStatus::differs));
    }
    std::vector<UnitReport> six_differ(seven_differ.begin(), seven_differ.end() - 1);
    std::vector<UnitReport> five_differ(seven_differ.begin(), seven_differ.end() - 2);
    // An orphan is a HEX file that belongs to no unit. It is listed among what must not be
    // programmed, but it is not counted as a unit: beside one good unit the verdict still reads
    // "The 1 unit may be programmed." The section is marked bad all the same, because the list is
    // not empty.
    const UnitReport orphan = unit_report("OLD.HEX", UnitStatus::orphan_hex,
                                          "OLD.HEX belongs to no unit; a programmer would load it");
    const struct {
        std::vector<UnitReport> lot;
        LotReportRun run;
        const char* verdict;
        const char* audit;               // the audit's sentence, "(none)" outside an audit
        std::vector<std::string> listed; // the rejected list's rows, cell after cell
    } cases[] = {
        {{good, good, good}, a_run(), "All 3 units may be programmed.", "(none)", {}},
        {{good}, a_run(), "The 1 unit may be programmed.", "(none)", {}},
        {{good, rejected, lost},
         a_run(),
         "2 of 3 units must not be programmed.",
         "(none)",
         {"lot7/BAD20A517inaccurateaccuracy error pressure_error: pressure error 0.5 % FS exceeds "
          "the tolerance",
          "lot7/LOSTfailedFailed to open LOST.CRT"}},
        {{lost},
         a_run(),
         "1 of 1 unit must not be programmed.",
         "(none)",
         {"lot7/LOSTfailedFailed to open LOST.CRT"}},
        // A dry run programs nothing: it says which units would fail.
        {{converted_unit("GOOD"), lost},
         dry,
         "Dry run: no HEX file was written, so none may be programmed. 1 of 2 units would not be "
         "programmable.",
         "(none)",
         {"lot7/LOSTfailedFailed to open LOST.CRT"}},
        {{converted_unit("GOOD")},
         dry,
         "Dry run: no HEX file was written, so none may be programmed. The 1 unit would be "
         "programmable.",
         "(none)",
         {}},
        {{audited("A", UnitStatus::matches), audited("B", UnitStatus::matches)},
         audit,
         "All 2 units may be programmed.",
         "Every HEX file matches its calibration.",
         {}},
        // A matching file that fails its judgement matches all the same.
        {{audited("A", UnitStatus::matches), audited("B", UnitStatus::no_hex),
          audited("C", UnitStatus::hex_unreadable), audited("D", UnitStatus::inaccurate)},
         audit,
         "3 of 4 units must not be programmed.",
         "Not every HEX file matches its calibration: lot7/B (no-hex), lot7/C (hex-unreadable).",
         {"lot7/B20A517no-hexnot programmable", "lot7/C20A517hex-unreadablenot programmable",
          "lot7/D20A517inaccuratenot programmable"}},
        // A unit whose inputs are suspect has a HEX that matches them.
        {{audited("A", UnitStatus::matches), audited("S", UnitStatus::suspect_input)},
         audit,
         "1 of 2 units must not be programmed.",
         "Every HEX file matches its calibration.",
         {"lot7/S20A517suspect-inputnot programmable"}},
        {{good, orphan},
         a_run(),
         "The 1 unit may be programmed.",
         "(none)",
         {"lot7/OLD.HEXorphan-hexOLD.HEX belongs to no unit"}},
        {five_differ,
         audit,
         "5 of 5 units must not be programmed.",
         "Not every HEX file matches its calibration: lot7/A (differs), lot7/B (differs), lot7/C "
         "(differs), lot7/D (differs), lot7/E (differs).",
         {"lot7/A20A517differsnot programmable", "lot7/B20A517differsnot programmable",
          "lot7/C20A517differsnot programmable", "lot7/D20A517differsnot programmable",
          "lot7/E20A517differsnot programmable"}},
        {six_differ,
         audit,
         "6 of 6 units must not be programmed.",
         "Not every HEX file matches its calibration: lot7/A (differs), lot7/B (differs), lot7/C "
         "(differs), lot7/D (differs), lot7/E (differs) and 1 other, listed below.",
         {"lot7/A20A517differsnot programmable", "lot7/B20A517differsnot programmable",
          "lot7/C20A517differsnot programmable", "lot7/D20A517differsnot programmable",
          "lot7/E20A517differsnot programmable", "lot7/F20A517differsnot programmable"}},
        {seven_differ,
         audit,
         "7 of 7 units must not be programmed.",
         "Not every HEX file matches its calibration: lot7/A (differs), lot7/B (differs), lot7/C "
         "(differs), lot7/D (differs), lot7/E (differs) and 2 others, listed below.",
         {"lot7/A20A517differsnot programmable", "lot7/B20A517differsnot programmable",
          "lot7/C20A517differsnot programmable", "lot7/D20A517differsnot programmable",
          "lot7/E20A517differsnot programmable", "lot7/F20A517differsnot programmable",
          "lot7/G20A517differsnot programmable"}},
    };
    for (const auto& c : cases) {
        const std::string html = lot_report_html(c.lot, c.run);
        SCOPED_TRACE(c.verdict);
        // First on the page, before the facts of the run.
        EXPECT_LT(html.find("id=\"verdict\""), html.find("class=\"facts\""));
        // Both sentences are compared in full, so that a wrong count, a wrong plural or a stray
        // word fails. The audit's sentence answers a separate question: a unit may match its
        // calibration and still be rejected for its accuracy or its inputs.
        EXPECT_EQ(element_text(html, "<p id=\"verdict-line\">", "</p>"), c.verdict);
        // Good only where nothing is listed that must not be programmed.
        EXPECT_NE(html.find(c.listed.empty() ? "<section id=\"verdict\" class=\"good\">"
                                             : "<section id=\"verdict\" class=\"bad\">"),
                  std::string::npos);
        EXPECT_EQ(element_text(html, "<p id=\"audit-verdict\">", "</p>"), c.audit);
        std::vector<std::string> listed;
        // Cuts the page at the first table that closes after the verdict begins. With nothing
        // rejected, that can be a later table, such as the facts of the run; its rows begin with a
        // <th>, so the search for <tr><td finds none and the list stays empty, as it should.
        const std::string table =
            html.substr(0, html.find("</table>", html.find("id=\"verdict\"")));
        for (std::size_t at = table.find("<tr><td"); at != std::string::npos;
             at = table.find("<tr><td", at + 1)) {
            // With the tags gone, the cells of a row run together: unit, serial number, status,
            // reason. lot7/B, 20A517, no-hex and "not programmable" give "lot7/B20A517no-hexnot
            // programmable". A unit without an image, like LOST, has an empty serial cell, so its
            // status follows its name directly.
            listed.push_back(testing::markup_text(table.substr(at, table.find("</tr>", at) - at)));
        }
        EXPECT_EQ(listed, c.listed);
    }
}

// The accuracy's sentence counts every unit: judged, flagged (a warning or an
// error, with a figure or without), and those without a figure; the
// histogram draws each of them.
TEST(LotReport, AccuracySentenceCountsEveryUnit) {
    UnitReport warned = converted_unit("EDGE");
    warned.accuracy = AccuracyVerdict::warning;
    UnitReport failed = converted_unit("BAD");
    failed.accuracy = AccuracyVerdict::error;
    failed.pressure_error_percent_fs = 0.5;
    // This unit belongs to two of the sentence's counts, judged and without a pressure error, so
    // those two may add up to more than the lot. With one warned unit, this one and two unjudged,
    // the page says 2 judged and 3 without a figure, for a lot of four.
    UnitReport no_figure = converted_unit("FLAT"); // judged, but no error could be computed
    no_figure.accuracy = AccuracyVerdict::error;
    no_figure.has_pressure_error = false;
    no_figure.has_temperature_error = false;
    const UnitReport unjudged = unit_report("LOST", UnitStatus::failed);
    const struct {
        std::vector<UnitReport> lot;
        const char* sentence;
    } cases[] = {
        {{converted_unit("GOOD")},
         "1 unit judged, 0 with a warning or an error. Tolerance 0.01 % FS."},
        {{converted_unit("GOOD"), warned, failed},
         "3 units judged, 2 with a warning or an error. Tolerance 0.01 % FS."},
        {{converted_unit("GOOD"), unjudged},
         "1 unit judged, 0 with a warning or an error; 1 unit without a pressure error: not "
         "judged, or no error could be computed. Tolerance 0.01 % FS."},
        {{warned, no_figure, unjudged, unjudged},
         "2 units judged, 2 with a warning or an error; 3 units without a pressure error: not "
         "judged, or no error could be computed. Tolerance 0.01 % FS."},
        {{unjudged},
         "0 units judged, 0 with a warning or an error; 1 unit without a pressure error: not "
         "judged, or no error could be computed. Tolerance 0.01 % FS."},
    };
    for (const auto& c : cases) {
        const std::string html = lot_report_html(c.lot, a_run());
        EXPECT_EQ(element_text(html, "<p id=\"accuracy-line\">", "</p>"), c.sentence);
        // The search starts at the accuracy section, so that the chart found is the histogram and
        // no other drawing on the page. The piece ends at the first closing svg tag after it.
        const std::size_t chart = html.find("<div class=\"chart\">", html.find("id=\"accuracy\""));
        ASSERT_NE(chart, std::string::npos) << c.sentence;
        const std::string svg = html.substr(chart, html.find("</svg>", chart) - chart);
        // Units without a figure must have been drawn too. In the lot of four, the warned unit
        // stands in its decade and the other three in the bar for no figure, so the counts above
        // the bars add up to 4.
        EXPECT_EQ(drawn_count(svg), static_cast<int>(c.lot.size())) << c.sentence;
    }
}

// The counts table says for each kind what the manifest's status column
// holds, in a run and in an audit, where each of the audit's outcomes has its
// own count.
TEST(LotReport, CountsTableAgreesWithTheManifest) {
    // From the manifest's status word to the label in the counts table. The relation is not one to
    // one: failed, verify-failed and converted-without-log all come under "failed otherwise". A
    // status missing here makes at() throw below, so a new status used in these lists needs its
    // entry.
    const std::map<std::string, std::string> kind_of = {
        {"converted", "converted"},
        {"matches", "matches"},
        {"inaccurate", "inaccurate"},
        {"suspect-input", "suspect input"},
        {"failed", "failed otherwise"},
        {"verify-failed", "failed otherwise"},
        {"converted-without-log", "failed otherwise"},
        {"skipped", "skipped"},
        {"not-started", "not started"},
        {"differs", "differs"},
        {"no-hex", "no-hex"},
        {"hex-unreadable", "hex-unreadable"},
    };
    // Several statuses come more than once, so that a count given to the wrong kind shows. These
    // ten units make converted 2, inaccurate 1, suspect input 2, failed otherwise 3, skipped 1 and
    // not started 1.
    const UnitStatus run_statuses[] = {UnitStatus::converted,     UnitStatus::converted,
                                       UnitStatus::inaccurate,    UnitStatus::suspect_input,
                                       UnitStatus::suspect_input, UnitStatus::failed,
                                       UnitStatus::verify_failed, UnitStatus::converted_without_log,
                                       UnitStatus::skipped,       UnitStatus::not_started};
    const UnitStatus audit_statuses[] = {
        UnitStatus::matches,        UnitStatus::matches,    UnitStatus::matches,
        UnitStatus::differs,        UnitStatus::no_hex,     UnitStatus::no_hex,
        UnitStatus::hex_unreadable, UnitStatus::inaccurate, UnitStatus::failed,
        UnitStatus::skipped,        UnitStatus::not_started};
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "audit" : "run");
        std::vector<UnitReport> lot;
        for (const UnitStatus status :
             check ? std::vector<UnitStatus>(std::begin(audit_statuses), std::end(audit_statuses))
                   : std::vector<UnitStatus>(std::begin(run_statuses), std::end(run_statuses))) {
            lot.push_back(unit_report("U", status));
        }
        LotReportRun run = a_run();
        run.options.check = check;
        const std::string html = lot_report_html(lot, run);
        const std::size_t table = html.find("<table class=\"counts\">");
        ASSERT_NE(table, std::string::npos);
        const std::string counts = html.substr(table, html.find("</table>", table) - table);
        std::vector<std::string> labels;
        for (std::size_t at = counts.find("</svg> "); at != std::string::npos;
             at = counts.find("</svg> ", at + 1)) {
            // The label is the text between the swatch and the end of the heading cell. The 7 is
            // the length of "</svg> " with its space, skipped at the front and taken off the
            // length.
            labels.push_back(counts.substr(at + 7, counts.find("</th>", at) - at - 7));
        }
        std::vector<int> values;
        for (std::size_t at = counts.find("<td>"); at != std::string::npos;
             at = counts.find("<td>", at + 1)) {
            values.push_back(std::stoi(counts.substr(at + 4)));
        }
        // Labels and values are gathered in two separate passes and then paired by position, which
        // only holds if there are as many of one as of the other.
        ASSERT_EQ(labels.size(), values.size());
        std::map<std::string, int> expected;
        // The expected counts come from the manifest's own text, read back as CSV: row 0 is the
        // header, and field 1 of each later row is the status. The status lists above are thus
        // never counted by hand.
        const auto manifest = testing::parse_csv(manifest_text(lot));
        ASSERT_TRUE(manifest.has_value());
        for (std::size_t r = 1; r < manifest->size(); ++r) {
            ++expected[kind_of.at((*manifest)[r][1])];
        }
        std::map<std::string, int> shown;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // Kinds with no unit are left out, since the counts taken from the manifest have no
            // entry for them. Whether a column is there at all is tested separately below, by its
            // label.
            if (values[i] != 0) {
                shown[labels[i]] = values[i];
            }
        }
        EXPECT_EQ(shown, expected);
        // These three kinds belong to an audit alone. Their columns must be missing from an
        // ordinary run, where a column of zeros would suggest that the files on disk had been
        // compared.
        for (const char* audit_only : {"differs", "no-hex", "hex-unreadable"}) {
            EXPECT_EQ(std::count(labels.begin(), labels.end(), audit_only), check ? 1 : 0)
                << audit_only;
        }
    }
}

// Each group of units that carry one serial number is listed once, with all
// of its units.
TEST(LotReport, ListsEachGroupOfDuplicateSerialsOnce) {
    std::vector<UnitReport> lot;
    // The letter of the name becomes the last byte of the serial number: 'A' is 41, so A1, A2 and
    // A3 all carry 0D20A541, shown as 20A541. The groups are interleaved, so listing only
    // neighbours together would fail. C is alone with its number and gets no warning, and the
    // others carry a second warning, so the duplicate one has to be picked out from among several.
    for (const char* name : {"A1", "B1", "A2", "C", "A3", "B2"}) {
        UnitReport unit = converted_unit(name);
        unit.image[7] = static_cast<std::uint8_t>(name[0]); // the serial's last byte
        if (name[0] != 'C') {
            unit.warnings = {"rounding_bound", "duplicate_serial"};
        }
        lot.push_back(unit);
    }
    const std::string html = lot_report_html(lot, a_run());
    EXPECT_EQ(element_text(html, "<ul class=\"duplicate-groups\">", "</ul>"),
              "\nSerial number 20A541, 3 units: lot7/A1, lot7/A2, lot7/A3\n"
              "Serial number 20A542, 2 units: lot7/B1, lot7/B2\n");
    // A lot without duplicates has no such section at all, not an empty one.
    EXPECT_EQ(lot_report_html({converted_unit("C")}, a_run()).find("id=\"duplicates\""),
              std::string::npos);
}

// The units judged a warning or an error, each with its problems and its map;
// no other unit.
TEST(LotReport, ShowsEveryFlaggedUnitWithItsMap) {
    const std::string html = lot_report_html(a_lot(), a_run());
    const std::size_t flagged = html.find("<section id=\"flagged\">");
    ASSERT_NE(flagged, std::string::npos);
    // Only the flagged section is searched, as the other units' names rightly stand elsewhere on
    // the page. The odd unit is looked for in its escaped form: it failed for its inputs and not
    // for its accuracy, so it has no place here.
    const std::string section = html.substr(flagged, html.find("</section>", flagged) - flagged);
    EXPECT_NE(section.find("<h3>lot7/BAD: error</h3>"), std::string::npos);
    EXPECT_NE(section.find("<li>error <code>saturated_coefficient</code>: coefficient pc[15]</li>"),
              std::string::npos);
    EXPECT_NE(section.find("<title>BAD map</title>"), std::string::npos);
    EXPECT_NE(section.find("<h3>lot7/EDGE: warning</h3>"), std::string::npos);
    EXPECT_NE(section.find("<title>EDGE map</title>"), std::string::npos);
    EXPECT_LT(section.find("lot7/BAD"), section.find("lot7/EDGE")); // the batch's order
    for (const char* passed : {"lot7/GOOD", "&lt;script&gt;", "LOST"}) {
        EXPECT_EQ(section.find(passed), std::string::npos) << passed;
    }

    std::vector<UnitReport> all_pass = {converted_unit("GOOD")};
    const std::string quiet = lot_report_html(all_pass, a_run());
    EXPECT_NE(quiet.find("<h2>Units with an accuracy warning or error</h2>\n<p>None.</p>"),
              std::string::npos);

    // No figure: the reason in words where the map would be, not an empty map.
    UnitReport flat = converted_unit("FLAT");
    flat.accuracy = AccuracyVerdict::error;
    flat.has_pressure_error = false;
    flat.has_temperature_error = false;
    flat.accuracy_problems.push_back({AccuracySeverity::error, AccuracyCode::no_temperature_branch,
                                      "no monotone branch of the temperature cubic covers the "
                                      "rated range"});
    flat.input_notes.push_back({NoteSeverity::error, "text_after_number", CoefficientFile::crt, 13,
                                "CRT line 13: read as '0.4'"});
    // The unit does have a drawing, and the page must still leave it out. The choice therefore
    // rests on the missing figures and not on whether there is an SVG to show.
    flat.error_map_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>FLAT map</title></svg>";
    const std::string unjudged = lot_report_html({flat}, a_run());
    EXPECT_EQ(unjudged.find("FLAT map"), std::string::npos);
    EXPECT_EQ(element_text(unjudged, "<p class=\"no-map\">", "</p>"),
              "No error map: the accuracy could not be judged. no monotone branch of the "
              "temperature cubic covers the rated range. The readers took an input otherwise "
              "than it is written: CRT line 13: read as '0.4'.");
}

// A lot whose every unit is flagged: maps for the first few, a compact row
// for each after them, and so at most about 2 KB a unit beyond the maps,
// however large each map is.
TEST(LotReport, DrawsTheFirstMapsAndListsTheRestCompactly) {
    const auto flagged_lot = [](std::size_t units) {
        std::vector<UnitReport> lot;
        for (std::size_t i = 0; i < units; ++i) {
            // The numbers start at 100000 so that the names have one length in lots of up to 300
            // units. The size of a unit on the page then does not change with its place in the
            // lot.
            UnitReport unit = converted_unit(("PT" + std::to_string(100000 + i)).c_str());
            unit.status = UnitStatus::inaccurate;
            unit.accuracy = AccuracyVerdict::error;
            unit.pressure_error_percent_fs = 0.0123;
            unit.message = "accuracy error pressure_error rounding_bound: pressure error 0.0123 % "
                           "FS at T = 5.375, P = 20000 exceeds the tolerance of 0.01";
            unit.accuracy_problems = {
                {AccuracySeverity::error, AccuracyCode::pressure_error, unit.message},
                {AccuracySeverity::warning, AccuracyCode::rounding_bound, unit.message}};
            unit.warnings = {"rounding_bound"};
            // The drawing is padded to about 140 KB, so a single map written beyond the limit
            // would far outweigh the compact rows that the size check allows for.
            unit.error_map_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>map</title>" +
                                 std::string(140000, ' ') + "</svg>";
            lot.push_back(unit);
        }
        return lot;
    };
    // Three units more than the limit, so that exactly three go to the table and both sides of the
    // limit are used.
    const std::string html = lot_report_html(flagged_lot(LOT_REPORT_MAPS + 3), a_run());
    std::size_t maps = 0;
    for (std::size_t at = html.find("<title>map</title>"); at != std::string::npos;
         at = html.find("<title>map</title>", at + 1)) {
        ++maps;
    }
    EXPECT_EQ(maps, LOT_REPORT_MAPS);
    EXPECT_NE(html.find("<p id=\"map-limit\">The error maps of the first " +
                        std::to_string(LOT_REPORT_MAPS) + " flagged units are drawn"),
              std::string::npos);
    EXPECT_EQ(element_text(html, "<p id=\"flagged-counts\">", "</p>"),
              std::to_string(LOT_REPORT_MAPS + 3) + " flagged units: " +
                  std::to_string(LOT_REPORT_MAPS) + " shown above, 3 in this table.");
    const std::string table = element_text(html, "<table id=\"flagged-table\">", "</table>");
    // This is the unit with index 22, as names count from PT100000. It is in the table only while
    // the limit is 20, 21 or 22, so a change of LOT_REPORT_MAPS beyond that needs another name
    // here. The cells run together: error, 0.0123, 0.0001848, then the problems.
    EXPECT_NE(table.find("lot7/PT100022error0.01230.0001848error pressure_error; warning "
                         "rounding_bound"),
              std::string::npos)
        << table;

    // Both lots are larger than the limit on maps, so the drawn maps and the fixed parts of the
    // page cancel out in the difference. What remains is the cost of 200 more units: at most 2048
    // bytes each, 409600 in all, where a map for each would come to some 28 MB.
    const std::size_t small = lot_report_html(flagged_lot(100), a_run()).size();
    const std::size_t large = lot_report_html(flagged_lot(300), a_run()).size();
    EXPECT_LE(large - small, 200u * 2048u) << (large - small) / 200 << " bytes a unit";
}

TEST(ErrorHistogram, CountsEveryUnitOnALogAxisWithTheToleranceMarked) {
    // With neither a figure nor a unit lacking one, there is nothing to draw and no chart at all.
    // One unit without a figure is enough for a chart, as the last case shows.
    EXPECT_EQ(error_histogram_svg({}, 0, 0.01), "");

    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        // The labels are powers of ten, with the minus written as the entity for U+2212. The axis
        // must take in the tolerance as well as the errors: 0.01 is 10^-2, so errors near 1e-6
        // give an axis from 10^-6 to 10^-1, and 602 moves its end to 10^3. With no errors, the
        // tolerance alone gives 10^-2 to 10^-1. The error 1e-30 is too far off, and the axis then
        // starts at 10^-13.
        std::vector<double> errors;
        const char* lowest;  // the first decade's label
        const char* highest; // the last's
        bool zero_bar;
        bool none_bar;
        int no_figure = 0; // units without a figure
    } cases[] = {
        // The example's figure, far below the tolerance.
        {{1.051e-6, 1.051e-6, 2e-6},
         "10<tspan dy=\"-6\" font-size=\"75%\">&#8722;6</tspan>",
         "10<tspan dy=\"-6\" font-size=\"75%\">&#8722;1</tspan>",
         false,
         false},
        // A saturated unit far above it, one exactly right and one not a number.
        {{1.051e-6, 602, 0.0, inf},
         "10<tspan dy=\"-6\" font-size=\"75%\">&#8722;6</tspan>",
         "10<tspan dy=\"-6\" font-size=\"75%\">3</tspan>",
         true,
         true},
        // Errors spread wider than the axis: the smallest share its first bin.
        {{1e-30, 1e-3},
         "10<tspan dy=\"-6\" font-size=\"75%\">&#8722;13</tspan>",
         "10<tspan dy=\"-6\" font-size=\"75%\">&#8722;1</tspan>",
         false,
         false},
        // Units not judged, beside a figure and alone: each has its bar.
        {{1e-3},
         "10<tspan dy=\"-6\" font-size=\"75%\">&#8722;3</tspan>",
         "10<tspan dy=\"-6\" font-size=\"75%\">&#8722;1</tspan>",
         false,
         false,
         2},
        {{},
         "10<tspan dy=\"-6\" font-size=\"75%\">&#8722;2</tspan>",
         "10<tspan dy=\"-6\" font-size=\"75%\">&#8722;1</tspan>",
         false,
         false,
         1},
    };
    for (const auto& c : cases) {
        const std::string svg = error_histogram_svg(c.errors, c.no_figure, 0.01);
        SCOPED_TRACE(svg);
        // Values that have no place on a log axis must be counted too. In the second case 1.051e-6
        // and 602 stand in decades, 0 in the bar labelled 0 and infinity in the bar labelled none,
        // which makes 4.
        EXPECT_EQ(drawn_count(svg), static_cast<int>(c.errors.size()) + c.no_figure);
        // Compares two truths, so the bar must be present when there are units without a figure
        // and absent when there are none. It is distinct from the bar labelled none, which holds a
        // figure that was given but is not finite.
        EXPECT_EQ(svg.find("text-anchor=\"middle\">no figure</text>") != std::string::npos,
                  c.no_figure != 0);
        EXPECT_NE(svg.find("tolerance 0.01 % FS</text>"), std::string::npos);
        EXPECT_NE(svg.find(c.lowest), std::string::npos);
        EXPECT_NE(svg.find(c.highest), std::string::npos);
        EXPECT_EQ(svg.find("text-anchor=\"middle\">0</text>") != std::string::npos, c.zero_bar);
        EXPECT_EQ(svg.find("text-anchor=\"middle\">none</text>") != std::string::npos, c.none_bar);
        // An infinite error or the logarithm of zero that found its way into a coordinate would be
        // printed as inf or nan.
        for (const char* unwanted : {"nan", "inf", "<script", "href"}) {
            EXPECT_EQ(svg.find(unwanted), std::string::npos) << unwanted;
        }
    }
}

TEST(LotReportText, FirstClauseEndsAtTheFirstSemicolonOutsideParentheses) {
    // The limit is in bytes and does not include the ellipsis: "abcdef" with a limit of 3 gives
    // "abc" and then the ellipsis. The last case has two letters of two bytes each, so a cut at
    // byte 3 would split the second; the clause must fall back to one whole letter. In "a ) b; c"
    // a closing parenthesis has no opening one, and the semicolon after it must still end the
    // clause.
    const struct {
        const char* message;
        std::size_t most;
        const char* clause;
    } cases[] = {
        {"Failed to open PT1.CRT", 160, "Failed to open PT1.CRT"},
        {"inaccurate: x; not programmable", 160, "inaccurate: x"},
        {"Inconsistent data value in line 29 of FAIL.CRF (CRF line 29 reads 1; it must read as "
         "0); FAIL.HEX set aside",
         160,
         "Inconsistent data value in line 29 of FAIL.CRF (CRF line 29 reads 1; it must read "
         "as 0)"},
        {"a ) b; c", 160, "a ) b"},
        {"abcdef; g", 3, "abc\xE2\x80\xA6"},
        {"\xC3\xA9\xC3\xA9; g", 3, "\xC3\xA9\xE2\x80\xA6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_clause(c.message, c.most), c.clause) << c.message;
    }
}

} // namespace
} // namespace morbelt
