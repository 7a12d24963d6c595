/*
 * Gives a test a scratch directory that lasts as long as its object, and whole-file reads and
 * writes in binary mode, so that line ends reach the disk and come back unchanged.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace morbelt::testing {

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
struct TempDir {
    std::filesystem::path path;

    TempDir() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        // create_directory returns false where the name is already taken, so another number is
        // drawn; other failures throw.
        for (;;) {
            path = std::filesystem::temp_directory_path() /
                   ("morbelt-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path)) {
                break;
            }
        }
    }
    ~TempDir() {
        // With an error code a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // A copy would remove the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path / name).string(); }

    // The names of everything in the directory.
    std::set<std::string> names() const {
        std::set<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            result.insert(entry.path().filename().string());
        }
        return result;
    }
};

inline void write_bytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string read_bytes(const std::string& file) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace morbelt::testing
