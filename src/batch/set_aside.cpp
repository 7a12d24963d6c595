#include "batch/set_aside.h"

#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/output_group.h"

namespace morbelt {

namespace {

constexpr int MOST_STALE_FILES = 9999;

bool taken(const std::string& name) {
    return entry_kind(resolve_file_name(name.c_str())) != EntryKind::missing;
}

// A rename left to the group is noted in the listings as it joins it.
void note_moved(const std::string& from, const std::string& to) {
    if (joined_output_group() != nullptr) {
        return;
    }
    note_file_removed(from);
    note_file_created(to);
}

} // namespace

std::string rejected_name(const std::string& hex_name) {
    return resolve_file_name((hex_name + ".rejected").c_str());
}

std::string free_stale_name(const std::string& hex_name) {
    std::string name = hex_name + ".stale";
    for (int n = 2; taken(name) && n <= MOST_STALE_FILES; ++n) {
        name = hex_name + ".stale-" + std::to_string(n);
    }
    return name;
}

std::string set_aside_stale(const std::string& hex_name) {
    // A name taken between the look and the rename is refused by the rename,
    // so the next one is tried: no stale file is ever replaced.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string name = free_stale_name(hex_name);
        if (taken(name)) {
            return {};
        }
        if (rename_in_group(hex_name, name, false)) {
            note_moved(hex_name, name);
            return name;
        }
        if (!taken(name)) {
            return {};
        }
        note_file_created(name);
    }
    return {};
}

std::string set_aside_rejected(const std::string& hex_name) {
    std::string name = rejected_name(hex_name);
    if (!rename_in_group(hex_name, name, true)) {
        return {};
    }
    note_moved(hex_name, name);
    return name;
}

} // namespace morbelt
