#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "platform/log_file.h"
#include "platform/replace_file.h"

namespace morbelt::hex_test {

// A fresh directory under the system's temporary directory, removed with all
// it holds when the test ends.
struct ScratchDir {
    std::filesystem::path path;

    ScratchDir() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        do {
            path = std::filesystem::temp_directory_path() /
                   ("morbelt-output-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(path));
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return (path / name).string(); }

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
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sends the run log to a file for the life of the object.
struct CapturedLog {
    std::string file;

    explicit CapturedLog(std::string path) : file(std::move(path)) {
        log_file = std::fopen(file.c_str(), "wb");
    }
    ~CapturedLog() { log_close(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string text() {
        log_close();
        return read_bytes(file);
    }
};

// Arms the replace_file fault for the life of the object.
struct ArmedFault {
    explicit ArmedFault(ReplaceFault fault) { replace_fault = fault; }
    ~ArmedFault() { replace_fault = ReplaceFault::none; }
    ArmedFault(const ArmedFault&) = delete;
    ArmedFault& operator=(const ArmedFault&) = delete;
};

} // namespace morbelt::hex_test
