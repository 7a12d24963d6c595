#pragma once

#include "batch/run_unit.h"
#include "batch/units.h"

namespace morbelt {

// Audits one unit of a lot already on disk, writing nothing: reads its CRF
// and CRT as morbelt would and builds their image, then reads NAME.HEX with
// morbelt-verify's reader and compares the two. The status is matches,
// differs (the message names the first field that differs), no-hex,
// hex-unreadable, or failed when the CRF and CRT do not read; the accuracy of
// the file's image is judged as options say, and an enforced error makes a
// matching unit inaccurate.
UnitReport check_unit(const Unit& unit, const BatchOptions& options);

// The HEX files (a name ending in .HEX in any case) of folders that belong to
// none of the units audited, or are a case variant of a unit's HEX: a
// programmer would load them all the same. Each gets a report of status
// orphan-hex that names the file, in the folders' order, then byte order.
std::vector<UnitReport> orphan_hex_files(const std::vector<std::string>& folders,
                                         const std::vector<UnitReport>& audited);

} // namespace morbelt
