#include "platform/replace_file.h"

#include "platform/file_names.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace morbelt {

ReplaceFault replace_fault = ReplaceFault::none;

namespace {

namespace fs = std::filesystem;

// Enough for stale temporaries of earlier crashed runs; more means something
// else is wrong with the directory.
constexpr int MAX_TEMP_ATTEMPTS = 100;

// A name beside path that nothing occupies yet. Appending to the whole path
// keeps it in path's directory, so the final rename never crosses file systems.
bool free_temp_name(const char* path, std::string& temp) {
    for (int n = 0; n < MAX_TEMP_ATTEMPTS; ++n) {
        temp = std::string(path) + "." + std::to_string(n) + ".tmp";
        std::error_code ec;
        // symlink_status: a dangling link still occupies the name.
        if (fs::symlink_status(temp, ec).type() == fs::file_type::not_found) {
            return true;
        }
    }
    return false;
}

// Writes and closes the temporary file; true only if every step succeeded.
bool write_temp(const std::string& temp, const void* data, std::size_t size) {
    // fopen gives the file the mode any newly created file gets (umask applied),
    // so the replaced file is as readable as if it had been written directly.
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = true;
    if (size > 0) {
        if (replace_fault == ReplaceFault::write) {
            // Leave a partial file behind, as a full disk would.
            (void)std::fwrite(data, 1, size / 2, file);
            ok = false;
        } else {
            ok = std::fwrite(data, 1, size, file) == size;
        }
    }
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok && replace_fault != ReplaceFault::close;
}

} // namespace

bool replace_file(const char* path_as_given, const void* data, std::size_t size) {
    // An existing file whose name differs in case only is the one replaced.
    const std::string target = resolve_file_name(path_as_given);
    const char* const path = target.c_str();
    std::string temp;
    if (!free_temp_name(path, temp)) {
        return false;
    }
    bool ok = write_temp(temp, data, size);
    if (ok) {
        if (replace_fault == ReplaceFault::rename) {
            ok = false;
        } else {
            // Replaces an existing file on every platform; fails when path is a
            // directory, leaving it as it was.
            std::error_code ec;
            fs::rename(temp, path, ec);
            ok = !ec;
        }
    }
    if (!ok) {
        std::error_code ec;
        fs::remove(temp, ec);
    }
    return ok;
}

} // namespace morbelt
