#pragma once

#include <string>
#include <vector>

namespace morbelt {

// One transducer of a lot: the base name that morbelt would be given, run in
// the unit's folder.
struct Unit {
    std::string folder; // as the batch reached it: "" or ending in a separator
    std::string name;
    std::string skip_reason; // set when the unit is listed but cannot be converted
};

// The unit as the batch reached it, "lot7/PT1".
std::string unit_label(const Unit& unit);

// The units that the batch's paths name, in the batch's order: each path in
// turn; a directory gives every unit of its .CRF and .CRT files (any case),
// in byte order of their names; any other path gives the one unit of its
// last component, cut at its first '.'. A unit reached again by the same name
// in the same folder is left out.
std::vector<Unit> collect_units(const std::vector<std::string>& paths);

// The names that a command-line argument holding '*' or '?' in its last
// component stands for: the entries of its folder that match it ignoring
// case, in byte order, each with the argument's folder part. An argument that
// matches nothing, or holds no wildcard, stands for itself. For systems whose
// shell does not expand wildcards.
std::vector<std::string> expand_wildcards(const std::string& argument);

// Whether name matches pattern ('*' any run of characters, '?' one),
// ignoring ASCII case.
bool wildcard_match(const std::string& pattern, const std::string& name);

} // namespace morbelt
