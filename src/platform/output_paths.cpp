#include "platform/output_paths.h"

#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/native_name.h"
#include "platform/replace_file.h"

namespace morbelt {

namespace {

bool has_unit_ending(const std::string& path, const char*& ending) {
    for (const char* candidate : UNIT_FILE_ENDINGS) {
        if (ends_with_ignoring_case(path, candidate)) {
            ending = candidate;
            return true;
        }
    }
    return false;
}

// The name that the chain of links from link ends at; "" when the chain
// does not end.
std::string link_chain_end(const std::string& link) {
    bool whole = false;
    const std::vector<std::string> chain = link_chain(link, whole);
    return !whole ? std::string() : chain.empty() ? link : chain.back();
}

// The protected file that path is, by identity or by name ignoring case, or "".
std::string protected_file_at(const std::string& path, const ProtectedFiles& files) {
    FileId target;
    const bool exists = file_id(resolve_file_name(path.c_str()), target);
    const std::string folded = folded_name(path);
    for (const std::string& file : files.names) {
        // Only a path that exists can be one of them by identity.
        if (!exists && folded_name(file) != folded) {
            continue;
        }
        std::string name = resolve_file_name(file.c_str());
        FileId id;
        if (folded_name(file) == folded || (file_id(name, id) && id == target)) {
            return name;
        }
    }
    return {};
}

// The rules of a name: a unit's ending, a protected file, a folder that does
// not exist. "" when none refuses it.
std::string refused_name(const std::string& path, const ProtectedFiles& files) {
    const char* ending = nullptr;
    if (has_unit_ending(path, ending)) {
        return std::string("a name ending in ") + ending + " is a unit's file, and " +
               files.writer + " never writes one";
    }
    const std::string protected_file = protected_file_at(path, files);
    if (!protected_file.empty()) {
        return "it is " + protected_file + ", " + files.relation;
    }
    const std::string folder = path.substr(0, last_component(path));
    if (!folder.empty() && entry_kind(folder, true) != EntryKind::directory) {
        // Named without its last separator, as a user names a folder.
        const std::string shown = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
        return "the folder " + shown + " does not exist";
    }
    return {};
}

// The rules of the file itself (resolved: its name as matched ignoring
// case): a directory, a pipe or device, one this user may not create or
// replace.
std::string refused_file(const std::string& path, const std::string& resolved) {
    const EntryKind kind = entry_kind(resolved, true);
    if (kind == EntryKind::directory) {
        return "it is a directory";
    }
    if (kind == EntryKind::other) {
        // A pipe or a device: only a plain file is replaced whole.
        return "it is not a regular file";
    }
    if (output_possible(path.c_str())) {
        return {};
    }
    if (kind == EntryKind::missing) {
        const std::string folder = path.substr(0, last_component(path));
        return "this user may not create files in " + (folder.empty() ? std::string(".") : folder);
    }
    return "this user may not replace it";
}

// Why a program may not write through link, a symbolic link, or "". What is
// written is the file it leads to, so the rules are those of that file. A
// link that leads to no file is never written through; where it leads is told
// all the same, since that may well be a unit's file not yet written.
std::string refused_link(const std::string& link, const ProtectedFiles& files) {
    const bool leads_nowhere = entry_kind(link, true) == EntryKind::missing;
    const std::string target = link_chain_end(link);
    if (target.empty()) {
        return leads_nowhere ? "it is a link that leads to no file" : std::string();
    }
    // The rules below take a name that is not there as written in another
    // case, as morbelt does; the system never does that for a link's target.
    // A target so taken for a further link is judged no further, which also
    // keeps the two from going round each other.
    const std::string resolved = resolve_file_name(target.c_str());
    std::string refused;
    if (entry_kind(resolved) != EntryKind::link) {
        refused = refused_name(target, files);
        if (refused.empty()) {
            refused = refused_file(target, resolved);
        }
    }
    if (!refused.empty()) {
        return "it is a link to " + target + ": " + refused;
    }
    return leads_nowhere ? "it is a link to " + target + ", which does not exist" : std::string();
}

} // namespace

std::vector<std::string> link_chain(const std::string& link, bool& whole) {
    // Enough for any chain of links made on purpose; the system's own limit
    // is of the same order.
    constexpr int MAX_LINK_HOPS = 40;
    std::vector<std::string> chain;
    whole = false;
    std::string name = link;
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        if (entry_kind(name) != EntryKind::link) {
            whole = true;
            return chain;
        }
        std::string held;
        if (hop == MAX_LINK_HOPS || !read_link(name, held) || held.empty()) {
            return chain;
        }
        if (is_absolute(held)) {
            name = held;
        } else {
            name.erase(last_component(name));
            name += held;
        }
        chain.push_back(name);
    }
    return chain;
}

bool same_output_file(const std::string& a, const std::string& b) {
    FileId id_a;
    FileId id_b;
    if (file_id(a, id_a) && file_id(b, id_b)) {
        return id_a == id_b;
    }
    // Not both there yet: one folder (by identity) and one name ignoring case.
    const std::size_t last_a = last_component(a);
    const std::size_t last_b = last_component(b);
    if (folded_name(a.substr(last_a)) != folded_name(b.substr(last_b))) {
        return false;
    }
    const std::string folder_a = last_a == 0 ? std::string(".") : a.substr(0, last_a);
    const std::string folder_b = last_b == 0 ? std::string(".") : b.substr(0, last_b);
    return file_id(folder_a, id_a) && file_id(folder_b, id_b)
               ? id_a == id_b
               : folded_name(folder_a) == folded_name(folder_b);
}

std::string refused_output_path(const std::string& path, const ProtectedFiles& files) {
    std::string refused = refused_name(path, files);
    if (!refused.empty()) {
        return refused;
    }
    const std::string resolved = resolve_file_name(path.c_str());
    if (entry_kind(resolved) == EntryKind::link) {
        refused = refused_link(resolved, files);
        if (!refused.empty()) {
            return refused;
        }
    }
    return refused_file(path, resolved);
}

} // namespace morbelt
