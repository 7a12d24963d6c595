#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace morbelt {

// A coefficient file as the readers see it: the lines that their reads take,
// with the stored bytes beside them for what text mode hides.
struct InputFile {
    std::string name; // the file read, as resolve_file_to_read named it (from disk)
    bool opened = false;
    std::string bytes;        // as stored, at most MAX_INPUT_BYTES of them
    bool cut = false;         // the file is longer; the rest was not looked at
    bool read_failed = false; // the system failed a read: bytes may not be all there is
    // Every read up to the end of the text, as the readers take them (at most
    // 29 characters, line feed included, CR LF read as LF). A read may hold a
    // zero byte, where the readers' text ends.
    std::vector<std::string> reads;
    // The line holding a Ctrl-Z that ends the text while text follows it
    // (0 when none does).
    int ctrl_z_line = 0;
};

// A coefficient file is some 600 bytes; this much is looked at of any file.
inline constexpr std::size_t MAX_INPUT_BYTES = 65536;

// Whether bytes are the whole file: it opened, and was read to its end.
inline bool is_whole_file(const InputFile& input) {
    return input.opened && !input.cut && !input.read_failed;
}

// Opens path as the readers do, names matched ignoring case. A file that
// cannot be opened gives opened == false.
InputFile load_input_file(const char* path);

// The same from text in memory.
InputFile input_from_memory(const void* data, std::size_t size);

} // namespace morbelt
