#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch/run_unit.h"

namespace morbelt {

// The checks made across a lot: no two units may carry one serial number,
// for two devices would then read as one.
struct SerialIndex {
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> units; // by serial, in order
};

// Takes the last of reports into the index. When an earlier unit carries its
// serial number, both get the warning duplicate_serial; returns the console
// line that says so for the new unit, "" when there is none. The line names
// the first five earlier units of that serial number and counts the rest, so
// a lot of one serial number costs the same per unit at any size.
std::string check_duplicate_serial(std::vector<UnitReport>& reports, SerialIndex& index);

// Puts what the lot's checks found into the units' messages, each unit
// naming the first five others with its serial number (and counting the
// rest: "and 1 other", "and K others"), once the lot is done.
void close_lot_checks(std::vector<UnitReport>& reports, const SerialIndex& index);

} // namespace morbelt
