/*
 * Reads an Intel HEX file into a calibration image and reports what is wrong with it by line,
 * column or address. read_hex_file fetches the bytes with a bound on their number; read_intel_hex
 * then checks that they are text, splits them into lines and hands each record to a Reader. The
 * Reader keeps the image, the line that gave each address and the current base address, so records
 * must be parsed in file order. Most faults are added to the problem list and reading goes on, so
 * one pass can report several; gaps are looked for after the last line.
 */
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
constexpr std::uint8_t EXTENDED_SEGMENT_ADDRESS = 0x02;
constexpr std::uint8_t START_SEGMENT_ADDRESS = 0x03;
constexpr std::uint8_t EXTENDED_LINEAR_ADDRESS = 0x04;
constexpr std::uint8_t START_LINEAR_ADDRESS = 0x05;
// Record length, two address bytes, record type and checksum.
constexpr std::size_t RECORD_OVERHEAD = 5;

// Returns -1 for a character that is no digit. parse_record tests the whole line for that before
// it combines digits into bytes.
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

// Tabs and bytes above 0x7E are refused as well. Since the whole file passes this test before
// parsing, quoted gets only characters that can be printed.
bool is_text_byte(unsigned char c) {
    return c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E);
}

// A printable character as the reports quote it.
std::string quoted(unsigned char c) {
    return std::string("'") + static_cast<char>(c) + "'";
}

const char* record_type_name(std::uint8_t type) {
    switch (type) {
    case END_RECORD:
        return "end-of-file";
    case EXTENDED_SEGMENT_ADDRESS:
        return "extended segment address";
    case START_SEGMENT_ADDRESS:
        return "start segment address";
    case EXTENDED_LINEAR_ADDRESS:
        return "extended linear address";
    case START_LINEAR_ADDRESS:
        return "start linear address";
    default:
        return "data";
    }
}

// The state of one reading. Problems go straight to the caller's list, while the image is built
// here and returned by read_intel_hex, even when it is only partly filled.
struct Reader {
    HexImage image;
    Problems& problems;
    // The line whose data record gave each address; 0 while none has.
    int given_on_line[DIGITAL_IMAGE_SIZE] = {};
    // What the last extended address record set: the base added to every data
    // record's address, and where it stands (0 before any such record).
    std::uint32_t base = 0;
    // Both fields serve the message about data outside the image, which names the record that
    // moved the base. They are read only when base is not 0, so after such a record has set them.
    std::uint8_t base_type = 0;
    int base_line = 0;

    explicit Reader(Problems& p) : problems(p) {}

    void place_data(int line, unsigned long address, const std::uint8_t* data, std::size_t length);
    bool check_layout(int line, const std::uint8_t* record, std::size_t data_length,
                      std::size_t expected_length);
    void parse_record(int line, const unsigned char* text, std::size_t length);
    void report_gaps();
};

