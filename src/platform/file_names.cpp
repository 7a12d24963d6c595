#include "platform/file_names.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_system.h"
#include "platform/native_name.h"

namespace morbelt {

char folded_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded_name(const std::string& name) {
    std::string result = name;
    for (char& c : result) {
        c = folded_char(c);
    }
    return result;
}

bool ends_with_ignoring_case(const std::string& name, const std::string& ending) {
    return name.size() >= ending.size() &&
           folded_name(name.substr(name.size() - ending.size())) == folded_name(ending);
}

std::string unit_name_of(const std::string& path) {
    const std::size_t dot = path.find('.', last_component(path));
    return dot == std::string::npos ? path : path.substr(0, dot);
}

namespace {

// One folder's names, each case-folded name leading to the names that fold
// to it, the first in byte order first. A removal costs the same in a folder
// of any size: the names it leaves are listed again only when next asked for.
struct FolderListing {
    std::vector<std::string> names; // every entry, in the order listed, but those gone
    std::string why_unlisted;       // the system's reason when it could not be listed
    std::unordered_map<std::string, std::set<std::string>> by_folded;
    std::unordered_set<std::string> gone; // removed, still among names

    void add(const std::string& name) {
        // A name removed and made again is still in its place among names.
        if (gone.erase(name) == 0) {
            names.push_back(name);
        }
        by_folded[folded_name(name)].insert(name);
    }

    void remove(const std::string& name) {
        const auto folded = by_folded.find(folded_name(name));
        if (folded == by_folded.end() || folded->second.erase(name) == 0) {
            return;
        }
        if (folded->second.empty()) {
            by_folded.erase(folded);
        }
        gone.insert(name);
    }

    const std::vector<std::string>& current() {
        if (!gone.empty()) {
            std::erase_if(names, [&](const std::string& name) { return gone.count(name) != 0; });
            gone.clear();
        }
        return names;
    }
};

// Keyed by the folder's identity, so that one folder reached by several
// names ("lot7/" from outside, "" from inside, a link "alias/") is one
// listing, and a file created through one name is seen through all of them.
std::map<std::string, FolderListing>& listings() {
    static std::map<std::string, FolderListing> all;
    return all;
}

// The identities found since forget_folder_identities, by the folder's path
// joined to the working folder: a unit's every name is resolved in one
// folder, whose identity one look tells.
std::unordered_map<std::string, std::string>& known_folder_keys() {
    static std::unordered_map<std::string, std::string> known;
    return known;
}

// The key of a folder part of a name ("" or ending in a separator): its
// identity, or for a folder that cannot be examined its path joined to the
// working folder (it lists as nothing either way).
std::string folder_key(const std::string& folder) {
    const std::string path = in_working_folder(folder);
    const auto known = known_folder_keys().find(path);
    if (known != known_folder_keys().end()) {
        return known->second;
    }
    FileId id;
    if (file_id(folder.empty() ? std::string(".") : folder, id)) {
        std::string key = "id:" + std::to_string(id.device) + ":" + std::to_string(id.index);
        known_folder_keys().emplace(path, key);
        return key;
    }
    return "path:" + path;
}

FolderListing& listing_of(const std::string& folder) {
    auto [it, inserted] = listings().try_emplace(folder_key(folder));
    if (inserted) {
        std::vector<std::string> names;
        // A folder that cannot be listed matches nothing.
        if (list_folder(folder, names, &it->second.why_unlisted)) {
            for (const std::string& name : names) {
                it->second.add(name);
            }
        } else if (it->second.why_unlisted.empty()) {
            it->second.why_unlisted = "it cannot be listed";
        }
    }
    return it->second;
}

// The listing of the folder part of a name when one was made already, else
// null; never lists. Its identity costs one look, and none once known.
FolderListing* made_listing(const std::string& folder) {
    if (listings().empty()) {
        return nullptr;
    }
    const auto it = listings().find(folder_key(folder));
    return it == listings().end() ? nullptr : &it->second;
}

// The names of a listing that fold to the last component of name; null when
// none does.
const std::set<std::string>* listed_forms(const FolderListing& listing, const std::string& name,
                                          std::size_t last) {
    const auto found = listing.by_folded.find(folded_name(name.substr(last)));
    return found == listing.by_folded.end() ? nullptr : &found->second;
}

} // namespace

const std::vector<std::string>& folder_entries(const std::string& folder, std::string* why) {
    std::string part = folder;
    if (!part.empty() && last_component(part) != part.size()) {
        part += '/';
    }
    FolderListing& listing = listing_of(part);
    if (why != nullptr) {
        *why = listing.why_unlisted;
    }
    return listing.current();
}

std::string resolve_file_name(const char* name) {
    std::string result(name);
    const std::size_t last = last_component(result);
    if (last == result.size()) {
        return result;
    }
    const std::string folder = result.substr(0, last);
    // Where the folder is listed already, the listing answers what a look at
    // the name would: no entry in any case, or the name itself, leaves the
    // name as it is. Only a name listed in another case is looked at, since a
    // file system that ignores case finds it as given.
    if (const FolderListing* listing = made_listing(folder); listing != nullptr) {
        const std::set<std::string>* forms = listed_forms(*listing, result, last);
        if (forms == nullptr || forms->count(result.substr(last)) != 0) {
            return result;
        }
        return entry_kind(result) != EntryKind::missing ? result : folder + *forms->begin();
    }
    if (entry_kind(result) != EntryKind::missing) {
        return result;
    }
    const std::set<std::string>* forms = listed_forms(listing_of(folder), result, last);
    return forms == nullptr ? result : folder + *forms->begin();
}

std::string resolve_file_to_read(const char* name) {
    std::string result(name);
    const std::size_t last = last_component(result);
    if (last == result.size()) {
        return result;
    }
    const std::string folder = result.substr(0, last);
    const FolderListing* listing = made_listing(folder);
    if (listing == nullptr) {
        return resolve_file_name(name);
    }
    // A name listed in another case leads to that entry either way: the file
    // system that ignores case finds it as given, the one that does not
    // finds nothing as given and resolve_file_name then takes the entry.
    const std::set<std::string>* forms = listed_forms(*listing, result, last);
    if (forms == nullptr || forms->count(result.substr(last)) != 0) {
        return result;
    }
    return folder + *forms->begin();
}

bool listed_as_absent(const std::string& name) {
    const std::size_t last = last_component(name);
    if (last == name.size()) {
        return false;
    }
    const FolderListing* listing = made_listing(name.substr(0, last));
    return listing != nullptr && listed_forms(*listing, name, last) == nullptr;
}

void note_file_created(const std::string& name) {
    const std::size_t last = last_component(name);
    if (last == name.size()) {
        return;
    }
    // A folder not listed yet will list the new file when it is.
    const auto it = listings().find(folder_key(name.substr(0, last)));
    if (it != listings().end()) {
        it->second.add(name.substr(last));
    }
}

void note_file_removed(const std::string& name) {
    const std::size_t last = last_component(name);
    const auto it = listings().find(folder_key(name.substr(0, last)));
    if (last == name.size() || it == listings().end()) {
        return;
    }
    it->second.remove(name.substr(last));
}

void forget_folder_identities() {
    // A fresh table: clear() would wipe every bucket the largest table had,
    // at every unit of a lot of many folders.
    std::unordered_map<std::string, std::string>().swap(known_folder_keys());
}

void forget_folder_listings() {
    forget_folder_identities();
    listings().clear();
}

} // namespace morbelt
