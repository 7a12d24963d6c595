#pragma once

#include <vector>

#include "register/register_records.h"

namespace morbelt {

// Among the records that units_of_hex found for a HEX file (newest first), the
// one that made its image: the newest that converted it, not a re-run that
// found it unchanged nor an audit that only read it. Null when none did.
const UnitRecord* image_maker(const std::vector<UnitRecord>& units);

} // namespace morbelt
