// The whole conversion in memory on arbitrary coefficient files: both readers,
// the analog dump, the image, the digital dump, the byte-order conversion and
// the HEX text, checking on the way what holds for every input. The judgement
// of the image and the reading notes have targets of their own
// (fuzz_accuracy, fuzz_reading_notes), so this one runs at the conversion's
// own speed.
//
// Input: a CRF and a CRT, as fuzz_input.h describes.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analog/analog_coeffs.h"
#include "digital/big_endian.h"
#include "digital/build_digital_coeffs.h"
#include "digital/compute_digital_coeffs.h"
#include "digital/digital_coeffs.h"
#include "driver/dumps.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "output/intel_hex.h"

namespace {

using namespace morbelt;

constexpr std::size_t IMAGE_SIZE = 256;
constexpr std::size_t LINE_CHARS = LINE_READ_SIZE - 1;

// ---- dumps go to memory

char dump_text[16384];
std::size_t dump_length = 0;
bool dump_overflowed = false;

void dump_to_buffer(const char* format, ...) {
    const std::size_t room = sizeof dump_text - dump_length;
    std::va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(dump_text + dump_length, room, format, args);
    va_end(args);
    FUZZ_CHECK(written >= 0);
    if (static_cast<std::size_t>(written) >= room) {
        dump_overflowed = true;
        dump_length = sizeof dump_text - 1;
    } else {
        dump_length += static_cast<std::size_t>(written);
    }
}

void start_dump() {
    dump_length = 0;
    dump_overflowed = false;
}

std::size_t count_line_feeds(const char* text, std::size_t length) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < length; ++i) {
        count += text[i] == '\n' ? 1 : 0;
    }
    return count;
}

// ---- the analog record

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool crf_status_documented(ReadStatus status) {
    return status == READ_OK || status == 10 || status == 29 || status == READ_TOO_FEW_LINES ||
           status == READ_TOO_MANY_LINES;
}

bool crt_status_documented(ReadStatus status) {
    return status == READ_OK || status == 1 || status == 6 || status == 7 || status == 10 ||
           status == 11 || (status >= 17 && status <= 23) || status == READ_TOO_FEW_LINES ||
           status == READ_TOO_MANY_LINES;
}

// A field filled from one line read: terminated inside the field, at most one
// read's characters.
template <std::size_t N> void check_line_field(const char (&field)[N]) {
    FUZZ_CHECK(std::memchr(field, '\0', N) != nullptr);
    FUZZ_CHECK(std::strlen(field) <= LINE_CHARS);
}

// The type word: no white space in it, zero in every character behind it.
void check_word_field(const char (&field)[31]) {
    check_line_field(field);
    const std::size_t length = std::strlen(field);
    for (std::size_t i = 0; i < length; ++i) {
        FUZZ_CHECK(!is_c_space(field[i]));
    }
    for (std::size_t i = length; i < sizeof field; ++i) {
        FUZZ_CHECK(field[i] == '\0');
    }
}

// The record's bytes from offset begin up to end are the same in a and b.
bool same_bytes(const AnalogCoeffs& a, const AnalogCoeffs& b, std::size_t begin, std::size_t end) {
    return std::memcmp(reinterpret_cast<const char*>(&a) + begin,
                       reinterpret_cast<const char*>(&b) + begin, end - begin) == 0;
}

constexpr std::size_t RECORD_END = offsetof(AnalogCoeffs, xducer_type) + 31;

// The CRT reader adds tc and t_span and writes nothing else.
void check_crt_wrote_only_its_fields(const AnalogCoeffs& before, const AnalogCoeffs& after) {
    const std::size_t tc = offsetof(AnalogCoeffs, tc);
    const std::size_t pc = offsetof(AnalogCoeffs, pc);
    const std::size_t t_span = offsetof(AnalogCoeffs, t_span);
    FUZZ_CHECK(same_bytes(before, after, 0, tc));
    FUZZ_CHECK(same_bytes(before, after, pc, t_span));
    FUZZ_CHECK(same_bytes(before, after, t_span + sizeof(double), RECORD_END));
}

