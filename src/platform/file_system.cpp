#include "platform/file_system.h"

#include <algorithm>
#include <system_error>

#include "platform/file_call_seam.h"
#include "platform/native_name.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#include <filesystem>
#include <io.h>
#else
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morbelt {

#ifdef _WIN32

namespace {

EntryKind kind_of_attributes(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return EntryKind::link;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EntryKind::directory;
    }
    return EntryKind::file;
}

// An open handle of what name leads to, links followed; for attributes only.
HANDLE open_for_attributes(const std::wstring& native) {
    return CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

EntryKind entry_kind(const std::string& name, bool follow_links) {
    const std::wstring native = native_name(name);
    if (native.empty()) {
        return EntryKind::missing;
    }
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return EntryKind::missing;
    }
    const EntryKind kind = kind_of_attributes(attributes);
    if (kind != EntryKind::link || !follow_links) {
        return kind;
    }
    const HANDLE handle = open_for_attributes(native);
    if (handle == INVALID_HANDLE_VALUE) {
        return EntryKind::missing;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (ok == FALSE) {
        return EntryKind::missing;
    }
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::directory
                                                                   : EntryKind::file;
}

std::FILE* open_for_reading(const std::string& name) {
    const std::wstring native = native_name(name);
    if (native.empty()) {
        return nullptr;
    }
    // _wfopen refuses a directory by itself; a device name (NUL, CON, COM1)
    // opens a device, which is no calibration file.
    std::FILE* file = _wfopen(native.c_str(), L"rb");
    if (file != nullptr &&
        GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        (void)std::fclose(file);
        return nullptr;
    }
    return file;
}

FileBytes read_file_bytes(const std::string& name, std::size_t limit) {
    FileBytes result;
    std::FILE* file = open_for_reading(name);
    if (file == nullptr) {
        return result;
    }
    result.opened = true;
    char block[4096];
    while (result.bytes.size() < limit) {
        const std::size_t want = std::min(sizeof block, limit - result.bytes.size());
        const std::size_t got = std::fread(block, 1, want, file);
        result.bytes.append(block, got);
        if (got < want) {
            break;
        }
    }
    result.cut = result.bytes.size() == limit && std::fgetc(file) != EOF;
    result.failed = std::ferror(file) != 0;
    (void)std::fclose(file); // read only: nothing is lost when closing fails
    return result;
}

bool list_folder(const std::string& folder, std::vector<std::string>& names, std::string* why) {
    std::wstring pattern = native_name(folder.empty() ? std::string(".") : folder);
    if (pattern.empty()) {
        if (why != nullptr) {
            *why = "the name has no form on this system";
        }
        return false;
    }
    if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return true; // an empty root folder
        }
        if (why != nullptr) {
            *why = std::system_category().message(static_cast<int>(error));
        }
        return false;
    }
    do {
        const std::wstring wide = entry.cFileName;
        std::string narrow;
        if (wide != L"." && wide != L".." && program_name(wide, narrow)) {
            names.push_back(narrow);
        }
    } while (FindNextFileW(find, &entry) != FALSE);
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
        if (why != nullptr) {
            *why = std::system_category().message(static_cast<int>(error));
        }
        return false;
    }
    return true;
}

bool read_link(const std::string& name, std::string& target) {
    const std::wstring native = native_name(name);
    if (native.empty()) {
        return false;
    }
    std::error_code error;
    const std::filesystem::path held = std::filesystem::read_symlink(native, error);
    return !error && program_name(held.native(), target);
}

bool can_create_in_folder(const std::string& folder) {
    // Access rules decide on Windows, and only trying tells them; the
    // read-only attribute of a folder does not keep files out.
    return entry_kind(folder.empty() ? std::string(".") : folder, true) == EntryKind::directory;
}

bool remove_file(const std::string& name) {
    const std::wstring native = native_name(name);
    return !native.empty() && DeleteFileW(native.c_str()) != FALSE;
}

bool rename_entry(const std::string& from, const std::string& to, bool replace_existing) {
    const std::wstring native_from = native_name(from);
    const std::wstring native_to = native_name(to);
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move; a
    // reparse point is moved itself; the write-through makes it durable.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace_existing ? MOVEFILE_REPLACE_EXISTING : 0);
    return !native_from.empty() && !native_to.empty() &&
           file_call_allowed(FileCall::rename, native_from, native_to) &&
           MoveFileExW(native_from.c_str(), native_to.c_str(), flags) != FALSE;
}

bool file_id(const std::string& name, FileId& id) {
    const std::wstring native = native_name(name);
    if (native.empty()) {
        return false;
    }
    const HANDLE handle = open_for_attributes(native);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (ok == FALSE) {
        return false;
    }
    id.device = info.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

int last_failure() {
    const DWORD error = GetLastError();
    return error == 0 ? static_cast<int>(ERROR_WRITE_FAULT) : static_cast<int>(error);
}

#else

namespace {

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISLNK(mode)) {
        return EntryKind::link;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::directory;
    }
    return S_ISREG(mode) ? EntryKind::file : EntryKind::other;
}

} // namespace

