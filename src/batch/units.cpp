#include "batch/units.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/native_name.h"

namespace morbelt {

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ends_with_ignoring_case(const std::string& name, const char* ending) {
    const std::string tail(ending);
    if (name.size() < tail.size()) {
        return false;
    }
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (ascii_lower(name[name.size() - tail.size() + i]) != ascii_lower(tail[i])) {
            return false;
        }
    }
    return true;
}

// Units already taken: one folder (known by its identity when it exists, so
// "lot7" and "./lot7/" are one) and one exact name.
struct SeenUnits {
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::string, std::string>> keys;

    bool first_time(const Unit& unit) {
        FileId id;
        std::string folder_text;
        if (!file_id(unit.folder.empty() ? std::string(".") : unit.folder, id)) {
            folder_text = unit.folder;
        }
        return keys.emplace(id.device, id.index, folder_text, unit.name).second;
    }
};

std::string skip_reason_for(const std::string& name) {
    if (name.find('.') == std::string::npos) {
        return {};
    }
    return "the name holds a '.', where morbelt cuts a name (it would convert " +
           name.substr(0, name.find('.')) + ")";
}

void add_folder(const std::string& path, std::vector<Unit>& units, SeenUnits& seen) {
    std::string folder = path;
    if (last_component(folder) != folder.size()) {
        folder += '/';
    }
    std::set<std::string> names;
    for (const std::string& entry : folder_entries(folder)) {
        if (ends_with_ignoring_case(entry, ".CRF") || ends_with_ignoring_case(entry, ".CRT")) {
            names.insert(entry.substr(0, entry.size() - 4));
        }
    }
    for (const std::string& name : names) { // byte order
        Unit unit{folder, name, skip_reason_for(name)};
        if (seen.first_time(unit)) {
            units.push_back(unit);
        }
    }
}

} // namespace

std::string unit_label(const Unit& unit) {
    return unit.folder + unit.name;
}

std::vector<Unit> collect_units(const std::vector<std::string>& paths) {
    std::vector<Unit> units;
    SeenUnits seen;
    for (const std::string& path : paths) {
        if (!path.empty() && entry_kind(path, true) == EntryKind::directory) {
            add_folder(path, units, seen);
            continue;
        }
        const std::size_t last = last_component(path);
        std::string name = path.substr(last);
        if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
            name.resize(dot);
        }
        Unit unit{path.substr(0, last), name, {}};
        if (seen.first_time(unit)) {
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
             (pattern[p] != '*' && ascii_lower(pattern[p]) == ascii_lower(name[n])))) {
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
