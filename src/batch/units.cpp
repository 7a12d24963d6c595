#include "batch/units.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/native_name.h"

namespace morbelt {

namespace {

// Units already taken: one folder (known by its identity when it exists, so
// "lot7" and "./lot7/" are one) and one exact name.
// A unit reached by another name of the same files is that unit too, in
// whichever order the paths reach it: a path that is one of the files of a
// unit already taken (lot7/pt1.crf for the lot7/PT1.CRF of lot7's unit PT1),
// and a folder's unit whose files a path named before (lot7 after
// lot7/pt1.crf). Two units of one folder listing stay two, whatever their
// names resolve to, as they always were.
struct SeenUnits {
    using Id = std::pair<std::uint64_t, std::uint64_t>;
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::string, std::string>> keys;
    std::set<Id> files;              // the CRF and CRT of every unit
    std::map<Id, std::string> named; // those of units named by a path, with the name folded
    // Units of folder listings whose files are not yet in files: only a unit
    // named by a path asks for them, so a lot given as folders alone never
    // looks its files up one by one.
    std::vector<Unit> unnoted;

    // folder_id, when given, is the identity of unit.folder (found: whether
    // it could be examined), looked up once for the units of one listing.
    bool first_time(const Unit& unit, const std::string& path = {},
                    const std::pair<bool, FileId>* folder_id = nullptr) {
        FileId id;
        std::string folder_text;
        const bool found = folder_id != nullptr
                               ? folder_id->first
                               : file_id(unit.folder.empty() ? std::string(".") : unit.folder, id);
        if (folder_id != nullptr) {
            id = folder_id->second;
        }
        if (!found) {
            folder_text = unit.folder;
        }
        if (!keys.emplace(id.device, id.index, folder_text, unit.name).second) {
            return false;
        }
        if (path.empty() && named.empty()) {
            unnoted.push_back(unit);
            return true;
        }
        for (const Unit& earlier : unnoted) {
            note_files(earlier, false);
        }
        unnoted.clear();
        FileId given;
        const bool known = !path.empty() && file_id(resolve_file_name(path.c_str()), given) &&
                           files.count({given.device, given.index}) != 0;
        return !note_files(unit, !path.empty()) && !known;
    }

    // Takes the unit's files into files (and, for a unit named by a path,
    // into named); true when a unit named by a path before holds them.
    bool note_files(const Unit& unit, bool by_path) {
        bool known = false;
        const std::string folded = folded_name(unit.name);
        for (const char* extension : {".CRF", ".CRT"}) {
            FileId file;
            if (!file_id(resolve_file_name((unit.folder + unit.name + extension).c_str()), file)) {
                continue;
            }
            const Id key{file.device, file.index};
            files.insert(key);
            if (by_path) {
                named.emplace(key, folded);
                continue;
            }
            const auto earlier = named.find(key);
            known = known || (earlier != named.end() && earlier->second == folded);
        }
        return known;
    }
};

std::string skip_reason_for(const std::string& name) {
    if (name.find('.') == std::string::npos) {
        return {};
    }
    return "the name holds a '.', where morbelt cuts a name (it would convert " +
           name.substr(0, name.find('.')) + ")";
}

// The units of one folder's listing: names before a .CRF or .CRT ending, a
// CRT joining the CRF whose name it equals ignoring case.
std::vector<std::string> unit_names(const std::vector<std::string>& entries) {
    std::set<std::string> crf_names;
    std::set<std::string> crt_names;
    for (const std::string& entry : entries) {
        if (ends_with_ignoring_case(entry, ".CRF")) {
            crf_names.insert(entry.substr(0, entry.size() - 4));
        } else if (ends_with_ignoring_case(entry, ".CRT")) {
            crt_names.insert(entry.substr(0, entry.size() - 4));
        }
    }
    std::set<std::string> folded_crf;
    for (const std::string& name : crf_names) {
        folded_crf.insert(folded_name(name));
    }
    std::set<std::string> names = crf_names;
    for (const std::string& name : crt_names) {
        if (folded_crf.count(folded_name(name)) == 0) {
            names.insert(name);
        }
    }
    return {names.begin(), names.end()}; // byte order
}

struct FolderWalk {
    std::vector<Unit>& units;
    SeenUnits& seen;
    bool recursive;
    std::vector<std::string>* folders; // every folder listed, when asked for
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited; // folders taken, by identity
    int found = 0;       // units found below the path given, taken or seen before
    bool failed = false; // a folder below it could not be listed
};

// The separator that joins names to path: on Windows the one the path
// already has ('\\' for "Z:\\lots\\lot7"), so that a name reads as one path.
char separator_of(const std::string& path) {
#ifdef _WIN32
    const std::size_t last = path.find_last_of("/\\");
    if (last != std::string::npos) {
        return path[last];
    }
#else
    (void)path;
#endif
    return '/';
}

// folder: "" or ending in a separator.
bool has_subfolders(const std::string& folder, const std::vector<std::string>& entries) {
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
        return entry_kind(folder + entry) == EntryKind::directory;
    });
}

