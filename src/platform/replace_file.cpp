#include "platform/replace_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "platform/file_call_seam.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/output_group.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morbelt {

namespace {

// Enough for stale temporaries of killed runs and for names that others plant;
// more means something else is wrong with the folder.
constexpr unsigned MAX_TEMP_ATTEMPTS = 100;

constexpr char TEMP_ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";

bool seam_fails(const OutputFile& out, ReplaceStep step) {
    return out.seam != nullptr && out.seam->fail_at == step;
}

NativeString native_text(const char* ascii) {
    return NativeString(ascii, ascii + std::strlen(ascii));
}

// Letters that nobody can foresee, so a name cannot be planted in advance;
// the exclusive creation is what makes it safe when one is all the same.
void random_letters(unsigned /*attempt*/, char (&letters)[TEMP_LETTERS]) {
    // One per thread: a group's own thread creates its temporaries too.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::seed_seq seed{device(), device(), static_cast<unsigned>(now),
                           static_cast<unsigned>(static_cast<std::uint64_t>(now) >> 32)};
        return std::mt19937_64(seed);
    }();
    std::uniform_int_distribution<std::size_t> pick(0, sizeof TEMP_ALPHABET - 2);
    for (char& letter : letters) {
        letter = TEMP_ALPHABET[pick(generator)];
    }
}

NativeString temp_name(const OutputFile& out, unsigned attempt) {
    char letters[TEMP_LETTERS];
    if (out.seam != nullptr && out.seam->temp_letters != nullptr) {
        out.seam->temp_letters(attempt, letters);
    } else {
        random_letters(attempt, letters);
    }
    // In the target's own folder, so the rename never crosses file systems,
    // and short, so it fits wherever the target's name fits.
    return out.target.substr(0, last_component(out.target)) + native_text(".mb") +
           NativeString(letters, letters + TEMP_LETTERS) + native_text(".tmp");
}

#ifdef _WIN32

bool find_target(OutputFile& out, const char* path, std::string& resolved, DWORD& links) {
    resolved = resolve_file_name(path);
    std::wstring native = native_name(resolved);
    if (native.empty()) {
        return false;
    }
    links = 1;
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        out.target = native;
        out.target_existed = false;
        // Only a missing file is made anew; a missing folder is a failure.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    const HANDLE handle = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false; // a link that leads nowhere, or a file that cannot be reached
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(handle, &info) != FALSE;
    if (ok && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // The file the link leads to is the one replaced.
        wchar_t final_path[32768];
        const DWORD length = GetFinalPathNameByHandleW(handle, final_path, 32768,
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        ok = length > 0 && length < 32768;
        if (ok) {
            native.assign(final_path, length);
        }
    }
    CloseHandle(handle);
    if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return false;
    }
    out.target = native;
    out.target_existed = true;
    out.id.device = info.dwVolumeSerialNumber;
    out.id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    links = info.nNumberOfLinks;
    return true;
}

std::FILE* stream_of(HANDLE handle) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
        _close(fd);
    }
    return stream;
}

bool open_in_place(OutputFile& out) {
    // Cut to its new length only when the new text is written (see
    // cut_at_position), so a file that is never written keeps what it held.
    const HANDLE handle =
        CreateFileW(out.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    out.stream = stream_of(handle);
    return out.stream != nullptr;
}

bool create_temp(OutputFile& out) {
    for (unsigned attempt = 0; attempt < MAX_TEMP_ATTEMPTS; ++attempt) {
        const std::wstring temp = temp_name(out, attempt);
        // CREATE_NEW never opens, follows or truncates what holds the name.
        const HANDLE handle =
            CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            (void)file_call_allowed(FileCall::create, temp);
            out.temp = temp;
            out.stream = stream_of(handle);
            if (out.stream == nullptr) {
                DeleteFileW(temp.c_str());
                out.temp.clear();
            }
            return out.stream != nullptr;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return false;
}

// FlushFileBuffers is what NTFS needs for a file's data, in a group too.
bool sync_and_close(OutputFile& out, bool /*in_group*/) {
    bool ok = std::fflush(out.stream) == 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out.stream)));
    if (seam_fails(out, ReplaceStep::sync) ||
        !file_call_allowed(FileCall::sync_data, out.temp.empty() ? out.target : out.temp)) {
        ok = false;
    } else {
        ok = FlushFileBuffers(handle) != FALSE && ok;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info) != FALSE) {
        out.id.device = info.dwVolumeSerialNumber;
        out.id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    ok = std::fclose(out.stream) == 0 && ok;
    out.stream = nullptr;
    return ok;
}