// Puts a record's bytes into the image one address at a time. The first record to give an address
// wins: a later one is reported and its byte dropped, even when the value is the same. Bytes
// before the end of the image are kept when the rest of the record runs past it.
void Reader::place_data(int line, unsigned long address, const std::uint8_t* data,
                        std::size_t length) {
    // Runs of addresses that another line gave already, reported one run per
    // earlier line so that a duplicated record gives one message.
    std::size_t k = 0;
    while (k < length) {
        // A linear address wraps at 4 GB as Intel HEX defines. A segment
        // address also wraps within its 64 KB segment; a record can only wrap
        // there after an offset past the image, where it is refused anyway.
        const std::uint32_t at = base + static_cast<std::uint32_t>(address + k);
        // Sixteen bytes at 00F8 place eight, then reach 0100 with k = 8; last is 0107 and the
        // message names 0100 to 0107. Nothing after this point can fall inside the image, so the
        // record is finished.
        if (at >= DIGITAL_IMAGE_SIZE) {
            const unsigned long last = address + length - 1;
            if (base != 0) {
                add_line_problem(
                    problems, line, "data at %08lX is outside the image (%s record on line %d)",
                    static_cast<unsigned long>(at), record_type_name(base_type), base_line);
            } else if (at == last) {
                add_line_problem(problems, line,
                                 "address %04lX is beyond the image, which ends at 00FF",
                                 static_cast<unsigned long>(at));
            } else {
                add_line_problem(problems, line,
                                 "addresses %04lX to %04lX are beyond the image, which ends "
                                 "at 00FF",
                                 static_cast<unsigned long>(at), last);
            }
            return;
        }
        const int earlier = given_on_line[at];
        // Lines are numbered from 1, so 0 can stand for an address not given yet.
        if (earlier == 0) {
            given_on_line[at] = line;
            image.bytes[at] = data[k];
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        while (end < length && at + (end - k) < DIGITAL_IMAGE_SIZE &&
               given_on_line[at + (end - k)] == earlier) {
            ++end;
        }
        if (end - k == 1) {
            add_line_problem(problems, line, "address %04lX was already given on line %d",
                             static_cast<unsigned long>(at), earlier);
        } else {
            add_line_problem(problems, line,
                             "addresses %04lX to %04lX were already given on line %d",
                             static_cast<unsigned long>(at),
                             static_cast<unsigned long>(at + (end - k) - 1), earlier);
        }
        // Attaches the run's first address to the problem just added, so this must follow the add
        // call directly.
        problems.back().offset = static_cast<int>(at);
        k = end;
    }
}

// The record length and address field that every record but a data record
// must have: exactly expected_length data bytes, address 0000.
bool Reader::check_layout(int line, const std::uint8_t* record, std::size_t data_length,
                          std::size_t expected_length) {
    const char* name = record_type_name(record[3]);
    const bool length_ok = data_length == expected_length;
    if (!length_ok) {
        add_line_problem(problems, line, "%s record has record length %02X, expected %02X", name,
                         record[0], static_cast<unsigned>(expected_length));
    }
    if (record[1] != 0 || record[2] != 0) {
        add_line_problem(problems, line, "%s record has address %02X%02X, expected 0000", name,
                         record[1], record[2]);
    }
    // Only the length decides, because the caller goes on to read that many payload bytes. A wrong
    // address field is reported, but the record still takes effect.
    return length_ok;
}

// Decodes one line, without its line end, and acts on it. The line must not be empty, as text[0]
// is read at once. The checks run from the outside in, and a fault that leaves the bytes or the
// length in doubt ends the record, so that one fault does not bring on others. A wrong checksum
// does not end it.
void Reader::parse_record(int line, const unsigned char* text, std::size_t length) {
    if (text[0] != ':') {
        add_line_problem(problems, line, "start code is %s, expected ':'", quoted(text[0]).c_str());
        return;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (hex_value(text[i]) < 0) {
            // Columns count from 1, so index i is column i + 1.
            add_column_problem(problems, line, static_cast<int>(i + 1),
                               "%s is not a hexadecimal digit", quoted(text[i]).c_str());
            return;
        }
    }
    const std::size_t digits = length - 1;
    if (digits % 2 != 0) {
        add_line_problem(problems, line, "odd number of hexadecimal digits (%d)",
                         static_cast<int>(digits));
        return;
    }
    const std::size_t count = digits / 2;
    if (count < RECORD_OVERHEAD) {
        add_line_problem(problems, line,
                         "record has %d bytes; the shortest (length, address, type, checksum) "
                         "has 5",
                         static_cast<int>(count));
        return;
    }
    // The record length field holds at most 255, so a longer line cannot match it.
    std::uint8_t record[RECORD_OVERHEAD + 255] = {};
    // Digits beyond the buffer are still counted in count but not stored. The buffer holds 260
    // bytes, the longest record that a length field of 255 allows.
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
    // This test also guards the reads below. A line too long for the buffer has more than 255 data
    // bytes, which record[0] cannot equal, so past this point count is at most 260 and
    // record[count - 1] is inside the buffer.
    if (record[0] != data_length) {
        add_line_problem(problems, line,
                         "record length is %02X (%u data bytes), but the record holds %d data "
                         "bytes",
                         record[0], record[0], static_cast<int>(data_length));
        return;
    }
    const std::uint8_t checksum = record[count - 1];
    // All bytes of a record, checksum included, add up to a multiple of 256. For :00000001FF the
    // sum is 0x100, which passes. With 00 as the checksum the sum is 1, and the expected value is
    // 0x100 - 1 = FF. The record is used even so; otherwise its addresses would be reported as
    // missing too.
    if ((sum & 0xFF) != 0) {
        const auto expected = static_cast<std::uint8_t>(0x100 - ((sum - checksum) & 0xFF));
        add_line_problem(problems, line, "record checksum is %02X, expected %02X", checksum,
                         expected);
    }
    const unsigned long address = static_cast<unsigned long>(record[1]) << 8 | record[2];
    const std::uint8_t type = record[3];
    const std::uint8_t* const payload = record + 4;
    switch (type) {
    case DATA_RECORD:
        if (data_length == 0) {
            add_line_problem(problems, line, "empty data record");
            return;
        }
        // Counted before placement, so a record whose data falls outside the image or repeats
        // addresses is included.
        ++image.data_records;
        place_data(line, address, payload, data_length);
        return;
    case END_RECORD:
        // The result is not needed: a malformed end record still ends the file, which avoids a
        // second message that there is none.
        check_layout(line, record, data_length, 0);
        image.end_record_line = line;
        return;
    case EXTENDED_SEGMENT_ADDRESS:
    case EXTENDED_LINEAR_ADDRESS:
        if (check_layout(line, record, data_length, 2)) {
            const std::uint32_t value = static_cast<std::uint32_t>(payload[0]) << 8 | payload[1];
            // The new base replaces the old one and holds until the next such record. A value of
            // 1000 in a segment record and 0001 in a linear record both give 0x10000, and a value
            // of 0 returns to plain addresses.
            base = type == EXTENDED_SEGMENT_ADDRESS ? value << 4 : value << 16;
            base_type = type;
            base_line = line;
        }
        return;
    case START_SEGMENT_ADDRESS:
    case START_LINEAR_ADDRESS:
        // Where a program starts means nothing for a calibration image.
        if (check_layout(line, record, data_length, 4)) {
            image.start_record_lines.push_back(line);
        }
        return;
    default:
        add_line_problem(problems, line, "record type is %02X; only types 00 to 05 are allowed",
                         type);
        return;
    }
}

// Reports each run of addresses that no data record gave as one problem. It must run after the
// last record, since addresses may come in any order. If only 0010 to 001F were left out, at stops
// at 0x10, end goes to 0x20, and the message names 0010 to 001F.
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
        problems.back().offset = static_cast<int>(at);
        at = end;
    }
}

} // namespace

