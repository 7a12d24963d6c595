#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "batch/run_unit.h"
#include "platform/output_group.h"

namespace morbelt {

// A group ends after this many units or this long after its first unit
// began, whichever comes first: past about 256 units a group's flushes cost
// next to nothing per unit, and a second bounds how long a line waits.
inline constexpr std::size_t GROUP_UNITS = 256;
inline constexpr std::chrono::milliseconds GROUP_TIME{1000};

// Units whose files are written but put in place together: a flush of the
// data of every file, the renames, a flush of each folder, for the group.
struct UnitGroup {
    OutputGroup files;
    std::vector<UnitWork> work;
    std::chrono::steady_clock::time_point started;
};

// Test seam: the limits of the groups from now on; 0 and 0: the defaults.
void set_group_limits(std::size_t units, std::chrono::milliseconds time);

// Converts unit into the group: its files are written, not yet in place.
void add_to_group(UnitGroup& group, const Unit& unit, const BatchOptions& options,
                  WrittenFiles& written);

// Whether the group is full or has lasted its time.
bool group_due(const UnitGroup& group);

// Puts the group's files in place durably and gives its units' reports, in
// their order; the group is empty afterwards. A unit is called converted only
// once its files are in place; a failed flush fails every unit it covers.
std::vector<UnitReport> commit_group(UnitGroup& group, const BatchOptions& options,
                                     WrittenFiles& written);

} // namespace morbelt
