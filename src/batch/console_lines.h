#pragma once

#include <string>

#include "batch/run_unit.h"

namespace morbelt {

// What kind of batch the lines are about.
struct BatchMode {
    bool dry_run = false;
    bool check = false;  // an audit of a lot on disk
    bool verify = false; // HEX files read back
    bool list = false;   // a line for every unit, not only the failed ones
};

// The line a unit gets on the console, without its line end, or "" when it
// gets none.
std::string unit_line(const UnitReport& report, const BatchMode& mode);

// The units done so far, by what became of them.
struct Counts {
    int converted = 0;
    int failed = 0; // inaccurate and suspect-input among them
    int inaccurate = 0;
    int suspect_input = 0;
    int skipped = 0;
    int matches = 0;
    int differs = 0;
    int no_hex = 0;
    int hex_unreadable = 0;
    int kept_despite_error = 0; // see kept_despite_error()
    int orphan_hex = 0;         // HEX files of no unit, found by an audit; not units
};

void count(Counts& counts, UnitStatus status);

int units_done(const Counts& counts);

// Whether a unit's image stays at NAME.HEX although a judgement that is not
// enforced (--accuracy report, --inputs report) found an error in it.
bool kept_despite_error(const UnitReport& report);

// The summary line, and the interrupt line when the batch stopped before its
// end: "5 units: 3 converted, 2 failed, 0 skipped\n".
std::string summary_text(const Counts& counts, int total, const BatchMode& mode, bool stopped);

} // namespace morbelt