EntryKind entry_kind(const std::string& name, bool follow_links) {
    const std::string native = native_name(name);
    struct stat st {};
    const int result = follow_links ? stat(native.c_str(), &st) : lstat(native.c_str(), &st);
    return result == 0 ? kind_of_mode(st.st_mode) : EntryKind::missing;
}

std::FILE* open_for_reading(const std::string& name) {
    const std::string native = native_name(name);
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is
    // then refused below with everything else that is not a regular file. On
    // a regular file the flag changes no read, so it is left set: two system
    // calls fewer for every file read.
    const int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

FileBytes read_file_bytes(const std::string& name, std::size_t limit) {
    FileBytes result;
    // Opened as open_for_reading opens, without a stream: the bytes go
    // straight where they are kept.
    const int fd = open(native_name(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return result;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return result;
    }
    result.opened = true;
    const auto size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
    // One byte past the size finds the end in the same read, one past the
    // limit finds a file that holds more; a file that grew is read on.
    std::size_t want = std::min(size, limit) + 1;
    std::string& bytes = result.bytes;
    bytes.resize(want);
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = read(fd, bytes.data() + got, want - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            result.failed = n < 0;
            break;
        }
        got += static_cast<std::size_t>(n);
        if (got > limit) {
            result.cut = true;
            got = limit;
            break;
        }
        if (got == want) {
            want = std::min(limit + 1, want + want);
            bytes.resize(want);
        } else if (got == size) {
            break;
        }
    }
    bytes.resize(got);
    close(fd);
    return result;
}

bool list_folder(const std::string& folder, std::vector<std::string>& names, std::string* why) {
    const std::string native = native_name(folder.empty() ? std::string(".") : folder);
    DIR* dir = opendir(native.c_str());
    if (dir == nullptr) {
        if (why != nullptr) {
            *why = std::generic_category().message(errno);
        }
        return false;
    }
    // readdir tells its end from an error only through errno.
    int error = 0;
    for (;;) {
        errno = 0;
        // readdir is safe here: this stream is used by this call alone.
        const dirent* entry = readdir(dir); // NOLINT(concurrency-mt-unsafe)
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const std::string entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") {
            names.push_back(entry_name);
        }
    }
    closedir(dir);
    if (error != 0) {
        if (why != nullptr) {
            *why = std::generic_category().message(error);
        }
        return false;
    }
    return true;
}

bool read_link(const std::string& name, std::string& target) {
    const std::string native = native_name(name);
    std::vector<char> held(256);
    for (;;) {
        const ssize_t length = readlink(native.c_str(), held.data(), held.size());
        if (length < 0) {
            return false;
        }
        // A result that fills the buffer may have been cut short.
        if (static_cast<std::size_t>(length) < held.size()) {
            target.assign(held.data(), static_cast<std::size_t>(length));
            return true;
        }
        held.resize(held.size() * 2);
    }
}

bool can_create_in_folder(const std::string& folder) {
    const std::string native = native_name(folder.empty() ? std::string(".") : folder);
    struct stat st {};
    return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           faccessat(AT_FDCWD, native.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool remove_file(const std::string& name) {
    return unlink(native_name(name).c_str()) == 0;
}

// A name given or taken is durable only once the folder that holds it is.
bool sync_folder_of(const std::string& native) {
    const std::size_t last = last_component(native);
    const std::string folder = last == 0 ? std::string(".") : native.substr(0, last);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // EINVAL: this file system does not sync folders; there is nothing to wait for.
    const bool ok =
        file_call_allowed(FileCall::sync_folder, folder) && (fsync(fd) == 0 || errno == EINVAL);
    close(fd);
    return ok;
}

namespace {

// The rename itself, refusing an existing target; where the system has no
// such rename, a second link and the removal of the first name do the same.
bool move_entry(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
#endif
    // linkat without AT_SYMLINK_FOLLOW links the link itself.
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
        return false;
    }
    if (unlink(from.c_str()) != 0) {
        unlink(to.c_str());
        return false;
    }
    return true;
}

} // namespace

bool rename_entry(const std::string& from, const std::string& to, bool replace_existing) {
    const std::string native_from = native_name(from);
    const std::string native_to = native_name(to);
    // rename() moves and replaces entries as they are, links included.
    const bool moved = file_call_allowed(FileCall::rename, native_from, native_to) &&
                       (replace_existing ? rename(native_from.c_str(), native_to.c_str()) == 0
                                         : move_entry(native_from, native_to));
    return moved && sync_folder_of(native_to);
}

bool file_id(const std::string& name, FileId& id) {
    struct stat st {};
    if (stat(native_name(name).c_str(), &st) != 0) {
        return false;
    }
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.index = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

int last_failure() {
    return errno == 0 ? EIO : errno;
}

#endif

} // namespace morbelt