// Rows 2 and 32 of the analog dump end in whatever line end their text holds;
// the 32 other rows end in one each. The type word holds none.
void check_analog_dump(const AnalogCoeffs& analog) {
    start_dump();
    dump_analog_coeffs(analog, dump_to_buffer);
    FUZZ_CHECK(!dump_overflowed);
    const std::size_t texts =
        count_line_feeds(analog.serial_text, std::strlen(analog.serial_text)) +
        count_line_feeds(analog.cal_date_text, std::strlen(analog.cal_date_text));
    FUZZ_CHECK(count_line_feeds(dump_text, dump_length) == 32 + texts);
}

// ---- the text layer

// Reads text into a copy of start; the status and record must be those of the
// original text.
void check_reads_alike(LineReader reader, const std::uint8_t* text, std::size_t size,
                       const AnalogCoeffs& start, ReadStatus status, const AnalogCoeffs& result) {
    AnalogCoeffs record;
    std::memcpy(&record, &start, sizeof record);
    FUZZ_CHECK(read_text(reader, text, size, record) == status);
    FUZZ_CHECK(same_bytes(record, result, 0, RECORD_END));
}

// Text mode ignores everything from a Ctrl-Z byte on, and reads CR LF line ends
// as LF: the text cut at its first Ctrl-Z, and a text without CR given CR LF
// line ends, read as the text itself did.
void check_text_variants(LineReader reader, const std::uint8_t* text, std::size_t size,
                         const AnalogCoeffs& start, ReadStatus status, const AnalogCoeffs& result) {
    const void* const ctrl_z = std::memchr(text, 0x1A, size);
    if (ctrl_z != nullptr) {
        size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ctrl_z) - text);
        check_reads_alike(reader, text, size, start, status, result);
    }
    if (std::memchr(text, '\r', size) == nullptr) {
        std::vector<std::uint8_t> crlf;
        crlf.reserve(2 * size);
        for (std::size_t i = 0; i < size; ++i) {
            if (text[i] == '\n') {
                crlf.push_back('\r');
            }
            crlf.push_back(text[i]);
        }
        check_reads_alike(reader, crlf.data(), crlf.size(), start, status, result);
    }
}

// ---- the image

std::uint8_t byte_sum(const std::uint8_t (&bytes)[IMAGE_SIZE]) {
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) {
        sum += b;
    }
    return static_cast<std::uint8_t>(sum);
}

bool all_zero(const double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i] != 0.0) {
            return false;
        }
    }
    return true;
}

void check_built_image(const AnalogCoeffs& analog, const DigitalCoeffs& image) {
    std::uint8_t bytes[IMAGE_SIZE];
    std::memcpy(bytes, &image, sizeof bytes);
    FUZZ_CHECK(byte_sum(bytes) == 0);

    FUZZ_CHECK(image.file_type[0] == 0x0D01 && image.file_type[1] == 0x0123);
    FUZZ_CHECK((image.serial_number >> 24) == 0x0D);
    FUZZ_CHECK(image.serial_number == encode_serial_number(analog.serial_text));
    FUZZ_CHECK(image.cal_date == encode_cal_date(analog.cal_date_text));

    // The type word's first eight characters, zero bytes after a shorter one.
    char part_number[8] = {};
    const std::size_t type_length = std::strlen(analog.xducer_type);
    std::memcpy(part_number, analog.xducer_type, type_length < 8 ? type_length : 8);
    FUZZ_CHECK(std::memcmp(image.part_number, part_number, sizeof part_number) == 0);

    // Quotients truncated toward zero, low 8 bits kept.
    FUZZ_CHECK(image.p_min == static_cast<std::uint8_t>(analog.p_min / 1000));
    FUZZ_CHECK(image.p_max == static_cast<std::uint8_t>(analog.p_max / 1000));
    FUZZ_CHECK(image.t_min == static_cast<std::uint8_t>(analog.t_min / 5));
    FUZZ_CHECK(image.t_max == static_cast<std::uint8_t>(analog.t_max / 5));

    // Only the first (np + 1)(nt + 1) coefficients of each block are computed.
    for (int k = 16; k < 25; ++k) {
        FUZZ_CHECK(image.pc[k] == 0);
    }
    for (int k = 4; k < 24; ++k) {
        FUZZ_CHECK(image.tc[k] == 0);
    }
    // Polynomials without a non-zero coefficient give zero, whatever the
    // prescale, offsets and spans.
    if (all_zero(&analog.pc[0][0], 16)) {
        for (int k = 0; k < 16; ++k) {
            FUZZ_CHECK(image.pc[k] == 0);
        }
    }
    if (all_zero(analog.tc, 4)) {
        for (int k = 0; k < 4; ++k) {
            FUZZ_CHECK(image.tc[k] == 0);
        }
    }
}

