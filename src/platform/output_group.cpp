#include "platform/output_group.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/file_call_seam.h"
#include "platform/file_names.h"
#include "platform/file_system.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morbelt {

namespace {

OutputGroup* joined = nullptr;

NativeString joined_name(const NativeString& folder, const NativeString& name) {
    return folder + name;
}

// The listings learn of a step as it joins the group, so that later names
// resolve as if it were made; a step that failed is taken back.
void take_back(const GroupStep& step) {
    if (step.error.empty()) {
        return;
    }
    if (!step.to_name.empty()) {
        note_file_removed(step.to_name);
    }
    if (!step.from_name.empty()) {
        note_file_created(step.from_name);
    }
}

#ifdef _WIN32

std::string reason_of(int error) {
    return std::system_category().message(error);
}

// Each file's data was flushed (FlushFileBuffers) as it was finished; each
// rename is written through, so no folder needs a flush of its own.
bool run_steps(OutputGroup& group) {
    bool ok = true;
    for (GroupStep& step : group.steps) {
        if (step.error_code != 0) {
            ok = false; // its file was never written
            continue;
        }
        const NativeString from = joined_name(step.folder, step.from);
        const NativeString to = joined_name(step.folder, step.to);
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (step.replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!file_call_allowed(FileCall::rename, from, to)) {
            step.error_code = ERROR_WRITE_FAULT;
        } else if (MoveFileExW(from.c_str(), to.c_str(), flags) == FALSE) {
            step.error_code = last_failure();
        }
        if (step.error_code != 0) {
            ok = false;
            if (step.temporary && file_call_allowed(FileCall::remove, from)) {
                DeleteFileW(from.c_str());
            }
        }
    }
    return ok;
}

#else

std::string reason_of(int error) {
    return std::generic_category().message(error);
}

// A folder touched by the group, opened once for it.
struct GroupFolder {
    NativeString path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    int error = 0;         // errno: why it could not be opened, synced or flushed
    bool has_data = false; // a file written for the group is in it
    bool renamed = false;
};

// The rename refusing an existing target; where the system has no such
// rename, a second link and the removal of the first name do the same.
bool move_without_replacing(int fd, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(fd, from, fd, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
#endif
    if (linkat(fd, from, fd, to, 0) != 0) {
        return false;
    }
    if (unlinkat(fd, from, 0) != 0) {
        const int error = errno;
        unlinkat(fd, to, 0);
        errno = error;
        return false;
    }
    return true;
}

std::size_t folder_index(std::vector<GroupFolder>& folders, const NativeString& path) {
    // Steps come unit by unit, so the folder sought is nearly always the last.
    for (std::size_t i = folders.size(); i > 0; --i) {
        if (folders[i - 1].path == path) {
            return i - 1;
        }
    }
    GroupFolder folder;
    folder.path = path;
    const std::string name = path.empty() ? std::string(".") : path;
    folder.fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (folder.fd < 0 || fstat(folder.fd, &st) != 0) {
        folder.error = last_failure();
    } else {
        folder.device = st.st_dev;
        folder.inode = st.st_ino;
    }
    folders.push_back(std::move(folder));
    return folders.size() - 1;
}

void fail_step(GroupStep& step, const GroupFolder& folder, int error, bool group) {
    step.error_code = error;
    step.group_failed = group;
    if (step.temporary && folder.fd >= 0 &&
        file_call_allowed(FileCall::remove, joined_name(step.folder, step.from))) {
        unlinkat(folder.fd, step.from.c_str(), 0);
    }
}

// The data of every file of the group durable: one syncfs per file system.
void sync_file_systems(std::vector<GroupFolder>& folders) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        GroupFolder& folder = folders[i];
        // Renames alone need no data flushed.
        if (folder.error != 0 || !folder.has_data) {
            continue;
        }
        bool synced = false;
        for (std::size_t j = 0; j < i && !synced; ++j) {
            if (folders[j].fd >= 0 && folders[j].has_data && folders[j].device == folder.device) {
                synced = true;
                folder.error = folders[j].error; // one file system, one outcome
            }
        }
        if (synced) {
            continue;
        }
        if (!file_call_allowed(FileCall::sync_file_system, folder.path)) {
            folder.error = EIO;
        } else if (syncfs(folder.fd) != 0) {
            folder.error = last_failure();
        }
    }
}

// Each folder whose entries changed flushed once (one folder reached by two
// names once too).
void sync_folders(std::vector<GroupFolder>& folders) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        GroupFolder& folder = folders[i];
        if (!folder.renamed || folder.error != 0) {
            continue;
        }
        bool flushed = false;
        for (std::size_t j = 0; j < i && !flushed; ++j) {
            if (folders[j].renamed && folders[j].device == folder.device &&
                folders[j].inode == folder.inode) {
                flushed = true;
                folder.error = folders[j].error;
            }
        }
        if (flushed) {
            continue;
        }
        if (!file_call_allowed(FileCall::sync_folder, folder.path)) {
            folder.error = EIO;
        } else if (fsync(folder.fd) != 0 && errno != EINVAL) {
            // EINVAL: this file system does not sync folders; nothing to wait for.
            folder.error = last_failure();
        }
    }
}

