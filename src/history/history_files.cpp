/*
 * Writes parts of a unit record, or a register's copy, to disk. The two record writers first check
 * that the record holds what is asked for, then form the bytes and the path. All three end in
 * write_new, which refuses an existing path unless force is set and hands the complete bytes to
 * replace_file in one call. A failure returns false with error set; success leaves error
 * untouched.
 */
#include "history/history_files.h"

#include <cstring>

#include "digital/digital_coeffs.h"
#include "fingerprint/sha256.h"
#include "output/intel_hex.h"
#include "platform/file_system.h"
#include "platform/replace_file.h"

namespace morbelt {

namespace {

bool write_new(const std::string& path, const std::string& bytes, bool force, std::string& error) {
    if (!force && entry_kind(path) != EntryKind::missing) {
        error = path + " exists; give --force to replace it";
        return false;
    }
    if (!output_possible(path.c_str())) {
        error = "cannot write " + path;
        return false;
    }
    if (!replace_file(path.c_str(), bytes.data(), bytes.size())) {
        error = "writing " + path + " failed; it is left as it was";
        return false;
    }
    return true;
}

// The unit's NAME: the last component of its path.
std::string unit_name(const std::string& unit) {
    // Either separator ends a folder, so lots/A12 and lots\A12 both give A12, and a path with
    // neither is the name itself.
    const std::size_t slash = unit.find_last_of("/\\");
    return slash == std::string::npos ? unit : unit.substr(slash + 1);
}

} // namespace

bool write_record_hex(const UnitRecord& unit, const std::string& path, bool force,
                      std::string& error) {
    // The size check also protects the memcpy below, which reads exactly DIGITAL_IMAGE_SIZE bytes
    // whatever the stored length.
    if (!unit.image || unit.image->size() != DIGITAL_IMAGE_SIZE) {
        error = "record " + std::to_string(unit.id) + " holds no image" +
                (unit.same_as ? "; its image is that of record " + std::to_string(*unit.same_as)
                              : std::string());
        return false;
    }
    std::uint8_t image[DIGITAL_IMAGE_SIZE];
    std::memcpy(image, unit.image->data(), DIGITAL_IMAGE_SIZE);
    char text[INTEL_HEX_SIZE];
    format_intel_hex(image, text);
    const std::string bytes(text, sizeof text);
    // The HEX is formed anew from the image, so its hash shows whether it still matches what was
    // recorded. A record without hex_sha256 is written without this comparison.
    if (unit.hex_sha256 && sha256_hex(sha256_of(bytes.data(), bytes.size())) != *unit.hex_sha256) {
        error = "the HEX of record " + std::to_string(unit.id) +
                "'s image does not have the recorded hex_sha256; nothing written";
        return false;
    }
    return write_new(path, bytes, force, error);
}

bool write_record_inputs(const UnitRecord& unit, const std::string& folder, bool force,
                         std::string& error) {
    if (!unit.crf || !unit.crt) {
        error = "record " + std::to_string(unit.id) + " holds no CRF and CRT" +
                (unit.same_as ? "; they are those of record " + std::to_string(*unit.same_as)
                              : std::string());
        return false;
    }
    if (entry_kind(folder, true) != EntryKind::directory) {
        error = "the folder " + folder + " does not exist";
        return false;
    }
    const std::string base = folder + '/' + unit_name(unit.unit);
    // Both refused before either is written.
    for (const char* extension : {".CRF", ".CRT"}) {
        if (!force && entry_kind(base + extension) != EntryKind::missing) {
            error = base + extension + " exists; give --force to replace it";
            return false;
        }
    }
    // The && stops at the first failure: the CRT is not tried when the CRF fails, while a CRT
    // failure leaves the CRF already written.
    return write_new(base + ".CRF", *unit.crf, force, error) &&
           write_new(base + ".CRT", *unit.crt, force, error);
}

bool write_backup(const std::string& bytes, const std::string& path, bool force,
                  std::string& error) {
    return write_new(path, bytes, force, error);
}

} // namespace morbelt
