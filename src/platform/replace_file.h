#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/file_system.h"
#include "platform/native_name.h"
#include "platform/output_group.h"

namespace morbelt {

// A step of replacing a file, for the test seam below.
enum class ReplaceStep { none, create, write, sync, rename, sync_folder };

// Letters in the random part of a temporary name: ".mbXXXXXX.tmp".
inline constexpr std::size_t TEMP_LETTERS = 6;

// Test seam: a replacement given one fails at the chosen step, as the system
// would fail it, and takes its temporary names from temp_letters.
struct ReplaceSeam {
    ReplaceStep fail_at = ReplaceStep::none;
    // The letters of the attempt-th name tried (attempt 0 first); null: random.
    void (*temp_letters)(unsigned attempt, char (&letters)[TEMP_LETTERS]) = nullptr;
};

// A file being written that takes the place of its target only when it is
// committed whole. Until then the target stays byte for byte as it was.
//
// The target is the name matched ignoring case and, when it is a symbolic
// link, the file the link leads to, so the link stays a link. The text goes to
// a temporary file created exclusively in the target's folder, which is
// flushed to the disk and renamed over the target, and the folder is flushed
// after it. A target with more than one hard link is instead written in place
// (truncated, then written), so every name of it sees the new text; that one
// case cannot be atomic; the file is cut to its new length only once text is
// written, so one that is opened and never written keeps what it held.
struct OutputFile {
    std::FILE* stream = nullptr; // where the text goes; null when not open
    NativeString target;         // the file replaced
    NativeString temp;           // the temporary file; empty when written in place
    bool target_existed = false;
    std::string created_name; // the program's name of a target made anew
    bool keep_mode = false;   // give the new file the target's permission bits
    unsigned mode = 0;
    bool failed = false; // a step has failed: commit fails
    bool wrote = false;  // some text has been written
    FileId id;           // the target, when it existed; the file written, once committed
    const ReplaceSeam* seam = nullptr;
    // Opened while an output group is joined (and no seam given): nothing is
    // created yet; the text is kept here and committed as a step that the
    // group writes itself (write_group_files), so no stream is open.
    bool deferred = false;
    std::string pending;
};

// Opens out for writing what will replace path. Fails, touching nothing, when
// path could not be written directly either: a directory, a dangling link, a
// file the user may not write (read-only mode or attribute), a folder that
// does not exist or takes no new file.
bool output_open(OutputFile& out, const char* path, const ReplaceSeam* seam = nullptr);

// Whether output_open would open path, foreseen without creating anything:
// the checks of output_open, and that the folder takes a new file where one
// would be made. existing, when given, receives the identity of a target that
// exists.
bool output_possible(const char* path, FileId* existing = nullptr);

// Writes bytes as they are (no line-end translation).
bool output_write(OutputFile& out, const void* data, std::size_t size);

// Flushes, syncs and renames the file into place; out is closed afterwards.
// On failure the temporary file is removed and the target is as it was, but
// for two cases: a target written in place, and a failure of the very last
// step (flushing the folder), when the new file is already in place.
bool output_commit(OutputFile& out);

// Closes out and removes its temporary file; the target stays as it was (a
// target written in place keeps what was written so far).
void output_discard(OutputFile& out);

// Writes each step of group that the group writes itself (see
// GroupStep::to_write): an exclusive temporary beside its target, created as
// output_open creates one, with its bytes (Windows: flushed, as each file of
// a group is); the step's from and file then name it. A step whose file
// cannot be created or written is unwritten, with the system's code, and
// leaves nothing behind. It touches the group alone, like flush_output_group,
// so it may run on the thread that flushes the group, before the flush.
void write_group_files(OutputGroup& group);

// The same for the step of index step alone, at once; nothing when it is
// written already or is no such step.
void write_group_file(OutputGroup& group, std::size_t step);

// Replaces path with data as above. True when data is in place, durably.
// When written is given, it receives the identity of the file written.
bool replace_file(const char* path, const void* data, std::size_t size,
                  const ReplaceSeam* seam = nullptr, FileId* written = nullptr);

} // namespace morbelt
