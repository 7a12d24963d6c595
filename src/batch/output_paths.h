#pragma once

#include <string>
#include <vector>

#include "batch/units.h"
#include "platform/output_paths.h"

namespace morbelt {

// Why the batch may not write one of its own outputs (its manifest, its
// report) to path, or "" when it may: the rules of platform/output_paths,
// with every file of the lot's units (CRF, CRT, HEX, LOG) protected. Checked
// before any unit runs, so a wrong path costs nothing.
std::string refused_output_path(const std::string& path, const std::vector<Unit>& units);

} // namespace morbelt
