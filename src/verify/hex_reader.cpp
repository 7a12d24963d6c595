#include "verify/hex_reader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file_names.h"
#include "platform/file_system.h"

namespace morbelt {

namespace {

constexpr std::uint8_t DATA_RECORD = 0x00;
constexpr std::uint8_t END_RECORD = 0x01;
// Record length, two address bytes, record type and checksum.
constexpr std::size_t RECORD_OVERHEAD = 5;

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool is_text_byte(unsigned char c) {
    return c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E);
}

// A printable character as the reports quote it.
std::string quoted(unsigned char c) {
    return std::string("'") + static_cast<char>(c) + "'";
}

const char* record_type_name(std::uint8_t type) {
    switch (type) {
    case 0x02:
        return "extended segment address";
    case 0x03:
        return "start segment address";
    case 0x04:
        return "extended linear address";
    case 0x05:
        return "start linear address";
    default:
        return "unknown";
    }
}

struct Reader {
    HexImage image;
    Problems& problems;
    // The line whose data record gave each address; 0 while none has.
    int given_on_line[DIGITAL_IMAGE_SIZE] = {};

    explicit Reader(Problems& p) : problems(p) {}

    void place_data(int line, unsigned long address, const std::uint8_t* data, std::size_t length);
    void parse_record(int line, const unsigned char* text, std::size_t length);
    void report_gaps();
};

void Reader::place_data(int line, unsigned long address, const std::uint8_t* data,
                        std::size_t length) {
    // Runs of addresses that another line gave already, reported one run per
    // earlier line so that a duplicated record gives one message.
    std::size_t k = 0;
    while (k < length) {
        const unsigned long at = address + k;
        if (at >= DIGITAL_IMAGE_SIZE) {
            const unsigned long last = address + length - 1;
            if (at == last) {
                add_problem(problems,
                            "line %d: address %04lX is beyond the image, which ends at 00FF", line,
                            at);
            } else {
                add_problem(problems,
                            "line %d: addresses %04lX to %04lX are beyond the image, which ends "
                            "at 00FF",
                            line, at, last);
            }
            return;
        }
        const int earlier = given_on_line[at];
        if (earlier == 0) {
            given_on_line[at] = line;
            image.bytes[at] = data[k];
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        while (end < length && address + end < DIGITAL_IMAGE_SIZE &&
               given_on_line[address + end] == earlier) {
            ++end;
        }
        if (end - k == 1) {
            add_problem(problems, "line %d: address %04lX was already given on line %d", line, at,
                        earlier);
        } else {
            add_problem(problems, "line %d: addresses %04lX to %04lX were already given on line %d",
                        line, at, static_cast<unsigned long>(address + end - 1), earlier);
        }
        k = end;
    }
}

void Reader::parse_record(int line, const unsigned char* text, std::size_t length) {
    // A CR LF pair was taken as the line end, so a CR left in the line is a
    // stray one; every other byte is printable here.
    const void* stray = std::memchr(text, '\r', length);
    if (stray != nullptr) {
        add_problem(problems, "line %d, column %d: carriage return without a line feed", line,
                    static_cast<int>(static_cast<const unsigned char*>(stray) - text + 1));
        return;
    }
    if (text[0] != ':') {
        add_problem(problems, "line %d: start code is %s, expected ':'", line,
                    quoted(text[0]).c_str());
        return;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (hex_value(text[i]) < 0) {
            add_problem(problems, "line %d, column %d: %s is not a hexadecimal digit", line,
                        static_cast<int>(i + 1), quoted(text[i]).c_str());
            return;
        }
    }
    const std::size_t digits = length - 1;
    if (digits % 2 != 0) {
        add_problem(problems, "line %d: odd number of hexadecimal digits (%d)", line,
                    static_cast<int>(digits));
        return;
    }
    const std::size_t count = digits / 2;
    if (count < RECORD_OVERHEAD) {
        add_problem(problems,
                    "line %d: record has %d bytes; the shortest (length, address, type, checksum) "
                    "has 5",
                    line, static_cast<int>(count));
        return;
    }
    // The record length field holds at most 255, so a longer line cannot match it.
    std::uint8_t record[RECORD_OVERHEAD + 255] = {};
    const std::size_t kept = count < sizeof record ? count : sizeof record;
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto value =
            static_cast<std::uint8_t>(hex_value(text[1 + 2 * i]) * 16 + hex_value(text[2 + 2 * i]));
        if (i < kept) {
            record[i] = value;
        }
        sum += value;
    }
    const std::size_t data_length = count - RECORD_OVERHEAD;
    if (record[0] != data_length) {
        add_problem(problems,
                    "line %d: record length is %02X (%u data bytes), but the record holds %d data "
                    "bytes",
                    line, record[0], record[0], static_cast<int>(data_length));
        return;
    }
    const std::uint8_t checksum = record[count - 1];
    if ((sum & 0xFF) != 0) {
        const auto expected = static_cast<std::uint8_t>(0x100 - ((sum - checksum) & 0xFF));
        add_problem(problems, "line %d: record checksum is %02X, expected %02X", line, checksum,
                    expected);
    }
    const unsigned long address = static_cast<unsigned long>(record[1]) << 8 | record[2];
    const std::uint8_t type = record[3];
    if (type == DATA_RECORD) {
        ++image.data_records;
        place_data(line, address, record + 4, data_length);
    } else if (type == END_RECORD) {
        if (data_length != 0) {
            add_problem(problems, "line %d: end-of-file record has record length %02X, expected 00",
                        line, record[0]);
        }
        if (address != 0) {
            add_problem(problems, "line %d: end-of-file record has address %04lX, expected 0000",
                        line, address);
        }
        image.end_record_line = line;
    } else {
        add_problem(problems,
                    "line %d: record type is %02X (%s); only 00 (data) and 01 (end of file) are "
                    "allowed",
                    line, type, record_type_name(type));
    }
}

void Reader::report_gaps() {
    unsigned at = 0;
    while (at < DIGITAL_IMAGE_SIZE) {
        if (given_on_line[at] != 0) {
            ++at;
            continue;
        }
        unsigned end = at + 1;
        while (end < DIGITAL_IMAGE_SIZE && given_on_line[end] == 0) {
            ++end;
        }
        if (end - at == 1) {
            add_problem(problems, "address %04X is missing: no data record gives it", at);
        } else {
            add_problem(problems, "addresses %04X to %04X are missing: no data record gives them",
                        at, end - 1);
        }
        at = end;
    }
}

} // namespace

