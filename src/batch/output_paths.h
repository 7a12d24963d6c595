#pragma once

#include <string>
#include <vector>

#include "batch/units.h"

namespace morbelt {

// Why the batch may not write one of its own outputs (its manifest, its
// report) to path, or "" when it may. Checked before any unit runs, so a wrong path
// costs nothing: a name ending in .CRF, .CRT, .HEX or .LOG (any case), which
// is a unit's file or could become one; a file that the batch reads or
// writes (by identity, so a link to one is caught too); a folder that does
// not exist or takes no new file from this user; a directory, or a file this
// user may not write.
std::string refused_output_path(const std::string& path, const std::vector<Unit>& units);

// Whether two output paths name one file: the same name ignoring case, as
// the file system may take it, or one file by identity.
bool same_output_file(const std::string& a, const std::string& b);

} // namespace morbelt
