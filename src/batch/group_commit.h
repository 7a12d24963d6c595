#pragma once

#include <chrono>
#include <cstddef>
#include <future>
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

// Converts unit into the group: the bytes of its files are kept in the
// group, for the group's I/O to write; nothing is created yet.
void add_to_group(UnitGroup& group, const Unit& unit, const BatchOptions& options,
                  WrittenFiles& written);

// Whether the group is full or has lasted its time.
bool group_due(const UnitGroup& group);

// A group whose files are being made durable, on a thread of its own, while
// the next group is built: at most one at a time. Only that thread touches
// the group until finish_group has waited for it.
struct GroupInFlight {
    UnitGroup group;
    std::future<void> flush; // valid from the hand-off until finish_group
    bool deferred = false;   // the flush runs when it is waited for (test seam)
};

// Test seam, for a replay of the file calls (platform/file_call_seam.h):
// while a file call seam is set, a group's flush runs on the calling thread,
// at once when it is handed off (as a flush that ended before the next
// group's first write) or, with deferred, when it is waited for (as one that
// lasted until the next group was due). Both are orders the threads make.
void set_deferred_flush(bool deferred);

// Hands the group's I/O (its temporaries created and written:
// write_group_files; the data flushed, the renames, each folder flushed:
// flush_output_group) to a thread of its own and leaves group empty, for the
// next units. Nothing may be in flight.
void hand_off_group(GroupInFlight& flight, UnitGroup& group);

// Waits for the group in flight, if any, and then does the rest of its
// commit on this thread: the outcomes, each unit's finish, the set-aside
// step, and its units' reports, in their order; empty when none was in
// flight. A unit is called converted only once its files are in place; a
// failed flush fails every unit it covers.
std::vector<UnitReport> finish_group(GroupInFlight& flight, const BatchOptions& options,
                                     WrittenFiles& written);

// Takes the group back before its files are put in place: every temporary
// removed, nothing renamed; its units are then not started.
void abandon_group(UnitGroup& group, WrittenFiles& written);

} // namespace morbelt
