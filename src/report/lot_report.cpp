/*
 * Builds the whole lot report as one HTML string and returns it, writing no file itself.
 * lot_report_html writes the head and then calls one function per section in page order, each
 * appending to the same string and reading the reports and the run without changing them. Most
 * cells of the unit table come from manifest_fields, while serial numbers and calibration dates
 * are decoded from the image bytes. The sections walk the reports separately, so a rule on which
 * entries count as units has to be kept alike in each.
 */
#include "report/lot_report.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <unordered_map>

#include "accuracy/accuracy.h"
#include "batch/manifest.h"
#include "digital/digital_coeffs.h"
#include "platform/clock_text.h"
#include "platform/utf8_text.h"
#include "report/error_histogram.h"
#include "report/flagged_units.h"
#include "report/html_text.h"
#include "report/lot_verdict.h"
#include "report/report_text.h"
#include "verify/image_fields.h"

namespace morbelt {

namespace {

// The page's look, screen and paper alike. It prints across the sheet, of
// whatever size the printer holds (A4, Letter): the unit table's eleven
// columns need the width. Colours are printed as they are; no unit's rows,
// flagged unit or picture is cut across two pages, and the sign-off block is
// never alone on one.
constexpr const char* STYLE = R"(
:root { color-scheme: light; }
body { font-family: Helvetica, Arial, sans-serif; font-size: 10pt; color: #111;
  margin: 1.5em auto; max-width: 1100px; padding: 0 1em; }
h1 { font-size: 17pt; margin: 0 0 .4em; }
h2 { font-size: 13pt; margin: 1.4em 0 .5em; border-bottom: 1px solid #999; }
h3 { font-size: 11pt; margin: 1em 0 .3em; }
table { border-collapse: collapse; }
th, td { text-align: left; vertical-align: top; padding: .2em .45em; }
.facts th { font-weight: normal; color: #444; padding-right: 1.2em; white-space: nowrap; }
.notice { font-weight: bold; border: 2px solid #b2182b; padding: .4em .6em; }
.counts td, .counts th { border: 1px solid #bbb; text-align: center; }
.summary-line { font-family: monospace; margin: .2em 0; }
svg { max-width: 100%; height: auto; }
#unit-table { width: 100%; font-size: 8.5pt; }
#unit-table thead th { border-bottom: 2px solid #333; }
#unit-table tr.unit td { border-top: 1px solid #ccc; }
#unit-table td { white-space: nowrap; padding: .2em .3em; }
#unit-table td.status { white-space: normal; }
#unit-table td.unit, #unit-table td.message { white-space: normal; overflow-wrap: anywhere; }
#unit-table td.unit { min-width: 9em; }
#unit-table td.message { width: 36%; }
#unit-table tr.files td { font-family: monospace; font-size: 7pt; color: #444; white-space: normal;
  overflow-wrap: anywhere; padding-top: 0; }
#unit-table .label { color: #777; }
#unit-table tr.files td.serial-field { white-space: nowrap; }
#unit-table tr.files td.hex-file.rejected { color: #a50f15; font-weight: bold; }
.mark { font-weight: bold; text-align: center; }
tr.failed, tr.failed + tr.files { background: #fde0dd; }
tr.failed td.mark, tr.failed td.status { color: #a50f15; font-weight: bold; }
tr.skipped, tr.skipped + tr.files { background: #eeeeee; }
tr.skipped td.status { font-style: italic; }
.flagged-unit { margin-top: 1em; }
.flagged-unit + .flagged-unit { border-top: 1px solid #999; }
.problems code { font-weight: bold; }
#verdict p { font-size: 13pt; font-weight: bold; margin: .3em 0; }
#verdict.good #verdict-line { color: #1a6b36; }
#verdict.bad #verdict-line { color: #a50f15; }
#verdict #not-enforced { font-size: 10pt; font-weight: normal; }
#rejected-units { margin: .4em 0 1em; }
#rejected-units th, #rejected-units td { border: 1px solid #bbb; }
#rejected-units td.reason, #rejected-units td.unit { overflow-wrap: anywhere; }
.no-map { font-weight: bold; border: 1px dashed #a50f15; padding: .6em; max-width: 60em; }
#flagged-table td, #flagged-table th { border-bottom: 1px solid #ccc; font-size: 8.5pt; }
#flagged-table td.unit, #flagged-table td.problems { overflow-wrap: anywhere; }
.sign-off { margin-top: 2em; font-size: 11pt; border-top: 1px solid #999; padding-top: .6em; }
.sign-off table { width: 100%; margin-top: .8em; }
.sign-off th { font-weight: normal; white-space: nowrap; padding-right: .5em; vertical-align: bottom; }
.sign-off td.write { border-bottom: 1px solid #111; width: 30%; height: 2.6em; }
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
@page { size: landscape; margin: 14mm 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9pt; }
  #unit-table { font-size: 7.5pt; }
  #unit-table thead { display: table-header-group; }
  tr, tbody.unit-rows, .chart, .sign-off, .no-map, .problems { break-inside: avoid; }
  h2, h3, .flagged-unit .problems { break-after: avoid; }
  /* A flagged unit, its map and the block to sign fit on one page together. */
  .error-map svg { width: auto; max-height: 110mm; }
  .sign-off { break-before: avoid; }
}
)";

// How a unit's status reads at a glance; the mark says it without colour.
enum class Standing { good, failed, skipped };

// The two statuses of units that were not processed are tested first, so they read as skipped
// whatever counts_as_failed says of them.
Standing standing(UnitStatus status) {
    if (status == UnitStatus::skipped || status == UnitStatus::not_started) {
        return Standing::skipped;
    }
    return counts_as_failed(status) ? Standing::failed : Standing::good;
}

// These are class names that STYLE selects on, as in tr.failed and tr.skipped, so renaming one
// means changing its rules as well.
const char* standing_class(Standing s) {
    return s == Standing::failed ? "failed" : s == Standing::skipped ? "skipped" : "good";
}

// A check mark, a cross, a dash.
const char* standing_mark(Standing s) {
    // Character references, to be appended as they stand: text() would escape the ampersand and
    // show the code instead of the mark.
    return s == Standing::failed ? "&#10007;" : s == Standing::skipped ? "&#8211;" : "&#10003;";
}

// Expects UTF-8. Names such as the lot, the host and the paths are passed through name_as_utf8 by
// the callers first.
std::string text(const std::string& utf8) {
    return html_text(utf8);
}

// %g keeps six significant digits and drops trailing zeros: 0.250 gives "0.25" and 1.0 gives "1".
// Its longest result is well within the buffer.
std::string number_text(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// The value is taken as finished markup, so that it may hold code tags and line breaks. Escaping
// any text in it is up to the caller.
void fact(std::string& html, const char* label, const std::string& value_html) {
    html += "<tr><th scope=\"row\">";
    html += label;
    html += "</th><td>";
    html += value_html;
    html += "</td></tr>\n";
}

// The same moment twice, so that a reader in another time zone need not convert it.
std::string when_text(std::time_t when) {
    return text(local_time_with_offset(when)) + " (" + text(utc_timestamp(when)) + ")";
}

// Collected as plain text and escaped once at the end, so no part may be escaped before. Whether
// --verify was given is said either way, while --check, --dry-run and --recursive are named when
// they are set.
std::string options_text(const LotReportRun& run) {
    const BatchOptions& o = run.options;
    std::string options = "tolerance " + number_text(o.tolerance.pressure_percent_fs) +
                          " % FS in pressure, " + number_text(o.tolerance.temperature) +
                          " in temperature; --accuracy ";
    options += accuracy_mode_name(o.accuracy);
    options += "; --inputs ";
    options += inputs_mode_name(o.inputs);
    options += o.verify ? "; --verify: every HEX file read back" : "; no --verify";
    if (o.check) {
        options += "; --check";
    }
    if (o.dry_run) {
        options += "; --dry-run";
    }
    if (run.recursive) {
        options += "; --recursive";
    }
    return text(options);
}

// What names every printed page: the lot, the run's start and its number, so
// that no page can be taken for one of another lot.
std::string page_boxes(const LotReportRun& run) {
    const std::string lot =
        run.lot.empty() ? std::string("Lot report, no lot given") : "Lot " + name_as_utf8(run.lot);
    // A style element does not decode HTML references, so the lot and the start time go through
    // css_string here and not through text().
    return "\n@page {\n  @top-left { content: " + css_string(lot) +
           "; font: 8pt Helvetica, Arial, sans-serif; color: #444; }\n"
           "  @top-right { content: " +
           css_string("morbelt-batch run started " + local_time_with_offset(run.started)) +
           "; font: 8pt Helvetica, Arial, sans-serif; color: #444; }\n"
           "  @bottom-right { content: \"page \" counter(page) \" of \" counter(pages); "
           "font: 8pt Helvetica, Arial, sans-serif; color: #444; }\n}\n";
}

void header(std::string& html, const std::vector<UnitReport>& reports, const LotReportRun& run) {
    html += "<header>\n<h1>Lot report";
    if (!run.lot.empty()) {
        html += ": lot " + text(name_as_utf8(run.lot));
    }
    html += "</h1>\n";
    // The verdict comes straight after the title, ahead of the notices and the facts.
    lot_verdict(html, reports, run);
    if (run.options.dry_run) {
        html += "<p class=\"notice\" id=\"dry-run\">Dry run: no file was written. This report "
                "shows what the batch would do.</p>\n";
    }
    if (run.options.check) {
        html += std::string("<p class=\"notice\" id=\"audit\">Audit of the files on disk "
                            "(--check): no file was written but this report") +
                (run.manifest.empty() || run.manifest == "-" ? "" : " and the manifest") +
                ".</p>\n";
    }
    html += "<table class=\"facts\">\n";
    fact(html, "Program", "morbelt-batch " + text(run.version));
    fact(html, "Lot", run.lot.empty() ? "none given" : text(name_as_utf8(run.lot)));
    fact(html, "Started", when_text(run.started));
    fact(html, "Ended", when_text(run.finished));
    fact(html, "Host", run.host.empty() ? "unknown" : text(name_as_utf8(run.host)));
    fact(html, "Operator",
         run.operator_name.empty() ? "unknown" : text(text_as_utf8(run.operator_name)));
    fact(html, "Register",
         run.register_location.empty()
             ? "not recorded"
             : "<code>" + text(name_as_utf8(run.register_location)) + "</code>, head <code>" +
                   text(run.register_head) + "</code>");
    // The break goes before each path but the first, so the cell neither starts nor ends with an
    // empty line.
    std::string paths;
    for (const std::string& path : run.paths) {
        paths += (paths.empty() ? "<code>" : "<br/><code>") + text(name_as_utf8(path)) + "</code>";
    }
    fact(html, "Paths", paths);
    fact(html, "Options", options_text(run));
    fact(html, "Manifest",
         run.manifest.empty()  ? "none"
         : run.manifest == "-" ? "standard output"
                               : "<code>" + text(name_as_utf8(run.manifest)) + "</code>");
    html += "</table>\n</header>\n";
}

// The kinds the summary counts, each a part of the bar.
struct Tally {
    // In a run that is not an audit this is shown as "converted", in an audit as "matches".
    int good = 0; // converted, or in an audit matches
    int inaccurate = 0;
    int suspect_input = 0;
    int failed = 0; // failed in any other way
    int skipped = 0;
    int not_started = 0;
    // Of an audit:
    int differs = 0;
    int no_hex = 0;
    int hex_unreadable = 0;
    int orphan_hex = 0; // HEX files that belong to no unit
};

// Puts each report into exactly one counter, so the counters add up to the number of reports. The
// bar in the summary relies on that to fill its width without running over.
Tally tally(const std::vector<UnitReport>& reports) {
    Tally t;
    for (const UnitReport& report : reports) {
        // Taken out before the status is looked at, since such an entry is no unit and would
        // otherwise be counted again under its status.
        if (is_orphan_hex(report)) {
            ++t.orphan_hex;
            continue;
        }
        switch (report.status) {
        case UnitStatus::differs:
            ++t.differs;
            break;
        case UnitStatus::no_hex:
            ++t.no_hex;
            break;
        case UnitStatus::hex_unreadable:
            ++t.hex_unreadable;
            break;
        case UnitStatus::inaccurate:
            ++t.inaccurate;
            break;
        case UnitStatus::suspect_input:
            ++t.suspect_input;
            break;
        case UnitStatus::skipped:
            ++t.skipped;
            break;
        case UnitStatus::not_started:
            ++t.not_started;
            break;
        // Statuses without a counter of their own are split by counts_as_failed. A status added
        // later lands here too, until it is given a case.
        default:
            ++(counts_as_failed(report.status) ? t.failed : t.good);
        }
    }
    return t;
}

// Label and colour are printed into the markup without escaping, so they have to be plain
// literals.
struct Part {
    const char* label;
    int count;
    const char* colour;
};

void summary(std::string& html, const std::vector<UnitReport>& reports, const LotReportRun& run) {
    Tally t = tally(reports);
    if (!run.options.check) {
        // Outside an audit these do not arise; were they to, they failed.
        t.failed += t.differs + t.no_hex + t.hex_unreadable;
    }
    // The order of this list is the order of the bar's parts and of the table's columns.
    std::vector<Part> parts = {{run.options.check ? "matches" : "converted", t.good, "#1a9850"}};
    if (run.options.check) {
        // An audit's own outcomes, each on its own: a missing HEX is not an edited one.
        parts.insert(parts.end(), {{"differs", t.differs, "#b2182b"},
                                   {"no-hex", t.no_hex, "#67001f"},
                                   {"hex-unreadable", t.hex_unreadable, "#e7298a"}});
    }
    parts.insert(parts.end(), {{"inaccurate", t.inaccurate, "#f46d43"},
                               {"suspect input", t.suspect_input, "#9e0142"},
                               {"failed otherwise", t.failed, "#d73027"},
                               {"skipped", t.skipped, "#999999"},
                               {"not started", t.not_started, "#d9d9d9"}});
    // An audit shows this column even at 0. Any other run shows it when there is something to
    // count, so that the bar has no unexplained gap.
    if (run.options.check || t.orphan_hex != 0) {
        parts.push_back({"orphan HEX files", t.orphan_hex, "#542788"});
    }
    // The console's summary, a line each.
    html += "<section id=\"summary\">\n<h2>Summary</h2>\n";
    // Splits at each newline. "a\nb" and "a\nb\n" both give two paragraphs, since a final newline
    // leaves start at the end of the text. An empty line in between gives an empty paragraph.
    std::size_t start = 0;
    while (start < run.summary.size()) {
        std::size_t end = run.summary.find('\n', start);
        // Without a further newline the rest of the text is the last line, and start then moves
        // past the end and stops the loop.
        end = end == std::string::npos ? run.summary.size() : end;
        html += "<p class=\"summary-line\">" +
                text(name_as_utf8(run.summary.substr(start, end - start))) + "</p>\n";
        start = end + 1;
    }

    // The bar: one part per kind, as wide as its share of the lot.
    constexpr double BAR_WIDTH = 700;
    html += "<div class=\"chart\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"700\" "
            "height=\"26\" viewBox=\"0 0 700 26\" role=\"img\" aria-label=\"units by status\">"
            "<rect width=\"700\" height=\"26\" fill=\"#fff\" stroke=\"#999\"/>";
    // Orphan HEX files are included, as they are in the parts, so the shares add up to the whole
    // bar.
    const double total = static_cast<double>(reports.size());
    double x = 0;
    for (const Part& part : parts) {
        // An empty part would draw nothing but still carry a title. With no reports at all the
        // test also prevents a division by zero, and the bar is just its frame.
        if (part.count == 0 || total == 0) {
            continue;
        }
        // The width is computed in floating point: 3 of 40 reports give 700 * 3 / 40 = 52.5.
        const double width = BAR_WIDTH * part.count / total;
        char rect[256];
        // snprintf cuts what does not fit, which would leave a tag open. The buffer has ample room
        // for the present labels, but a much longer one needs a larger buffer.
        std::snprintf(rect, sizeof rect,
                      "<rect x=\"%.2f\" width=\"%.2f\" height=\"26\" fill=\"%s\"><title>%s: "
                      "%d</title></rect>",
                      x, width, part.colour, part.label, part.count);
        html += rect;
        // The next part starts where this one ends.
        x += width;
    }
    html += "</svg></div>\n<table class=\"counts\">\n<tr>";
    for (const Part& part : parts) {
        char cell[256];
        std::snprintf(cell, sizeof cell,
                      "<th scope=\"col\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                      "height=\"10\"><rect width=\"10\" height=\"10\" fill=\"%s\"/></svg> %s</th>",
                      part.colour, part.label);
        html += cell;
    }
    html += "<th scope=\"col\">exit status</th></tr>\n<tr>";
    // Same list and order as the heading row above, so each count stands under its label. The exit
    // status is the last column of both rows.
    for (const Part& part : parts) {
        html += "<td>" + std::to_string(part.count) + "</td>";
    }
    html += "<td id=\"exit-status\">" + std::to_string(run.exit_status) + "</td></tr>\n</table>\n";
    html += "</section>\n";
}

void accuracy_across_the_lot(std::string& html, const std::vector<UnitReport>& reports,
                             const LotReportRun& run) {
    html += "<section id=\"accuracy\">\n<h2>Accuracy across the lot</h2>\n";
    if (run.options.accuracy == AccuracyMode::off) {
        html += "<p>Not judged: --accuracy off.</p>\n</section>\n";
        return;
    }
    std::vector<double> errors;
    std::size_t judged = 0;
    std::size_t flagged = 0;
    // Overlaps with judged: of 10 units with 8 judged, one of them without a pressure error, 7
    // have an error to plot and 3 have no figure, so judged and no_figure add up to 11.
    std::size_t no_figure = 0; // not judged, or judged without a pressure error
    for (const UnitReport& report : reports) {
        // An orphan HEX file is no unit, so it must not appear among those without a figure.
        if (is_orphan_hex(report)) {
            continue;
        }
        judged += report.judged ? 1 : 0;
        // The same condition as flagged() in flagged_units.cpp, which keeps this number equal to
        // the total given there.
        flagged += report.judged && report.accuracy != AccuracyVerdict::pass ? 1 : 0;
        if (report.judged && report.has_pressure_error) {
            errors.push_back(report.pressure_error_percent_fs);
        } else {
            ++no_figure;
        }
    }
    html += "<p id=\"accuracy-line\">" + count_of(judged, "unit") + " judged, " +
            std::to_string(flagged) + " with a warning or an error";
    if (no_figure != 0) {
        html += "; " + count_of(no_figure, "unit") +
                " without a pressure error: not judged, or no error could be computed";
    }
    html +=
        ". Tolerance " + number_text(run.options.tolerance.pressure_percent_fs) + " % FS.</p>\n";
    const std::string svg = error_histogram_svg(errors, static_cast<int>(no_figure),
                                                run.options.tolerance.pressure_percent_fs);
    // The histogram is empty when there is no unit, and then its frame is left out too.
    if (!svg.empty()) {
        html += "<div class=\"chart\">" + svg + "</div>\n";
    }
    html += "</section>\n";
}

// An empty class gives a plain cell. The value is inserted as markup, so it must be escaped
// already.
void cell(std::string& html, const char* css_class, const std::string& value_html) {
    html += css_class[0] == '\0' ? "<td>" : std::string("<td class=\"") + css_class + "\">";
    html += value_html;
    html += "</td>";
}

// Reads the four bytes at the offset as a big-endian number, whatever the byte order of the host.
// The offset is that of a DigitalCoeffs member. The image has to exist: each caller here checks
// has_image first.
std::uint32_t image_word(const UnitReport& report, std::size_t offset) {
    return read_big_endian(report.image + offset, 4);
}

// The row below a unit's: where its image is and whether it may be
// programmed, the image's serial number field, and the files' fingerprints.
void files_row(std::string& html, const UnitReport& report, const LotReportRun& run,
               const std::vector<ManifestField>& fields) {
    const std::string& hex = fields[column_hex_file].text;
    // A unit that names a HEX file but may not be programmed is marked as rejected. A dry run
    // wrote no file, so there the plain label is used even if programmable is not set.
    const bool rejected = !hex.empty() && !run.options.dry_run && !report.programmable;
    std::string where;
    if (hex.empty()) {
        where = "no HEX file";
    } else {
        where = std::string("<span class=\"label\">") +
                (rejected ? "not programmable: image in" : "HEX") + "</span> " + text(hex);
    }
    // An earlier HEX is named in addition to what is said of the current one, and so can also
    // follow "no HEX file".
    if (!report.stale_hex.empty()) {
        where +=
            "; <span class=\"label\">earlier HEX</span> " + text(name_as_utf8(report.stale_hex));
    }
    std::string serial_field;
    if (report.has_image) {
        char digits[16];
        // The raw field in eight hexadecimal digits, next to the decoded serial number in the row
        // above: a field of 1234 shows as 000004D2. The cast matches the argument to %lX.
        std::snprintf(
            digits, sizeof digits, "%08lX",
            static_cast<unsigned long>(image_word(report, offsetof(DigitalCoeffs, serial_number))));
        serial_field = std::string("<span class=\"label\">serial field</span> ") + digits;
    }
    std::string sha;
    if (!report.hex_sha256.empty()) {
        sha = "<span class=\"label\">SHA-256</span> " + text(report.hex_sha256);
    }
    if (!report.stale_hex_sha256.empty()) {
        // The earlier file's fingerprint can stand alone, so the separator depends on whether one
        // precedes it.
        sha += std::string(sha.empty() ? "" : "; ") +
               "<span class=\"label\">SHA-256 of the earlier HEX</span> " +
               text(report.stale_hex_sha256);
    }
    // The cells span 1 + 2 + 1 + 7 = 11 columns, as many as the unit table has, and this puts the
    // serial field right under the serial number. Adding or removing a column there means changing
    // the spans here.
    html += std::string("<tr class=\"files\"><td></td><td colspan=\"2\" class=\"hex-file") +
            (rejected ? " rejected" : "") + "\">" + where + "</td><td class=\"serial-field\">" +
            serial_field + "</td><td colspan=\"7\" class=\"hex-sha256\">" + sha + "</td></tr>\n";
}

void unit_table(std::string& html, const std::vector<UnitReport>& reports, const LotReportRun& run,
                const ManifestRun& manifest_run) {
    html += "<section id=\"units\">\n<h2>Units</h2>\n<table id=\"unit-table\">\n<thead><tr>"
            "<th scope=\"col\"><span title=\"standing\">&#160;</span></th>"
            "<th scope=\"col\">Unit</th><th scope=\"col\">Status</th>"
            "<th scope=\"col\">Serial number</th><th scope=\"col\">Part number</th>"
            "<th scope=\"col\">Calibration date</th><th scope=\"col\">Checksum</th>"
            "<th scope=\"col\">Accuracy</th><th scope=\"col\">E<sub>P</sub> (% FS)</th>"
            "<th scope=\"col\">E<sub>T</sub> (output units)</th><th scope=\"col\">Message</th>"
            "</tr></thead>\n";
    // Orphan HEX files are not left out here: each report gets its pair of rows.
    for (const UnitReport& report : reports) {
        const std::vector<ManifestField> fields = manifest_fields(report, manifest_run);
        // Escapes a field for its cell. files_row is handed the unescaped fields and escapes what
        // it takes from them, so nothing is escaped twice.
        const auto field = [&fields](ManifestColumn column) { return text(fields[column].text); };
        const Standing s = standing(report.status);
        // A unit's two rows stay together on paper.
        html += std::string("<tbody class=\"unit-rows\">\n<tr class=\"unit ") + standing_class(s) +
                "\">";
        html += std::string("<td class=\"mark\">") + standing_mark(s) + "</td>";
        cell(html, "unit", field(column_unit));
        cell(html, "status", field(column_status));
        // Decoded from the image itself. A unit without an image gets an empty cell, which keeps
        // the later columns in place.
        cell(html, "serial-number",
             report.has_image
                 ? serial_text(image_word(report, offsetof(DigitalCoeffs, serial_number)))
                 : std::string());
        cell(html, "part-number", field(column_part_number));
        cell(html, "calibration-date",
             report.has_image ? date_text(image_word(report, offsetof(DigitalCoeffs, cal_date)))
                              : std::string());
        cell(html, "checksum", field(column_checksum));
        cell(html, "accuracy", field(column_accuracy));
        cell(html, "pressure-error", field(column_pressure_error_percent_fs));
        cell(html, "temperature-error", field(column_temperature_error));
        cell(html, "message", field(column_message));
        html += "</tr>\n";
        // Must follow the unit's row directly: STYLE shades it with the selectors tr.failed +
        // tr.files and tr.skipped + tr.files, which match the next row alone.
        files_row(html, report, run, fields);
        html += "</tbody>\n";
    }
    html += "</table>\n</section>\n";
}

// Each group of units that carry one serial number, once: two devices that
// read as one. The units' messages name a few of the others; this names all.
void duplicate_serials(std::string& html, const std::vector<UnitReport>& reports) {
    std::unordered_map<std::uint32_t, std::size_t> group_of; // serial field -> group
    std::vector<std::vector<std::size_t>> groups;            // in order of first unit
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const UnitReport& report = reports[i];
        const auto& warnings = report.warnings;
        // Relies on the warning set earlier and does not compare serial numbers over the whole
        // lot. The image test comes first because the serial number is read from it below.
        if (!report.has_image ||
            std::find(warnings.begin(), warnings.end(), "duplicate_serial") == warnings.end()) {
            continue;
        }
        const std::uint32_t serial = image_word(report, offsetof(DigitalCoeffs, serial_number));
        // The number of groups so far is the index the next one will get. For a new serial number
        // it is stored and a group is added at that index; for a known one the stored index is
        // kept. Serial numbers 7, 9, 7 in reports 0, 1, 2 give the groups {0, 2} and {1}.
        const auto [at, added] = group_of.try_emplace(serial, groups.size());
        if (added) {
            groups.emplace_back();
        }
        groups[at->second].push_back(i);
    }
    // No duplicates, no section: the page does not mention them.
    if (groups.empty()) {
        return;
    }
    html += "<section id=\"duplicates\">\n<h2>Units that share a serial number</h2>\n"
            "<p>Two devices with one serial number read as one: give each its own.</p>\n"
            "<ul class=\"duplicate-groups\">\n";
    for (const std::vector<std::size_t>& group : groups) {
        // A group is created together with its first index, so front() exists. Any member would
        // do, as all of them carry the same serial number.
        const UnitReport& first = reports[group.front()];
        html += "<li>Serial number " +
                serial_text(image_word(first, offsetof(DigitalCoeffs, serial_number))) + ", " +
                count_of(group.size(), "unit") + ": ";
        for (std::size_t k = 0; k < group.size(); ++k) {
            html += (k == 0 ? "" : ", ") + text(name_as_utf8(unit_label(reports[group[k]].unit)));
        }
        html += "</li>\n";
    }
    html += "</ul>\n</section>\n";
}

// Signed by hand on paper, for this lot alone: it names the lot and the run.
void sign_off(std::string& html, const LotReportRun& run) {
    // The cells of class write stay empty, with a line under each to write on. STYLE keeps this
    // block on the page of what comes before it.
    html += "<footer class=\"sign-off\">\n<p>Sign-off for " +
            (run.lot.empty() ? std::string("this report (no lot given)")
                             : "lot " + text(name_as_utf8(run.lot))) +
            ", morbelt-batch run started " + text(local_time_with_offset(run.started)) +
            ".</p>\n<table><tr><th>Converted by</th><td class=\"write\"></td>"
            "<th>Checked by</th><td class=\"write\"></td><th>Date</th><td class=\"write\"></td>"
            "</tr></table>\n</footer>\n";
}

} // namespace

// The order of the calls below is the order of the page. Each section closes the elements it
// opens, so a section can be moved or dropped without breaking the markup of the next.
std::string lot_report_html(const std::vector<UnitReport>& reports, const LotReportRun& run) {
    // Set up with the same values as in flagged_units, so that manifest_fields gives a unit the
    // same texts in both tables.
    const ManifestRun manifest_run{run.lot, run.version, run.options.verify || run.options.check,
                                   run.operator_name};
    std::string html;
    // About a kilobyte a unit, and the few error maps.
    html.reserve(32768 + reports.size() * 1024);
    // page_boxes comes after STYLE and adds the margin boxes to the page size and margins set
    // there. The title, unlike the style element, does decode references, so text() is right for
    // the lot in it.
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
            "<meta name=\"generator\" content=\"morbelt-batch " +
            text(run.version) + "\"/>\n<title>Lot report" +
            (run.lot.empty() ? std::string() : ": lot " + text(name_as_utf8(run.lot))) +
            "</title>\n<style>" + STYLE + page_boxes(run) + "</style>\n</head>\n<body>\n";
    header(html, reports, run);
    summary(html, reports, run);
    accuracy_across_the_lot(html, reports, run);
    unit_table(html, reports, run, manifest_run);
    duplicate_serials(html, reports);
    flagged_units(html, reports, run);
    sign_off(html, run);
    html += "</body>\n</html>\n";
    return html;
}

} // namespace morbelt