HexImage read_intel_hex(const unsigned char* data, std::size_t size, Problems& problems) {
    Reader reader(problems);
    if (size == 0) {
        add_problem(problems, "the file is empty; it is not an Intel HEX file");
        return reader.image;
    }
    if (size > HEX_FILE_LIMIT) {
        add_problem(problems,
                    "the file is larger than %lu bytes; it is not a calibration HEX file (one is "
                    "733 bytes)",
                    static_cast<unsigned long>(HEX_FILE_LIMIT));
        return reader.image;
    }
    int line = 1;
    for (std::size_t i = 0; i < size; ++i) {
        if (!is_text_byte(data[i])) {
            add_problem(problems,
                        "byte offset %lu (line %d): byte %02X is not text; this is not an Intel "
                        "HEX file",
                        static_cast<unsigned long>(i), line, data[i]);
            return reader.image;
        }
        line += data[i] == '\n';
    }

    const std::size_t first_problem = problems.size();
    line = 0;
    std::size_t start = 0;
    while (start < size) {
        ++line;
        const void* found = std::memchr(data + start, '\n', size - start);
        const std::size_t end =
            found != nullptr
                ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data)
                : size;
        std::size_t length = end - start;
        if (length > 0 && data[start + length - 1] == '\r') {
            --length; // CR LF ends a line as LF does
        }
        if (reader.image.end_record_line != 0) {
            if (length > 0) {
                add_problem(problems, "line %d: text after the end-of-file record on line %d", line,
                            reader.image.end_record_line);
                break;
            }
        } else if (length == 0) {
            add_problem(problems, "line %d: empty line", line);
        } else {
            reader.parse_record(line, data + start, length);
        }
        if (found == nullptr && length > 0) {
            add_problem(problems, "line %d: the file ends without a line end", line);
        }
        if (problems.size() - first_problem >= MAX_READ_PROBLEMS) {
            add_problem(problems, "too many problems; reading stopped at line %d", line);
            return reader.image;
        }
        start = end + 1;
    }
    if (reader.image.end_record_line == 0) {
        add_problem(problems, "no end-of-file record (:00000001FF)");
    }
    reader.report_gaps();
    reader.image.complete = true;
    for (const int given : reader.given_on_line) {
        reader.image.complete = reader.image.complete && given != 0;
    }
    return reader.image;
}

bool read_hex_file(const char* path, std::vector<unsigned char>& data, Problems& problems) {
    const std::string name = resolve_file_name(path);
    if (entry_kind(name, true) == EntryKind::directory) {
        add_problem(problems, "cannot read %s: it is a directory", path);
        return false;
    }
    std::FILE* file = open_for_reading(name);
    if (file == nullptr) {
        add_problem(problems, "cannot open %s", path);
        return false;
    }
    data.resize(HEX_FILE_LIMIT + 1);
    const std::size_t got = std::fread(data.data(), 1, data.size(), file);
    const bool failed = std::ferror(file) != 0;
    // Nothing was written, so closing cannot lose anything.
    (void)std::fclose(file);
    data.resize(got);
    if (failed) {
        add_problem(problems, "cannot read %s", path);
        return false;
    }
    return true;
}

} // namespace morbelt
