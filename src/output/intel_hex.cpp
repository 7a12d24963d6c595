#include "output/intel_hex.h"

#include <cstring>

#include "platform/log_file.h"
#include "platform/replace_file.h"

namespace morbelt {

namespace {

constexpr std::size_t RECORD_BYTES = 16;
constexpr std::size_t RECORD_COUNT = DIGITAL_IMAGE_SIZE / RECORD_BYTES;
constexpr char END_RECORD[] = ":00000001FF\r\n";
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// ':' + length, address, type, data and checksum as hex pairs + CR LF.
constexpr std::size_t DATA_LINE_SIZE = 1 + 2 * (1 + 2 + 1 + RECORD_BYTES + 1) + 2;
static_assert(RECORD_COUNT * DATA_LINE_SIZE + sizeof END_RECORD - 1 == INTEL_HEX_SIZE);

char* put_hex_byte(char* out, std::uint8_t value) {
    *out++ = HEX_DIGITS[value >> 4];
    *out++ = HEX_DIGITS[value & 0x0F];
    return out;
}

} // namespace

void format_intel_hex(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE],
                      char (&out)[INTEL_HEX_SIZE]) {
    char* p = out;
    for (std::size_t k = 0; k < RECORD_COUNT; ++k) {
        const std::size_t address = k * RECORD_BYTES;
        const auto address_high = static_cast<std::uint8_t>(address >> 8);
        const auto address_low = static_cast<std::uint8_t>(address & 0xFF);
        // Record type 0 (data) adds nothing to the sum.
        std::uint8_t sum = static_cast<std::uint8_t>(RECORD_BYTES + address_high + address_low);
        *p++ = ':';
        p = put_hex_byte(p, static_cast<std::uint8_t>(RECORD_BYTES));
        p = put_hex_byte(p, address_high);
        p = put_hex_byte(p, address_low);
        p = put_hex_byte(p, 0x00);
        for (std::size_t i = 0; i < RECORD_BYTES; ++i) {
            const std::uint8_t value = image[address + i];
            sum = static_cast<std::uint8_t>(sum + value);
            p = put_hex_byte(p, value);
        }
        p = put_hex_byte(p, static_cast<std::uint8_t>(0x100 - sum));
        *p++ = '\r';
        *p++ = '\n';
    }
    std::memcpy(p, END_RECORD, sizeof END_RECORD - 1);
}

int write_intel_hex(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], const char* path,
                    const ReplaceSeam* seam, FileId* written, const char* target) {
    log_printf("Writing Intel Hex file %s ... ", path);
    if (target != nullptr) {
        path = target;
    }
    // The whole text is formed first so the file is replaced in one step and a
    // failed write never leaves a partial HEX behind for a programmer to load.
    char text[INTEL_HEX_SIZE];
    format_intel_hex(image, text);
    // A HEX file that is also the run log (a link between the two) would end
    // up holding one of them: neither is written, and the file stays as it was.
    if (is_run_log(path)) {
        log_keep_earlier();
        return 1;
    }
    if (!replace_file(path, text, sizeof text, seam, written)) {
        return 1;
    }
    log_printf("Done\n");
    return 0;
}

} // namespace morbelt