bool run_steps(OutputGroup& group) {
    std::vector<GroupFolder> folders;
    std::vector<std::size_t> folder_of(group.steps.size());
    for (std::size_t i = 0; i < group.steps.size(); ++i) {
        folder_of[i] = folder_index(folders, group.steps[i].folder);
        folders[folder_of[i]].has_data =
            folders[folder_of[i]].has_data ||
            (group.steps[i].temporary && group.steps[i].error_code == 0);
    }
    sync_file_systems(folders);
    bool ok = true;
    for (std::size_t i = 0; i < group.steps.size(); ++i) {
        GroupStep& step = group.steps[i];
        GroupFolder& folder = folders[folder_of[i]];
        if (step.error_code != 0) {
            ok = false; // its file was never written
            continue;
        }
        if (folder.error != 0) {
            fail_step(step, folder, folder.error, true);
            ok = false;
            continue;
        }
        const bool allowed =
            file_call_allowed(FileCall::rename, joined_name(step.folder, step.from),
                              joined_name(step.folder, step.to));
        errno = EIO;
        const bool moved =
            allowed &&
            (step.replace ? renameat(folder.fd, step.from.c_str(), folder.fd, step.to.c_str()) == 0
                          : move_without_replacing(folder.fd, step.from.c_str(), step.to.c_str()));
        if (!moved) {
            fail_step(step, folder, last_failure(), false);
            ok = false;
            continue;
        }
        folder.renamed = true;
    }
    sync_folders(folders);
    for (std::size_t i = 0; i < group.steps.size(); ++i) {
        GroupStep& step = group.steps[i];
        const GroupFolder& folder = folders[folder_of[i]];
        // In place, but not known to be durable: the group's flush failed it.
        if (step.error_code == 0 && folder.error != 0) {
            step.error_code = folder.error;
            step.group_failed = true;
            ok = false;
        }
    }
    for (const GroupFolder& folder : folders) {
        if (folder.fd >= 0) {
            close(folder.fd);
        }
    }
    return ok;
}

#endif

// The folder part and the last component of a native name.
void split_name(const NativeString& native, NativeString& folder, NativeString& leaf) {
    const std::size_t last = last_component(native);
    folder = native.substr(0, last);
    leaf = native.substr(last);
}

} // namespace

void join_output_group(OutputGroup* group) {
    joined = group;
}

OutputGroup* joined_output_group() {
    return joined;
}

void join_output_rename(const NativeString& temp, const NativeString& target,
                        const std::string& created_name, const FileId& file,
                        const FileId& replaced) {
    GroupStep step;
    step.file = file;
    step.replaced = replaced;
    NativeString temp_folder;
    split_name(target, step.folder, step.to);
    split_name(temp, temp_folder, step.from);
    // Whole names: the group is committed outside the unit's working folder.
    step.to_name = created_name.empty() ? std::string() : in_working_folder(created_name);
    step.owner = joined->owner;
    if (!created_name.empty()) {
        note_file_created(created_name);
    }
    joined->steps.push_back(std::move(step));
}

std::size_t join_output_write(const NativeString& target, const std::string& created_name,
                              const FileId& replaced, std::string data, bool keep_mode,
                              unsigned mode) {
    GroupStep step;
    step.replaced = replaced;
    split_name(target, step.folder, step.to);
    step.to_name = created_name.empty() ? std::string() : in_working_folder(created_name);
    step.owner = joined->owner;
    step.to_write = true;
    step.data = std::move(data);
    step.keep_mode = keep_mode;
    step.mode = mode;
    if (!created_name.empty()) {
        note_file_created(created_name);
    }
    joined->steps.push_back(std::move(step));
    return joined->steps.size() - 1;
}

std::size_t last_output_write() {
    return joined == nullptr || joined->steps.empty() || !joined->steps.back().to_write
               ? NO_STEP
               : joined->steps.size() - 1;
}

bool rename_in_group(const std::string& from, const std::string& to, bool replace_existing) {
    if (joined == nullptr) {
        return rename_entry(from, to, replace_existing);
    }
    const NativeString native_from = native_name(from);
    const NativeString native_to = native_name(to);
    if (native_from.empty() || native_to.empty()) {
        return false;
    }
    GroupStep step;
    NativeString to_folder;
    split_name(native_from, step.folder, step.from);
    split_name(native_to, to_folder, step.to);
    if (to_folder != step.folder) {
        return false; // a set-aside name is always beside its file
    }
    step.replace = replace_existing;
    step.temporary = false;
    step.from_name = in_working_folder(from);
    step.to_name = in_working_folder(to);
    step.owner = joined->owner;
    note_file_removed(from);
    note_file_created(to);
    joined->steps.push_back(std::move(step));
    return true;
}

bool flush_output_group(OutputGroup& group) {
    return group.steps.empty() || run_steps(group);
}

void settle_output_group(OutputGroup& group) {
    for (GroupStep& step : group.steps) {
        if (step.error_code != 0) {
            step.error = reason_of(step.error_code);
        }
        take_back(step);
    }
}

void abandon_output_group(OutputGroup& group) {
    for (GroupStep& step : group.steps) {
        const NativeString from = joined_name(step.folder, step.from);
        // A file the group was to write itself was never created.
        if (step.temporary && !step.from.empty() && file_call_allowed(FileCall::remove, from)) {
#ifdef _WIN32
            DeleteFileW(from.c_str());
#else
            unlink(from.c_str());
#endif
        }
        step.error = "taken back";
        take_back(step);
    }
    group.steps.clear();
}

bool commit_output_group(OutputGroup& group) {
    const bool ok = flush_output_group(group);
    settle_output_group(group);
    return ok;
}

} // namespace morbelt
