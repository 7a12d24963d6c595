#pragma once

#include <string>
#include <vector>

namespace morbelt {

// Files read whole already, which text_open reads from memory in place of
// the disk: the batch holds a unit's CRF and CRT while it converts the unit,
// so that the conversion takes the very bytes that its reading notes,
// fingerprints and record are made of, and no file is read twice.
struct HeldFile {
    std::string name;                   // as resolve_file_to_read gives it
    bool opened = false;                // false: it could not be opened, nor can text_open
    const std::string* bytes = nullptr; // when opened: the whole file, kept by the holder
};

// The files held from now on, in place of any held before; none: nothing is
// held, and every file is read from the disk.
void hold_files(std::vector<HeldFile> files);

// The file held under name (exactly), or null.
const HeldFile* held_file(const std::string& name);

} // namespace morbelt
