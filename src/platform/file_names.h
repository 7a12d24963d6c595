#pragma once

#include <string>
#include <vector>

namespace morbelt {

// The one rule by which names are matched ignoring case: ASCII letters
// folded to lower case, every other byte as it is.
char folded_char(char c);
std::string folded_name(const std::string& name);
bool ends_with_ignoring_case(const std::string& name, const std::string& ending);

// A unit's NAME from a path: the path cut at the first '.' of its last
// component, so that a folder's dot stays ("/data/lot.7/PT4471.HEX" gives
// "/data/lot.7/PT4471").
std::string unit_name_of(const std::string& path);

// The name under which a file system that ignores case would find name: name
// itself when such an entry exists; else the entry of its folder whose name
// equals the last component ignoring ASCII case (the first in byte order when
// several do); else name unchanged. Only the last component is matched.
//
// Each folder is listed once, the first time a name in it is not found as
// given; files that this process creates are added to that listing, so a
// folder of thousands of files costs one listing, not one per name. Once a
// folder is listed, the listing answers for a name it holds as given or in
// no case at all, without a look at the disk.
std::string resolve_file_name(const char* name);

// The name under which to open the file that resolve_file_name(name) leads
// to. Where the folder is listed already, the listing alone tells: a name
// listed only in another case is that entry, whether the file system ignores
// case (and finds it as given) or not (and finds nothing as given).
std::string resolve_file_to_read(const char* name);

// Whether the listing of name's folder, made already, holds no entry whose
// name equals its last component ignoring case: then no file is there, as
// far as this process knows, and none need be looked for. False where the
// folder has not been listed.
bool listed_as_absent(const std::string& name);

// The entries of folder ("" for the working folder) from the same listing,
// files this process created included. One folder reached by several names
// (a link to it, "lot7" and "./lot7") has one listing. why, when given,
// receives the system's reason when the folder could not be listed, else "".
const std::vector<std::string>& folder_entries(const std::string& folder,
                                               std::string* why = nullptr);

// Tells the listings that name (as resolved) now exists.
void note_file_created(const std::string& name);

// Tells the listings that name (as resolved) no longer exists.
void note_file_removed(const std::string& name);

// Drops every listing, so the next lookups list their folders afresh.
void forget_folder_listings();

// A folder's listing is found by the folder's identity, looked up once for
// each path until this is called: between units of a batch, say, whose
// folders could have been replaced meanwhile.
void forget_folder_identities();

} // namespace morbelt
