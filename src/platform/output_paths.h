#pragma once

#include <string>
#include <vector>

namespace morbelt {

// The endings of a unit's files, which no output of a program but morbelt's
// may take.
inline constexpr const char* UNIT_FILE_ENDINGS[] = {".CRF", ".CRT", ".HEX", ".LOG"};

// The files a program's own output (a manifest, a report, a picture) must
// never replace, and how its messages name them.
struct ProtectedFiles {
    // Every file the run reads or writes, matched by identity (a link or a
    // second name of one is caught too) and by name ignoring case.
    std::vector<std::string> names;
    // Who never writes a unit's file, e.g. "the batch".
    std::string writer;
    // What a file of names is to the run, e.g. "a file this batch reads or writes".
    std::string relation;
};

// Why a program may not write one of its own outputs to path, or "" when it
// may. Checked before anything is read, so a wrong path costs nothing: a name
// ending in .CRF, .CRT, .HEX or .LOG (any case), which is a unit's file or
// could become one; one of the protected files; a folder that does not exist
// or takes no new file from this user; a directory, a pipe or a device, or a
// file this user may not write. A symbolic link is judged by the file it
// leads to.
std::string refused_output_path(const std::string& path, const ProtectedFiles& files);

// The names a chain of symbolic links leads through from link, in order, each
// taken from its link's own folder as the system takes it: empty when link is
// no link; else the last is no link, unless the chain loops, is longer than
// any made on purpose, or holds a link that cannot be read (whole is then
// false).
std::vector<std::string> link_chain(const std::string& link, bool& whole);

// Whether two output paths name one file: the same name ignoring case, as
// the file system may take it, or one file by identity.
bool same_output_file(const std::string& a, const std::string& b);

} // namespace morbelt
