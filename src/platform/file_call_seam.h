#pragma once

#include <cstddef>

#include "platform/native_name.h"

namespace morbelt {

// The calls by which an output becomes durable, as a power-cut test follows
// them: what is created, written, flushed, renamed or removed.
enum class FileCall {
    create,           // name: a file made anew, empty
    write,            // name: the file; data, size: the bytes added at its end
    sync_data,        // name: the file whose data is now durable (fsync)
    sync_file_system, // name: a folder of the file system that is now durable (syncfs)
    rename,           // name to other, in one folder
    remove,           // name
    sync_folder,      // name: the folder whose entries are now durable
};

// Test seam, the one place where a test stands in for a real part: a power
// cut cannot be made on a disk. When set, each call above is shown to it
// before it is made; false makes the call fail as the system would (EIO).
struct FileCallSeam {
    bool (*before)(void* context, FileCall call, const NativeString& name,
                   const NativeString& other, const void* data, std::size_t size) = nullptr;
    void* context = nullptr;
};

// Null (the default): every call is made as it comes. While a seam is set,
// a batch flushes its groups on its own thread (see batch/group_commit.h), so
// the seam is called from one thread at a time, in an order it can replay.
void set_file_call_seam(const FileCallSeam* seam);

// Whether a seam is set.
bool file_call_seam_set();

// Whether the call may go ahead: true without a seam.
bool file_call_allowed(FileCall call, const NativeString& name,
                       const NativeString& other = NativeString(), const void* data = nullptr,
                       std::size_t size = 0);

} // namespace morbelt
