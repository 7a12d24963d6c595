/*
 * Appends the section on flagged units to the caller's page. A first pass over the reports counts
 * the flagged ones, which settles whether there is anything to show and supplies the total for the
 * closing line. The second pass gives each flagged unit either an article with its problems and
 * error map or, once enough maps are drawn, a row in a compact table. Both passes use the same
 * test, so the total and the units shown agree.
 */
#include "report/flagged_units.h"

#include "batch/manifest.h"
#include "batch/unit_judgements.h"
#include "platform/utf8_text.h"
#include "report/html_text.h"
#include "report/report_text.h"

namespace morbelt {

namespace {

// A unit that was not judged is not flagged, whatever its accuracy field holds. The count in the
// lot report's accuracy section applies the same condition, so a change here must be made there
// too.
bool flagged(const UnitReport& report) {
    return report.judged && report.accuracy != AccuracyVerdict::pass;
}

// Without a figure the map would be an empty grid: the judgement stopped
// before any error could be computed.
bool has_figures(const UnitReport& report) {
    // One of the two figures is enough.
    return report.has_pressure_error || report.has_temperature_error;
}

// The message that best explains a failed judgement: the first problem of severity error, else the
// first of any severity, else an empty string when no problem was recorded.
std::string first_error(const UnitReport& report) {
    for (const AccuracyProblem& problem : report.accuracy_problems) {
        if (problem.severity == AccuracySeverity::error) {
            return problem.message;
        }
    }
    return report.accuracy_problems.empty() ? std::string()
                                            : report.accuracy_problems.front().message;
}

void article(std::string& html, const UnitReport& report) {
    html += "<article class=\"flagged-unit\">\n<h3>" +
            html_text(name_as_utf8(unit_label(report.unit))) + ": " +
            accuracy_verdict_name(report.accuracy) + "</h3>\n<ul class=\"problems\">\n";
    for (const AccuracyProblem& problem : report.accuracy_problems) {
        html += std::string("<li>") + accuracy_severity_name(problem.severity) + " <code>" +
                accuracy_code_name(problem.code) + "</code>: " + html_text(problem.message) +
                "</li>\n";
    }
    // Points into report.input_notes, so it stays valid for the whole call. It keeps the first
    // note that is an error, to be quoted again below if there is no map.
    const ReadingNote* misread = nullptr;
    for (const ReadingNote& note : report.input_notes) {
        html += std::string("<li>input ") + severity_name(note.severity) + " <code>" + note.code +
                "</code>: " + html_text(text_as_utf8(note.message)) + "</li>\n";
        if (misread == nullptr && note.severity == NoteSeverity::error) {
            misread = &note;
        }
    }
    html += "</ul>\n";
    // A unit with figures but an empty error_map_svg takes neither branch: its article ends after
    // the problem list.
    if (!has_figures(report)) {
        html += "<p class=\"no-map\">No error map: the accuracy could not be judged. " +
                html_text(first_error(report));
        if (misread != nullptr) {
            html += ". The readers took an input otherwise than it is written: " +
                    html_text(text_as_utf8(misread->message));
        }
        html += ".</p>\n";
    } else if (!report.error_map_svg.empty()) {
        // The map is markup already. Through html_text its tags would show as text.
        html += "<div class=\"chart error-map\">" + report.error_map_svg + "</div>\n";
    }
    html += "</article>\n";
}

// Fields are picked by column enumerator, so the row depends on manifest_fields returning its
// fields in the order of those enumerators.
void compact_row(std::string& html, const UnitReport& report, const ManifestRun& manifest_run) {
    const std::vector<ManifestField> fields = manifest_fields(report, manifest_run);
    std::string problems;
    // Going by severity first puts the errors before the warnings, whatever order the report holds
    // them in. A warning X followed by errors Y and Z reads "error Y Z; warning X".
    for (const AccuracySeverity severity : {AccuracySeverity::error, AccuracySeverity::warning}) {
        std::string codes;
        for (const AccuracyProblem& problem : report.accuracy_problems) {
            if (problem.severity == severity) {
                if (!codes.empty()) {
                    codes += ' ';
                }
                codes += accuracy_code_name(problem.code);
            }
        }
        if (!codes.empty()) {
            problems += (problems.empty() ? "" : "; ") +
                        std::string(accuracy_severity_name(severity)) + " " + codes;
        }
    }
    const std::string inputs = input_codes(report);
    if (!inputs.empty()) {
        // The std::string is needed: both operands would otherwise be character pointers, which
        // cannot be added.
        problems += (problems.empty() ? "" : "; ") + std::string("input error ") + inputs;
    }
    // The problems are escaped here as a whole, so their parts are collected as raw text above.
    html += "<tr><td class=\"unit\">" + html_text(fields[column_unit].text) + "</td><td>" +
            html_text(fields[column_accuracy].text) + "</td><td>" +
            html_text(fields[column_pressure_error_percent_fs].text) + "</td><td>" +
            html_text(fields[column_temperature_error].text) + "</td><td class=\"problems\">" +
            html_text(problems) + "</td></tr>\n";
}

} // namespace

void flagged_units(std::string& html, const std::vector<UnitReport>& reports,
                   const LotReportRun& run) {
    // With the judgement off the section is left out entirely, while a judged lot without flagged
    // units says "None."
    if (run.options.accuracy == AccuracyMode::off) {
        return;
    }
    html += "<section id=\"flagged\">\n<h2>Units with an accuracy warning or error</h2>\n";
    std::size_t total = 0;
    std::size_t mapped = 0;
    std::size_t listed = 0;
    for (const UnitReport& report : reports) {
        total += flagged(report) ? 1 : 0;
    }
    if (total == 0) {
        html += "<p>None.</p>\n</section>\n";
        return;
    }
    html += "<p id=\"map-limit\">The error maps of the first " + std::to_string(LOT_REPORT_MAPS) +
            " flagged units are drawn, to keep the page small enough for any browser; every "
            "flagged unit after them is listed in the table below with its figures and "
            "problems.</p>\n";
    const ManifestRun manifest_run{run.lot, run.version, run.options.verify || run.options.check,
                                   run.operator_name};
    bool table_open = false;
    for (const UnitReport& report : reports) {
        if (!flagged(report)) {
            continue;
        }
        // Units without figures get an article but use up no map. With a limit of 2 and flagged
        // units having figures, none, figures, none, the first three become articles and the
        // fourth a table row. The count does not go down, so no article can follow once the table
        // is open.
        if (mapped < LOT_REPORT_MAPS) {
            article(html, report);
            mapped += has_figures(report) ? 1 : 0;
            continue;
        }
        // The table is opened by its first row, so a lot whose flagged units all became articles
        // gets no empty table.
        if (!table_open) {
            html += "<table id=\"flagged-table\">\n<thead><tr><th scope=\"col\">Unit</th>"
                    "<th scope=\"col\">Accuracy</th><th scope=\"col\">E<sub>P</sub> (% FS)</th>"
                    "<th scope=\"col\">E<sub>T</sub> (output units)</th>"
                    "<th scope=\"col\">Problems</th></tr></thead>\n<tbody>\n";
            table_open = true;
        }
        compact_row(html, report, manifest_run);
        ++listed;
    }
    if (table_open) {
        // Each flagged unit went to one place or the other, so the difference is the number of
        // articles: 12 flagged with 4 listed leaves 8 above.
        html += "</tbody>\n</table>\n<p id=\"flagged-counts\">" + count_of(total, "flagged unit") +
                ": " + std::to_string(total - listed) + " shown above, " + std::to_string(listed) +
                " in this table.</p>\n";
    }
    html += "</section>\n";
}

} // namespace morbelt