bool cut_at_position(OutputFile& out) {
    if (std::fflush(out.stream) != 0) {
        return false;
    }
    const __int64 position = _ftelli64(out.stream);
    return position >= 0 && _chsize_s(_fileno(out.stream), position) == 0;
}

bool move_into_place(const OutputFile& out) {
    return file_call_allowed(FileCall::rename, out.temp, out.target) &&
           MoveFileExW(out.temp.c_str(), out.target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// MOVEFILE_WRITE_THROUGH has already made the rename durable.
bool sync_folder(const OutputFile& /*out*/) {
    return true;
}

void remove_native(const std::wstring& name) {
    if (file_call_allowed(FileCall::remove, name)) {
        DeleteFileW(name.c_str());
    }
}

// Access rules decide on Windows, and only trying tells them.
bool folder_takes_new_files(const OutputFile& /*out*/) {
    return true;
}

#else

bool find_target(OutputFile& out, const char* path, std::string& resolved, nlink_t& links) {
    // The name as given is the one resolved when it exists, so only a name
    // not found is matched ignoring case: one look at an existing file.
    resolved = path;
    std::string native = native_name(resolved);
    links = 1;
    struct stat st {};
    int found = lstat(native.c_str(), &st);
    int error = found == 0 ? 0 : errno;
    if (error == ENOENT) {
        const std::string matched = resolve_file_name(path);
        if (matched != resolved) {
            resolved = matched;
            native = native_name(resolved);
            found = lstat(native.c_str(), &st);
            error = found == 0 ? 0 : errno;
        }
    }
    if (found != 0) {
        out.target = native;
        out.target_existed = false;
        // Only a missing file is made anew; a missing folder is a failure.
        return error == ENOENT;
    }
    if (S_ISLNK(st.st_mode)) {
        // The file the link leads to is the one replaced; a link that leads
        // nowhere cannot be written through.
        char* real = realpath(native.c_str(), nullptr);
        if (real == nullptr) {
            return false;
        }
        native = real;
        std::free(real); // NOLINT(cppcoreguidelines-no-malloc): realpath's own buffer
        if (stat(native.c_str(), &st) != 0) {
            return false;
        }
    }
    // What the user could not write directly is refused, as a direct write
    // would be: a directory, a device, a file without write permission.
    if (!S_ISREG(st.st_mode) || faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0) {
        return false;
    }
    out.target = native;
    out.target_existed = true;
    out.keep_mode = true;
    out.mode = static_cast<unsigned>(st.st_mode & 0777);
    out.id.device = static_cast<std::uint64_t>(st.st_dev);
    out.id.index = static_cast<std::uint64_t>(st.st_ino);
    links = st.st_nlink;
    return true;
}

std::FILE* stream_of(int fd) {
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

bool open_in_place(OutputFile& out) {
    const int fd = open(out.target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Still the file that was examined, not one put in its place since. It is
    // cut to its new length only when the new text is written (see
    // cut_at_position), so a file that is never written keeps what it held.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_dev) != out.id.device ||
        static_cast<std::uint64_t>(st.st_ino) != out.id.index) {
        close(fd);
        return false;
    }
    out.stream = stream_of(fd);
    return out.stream != nullptr;
}

bool create_temp(OutputFile& out) {
    for (unsigned attempt = 0; attempt < MAX_TEMP_ATTEMPTS; ++attempt) {
        const std::string temp = temp_name(out, attempt);
        // O_EXCL never opens, follows or truncates what holds the name, even a
        // link; the mode is that of any new file, less the umask.
        const int fd =
            open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            (void)file_call_allowed(FileCall::create, temp);
            out.temp = temp;
            out.stream = stream_of(fd);
            if (out.stream == nullptr) {
                unlink(temp.c_str());
                out.temp.clear();
            }
            return out.stream != nullptr;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// In a group, the data of the file is made durable with the group's (see
// commit_output_group); alone, by its own flush.
bool sync_and_close(OutputFile& out, bool in_group) {
    bool ok = std::fflush(out.stream) == 0;
    const int fd = fileno(out.stream);
    if (out.keep_mode && !out.temp.empty() && fchmod(fd, out.mode) != 0) {
        // A file system without permission bits has none to keep.
        ok = ok && (errno == EPERM || errno == ENOTSUP);
    }
    if (seam_fails(out, ReplaceStep::sync)) {
        ok = false;
    } else if (!in_group) {
        ok = file_call_allowed(FileCall::sync_data, out.temp.empty() ? out.target : out.temp) &&
             fsync(fd) == 0 && ok;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0) {
        out.id.device = static_cast<std::uint64_t>(st.st_dev);
        out.id.index = static_cast<std::uint64_t>(st.st_ino);
    }
    ok = std::fclose(out.stream) == 0 && ok;
    out.stream = nullptr;
    return ok;
}

bool cut_at_position(OutputFile& out) {
    if (std::fflush(out.stream) != 0) {
        return false;
    }
    const off_t position = ftello(out.stream);
    return position >= 0 && ftruncate(fileno(out.stream), position) == 0;
}

bool move_into_place(const OutputFile& out) {
    return file_call_allowed(FileCall::rename, out.temp, out.target) &&
           rename(out.temp.c_str(), out.target.c_str()) == 0;
}

// The rename is durable only once the folder that holds the name is.
bool sync_folder(const OutputFile& out) {
    return sync_folder_of(out.target);
}

void remove_native(const std::string& name) {
    if (file_call_allowed(FileCall::remove, name)) {
        unlink(name.c_str());
    }
}

bool folder_takes_new_files(const OutputFile& out) {
    const std::size_t last = last_component(out.target);
    const std::string folder = last == 0 ? std::string(".") : out.target.substr(0, last);
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

#endif

} // namespace

bool output_open(OutputFile& out, const char* path, const ReplaceSeam* seam) {
    out = OutputFile{};
    out.seam = seam;
    std::string resolved;
#ifdef _WIN32
    DWORD links = 1;
#else
    nlink_t links = 1;
#endif
    if (!find_target(out, path, resolved, links) || seam_fails(out, ReplaceStep::create)) {
        return false;
    }
    if (out.target_existed && links > 1) {
        return open_in_place(out);
    }
    // In a group, the thread that makes the group durable creates the file.
    out.deferred = joined_output_group() != nullptr && seam == nullptr;
    if (!out.deferred && !create_temp(out)) {
        return false;
    }
    if (!out.target_existed) {
        out.created_name = resolved;
    }
    return true;
}

bool output_possible(const char* path, FileId* existing) {
    OutputFile out;
    std::string resolved;
#ifdef _WIN32
    DWORD links = 1;
#else
    nlink_t links = 1;
#endif
    if (!find_target(out, path, resolved, links)) {
        return false;
    }
    if (out.target_existed && existing != nullptr) {
        *existing = out.id;
    }
    // A file with several links is written in place; anything else is made
    // anew beside its target.
    return (out.target_existed && links > 1) || folder_takes_new_files(out);
}

bool output_write(OutputFile& out, const void* data, std::size_t size) {
    if (out.deferred && !out.failed) {
        out.pending.append(static_cast<const char*>(data), size);
        out.wrote = out.wrote || size > 0;
        return true;
    }
    if (out.stream == nullptr || out.failed) {
        out.failed = true;
        return false;
    }
    if (seam_fails(out, ReplaceStep::write)) {
        // Leave a part of the text behind, as a full disk would.
        out.wrote = true;
        (void)std::fwrite(data, 1, size / 2, out.stream);
        out.failed = true;
        return false;
    }
    out.wrote = out.wrote || size > 0;
    if (!file_call_allowed(FileCall::write, out.temp.empty() ? out.target : out.temp,
                           NativeString(), data, size) ||
        std::fwrite(data, 1, size, out.stream) != size) {
        out.failed = true;
    }
    return !out.failed;
}

bool output_commit(OutputFile& out) {
    if (out.deferred) {
        const bool ok = !out.failed && joined_output_group() != nullptr;
        if (ok) {
            join_output_write(out.target, out.created_name, out.target_existed ? out.id : FileId{},
                              std::move(out.pending), out.keep_mode, out.mode);
        }
        out.deferred = false;
        out.pending.clear();
        return ok;
    }
    if (out.stream == nullptr) {
        return false;
    }
    bool ok = !out.failed && !std::ferror(out.stream);
    if (out.temp.empty() && out.wrote) {
        ok = cut_at_position(out) && ok; // written in place: drop the earlier tail
    }
    // A file written in place is not renamed: it is flushed on its own.
    const bool in_group = joined_output_group() != nullptr && !out.temp.empty();
    const FileId replaced = out.target_existed ? out.id : FileId{};
    ok = sync_and_close(out, in_group) && ok;
    if (out.temp.empty()) {
        return ok; // written in place
    }
    if (ok && in_group && !seam_fails(out, ReplaceStep::rename)) {
        join_output_rename(out.temp, out.target, out.created_name, out.id, replaced);
        out.temp.clear();
        return true;
    }
    if (ok && seam_fails(out, ReplaceStep::rename)) {
        ok = false;
    } else if (ok) {
        ok = move_into_place(out);
    }
    if (!ok) {
        remove_native(out.temp);
        out.temp.clear();
        return false;
    }
    out.temp.clear();
    if (!out.created_name.empty()) {
        // Later lookups ignoring case find the new file.
        note_file_created(out.created_name);
    }
    return sync_folder(out) && !seam_fails(out, ReplaceStep::sync_folder);
}

void output_discard(OutputFile& out) {
    out.deferred = false; // nothing was created
    out.pending.clear();
    if (out.stream != nullptr && out.temp.empty() && out.wrote) {
        (void)cut_at_position(out); // what was written in place, without the earlier tail
    }
    if (out.stream != nullptr) {
        (void)std::fclose(out.stream);
        out.stream = nullptr;
    }
    if (!out.temp.empty()) {
        remove_native(out.temp);
        out.temp.clear();
    }
}

void write_group_file(OutputGroup& group, std::size_t i) {
    GroupStep& step = group.steps[i];
    if (!step.to_write || step.error_code != 0 || !step.from.empty()) {
        return;
    }
    const bool told_unwritten = step.told_of < i && group.steps[step.told_of].unwritten;
    const std::string& data = told_unwritten ? step.data_if_unwritten : step.data;
    OutputFile out;
    out.target = step.folder + step.to;
    out.keep_mode = step.keep_mode;
    out.mode = step.mode;
    errno = 0;
    if (!create_temp(out)) {
        step.error_code = last_failure();
        step.unwritten = true;
        return;
    }
    errno = 0;
    bool ok =
        file_call_allowed(FileCall::write, out.temp, NativeString(), data.data(), data.size()) &&
        std::fwrite(data.data(), 1, data.size(), out.stream) == data.size();
    const int error = ok ? 0 : last_failure();
    ok = sync_and_close(out, true) && ok;
    if (!ok) {
        step.error_code = error != 0 ? error : last_failure();
        step.unwritten = true;
        remove_native(out.temp);
        return;
    }
    step.from = out.temp.substr(last_component(out.temp));
    step.file = out.id;
    // data keeps what the file holds now, for whoever fingerprints it.
    if (told_unwritten) {
        step.data.swap(step.data_if_unwritten);
    }
    std::string().swap(step.data_if_unwritten);
}

void write_group_files(OutputGroup& group) {
    for (std::size_t i = 0; i < group.steps.size(); ++i) {
        write_group_file(group, i);
    }
}

bool replace_file(const char* path, const void* data, std::size_t size, const ReplaceSeam* seam,
                  FileId* written) {
    OutputFile out;
    if (!output_open(out, path, seam)) {
        return false;
    }
    if (!output_write(out, data, size)) {
        output_discard(out);
        return false;
    }
    const bool ok = output_commit(out);
    if (ok && written != nullptr) {
        *written = out.id;
    }
    return ok;
}

} // namespace morbelt
