#include "reading_notes/input_file.h"

#include <utility>

#include "analog/analog_coeffs.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace morbelt {

namespace {

constexpr char CTRL_Z_BYTE = 0x1A;

// The reads of the stored bytes, through the same text-mode layer and with the
// same read size as the readers.
void take_reads(InputFile& input) {
    TextIn in;
    text_open_memory(in, input.bytes.data(), input.bytes.size());
    char line[LINE_READ_SIZE];
    for (;;) {
        const int length = text_read(in, line, LINE_READ_SIZE);
        if (length <= 0) {
            break;
        }
        input.reads.emplace_back(line, static_cast<std::size_t>(length));
    }

    const std::size_t ctrl_z = input.bytes.find(CTRL_Z_BYTE);
    if (ctrl_z == std::string::npos ||
        input.bytes.find_first_not_of(" \t\r\n\x1A", ctrl_z) == std::string::npos) {
        return; // a Ctrl-Z at the very end, as DOS editors add one, hides nothing
    }
    // The Ctrl-Z stands in the last read's line, or starts a read of its own
    // after a line end or a full read.
    const bool line_complete =
        !input.reads.empty() &&
        (input.reads.back().back() == '\n' || input.reads.back().size() == LINE_READ_SIZE - 1);
    input.ctrl_z_line = static_cast<int>(input.reads.size()) + (line_complete ? 1 : 0);
    if (input.ctrl_z_line == 0) {
        input.ctrl_z_line = 1;
    }
}

} // namespace

InputFile load_input_file(const char* path) {
    InputFile input;
    input.name = resolve_file_to_read(path);
    FileBytes read = read_file_bytes(input.name, MAX_INPUT_BYTES);
    if (!read.opened) {
        return input;
    }
    input.opened = true;
    input.cut = read.cut;
    input.read_failed = read.failed;
    input.bytes = std::move(read.bytes);
    take_reads(input);
    return input;
}

InputFile input_from_memory(const void* data, std::size_t size) {
    InputFile input;
    input.opened = true;
    input.cut = size > MAX_INPUT_BYTES;
    input.bytes.assign(static_cast<const char*>(data), input.cut ? MAX_INPUT_BYTES : size);
    take_reads(input);
    return input;
}

} // namespace morbelt
