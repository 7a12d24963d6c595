#include "platform/file_system.h"

#include "platform/native_name.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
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
    // _wfopen refuses a directory by itself.
    return _wfopen(native.c_str(), L"rb");
}

bool list_folder(const std::string& folder, std::vector<std::string>& names) {
    std::wstring pattern = native_name(folder.empty() ? std::string(".") : folder);
    if (pattern.empty()) {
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
        return GetLastError() == ERROR_FILE_NOT_FOUND; // an empty root folder
    }
    do {
        const std::wstring wide = entry.cFileName;
        std::string narrow;
        if (wide != L"." && wide != L".." && program_name(wide, narrow)) {
            names.push_back(narrow);
        }
    } while (FindNextFileW(find, &entry) != FALSE);
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return complete;
}

bool remove_file(const std::string& name) {
    const std::wstring native = native_name(name);
    return !native.empty() && DeleteFileW(native.c_str()) != FALSE;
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
    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    // A directory opens here, but never holds text.
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

bool list_folder(const std::string& folder, std::vector<std::string>& names) {
    const std::string native = native_name(folder.empty() ? std::string(".") : folder);
    DIR* dir = opendir(native.c_str());
    if (dir == nullptr) {
        return false;
    }
    // readdir is safe here: this stream is used by this call alone.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    for (const dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        const std::string entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") {
            names.push_back(entry_name);
        }
    }
    closedir(dir);
    return true;
}

bool remove_file(const std::string& name) {
    return unlink(native_name(name).c_str()) == 0;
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

#endif

} // namespace morbelt
