#pragma once

#include <cstddef>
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
    std::string lot;               // --lot, as given; may be empty
    std::string operator_name;     // as the register records it
    std::string register_location; // where the lot was recorded; empty: nowhere
    std::string register_head;     // the register's head after the lot
    std::vector<std::string> paths;
    BatchOptions options;
    bool recursive = false;
    std::string manifest; // as given: "" for none, "-" for standard output
    std::string summary;  // the summary lines the console shows
    int exit_status = 0;
};

// The most error maps a report draws. Each is a picture of about 240 KB; the
// flagged units after them are listed in a compact table, so that a lot of
// any size gives a page that a browser opens. A batch that writes a report
// needs to keep no more maps than this.
inline constexpr std::size_t LOT_REPORT_MAPS = 20;

// The lot report: one HTML page that stands alone (inline CSS and SVG only,
// no script, no outside resource) and prints across A4 or Letter. It begins
// with the verdict in words (may the lot be programmed, and which units must
// not be), then a header with the program, the run's times, the host, the
// paths and the options that change results; a summary with counts and a bar
// of them; a histogram of the pressure errors of the judged units, with a bar
// for the units that have no figure; a table with a row per unit in the
// batch's order, whose cells say what the manifest's fields say; each group of
// units that share a serial number; the units the accuracy judgement flagged
// (see flagged_units); and a block to sign, kept with the last content.
// Printed, every page names the lot, the run's start and "page X of Y". Every
// text from a file or a name is escaped.
std::string lot_report_html(const std::vector<UnitReport>& reports, const LotReportRun& run);

} // namespace morbelt
