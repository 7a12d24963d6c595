#pragma once

#include <string>
#include <vector>

#include "report/lot_report.h"

namespace morbelt {

// The units the accuracy judgement flagged (a warning or an error), in the
// batch's order: the first LOT_REPORT_MAPS that have figures each with its
// problems and error map, a unit whose accuracy could not be judged with the
// reason in words instead, and every unit after the last map in one compact
// table with its figures and problem codes. The page says where the maps stop.
void flagged_units(std::string& html, const std::vector<UnitReport>& reports,
                   const LotReportRun& run);

} // namespace morbelt