// Parses the bytes of a whole file. An empty, oversized or non-text file gets a single problem and
// an image with nothing read into it. Otherwise the lines are read in order, and the image is
// returned along with whatever problems were found.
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
    // The whole file is scanned before any line is parsed, so a binary file gives one message
    // instead of one for each of its lines.
    for (std::size_t i = 0; i < size; ++i) {
        if (!is_text_byte(data[i])) {
            add_problem(problems,
                        "byte offset %lu (line %d): byte %02X is not text; this is not an Intel "
                        "HEX file",
                        static_cast<unsigned long>(i), line, data[i]);
            problems.back().line = line;
            return reader.image;
        }
        line += data[i] == '\n';
    }

    // The caller's list may already hold problems; only those added from here on count towards the
    // limit.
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
        // The CR is dropped only when an LF follows. A CR as the very last byte of the file stays
        // in the line and is reported as stray.
        if (found != nullptr && length > 0 && data[start + length - 1] == '\r') {
            --length; // CR LF ends a line as LF does
        }
        // Any other CR is a stray one, wherever it stands: only CR LF and LF
        // end a line.
        const void* stray = std::memchr(data + start, '\r', length);
        if (stray != nullptr) {
            add_column_problem(
                problems, line,
                static_cast<int>(static_cast<const unsigned char*>(stray) - (data + start) + 1),
                "carriage return without a line feed");
        } else if (reader.image.end_record_line != 0) {
            // Empty lines after the end record are accepted without a message. The first text
            // there stops the reading, but the checks after the loop still run.
            if (length > 0) {
                add_line_problem(problems, line, "text after the end-of-file record on line %d",
                                 reader.image.end_record_line);
                break;
            }
        } else if (length == 0) {
            add_line_problem(problems, line, "empty line");
        } else {
            reader.parse_record(line, data + start, length);
        }
        // The last line has been parsed by now, so a missing line end costs no data. A line with a
        // stray CR is left out because it already has its message.
        if (found == nullptr && length > 0 && stray == nullptr) {
            add_line_problem(problems, line, "the file ends without a line end");
        }
        // A line can add several problems, so the count may pass the limit before it is tested.
        // Returning here skips the search for gaps, which would report the addresses of unread
        // lines as missing.
        if (problems.size() - first_problem >= MAX_READ_PROBLEMS) {
            add_problem(problems, "too many problems; reading stopped at line %d", line);
            return reader.image;
        }
        // When no LF was found, end equals size and this steps past it, which ends the loop.
        start = end + 1;
    }
    if (reader.image.end_record_line == 0) {
        add_problem(problems, "no end-of-file record (:00000001FF)");
    }
    reader.report_gaps();
    // Complete means that every address was given, not that the file has no problems: an image
    // read with a wrong checksum can still be complete.
    reader.image.complete = true;
    for (const int given : reader.given_on_line) {
        reader.image.complete = reader.image.complete && given != 0;
    }
    return reader.image;
}

// Loads the file into data and returns whether that worked; a failure adds one problem. A failure
// before the read leaves data as it was. An empty file counts as read, and read_intel_hex is what
// reports it.
bool read_hex_file(const char* path, std::vector<unsigned char>& data, Problems& problems) {
    const std::string name = resolve_file_name(path);
    const EntryKind kind = entry_kind(name, true);
    if (kind == EntryKind::directory) {
        add_problem(problems, "cannot read %s: it is a directory", path);
        return false;
    }
    // A FIFO or a device would be waited on, or read without end.
    if (kind == EntryKind::other) {
        add_problem(problems, "cannot read %s: it is not a regular file", path);
        return false;
    }
    std::FILE* file = open_for_reading(name);
    if (file == nullptr) {
        add_problem(problems, "cannot open %s", path);
        return false;
    }
    // One byte more than the limit is enough for read_intel_hex to see that a file is too large,
    // and memory use stays bounded whatever the file's size.
    data.resize(HEX_FILE_LIMIT + 1);
    const std::size_t got = std::fread(data.data(), 1, data.size(), file);
    // The error flag belongs to the open stream, so it must be fetched before the file is closed.
    const bool failed = std::ferror(file) != 0;
    // Nothing was written, so closing cannot lose anything.
    (void)std::fclose(file);
    // Cuts the buffer to the bytes actually read; otherwise the zero bytes that filled it would be
    // parsed as part of the file.
    data.resize(got);
    if (failed) {
        add_problem(problems, "cannot read %s", path);
        return false;
    }
    return true;
}

} // namespace morbelt
