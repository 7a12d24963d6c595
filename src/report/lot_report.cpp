#include "report/lot_report.h"

#include <cstdio>

#include "accuracy/accuracy.h"
#include "batch/manifest.h"
#include "platform/clock_text.h"
#include "platform/utf8_text.h"
#include "report/error_histogram.h"
#include "report/html_text.h"

namespace morbelt {

namespace {

// The page's look, screen and paper alike. It prints across the sheet, of
// whatever size the printer holds (A4, Letter): the unit table's eleven
// columns need the width. Colours are printed as they are, and no row, unit
// or picture is cut across two pages.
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
#unit-table td.hex-file::before { content: "HEX "; color: #777; }
#unit-table td.hex-sha256::before { content: "SHA-256 "; color: #777; }
#unit-table td.hex-file:empty::before { content: "no HEX file"; }
#unit-table td.hex-sha256:empty::before { content: ""; }
.mark { font-weight: bold; text-align: center; }
tr.failed, tr.failed + tr.files { background: #fde0dd; }
tr.failed td.mark, tr.failed td.status { color: #a50f15; font-weight: bold; }
tr.skipped, tr.skipped + tr.files { background: #eeeeee; }
tr.skipped td.status { font-style: italic; }
.flagged-unit { margin-top: 1em; }
.flagged-unit + .flagged-unit { border-top: 1px solid #999; }
.problems code { font-weight: bold; }
.sign-off { margin-top: 3em; font-size: 12pt; word-spacing: .6em; border-top: 1px solid #999;
  padding-top: 1em; }
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
@page { size: landscape; margin: 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9pt; }
  #unit-table { font-size: 7.5pt; }
  #unit-table thead { display: table-header-group; }
  tr, .flagged-unit, .chart, .sign-off { break-inside: avoid; }
  h2, h3 { break-after: avoid; }
}
)";

// How a unit's status reads at a glance; the mark says it without colour.
enum class Standing { good, failed, skipped };

Standing standing(UnitStatus status) {
    if (status == UnitStatus::skipped || status == UnitStatus::not_started) {
        return Standing::skipped;
    }
    return counts_as_failed(status) ? Standing::failed : Standing::good;
}

const char* standing_class(Standing s) {
    return s == Standing::failed ? "failed" : s == Standing::skipped ? "skipped" : "good";
}

// A check mark, a cross, a dash.
const char* standing_mark(Standing s) {
    return s == Standing::failed ? "&#10007;" : s == Standing::skipped ? "&#8211;" : "&#10003;";
}

std::string text(const std::string& utf8) {
    return html_text(utf8);
}

std::string number_text(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

void fact(std::string& html, const char* label, const std::string& value_html) {
    html += "<tr><th scope=\"row\">";
    html += label;
    html += "</th><td>";
    html += value_html;
    html += "</td></tr>\n";
}

std::string when_text(std::time_t when) {
    return text(local_time_with_offset(when)) + " (" + text(utc_timestamp(when)) + ")";
}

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

void header(std::string& html, const LotReportRun& run) {
    html += "<header>\n<h1>Lot report";
    if (!run.lot.empty()) {
        html += ": lot " + text(name_as_utf8(run.lot));
    }
    html += "</h1>\n";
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
    int good = 0; // converted, or in an audit matches
    int inaccurate = 0;
    int suspect_input = 0;
    int failed = 0; // failed in any other way
    int skipped = 0;
    int not_started = 0;
};

Tally tally(const std::vector<UnitReport>& reports) {
    Tally t;
    for (const UnitReport& report : reports) {
        switch (report.status) {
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
        default:
            ++(counts_as_failed(report.status) ? t.failed : t.good);
        }
    }
    return t;
}

struct Part {
    const char* label;
    int count;
    const char* colour;
};

void summary(std::string& html, const std::vector<UnitReport>& reports, const LotReportRun& run) {
    const Tally t = tally(reports);
    const Part parts[] = {
        {run.options.check ? "matches" : "converted", t.good, "#1a9850"},
        {"inaccurate", t.inaccurate, "#f46d43"},
        {"suspect input", t.suspect_input, "#9e0142"},
        {"failed otherwise", t.failed, "#d73027"},
        {"skipped", t.skipped, "#999999"},
        {"not started", t.not_started, "#d9d9d9"},
    };
    // The console's summary, a line each.
    html += "<section id=\"summary\">\n<h2>Summary</h2>\n";
    std::size_t start = 0;
    while (start < run.summary.size()) {
        std::size_t end = run.summary.find('\n', start);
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
    const double total = static_cast<double>(reports.size());
    double x = 0;
    for (const Part& part : parts) {
        if (part.count == 0 || total == 0) {
            continue;
        }
        const double width = BAR_WIDTH * part.count / total;
        char rect[256];
        std::snprintf(rect, sizeof rect,
                      "<rect x=\"%.2f\" width=\"%.2f\" height=\"26\" fill=\"%s\"><title>%s: "
                      "%d</title></rect>",
                      x, width, part.colour, part.label, part.count);
        html += rect;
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
    for (const Part& part : parts) {
        html += "<td>" + std::to_string(part.count) + "</td>";
    }
    html += "<td id=\"exit-status\">" + std::to_string(run.exit_status) + "</td></tr>\n</table>\n";
    html += "</section>\n";
}

void accuracy_across_the_lot(std::string& html, const std::vector<UnitReport>& reports,
                             const LotReportRun& run) {
    html += "<section id=\"accuracy\">\n<h2>Accuracy across the lot</h2>\n";
    std::vector<double> errors;
    int flagged = 0;
    for (const UnitReport& report : reports) {
        if (report.judged && report.has_pressure_error) {
            errors.push_back(report.pressure_error_percent_fs);
        }
        flagged += report.judged && report.accuracy != AccuracyVerdict::pass ? 1 : 0;
    }
    if (run.options.accuracy == AccuracyMode::off) {
        html += "<p>Not judged: --accuracy off.</p>\n";
    } else if (errors.empty()) {
        html += "<p>No unit's pressure error was computed.</p>\n";
    } else {
        html += "<p>" + std::to_string(errors.size()) + " unit" + (errors.size() == 1 ? "" : "s") +
                " judged, " + std::to_string(flagged) + " with a warning or an error. Tolerance " +
                number_text(run.options.tolerance.pressure_percent_fs) + " % FS.</p>\n";
        html += "<div class=\"chart\">" +
                error_histogram_svg(errors, run.options.tolerance.pressure_percent_fs) + "</div>\n";
    }
    html += "</section>\n";
}

void cell(std::string& html, const char* css_class, const std::string& value_html) {
    html += css_class[0] == '\0' ? "<td>" : std::string("<td class=\"") + css_class + "\">";
    html += value_html;
    html += "</td>";
}

void unit_table(std::string& html, const std::vector<UnitReport>& reports,
                const ManifestRun& manifest_run) {
    html += "<section id=\"units\">\n<h2>Units</h2>\n<table id=\"unit-table\">\n<thead><tr>"
            "<th scope=\"col\"><span title=\"standing\">&#160;</span></th>"
            "<th scope=\"col\">Unit</th><th scope=\"col\">Status</th>"
            "<th scope=\"col\">Serial number</th><th scope=\"col\">Part number</th>"
            "<th scope=\"col\">Calibration date</th><th scope=\"col\">Checksum</th>"
            "<th scope=\"col\">Accuracy</th><th scope=\"col\">E<sub>P</sub> % FS</th>"
            "<th scope=\"col\">E<sub>T</sub></th><th scope=\"col\">Message</th></tr></thead>\n"
            "<tbody>\n";
    for (const UnitReport& report : reports) {
        const std::vector<ManifestField> fields = manifest_fields(report, manifest_run);
        const auto field = [&fields](ManifestColumn column) { return text(fields[column].text); };
        const Standing s = standing(report.status);
        html += std::string("<tr class=\"unit ") + standing_class(s) + "\">";
        html += std::string("<td class=\"mark\">") + standing_mark(s) + "</td>";
        cell(html, "unit", field(column_unit));
        cell(html, "status", field(column_status));
        cell(html, "serial-number", field(column_serial_number));
        cell(html, "part-number", field(column_part_number));
        cell(html, "calibration-date", field(column_calibration_date));
        cell(html, "checksum", field(column_checksum));
        cell(html, "accuracy", field(column_accuracy));
        cell(html, "pressure-error", field(column_pressure_error_percent_fs));
        cell(html, "temperature-error", field(column_temperature_error));
        cell(html, "message", field(column_message));
        html += "</tr>\n<tr class=\"files\"><td></td><td colspan=\"4\" class=\"hex-file\">" +
                field(column_hex_file) + "</td><td colspan=\"6\" class=\"hex-sha256\">" +
                field(column_hex_sha256) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n</section>\n";
}

void flagged_units(std::string& html, const std::vector<UnitReport>& reports,
                   const LotReportRun& run) {
    if (run.options.accuracy == AccuracyMode::off) {
        return;
    }
    html += "<section id=\"flagged\">\n<h2>Units with an accuracy warning or error</h2>\n";
    bool any = false;
    for (const UnitReport& report : reports) {
        if (!report.judged || report.accuracy == AccuracyVerdict::pass) {
            continue;
        }
        any = true;
        html += "<article class=\"flagged-unit\">\n<h3>" +
                text(name_as_utf8(unit_label(report.unit))) + ": " +
                accuracy_verdict_name(report.accuracy) + "</h3>\n<ul class=\"problems\">\n";
        for (const AccuracyProblem& problem : report.accuracy_problems) {
            html += std::string("<li>") + accuracy_severity_name(problem.severity) + " <code>" +
                    accuracy_code_name(problem.code) + "</code>: " + text(problem.message) +
                    "</li>\n";
        }
        for (const ReadingNote& note : report.input_notes) {
            html += std::string("<li>input ") + severity_name(note.severity) + " <code>" +
                    note.code + "</code>: " + text(text_as_utf8(note.message)) + "</li>\n";
        }
        html += "</ul>\n";
        if (!report.error_map_svg.empty()) {
            html += "<div class=\"chart error-map\">" + report.error_map_svg + "</div>\n";
        }
        html += "</article>\n";
    }
    if (!any) {
        html += "<p>None.</p>\n";
    }
    html += "</section>\n";
}

} // namespace

std::string lot_report_html(const std::vector<UnitReport>& reports, const LotReportRun& run) {
    const ManifestRun manifest_run{run.lot, run.version, run.options.verify || run.options.check};
    std::string html;
    // About 600 bytes a unit, and a picture for each unit flagged.
    html.reserve(16384 + reports.size() * 640);
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
            "<meta name=\"generator\" content=\"morbelt-batch " +
            text(run.version) + "\"/>\n<title>Lot report" +
            (run.lot.empty() ? std::string() : ": lot " + text(name_as_utf8(run.lot))) +
            "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
    header(html, run);
    summary(html, reports, run);
    accuracy_across_the_lot(html, reports, run);
    unit_table(html, reports, manifest_run);
    flagged_units(html, reports, run);
    html += "<footer class=\"sign-off\">\n<p>Converted by ____ Checked by ____ Date ____</p>\n"
            "</footer>\n</body>\n</html>\n";
    return html;
}

} // namespace morbelt
