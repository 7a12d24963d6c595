#pragma once

#include <string>
#include <vector>

#include "report/lot_report.h"

namespace morbelt {

// Whether a row of an audit is a HEX file that belongs to no unit, not a unit.
bool is_orphan_hex(const UnitReport& report);

// The report's first words: whether the lot may be programmed ("All 5 units
// may be programmed", "2 of 5 units must not be programmed"), then each unit
// that must not be, with its serial number, status and reason; in an audit,
// whether every HEX file matches its calibration; the HEX files that belong
// to no unit. A dry run says that nothing was written and which units would
// fail.
void lot_verdict(std::string& html, const std::vector<UnitReport>& reports,
                 const LotReportRun& run);

} // namespace morbelt