// The multi-byte fields: each is reversed, every other byte stays.
struct Field {
    std::size_t offset;
    std::size_t width;
};

bool is_multi_byte(std::size_t offset, Field& field) {
    static constexpr Field header[] = {{0, 2},  {2, 2},  {4, 4},   {16, 4},  {28, 4},
                                       {32, 4}, {36, 4}, {144, 4}, {148, 4}, {152, 4}};
    for (const Field& f : header) {
        if (offset >= f.offset && offset < f.offset + f.width) {
            field = f;
            return true;
        }
    }
    // pc[0..24] at 40, tc[0..23] at 156.
    if ((offset >= 40 && offset < 140) || (offset >= 156 && offset < 252)) {
        field = {offset - offset % 4, 4};
        return true;
    }
    return false;
}

// Bytes of every image as written, fixed whatever the input.
void check_fixed_bytes_as_written(const std::uint8_t (&out)[IMAGE_SIZE]) {
    static constexpr std::uint8_t header[] = {0x0D, 0x01, 0x01, 0x23, 0x0D};
    static constexpr std::uint8_t pressure[] = {0x01, 0x03, 0x03, 0x03, 0x39, 0x80, 0x00, 0x00,
                                                0x37, 0x8D, 0x34, 0x66, 0x00, 0x00, 0x00, 0x00};
    static constexpr std::uint8_t temperature[] = {0x02, 0x03, 0x00, 0x03, 0x39, 0x80, 0x00, 0x00,
                                                   0x39, 0xE6, 0x66, 0x66, 0x00, 0x01, 0x1C, 0x71};
    static constexpr std::uint8_t end_marker[] = {0xFF, 0x00, 0x00};
    FUZZ_CHECK(std::memcmp(out, header, sizeof header) == 0);
    FUZZ_CHECK(std::memcmp(out + 24, pressure, sizeof pressure) == 0);
    FUZZ_CHECK(std::memcmp(out + 140, temperature, sizeof temperature) == 0);
    FUZZ_CHECK(std::memcmp(out + 252, end_marker, sizeof end_marker) == 0);
    for (std::size_t i = 104; i < 140; ++i) {
        FUZZ_CHECK(out[i] == 0); // pc[16..24]
    }
    for (std::size_t i = 172; i < 252; ++i) {
        FUZZ_CHECK(out[i] == 0); // tc[4..23]
    }
}

void check_big_endian(const DigitalCoeffs& host_image, const DigitalCoeffs& converted) {
    std::uint8_t host[IMAGE_SIZE];
    std::uint8_t out[IMAGE_SIZE];
    std::memcpy(host, &host_image, sizeof host);
    std::memcpy(out, &converted, sizeof out);
    FUZZ_CHECK(byte_sum(out) == 0);
    for (std::size_t i = 0; i < IMAGE_SIZE; ++i) {
        Field f{};
        const std::uint8_t expected =
            is_multi_byte(i, f) ? host[f.offset + f.width - 1 - (i - f.offset)] : host[i];
        FUZZ_CHECK(out[i] == expected);
    }
    check_fixed_bytes_as_written(out);

    // A second conversion restores the host order.
    DigitalCoeffs again;
    std::memcpy(&again, &converted, sizeof again);
    to_big_endian(again);
    // Byte for byte: the image is what the device gets, padding and all.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison,cert-exp42-c,cert-flp37-c)
    FUZZ_CHECK(std::memcmp(&again, &host_image, sizeof again) == 0);
}

// ---- the HEX text

int upper_hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::uint8_t hex_pair(const char* p) {
    const int high = upper_hex_digit(p[0]);
    const int low = upper_hex_digit(p[1]);
    FUZZ_CHECK(high >= 0 && low >= 0);
    return static_cast<std::uint8_t>(high * 16 + low);
}

