#include "platform/held_files.h"

#include <utility>

namespace morbelt {

namespace {

// A unit's two files: looked through in turn.
std::vector<HeldFile>& held() {
    static std::vector<HeldFile> files;
    return files;
}

} // namespace

void hold_files(std::vector<HeldFile> files) {
    held() = std::move(files);
}

const HeldFile* held_file(const std::string& name) {
    for (const HeldFile& file : held()) {
        if (file.name == name) {
            return &file;
        }
    }
    return nullptr;
}

} // namespace morbelt
