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
    // Set when a path gave no unit to convert (a folder that cannot be listed,
    // or holds no calibration files): the entry then stands for that path,
    // named by name, and fails with this reason.
    std::string failure;
};

// The unit as the batch reached it, "lot7/PT1".
std::string unit_label(const Unit& unit);

// The units that the batch's paths name, in the batch's order: each path in
// turn; a directory gives a unit for every name of its .CRF and .CRT files
// (any case) before that ending, in byte order; any other path gives the one
// unit of its last component, cut at its first '.'. In a folder, a CRT whose
// name equals a CRF's ignoring case belongs to that CRF's unit, as morbelt
// would read them together; a unit is named as its CRF spells it, or as its
// CRT does when it has no CRF. With recursive, every folder below a directory
// is taken too, after the directory's own units, in byte order, each once,
// never through a link. A unit reached again (same folder by identity, same
// name) is left out. A directory that cannot be listed, or gives no unit,
// gives an entry that fails with the reason. A unit reached by two names of
// one file (lot7 and lot7/pt1.crf for lot7/PT1.CRF) is taken once.
// folders, when given, receives every folder listed for its units (those
// given as a PATH and, with recursive, those below), as the batch reached
// them; a folder reached only through a unit's file name is not among them.
std::vector<Unit> collect_units(const std::vector<std::string>& paths, bool recursive = false,
                                std::vector<std::string>* folders = nullptr);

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