// Sixteen data records of 16 bytes at addresses 0x00 to 0xF0 carrying the image
// in order, each with a valid checksum and CR LF, then the end record.
void check_intel_hex(const char (&text)[INTEL_HEX_SIZE], const std::uint8_t (&image)[IMAGE_SIZE]) {
    std::size_t pos = 0;
    for (std::size_t record = 0; record < 16; ++record) {
        FUZZ_CHECK(text[pos] == ':');
        std::uint8_t bytes[21];
        unsigned sum = 0;
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = hex_pair(text + pos + 1 + 2 * i);
            sum += bytes[i];
        }
        FUZZ_CHECK(bytes[0] == 16);
        FUZZ_CHECK(bytes[1] == 0 && bytes[2] == record * 16);
        FUZZ_CHECK(bytes[3] == 0);
        FUZZ_CHECK(std::memcmp(bytes + 4, image + record * 16, 16) == 0);
        FUZZ_CHECK((sum & 0xFF) == 0);
        FUZZ_CHECK(text[pos + 43] == '\r' && text[pos + 44] == '\n');
        pos += 45;
    }
    static constexpr char end_record[] = ":00000001FF\r\n";
    FUZZ_CHECK(pos + sizeof end_record - 1 == INTEL_HEX_SIZE);
    FUZZ_CHECK(std::memcmp(text + pos, end_record, sizeof end_record - 1) == 0);
}

// ---- the whole conversion of a record that both readers accepted

void check_conversion(AnalogCoeffs& analog) {
    check_analog_dump(analog);

    AnalogCoeffs before;
    std::memcpy(&before, &analog, sizeof before);
    DigitalCoeffs image;
    std::memset(&image, 0x5A, sizeof image);
    build_digital_coeffs(analog, image);

    // The build reads the record, except that a prescale below the minimum is
    // replaced by the standard one.
    AnalogCoeffs expected;
    std::memcpy(&expected, &before, sizeof expected);
    if (before.m < MIN_PRESCALE) {
        expected.m = STD_PRESCALE;
    }
    FUZZ_CHECK(same_bytes(expected, analog, 0, RECORD_END));

    // One record gives one image, whatever the image held before.
    AnalogCoeffs second_record;
    std::memcpy(&second_record, &before, sizeof second_record);
    DigitalCoeffs second_image;
    std::memset(&second_image, 0x00, sizeof second_image);
    build_digital_coeffs(second_record, second_image);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison,cert-exp42-c,cert-flp37-c)
    FUZZ_CHECK(std::memcmp(&image, &second_image, sizeof image) == 0);

    check_built_image(before, image);

    start_dump();
    dump_digital_coeffs(image, dump_to_buffer);
    FUZZ_CHECK(!dump_overflowed);
    FUZZ_CHECK(count_line_feeds(dump_text, dump_length) == 76);

    DigitalCoeffs converted;
    std::memcpy(&converted, &image, sizeof converted);
    to_big_endian(converted);
    check_big_endian(image, converted);

    std::uint8_t bytes[IMAGE_SIZE];
    std::memcpy(bytes, &converted, sizeof bytes);
    char text[INTEL_HEX_SIZE];
    std::memset(text, 0, sizeof text);
    format_intel_hex(bytes, text);
    check_intel_hex(text, bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzPair pair;
    if (!split_pair(data, size, pair)) {
        return 0;
    }
    const std::uint8_t* const crf = pair.crf;
    const std::uint8_t* const crt = pair.crt;
    const std::size_t crf_size = pair.crf_size;
    const std::size_t crt_size = pair.crt_size;

    AnalogCoeffs start;
    fill_unset_record(start);
    AnalogCoeffs analog;
    std::memcpy(&analog, &start, sizeof analog);

    const ReadStatus crf_status = read_text(read_crf_lines, crf, crf_size, analog);
    FUZZ_CHECK(crf_status_documented(crf_status));
    check_text_variants(read_crf_lines, crf, crf_size, start, crf_status, analog);
    if (crf_status != READ_OK) {
        return 0;
    }
    check_line_field(analog.serial_text);
    check_line_field(analog.cal_date_text);
    check_word_field(analog.xducer_type);

    AnalogCoeffs after_crf;
    std::memcpy(&after_crf, &analog, sizeof after_crf);
    const ReadStatus crt_status = read_text(read_crt_lines, crt, crt_size, analog);
    FUZZ_CHECK(crt_status_documented(crt_status));
    check_crt_wrote_only_its_fields(after_crf, analog);
    check_text_variants(read_crt_lines, crt, crt_size, after_crf, crt_status, analog);
    if (crt_status != READ_OK) {
        return 0;
    }

    check_conversion(analog);
    return 0;
}