// One folder's units, then, with recursive, the folders below it, depth
// first in byte order (a stack, so no depth of folders can exhaust the call
// stack).
void add_folder(const std::string& top, FolderWalk& walk) {
    std::vector<std::string> pending = {top};
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        std::pair<bool, FileId> id;
        id.first = file_id(folder.empty() ? std::string(".") : folder, id.second);
        if (id.first && !walk.visited.emplace(id.second.device, id.second.index).second) {
            continue;
        }
        std::string why;
        const std::vector<std::string>& entries = folder_entries(folder, &why);
        if (!why.empty()) {
            // Named as the folder was given or reached, without the separator added.
            const std::string shown =
                folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
            walk.units.push_back(Unit{"", shown, {}, "cannot list the folder: " + why});
            walk.failed = true;
            continue;
        }
        if (walk.folders != nullptr) {
            walk.folders->push_back(folder);
        }
        for (const std::string& name : unit_names(entries)) {
            ++walk.found;
            Unit unit{folder, name, skip_reason_for(name), {}};
            if (walk.seen.first_time(unit, {}, &id)) {
                walk.units.push_back(unit);
            }
        }
        if (!walk.recursive) {
            continue;
        }
        std::vector<std::string> subfolders;
        for (const std::string& entry : entries) {
            // A link is never followed: what it leads to inside the paths
            // given is reached anyway, and what lies outside them is not the
            // lot's.
            if (entry_kind(folder + entry) == EntryKind::directory) {
                subfolders.push_back(entry);
            }
        }
        // In byte order of their names, pushed last first so the first is
        // taken next.
        std::sort(subfolders.rbegin(), subfolders.rend());
        for (const std::string& subfolder : subfolders) {
            pending.push_back(folder + subfolder + separator_of(folder));
        }
    }
}

void add_directory(const std::string& path, std::vector<Unit>& units, SeenUnits& seen,
                   bool recursive, std::vector<std::string>* folders) {
    std::string folder = path;
    if (last_component(folder) != folder.size()) {
        folder += separator_of(folder);
    }
    FolderWalk walk{units, seen, recursive, folders, {}, 0, false};
    add_folder(folder, walk);
    if (walk.found > 0 || walk.failed) {
        return;
    }
    std::string reason = "no .CRF or .CRT files";
    if (recursive) {
        reason += " in it or its sub-folders";
    } else if (has_subfolders(folder, folder_entries(folder))) {
        reason += "; sub-folders are searched only with --recursive";
    }
    units.push_back(Unit{"", path, {}, reason});
}

} // namespace

std::string unit_label(const Unit& unit) {
    return unit.folder + unit.name;
}

std::vector<Unit> collect_units(const std::vector<std::string>& paths, bool recursive,
                                std::vector<std::string>* folders) {
    std::vector<Unit> units;
    SeenUnits seen;
    for (const std::string& path : paths) {
        if (!path.empty() && entry_kind(path, true) == EntryKind::directory) {
            add_directory(path, units, seen, recursive, folders);
            continue;
        }
        const std::size_t last = last_component(path);
        std::string name = path.substr(last);
        if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
            name.resize(dot);
        }
        Unit unit{path.substr(0, last), name, {}, {}};
        if (seen.first_time(unit, path)) {
            units.push_back(unit);
        }
    }
    return units;
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
    // Greedy match with one point to go back to, after the last '*'.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string::npos;
    std::size_t star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' ||
             (pattern[p] != '*' && folded_char(pattern[p]) == folded_char(name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_n = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::string> expand_wildcards(const std::string& argument) {
    const std::size_t last = last_component(argument);
    const std::string pattern = argument.substr(last);
    if (pattern.find_first_of("*?") == std::string::npos) {
        return {argument};
    }
    const std::string folder = argument.substr(0, last);
    std::vector<std::string> matches;
    for (const std::string& entry : folder_entries(folder)) {
        if (wildcard_match(pattern, entry)) {
            matches.push_back(folder + entry);
        }
    }
    if (matches.empty()) {
        return {argument};
    }
    std::sort(matches.begin(), matches.end());
    return matches;
}

} // namespace morbelt
