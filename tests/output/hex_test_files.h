#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "platform/log_file.h"
#include "platform/replace_file.h"
#include "support/temp_dir.h"

namespace morbelt::hex_test {

using ScratchDir = testing::TempDir;
using testing::read_bytes;
using testing::write_bytes;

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

} // namespace morbelt::hex_test
