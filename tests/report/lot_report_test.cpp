#include "report/lot_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "batch/manifest.h"
#include "report/error_histogram.h"
#include "report/html_text.h"
#include "report_rows.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace morbelt {
namespace {

TEST(HtmlText, LeavesNoByteThatCouldChangeTheMarkup) {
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

UnitReport unit_report(const char* name, UnitStatus status, const std::string& message = "") {
    UnitReport report;
    report.unit = {"lot7/", name, "", ""};
    report.status = status;
    report.message = message;
    return report;
}

// A unit with an image: serial 0D20A517, part as given, date 20260315.
UnitReport converted_unit(const char* name, const std::string& part = "PT20K-A") {
    UnitReport report = unit_report(name, UnitStatus::converted);
    report.has_image = true;
    const std::uint8_t head[8] = {0x0D, 0x01, 0x01, 0x23, 0x0D, 0x20, 0xA5, 0x17};
    std::copy(std::begin(head), std::end(head), report.image);
    std::copy_n(part.begin(), std::min<std::size_t>(part.size(), 8), report.image + 8);
    const std::uint8_t date[4] = {0x20, 0x26, 0x03, 0x15};
    std::copy(std::begin(date), std::end(date), report.image + 16);
    report.image[255] = 0x3A;
    report.hex_file = std::string("lot7/") + name + ".HEX";
    report.log_file = std::string("lot7/") + name + ".LOG";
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
    std::vector<UnitReport> lot;
    lot.push_back(converted_unit("GOOD"));
    UnitReport inaccurate = converted_unit("BAD");
    inaccurate.status = UnitStatus::inaccurate;
    inaccurate.accuracy = AccuracyVerdict::error;
    inaccurate.pressure_error_percent_fs = 602;
    inaccurate.message = "accuracy error saturated_coefficient";
    inaccurate.accuracy_problems.push_back(
        {AccuracySeverity::error, AccuracyCode::saturated_coefficient, "coefficient pc[15]"});
    inaccurate.error_map_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>BAD map</title>"
                               "</svg>";
    lot.push_back(inaccurate);
    UnitReport warned = converted_unit("EDGE");
    warned.accuracy = AccuracyVerdict::warning;
    warned.accuracy_problems.push_back(
        {AccuracySeverity::warning, AccuracyCode::near_turning_point, "near a turning point"});
    warned.error_map_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>EDGE map</title>"
                           "</svg>";
    lot.push_back(warned);
    // Texts from files and names that are markup, and a byte that is no UTF-8.
    UnitReport odd = converted_unit("<script>", "P<&\"'X\xE9");
    odd.status = UnitStatus::suspect_input;
    odd.message = "CRF line 1: the serial number '<script>' is not hexadecimal";
    odd.input_notes.push_back({NoteSeverity::error, "serial_not_hex", CoefficientFile::crf, 1,
                               "the serial number '<script>'"});
    lot.push_back(odd);
    lot.push_back(unit_report("LOST", UnitStatus::failed, "Failed to open LOST.CRT"));
    UnitReport skipped = unit_report("PT9.v2", UnitStatus::skipped, "the name holds a '.'");
    lot.push_back(skipped);
    lot.push_back(unit_report("LATE", UnitStatus::not_started));
    return lot;
}

LotReportRun a_run() {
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
    const std::string html = lot_report_html(a_lot(), a_run());
    for (const char* outside : {"<script", "<link", "<img", "<iframe", "<object", "<embed",
                                "href=", "src=", "url(", "@import", "http://example", "https:"}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(html.find("Lot report: lot L&lt;7&gt;"), std::string::npos);
    EXPECT_NE(html.find("<code>extra &amp; more</code>"), std::string::npos);
    // The part number's byte E9 is read as Windows-1252, as in the manifest.
    EXPECT_NE(html.find("P&lt;&amp;&quot;&#39;X\xC3\xA9"), std::string::npos);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\"/>"), std::string::npos);
    EXPECT_NE(html.find("<p>Converted by ____ Checked by ____ Date ____</p>"), std::string::npos);
}

TEST(LotReport, IsWellFormedEveryElementClosed) {
#ifdef _WIN32
    GTEST_SKIP() << "xmllint is a program of the build host; a Windows build cannot start it";
#else
    MORBELT_NEED_TOOL(MORBELT_XMLLINT[0] != '\0', "xmllint (package libxml2-utils)");
    testing::TempDir dir;
    LotReportRun dry = a_run();
    dry.options.dry_run = true;
    LotReportRun off = a_run();
    off.options.accuracy = AccuracyMode::off;
    for (const LotReportRun& run : {a_run(), dry, off}) {
        for (const std::vector<UnitReport>& lot : {a_lot(), std::vector<UnitReport>{}}) {
            testing::write_bytes(dir / "report.html", lot_report_html(lot, run));
            // As XML: a parser that accepts no element left open.
            const testing::RunResult xml =
                testing::run_program(MORBELT_XMLLINT, {"--noout", "report.html"}, dir.path);
            EXPECT_EQ(xml.exit_status, 0) << xml.output;
        }
    }
#endif
}

// Each row's cells say what the unit's manifest row says, in the batch's order.
TEST(LotReport, RowsSayWhatTheManifestSays) {
    const std::vector<UnitReport> lot = a_lot();
    const LotReportRun run = a_run();
    const std::vector<testing::ReportRow> rows = testing::report_rows(lot_report_html(lot, run));
    ASSERT_EQ(rows.size(), lot.size());
    const ManifestRun manifest_run{run.lot, run.version, false};
    const ManifestColumn shown[] = {column_unit,
                                    column_status,
                                    column_serial_number,
                                    column_part_number,
                                    column_calibration_date,
                                    column_checksum,
                                    column_accuracy,
                                    column_pressure_error_percent_fs,
                                    column_temperature_error,
                                    column_message};
    for (std::size_t i = 0; i < lot.size(); ++i) {
        SCOPED_TRACE(unit_label(lot[i].unit));
        const std::vector<ManifestField> fields = manifest_fields(lot[i], manifest_run);
        ASSERT_EQ(rows[i].cells.size(), 1 + std::size(shown));
        for (std::size_t c = 0; c < std::size(shown); ++c) {
            EXPECT_EQ(rows[i].cells[c + 1], fields[shown[c]].text) << "column " << shown[c];
        }
        ASSERT_EQ(rows[i].files.size(), 3u);
        EXPECT_EQ(rows[i].files[1], fields[column_hex_file].text);
        EXPECT_EQ(rows[i].files[2], fields[column_hex_sha256].text);
    }
    // A failed row says so in a word and a mark, not only in colour.
    const struct {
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
        EXPECT_NE(html.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(html.find("id=\"dry-run\""), std::string::npos);
    EXPECT_EQ(html.find("id=\"audit\""), std::string::npos);

    run.options.dry_run = true;
    EXPECT_NE(lot_report_html(a_lot(), run)
                  .find("<p class=\"notice\" id=\"dry-run\">Dry run: no "
                        "file was written"),
              std::string::npos);
    run.options.dry_run = false;
    run.options.check = true;
    const std::string audit = lot_report_html(a_lot(), run);
    EXPECT_NE(audit.find("id=\"audit\">Audit of the files on disk (--check): no file was "
                         "written but this report and the manifest.</p>"),
              std::string::npos);
    EXPECT_NE(audit.find("<rect width=\"10\" height=\"10\" fill=\"#1a9850\"/></svg> matches</th>"),
              std::string::npos);
}

// The units judged a warning or an error, each with its problems and its map;
// no other unit.
TEST(LotReport, ShowsEveryFlaggedUnitWithItsMap) {
    const std::string html = lot_report_html(a_lot(), a_run());
    const std::size_t flagged = html.find("<section id=\"flagged\">");
    ASSERT_NE(flagged, std::string::npos);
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
}

// The counts drawn above the bars, which must add up to the units given.
int drawn_count(const std::string& svg) {
    int total = 0;
    const std::string mark = "font-size=\"10\" text-anchor=\"middle\">";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at)) {
        at += mark.size();
        total += std::stoi(svg.substr(at));
    }
    return total;
}

TEST(ErrorHistogram, CountsEveryUnitOnALogAxisWithTheToleranceMarked) {
    EXPECT_EQ(error_histogram_svg({}, 0.01), "");

    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<double> errors;
        const char* lowest;  // the first decade's label
        const char* highest; // the last's
        bool zero_bar;
        bool none_bar;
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
    };
    for (const auto& c : cases) {
        const std::string svg = error_histogram_svg(c.errors, 0.01);
        SCOPED_TRACE(svg);
        EXPECT_EQ(drawn_count(svg), static_cast<int>(c.errors.size()));
        EXPECT_NE(svg.find("tolerance 0.01 % FS</text>"), std::string::npos);
        EXPECT_NE(svg.find(c.lowest), std::string::npos);
        EXPECT_NE(svg.find(c.highest), std::string::npos);
        EXPECT_EQ(svg.find("text-anchor=\"middle\">0</text>") != std::string::npos, c.zero_bar);
        EXPECT_EQ(svg.find("text-anchor=\"middle\">none</text>") != std::string::npos, c.none_bar);
        for (const char* unwanted : {"nan", "inf", "<script", "href"}) {
            EXPECT_EQ(svg.find(unwanted), std::string::npos) << unwanted;
        }
    }
}

} // namespace
} // namespace morbelt
