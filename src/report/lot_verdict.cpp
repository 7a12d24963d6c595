/*
 * Builds the opening section of the report and appends it to the caller's HTML string. One pass
 * over the reports first sets apart the HEX files that belong to no unit, then counts the units
 * and picks out those not to be programmed and, in an audit, those whose HEX file does not match.
 * The verdict sentence, the section's class, the audit sentence and the table are then written
 * from these same lists, so they agree with one another. The lists hold pointers into the reports
 * vector, in its order, and are used only during the call.
 */
#include "report/lot_verdict.h"

#include <cstddef>
#include <cstring>

#include "digital/digital_coeffs.h"
#include "platform/utf8_text.h"
#include "report/html_text.h"
#include "report/report_text.h"
#include "verify/image_fields.h"

namespace morbelt {

namespace {

// A reason on one line of the list; the unit table holds the whole message.
constexpr std::size_t REASON_BYTES = 160;
// Units named in the audit's sentence; the list below names every one.
constexpr std::size_t NAMED_IN_SENTENCE = 5;

std::string label_html(const UnitReport& report) {
    return html_text(name_as_utf8(unit_label(report.unit)));
}

// Whether the unit's HEX file is the image of its calibration, as far as an
// audit saw: a unit turned inaccurate or suspect-input matched before it.
bool hex_matches(UnitStatus status) {
    return status == UnitStatus::matches || status == UnitStatus::inaccurate ||
           status == UnitStatus::suspect_input;
}

// A dry run writes nothing: what it can say is which units would fail.
bool may_be_programmed(const UnitReport& report, const LotReportRun& run) {
    // In a dry run the programmable flag is not consulted: a status other than converted counts as
    // a failure.
    return run.options.dry_run ? report.status == UnitStatus::converted : report.programmable;
}

// Appends one table row. lot_verdict uses it for rejected units and for orphan HEX files alike, so
// it copes with a report that has no image or no message.
void rejected_row(std::string& html, const UnitReport& report) {
    std::string serial;
    // Without an image there are no bytes to take a serial number from, and the cell stays empty.
    if (report.has_image) {
        serial =
            serial_text(read_big_endian(report.image + offsetof(DigitalCoeffs, serial_number), 4));
    }
    // The text is shortened before it is escaped; the other way round, the cut could fall inside
    // an HTML entity.
    const std::string reason = report.message.empty() ? std::string("not programmable")
                                                      : first_clause(report.message, REASON_BYTES);
    html += "<tr><td class=\"unit\">" + label_html(report) + "</td><td>" + serial + "</td><td>" +
            status_word(report.status) + "</td><td class=\"reason\">" +
            html_text(name_as_utf8(reason)) + "</td></tr>\n";
}

} // namespace

bool is_orphan_hex(const UnitReport& report) {
    // The test goes by the word that status_word gives, so a change to that spelling there must be
    // made here too.
    return std::strcmp(status_word(report.status), "orphan-hex") == 0;
}

void lot_verdict(std::string& html, const std::vector<UnitReport>& reports,
                 const LotReportRun& run) {
    std::vector<const UnitReport*> rejected;
    std::vector<const UnitReport*> orphans;
    std::vector<const UnitReport*> not_matching;
    std::size_t units = 0;
    for (const UnitReport& report : reports) {
        if (is_orphan_hex(report)) {
            orphans.push_back(&report);
            // Skipping the rest keeps an orphan out of the unit count and out of the rejected
            // list, so it gets one table row and does not alter "2 of 5 units".
            continue;
        }
        ++units;
        if (!may_be_programmed(report, run)) {
            rejected.push_back(&report);
        }
        // This is independent of the test above. An inaccurate unit, for example, counts as
        // matching here whatever the test above made of it.
        if (run.options.check && !hex_matches(report.status)) {
            not_matching.push_back(&report);
        }
    }
    // With no reports at all both lists are empty, so the unit count is needed to keep an empty
    // lot from being shown as good. An orphan makes the section bad even when every unit passes.
    const bool all_good = rejected.empty() && orphans.empty() && units != 0;
    html += std::string("<section id=\"verdict\" class=\"") + (all_good ? "good" : "bad") +
            "\">\n<p id=\"verdict-line\">";
    const std::string of_n = std::to_string(rejected.size()) + " of " + count_of(units, "unit");
    if (units == 0) {
        html += "No unit was found: nothing may be programmed.";
    } else if (run.options.dry_run) {
        html += "Dry run: no HEX file was written, so none may be programmed. ";
        html += rejected.empty()
                    ? (units == 1 ? std::string("The 1 unit would be programmable.")
                                  : "All " + count_of(units, "unit") + " would be programmable.")
                    : of_n + " would not be programmable.";
    } else if (rejected.empty()) {
        html += units == 1 ? std::string("The 1 unit may be programmed.")
                           : "All " + count_of(units, "unit") + " may be programmed.";
    } else {
        html += of_n + " must not be programmed.";
    }
    html += "</p>\n";
    if (run.options.check && units != 0) {
        html += "<p id=\"audit-verdict\">";
        if (not_matching.empty()) {
            html += "Every HEX file matches its calibration.";
        } else {
            html += "Not every HEX file matches its calibration: ";
            // With seven units that do not match, the loop names five and and_others(2) adds "and
            // 2 others".
            for (std::size_t i = 0; i < not_matching.size() && i < NAMED_IN_SENTENCE; ++i) {
                html += i == 0 ? "" : ", ";
                html += label_html(*not_matching[i]) + " (" + status_word(not_matching[i]->status) +
                        ")";
            }
            if (not_matching.size() > NAMED_IN_SENTENCE) {
                // Appended piece by piece: GCC 12's -Wrestrict misreads a " " + string.
                html += ' ';
                html += and_others(not_matching.size() - NAMED_IN_SENTENCE);
                html += ", listed below";
            }
            html += ".";
        }
        html += "</p>\n";
    }
    if (!orphans.empty()) {
        html += "<p id=\"orphan-verdict\">" + count_of(orphans.size(), "HEX file") +
                (orphans.size() == 1 ? " belongs" : " belong") +
                " to no unit and must not be programmed.</p>\n";
    }
    if (run.options.accuracy == AccuracyMode::report || run.options.inputs == InputsMode::report) {
        html += "<p id=\"not-enforced\">Judgements not enforced (--accuracy report or --inputs "
                "report): a unit with an accuracy or input error keeps its HEX file, and its "
                "message says so.</p>\n";
    }
    if (!rejected.empty() || !orphans.empty()) {
        html += "<table id=\"rejected-units\">\n<thead><tr><th scope=\"col\">Unit</th>"
                "<th scope=\"col\">Serial number</th><th scope=\"col\">Status</th>"
                "<th scope=\"col\">Reason</th></tr></thead>\n<tbody>\n";
        for (const UnitReport* report : rejected) {
            rejected_row(html, *report);
        }
        for (const UnitReport* report : orphans) {
            rejected_row(html, *report);
        }
        html += "</tbody>\n</table>\n";
    }
    html += "</section>\n";
}

} // namespace morbelt
