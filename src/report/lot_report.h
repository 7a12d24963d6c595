#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "batch/run_unit.h"

namespace morbelt {

// What the report says of the batch as a whole.
struct LotReportRun {
    std::string version; // of morbelt-batch
    std::string host;    // the computer it ran on
    std::time_t started = 0;
    std::time_t finished = 0;
    std::string lot; // --lot, as given; may be empty
    std::vector<std::string> paths;
    BatchOptions options;
    bool recursive = false;
    std::string manifest; // as given: "" for none, "-" for standard output
    std::string summary;  // the summary lines the console shows
    int exit_status = 0;
};

// The lot report: one HTML page that stands alone (inline CSS and SVG only,
// no script, no outside resource) and prints across A4 or Letter. A header with
// the program, the run's times, the host, the paths and the options that
// change results; a summary with counts and a bar of them; a histogram of the
// pressure errors of the judged units; a table with a row per unit in the
// batch's order, whose cells say what the manifest's fields say; every unit
// the accuracy judgement flagged, with its problems and its error map; and a
// footer to sign. Every text from a file or a name is escaped.
std::string lot_report_html(const std::vector<UnitReport>& reports, const LotReportRun& run);

} // namespace morbelt
