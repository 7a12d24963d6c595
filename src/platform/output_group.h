#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/native_name.h"

namespace morbelt {

inline constexpr std::size_t NO_STEP = static_cast<std::size_t>(-1);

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
    int error_code = 0;        // why it failed: errno (Windows: GetLastError); 0 when it holds
    std::string error;         // the same in words, once settled; "" when it holds
    bool group_failed = false; // it failed with the group's flush, not on its own
    // A file the group writes itself: its bytes, given to an exclusive
    // temporary beside to (from is then its name) by write_group_files,
    // before the flush, so that the thread making the group durable creates
    // its files too. Once written, data is what the file holds.
    bool to_write = false;
    std::string data;
    bool keep_mode = false; // the temporary takes mode, the permission bits of the file replaced
    unsigned mode = 0;
    // A run log that tells whether another step's file was written: when that
    // step (an index into the group, before this one) could not be, this
    // log's bytes are data_if_unwritten.
    std::size_t told_of = NO_STEP;
    std::string data_if_unwritten;
    bool unwritten = false; // its file could not be created or written (the flush never saw it)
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

// Makes the group durable (flush_output_group, then settle_output_group): the data of every file
// written for it (Linux: one syncfs per file system touched; Windows: each file was flushed as it
// was finished), then every rename in order (Windows: MOVEFILE_WRITE_THROUGH), then one flush of
// each folder touched. A step that fails on its own fails alone; a failed flush fails every step it
// covers, each with the system's reason, and then no rename of those steps is made. False when any
// step failed. The group is empty afterwards but for the steps' outcomes, kept in steps until the
// caller clears them.
bool commit_output_group(OutputGroup& group);

// The system's part of commit_output_group: the flushes and renames, each
// outcome kept in its step as a code. It touches the group alone (no folder
// listing, no working folder, nothing global but the file call seam), so it
// may run on a thread of its own while the caller converts the next group,
// as long as nothing else touches the group meanwhile.
bool flush_output_group(OutputGroup& group);

// The rest, on the caller's thread once the flush is done: each failed
// step's reason put in words, and the folder listings told that it failed.
void settle_output_group(OutputGroup& group);

// Takes the group back instead: each temporary removed, no rename made, and
// the folder listings told so. The group is empty afterwards.
void abandon_output_group(OutputGroup& group);

// Queues a file for the group to write itself (see GroupStep::to_write):
// target (native) receives data; for output_commit. Returns the step's index.
std::size_t join_output_write(const NativeString& target, const std::string& created_name,
                              const FileId& replaced, std::string data, bool keep_mode,
                              unsigned mode);

// The index of the last step joined that the group writes itself, or NO_STEP
// when no group is joined or its last step is not one.
std::size_t last_output_write();

// Queues the rename of an output's temporary (native names) onto its target;
// for output_commit.
void join_output_rename(const NativeString& temp, const NativeString& target,
                        const std::string& created_name, const FileId& file,
                        const FileId& replaced);

} // namespace morbelt
