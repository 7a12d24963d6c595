#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/native_name.h"

namespace morbelt {

// One rename of a group: a finished output's temporary onto its target, or
// an entry set aside under another name. Both names are in one folder, given
// explicitly (as the system takes it), so the group does not depend on the
// working folder of the unit that made the step.
struct GroupStep {
    NativeString folder; // "" for the process's current directory
    NativeString from;   // names in folder
    NativeString to;
    bool replace = true;   // an entry named to is replaced; otherwise the rename is refused
    bool temporary = true; // from is an output's temporary, removed when the step fails
    std::string from_name; // the program's whole names, for the folder listings
    std::string to_name;
    std::size_t owner = 0;     // the unit the step belongs to
    FileId file;               // an output's file (its temporary's identity)
    FileId replaced;           // the target it replaces, when one existed
    std::string error;         // the system's reason when the step failed; "" when it holds
    bool group_failed = false; // it failed with the group's flush, not on its own
};

// The outputs of several units, made durable together with as few flushes as
// the system allows, in place of a flush per file and folder.
struct OutputGroup {
    std::vector<GroupStep> steps;
    std::size_t owner = 0; // the unit whose outputs join the group now
};

// While a group is joined, output_commit and rename_in_group leave their
// renames to commit_output_group; null (the default): each is made durable
// at once, on its own.
void join_output_group(OutputGroup* group);
OutputGroup* joined_output_group();

// Renames the entry from to to (program's names, one folder), as rename_entry
// does: at once and durably when no group is joined, else as a step of the
// group. True when it is done or joined the group.
bool rename_in_group(const std::string& from, const std::string& to, bool replace_existing);

// Makes the group durable: the data of every file written for it (Linux: one
// syncfs per file system touched; Windows: each file was flushed as it was
// finished), then every rename in order (Windows: MOVEFILE_WRITE_THROUGH),
// then one flush of each folder touched. A step that fails on its own fails
// alone; a failed flush fails every step it covers, each with the system's
// reason, and then no rename of those steps is made. False when any step
// failed. The group is empty afterwards but for the steps' outcomes, kept in
// steps until the caller clears them.
bool commit_output_group(OutputGroup& group);

// Queues the rename of an output's temporary (native names) onto its target;
// for output_commit.
void join_output_rename(const NativeString& temp, const NativeString& target,
                        const std::string& created_name, const FileId& file,
                        const FileId& replaced);

} // namespace morbelt
