/*
 * Turns unit reports and running counts into the console text of a batch, and prints nothing
 * itself. A report's status picks the wording of its line, with a separate set of sentences for a
 * dry run, and an empty string means that the unit gets no line. Statuses are also tallied into a
 * Counts, from which the closing summary is built. The tally and the summary depend on each other:
 * a unit that a judgement failed is counted both under its own name and as failed, so sums must
 * use failed alone.
 */
#include "batch/console_lines.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "batch/unit_judgements.h"

namespace morbelt {

namespace {

// "; " and the message of a unit that passed, which then holds only what a
// judgement not enforced found; or "".
std::string shown_anyway(const UnitReport& report) {
    // The separator comes with the message, so callers can append the result without testing for
    // an empty message first.
    return report.message.empty() ? std::string() : "; " + report.message;
}

// Words each outcome as something that would happen. Whether a log is mentioned for a judged or
// failed unit depends on log_file being filled in, so an empty name drops that part of the
// sentence.
std::string dry_run_line(const UnitReport& report, const std::string& label) {
    switch (report.status) {
    case UnitStatus::converted:
        return label + ": would write " + report.hex_file + " and " + report.log_file +
               shown_anyway(report);
    case UnitStatus::converted_without_log:
        return label + ": would write " + report.hex_file + ", but not its log: " + report.message;
    case UnitStatus::skipped:
        return label + ": skipped: " + report.message;
    // Both statuses still name the HEX file, since the judgement concerns an image that could be
    // built; status_word supplies the word that tells them apart.
    case UnitStatus::inaccurate:
    case UnitStatus::suspect_input:
        return label + ": would write " + report.hex_file +
               (report.log_file.empty() ? "" : " and " + report.log_file) + ", but it is " +
               status_word(report.status) + ": " + report.message;
    default:
        break;
    }
    return label + ": would fail: " + report.message +
           (report.log_file.empty() ? "" : " (and write " + report.log_file + ")");
}

} // namespace

// The dry run is settled first, so the wording below may speak of work that was done. Only
// converted and matches depend on shown; not_started never gets a line, and the other statuses get
// one even without --list.
std::string unit_line(const UnitReport& report, const BatchMode& mode) {
    const std::string label = unit_label(report.unit);
    if (mode.dry_run) {
        return dry_run_line(report, label);
    }
    // A unit that passed gets a line without --list too when a judgement that
    // is not enforced found an error: --accuracy report shows what it finds.
    const bool shown = mode.list || !report.message.empty();
    switch (report.status) {
    case UnitStatus::converted:
        return shown ? label + (mode.verify ? ": converted and verified" : ": converted") +
                           shown_anyway(report)
                     : std::string();
    case UnitStatus::matches:
        return shown ? label + ": matches" + shown_anyway(report) : std::string();
    // Silent here because the interrupt line of summary_text gives the number of these units.
    case UnitStatus::not_started:
        return {};
    case UnitStatus::skipped:
        return label + ": skipped: " + report.message;
    case UnitStatus::verify_failed:
        return label + ": verify failed: " + report.message;
    case UnitStatus::converted_without_log:
        return label + ": converted without its log: " + report.message;
    case UnitStatus::inaccurate:
    case UnitStatus::suspect_input:
    case UnitStatus::orphan_hex:
    case UnitStatus::differs:
    case UnitStatus::no_hex:
    case UnitStatus::hex_unreadable:
        return label + ": " + status_word(report.status) + ": " + report.message;
    // Leaves the switch for the plain line below, which has no status word: the message alone says
    // what failed.
    case UnitStatus::failed:
        break;
    }
    return label + ": " + report.message;
}

// Adds one report's status to the totals. It does not touch kept_despite_error, which depends on
// the whole report and not on the status, so the caller has to keep that count with the function
// of that name.
void count(Counts& counts, UnitStatus status) {
    switch (status) {
    case UnitStatus::converted:
        ++counts.converted;
        break;
    case UnitStatus::skipped:
        ++counts.skipped;
        break;
    case UnitStatus::matches:
        ++counts.matches;
        break;
    case UnitStatus::differs:
        ++counts.differs;
        break;
    case UnitStatus::no_hex:
        ++counts.no_hex;
        break;
    case UnitStatus::hex_unreadable:
        ++counts.hex_unreadable;
        break;
    // Must stay out of the default branch, or a unit never begun would count as failed and as
    // done.
    case UnitStatus::not_started:
        break;
    // Counted apart and not as failed: the report is about a file that belongs to no unit, and
    // units_done leaves it out.
    case UnitStatus::orphan_hex:
        ++counts.orphan_hex;
        break;
    // Raises two counters on purpose: the summary shows the first in brackets as a part of the
    // second.
    case UnitStatus::inaccurate:
        ++counts.inaccurate;
        ++counts.failed;
        break;
    case UnitStatus::suspect_input:
        ++counts.suspect_input;
        ++counts.failed;
        break;
    default:
        ++counts.failed; // verify-failed and converted-without-log too
        break;
    }
}

// Only the two statuses that leave a new image at its place qualify, so a unit that merely matches
// in an audit is not counted. The accuracy verdict is read only when judged is set; input codes
// count by being there at all.
bool kept_despite_error(const UnitReport& report) {
    const bool at_hex = report.status == UnitStatus::converted ||
                        report.status == UnitStatus::converted_without_log;
    return at_hex && ((report.judged && report.accuracy == AccuracyVerdict::error) ||
                      !input_codes(report).empty());
}

// Leaves out inaccurate and suspect_input, which failed already includes. With 3 converted and 2
// failed, one of them inaccurate, the result is 5 and not 6.
int units_done(const Counts& counts) {
    return counts.converted + counts.failed + counts.skipped + counts.matches + counts.differs +
           counts.no_hex + counts.hex_unreadable;
}

// The check wording takes precedence over the dry-run wording when both are set. Total must count
// units only, without orphan files, because the interrupt line subtracts the units done from it.
std::string summary_text(const Counts& counts, int total, const BatchMode& mode, bool stopped) {
    const int done = units_done(counts);
    char text[320];
    // The failed that a judgement failed, named beside their count.
    char judged[96] = "";
    // With neither judgement counted, judged stays empty and the summary shows the bare number of
    // failed units.
    if (counts.inaccurate > 0 && counts.suspect_input > 0) {
        std::snprintf(judged, sizeof judged, " (%d inaccurate, %d suspect-input)",
                      counts.inaccurate, counts.suspect_input);
    } else if (counts.inaccurate > 0) {
        std::snprintf(judged, sizeof judged, " (%d inaccurate)", counts.inaccurate);
    } else if (counts.suspect_input > 0) {
        std::snprintf(judged, sizeof judged, " (%d suspect-input)", counts.suspect_input);
    }
    // The console's own words agree with their number; status names stay.
    const char* const units = done == 1 ? "unit" : "units";
    if (mode.check) {
        std::snprintf(text, sizeof text,
                      "%d %s: %d matches, %d differs, %d no-hex, %d hex-unreadable, %d failed%s, "
                      "%d skipped (check)\n",
                      done, units, counts.matches, counts.differs, counts.no_hex,
                      counts.hex_unreadable, counts.failed, judged, counts.skipped);
        if (counts.orphan_hex > 0) {
            // Apart from the units: files a programmer would load, of none.
            std::string line = text;
            // Inserts before the closing " (check)" and its line end, so the text reads "0
            // skipped; 2 orphan HEX files (check)". The length subtracted must match the end of
            // the format above; change both together.
            line.insert(line.size() - std::strlen(" (check)\n"),
                        "; " + std::to_string(counts.orphan_hex) +
                            (counts.orphan_hex == 1 ? " orphan HEX file" : " orphan HEX files"));
            std::snprintf(text, sizeof text, "%s", line.c_str());
        }
    } else if (mode.dry_run) {
        std::snprintf(text, sizeof text,
                      "%d %s: %d would convert, %d would fail%s, %d skipped (dry run)\n", done,
                      units, counts.converted, counts.failed, judged, counts.skipped);
    } else {
        std::snprintf(text, sizeof text, "%d %s: %d converted%s, %d failed%s, %d skipped\n", done,
                      units, counts.converted, mode.verify ? " and verified" : "", counts.failed,
                      judged, counts.skipped);
    }
    // Copied out here because text is used again as the buffer for the lines that follow.
    std::string summary = text;
    if (counts.kept_despite_error > 0) {
        // Not enforced, a judgement moves no image: the lab must look itself.
        std::snprintf(text, sizeof text,
                      "%d %s with an error not enforced %s at NAME.HEX, where a programmer "
                      "would load %s\n",
                      counts.kept_despite_error, counts.kept_despite_error == 1 ? "unit" : "units",
                      counts.kept_despite_error == 1 ? "keeps its image" : "keep their images",
                      counts.kept_despite_error == 1 ? "it" : "them");
        summary += text;
    }
    // Whatever is not done counts as not started: with a total of 10 and 4 done, the line says "6
    // of 10 units not started".
    if (stopped) {
        std::snprintf(text, sizeof text, "Interrupted: %d of %d units not started\n", total - done,
                      total);
        summary += text;
    }
    return summary;
}

} // namespace morbelt
