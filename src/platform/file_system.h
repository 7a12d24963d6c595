#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morbelt {

// Every call here takes the program's names, joined to the working folder and
// converted by native_name, so that all of them see the same files.

enum class EntryKind { missing, file, directory, link, other };

// What name is. A symbolic link is reported as a link unless follow_links is
// set, when it is what the link leads to (missing when it leads nowhere).
// An error other than "no such file" (a folder that cannot be searched, say)
// counts as missing.
EntryKind entry_kind(const std::string& name, bool follow_links = false);

// Opens an existing regular file for reading, in binary. Null when it cannot
// be opened or is anything else (a directory, a FIFO, a device): the open
// itself never waits for a writer, and nothing that could block a read or
// never end is read as text.
std::FILE* open_for_reading(const std::string& name);

// What a read of a file from its start gave.
struct FileBytes {
    bool opened = false; // a regular file, opened as open_for_reading opens one
    bool cut = false;    // it holds more than the limit; the rest was not read
    bool failed = false; // the system failed a read: bytes may not be all there is
    std::string bytes;   // at most the limit, as stored
};

// Reads at most limit bytes of name from its start, with the checks of
// open_for_reading. A file of a few kilobytes costs one read: a read that
// stops where the file's size says it ends is taken as its end.
FileBytes read_file_bytes(const std::string& name, std::size_t limit);

// The names of the entries of folder ("" for the working folder), without "."
// and "..". False when it cannot be listed; why, when given, then receives the
// system's reason ("Permission denied"). An entry whose name has no form in
// the program's names (on Windows, outside the code page) is left out: no name
// the program could form would reach it.
bool list_folder(const std::string& folder, std::vector<std::string>& names,
                 std::string* why = nullptr);

// What the symbolic link name holds: the name it leads to, as written in it
// (relative to the link's folder when relative). False when name is no link
// or cannot be read.
bool read_link(const std::string& name, std::string& target);

// Whether this user may create a file in folder ("" for the working folder),
// as far as the system tells before trying: an existing folder that the user
// may write to and search.
bool can_create_in_folder(const std::string& folder);

// The system's code of the last call's failure (errno; on Windows,
// GetLastError), never 0: a failure that set none counts as an I/O error.
int last_failure();

// Removes a file (not a directory). False when it could not be removed.
bool remove_file(const std::string& name);

#ifndef _WIN32
// Flushes the folder that holds native (a name as the system takes it), so
// that a name given or taken in it is durable. A file system that does not
// flush folders has nothing to wait for: true.
bool sync_folder_of(const std::string& native);
#endif

// Gives the entry from the name to (in the same folder), durably: the folder
// is flushed after it. A link is moved as the link it is, never followed; so
// is an entry already named to replaced, as an entry, when replace_existing is
// set, and otherwise never: then, or when the system refuses, false, and both
// names are as they were.
bool rename_entry(const std::string& from, const std::string& to, bool replace_existing);

// Which file a name leads to (links followed), so that two names of one file
// are known as one.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};
bool file_id(const std::string& name, FileId& id);

} // namespace morbelt
