#pragma once

#include "batch/run_unit.h"
#include "batch/units.h"

namespace morbelt {

// Audits one unit of a lot already on disk, writing nothing: reads its CRF
// and CRT as morbelt would and builds their image, then reads NAME.HEX with
// morbelt-verify's reader and compares the two. The status is matches,
// differs (the message names the first field that differs), no-hex,
// hex-unreadable, or failed when the CRF and CRT do not read.
UnitReport check_unit(const Unit& unit);

} // namespace morbelt
