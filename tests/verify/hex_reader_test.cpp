#include "verify/hex_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "verify/verify_test_support.h"

namespace morbelt {
namespace {

using testing::TempDir;
using testing::write_bytes;
using verify_test::example_bytes;
using verify_test::example_lines;
using verify_test::join;
using verify_test::Lines;
using verify_test::record;
using verify_test::records_of;
using verify_test::Texts;

// Passes the length along with the data, so a text holding a NUL byte reaches the reader whole.
HexImage read_text(const std::string& text, Problems& problems) {
    return read_intel_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                          problems);
}

// Starts with an empty problem list on each call and drops the image, for tests that care about
// the messages alone.
Texts problems_of(const std::string& text) {
    Problems problems;
    read_text(text, problems);
    return problem_texts(problems);
}

// A vector compares with example_bytes() directly, and a failed comparison prints the bytes.
std::vector<std::uint8_t> bytes_of(const HexImage& image) {
    return std::vector<std::uint8_t>(std::begin(image.bytes), std::end(image.bytes));
}

// Takes the lines by value, so the caller's list stays intact and one good list can serve many
// cases. The index must exist.
Lines with_line(Lines lines, std::size_t index, const std::string& line) {
    lines[index] = line;
    return lines;
}

// The new line goes in front of the one at index, and the lines from there on move down by one; an
// index equal to the size appends.
Lines inserted(Lines lines, std::size_t index, const std::string& line) {
    lines.insert(lines.begin() + static_cast<long>(index), line);
    return lines;
}

// The lines after the erased one move up by one, so a message about them names a line one lower
// than in the example.
Lines erased(Lines lines, std::size_t index) {
    lines.erase(lines.begin() + static_cast<long>(index));
    return lines;
}

// The count bytes of the example image from address from on. The two together must not pass the
// end of the image: slice(0xF0, 16) is the last full record.
std::vector<std::uint8_t> slice(std::size_t from, std::size_t count) {
    const std::vector<std::uint8_t> all = example_bytes();
    return std::vector<std::uint8_t>(all.begin() + static_cast<long>(from),
                                     all.begin() + static_cast<long>(from + count));
}

// The baseline for the other tests: the unchanged example must read without a problem, as they
// damage or rearrange these same lines and expect only the effect of that change.
TEST(HexReader, ReadsTheFileMorbeltWrites) {
    Problems problems;
    const HexImage image = read_text(join(example_lines()), problems);
    // Comparing with an empty list, rather than asking for emptiness, shows the messages when the
    // test fails.
    EXPECT_EQ(problem_texts(problems), Texts{});
    EXPECT_TRUE(image.complete);
    EXPECT_EQ(image.data_records, 16);
    EXPECT_EQ(image.end_record_line, 17);
    // The tests below cut the image into 16-byte records up to this size, so a different size
    // stops the test here.
    ASSERT_EQ(example_bytes().size(), DIGITAL_IMAGE_SIZE);
    EXPECT_EQ(bytes_of(image), example_bytes());
}

// Intel HEX leaves the order and length of the records free; the image must
// come out the same whatever the writer chose.
TEST(HexReader, AcceptsEveryLayoutOfTheSameImage) {
    std::string lower = join(example_lines(), "\n");
    // Only A to F change: 'A' is 65, and 65 + 32 is 97, 'a'. The checksums stay right because they
    // cover the byte values, not the letters.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'F' ? c + 32 : c); });
    Lines reversed = example_lines();
    // The end record stays last, since data after it would be reported as text after the end of
    // the file.
    std::reverse(reversed.begin(), reversed.end() - 1);
    Lines mixed_ends_text = example_lines();
    std::string mixed_ends;
    for (std::size_t i = 0; i < mixed_ends_text.size(); ++i) {
        // Lines at even indexes end in LF and the others in CR LF, so both kinds occur in one
        // text.
        mixed_ends += mixed_ends_text[i] + (i % 2 == 0 ? "\n" : "\r\n");
    }
    // 255 is the largest count the one-byte length field can hold. The first record covers 0000 to
    // 00FE, which leaves the single byte at 00FF for the second.
    Lines uneven = {record(0x00, slice(0x00, 0xFF)), record(0xFF, slice(0xFF, 1)), ":00000001ff"};
    // A segment base of 0x10 (segment 0001) under all records but the first.
    Lines segment = {record(0x00, slice(0x00, 16)), record(0, {0x00, 0x01}, 2)};
    // A segment value counts in units of 16 bytes, so 0001 adds 0x10 to the addresses that follow.
    // The data for 0x10 is therefore written with address 0x00, and that for 0xF0 with 0xE0.
    for (unsigned at = 0x10; at < DIGITAL_IMAGE_SIZE; at += 16) {
        segment.push_back(record(at - 0x10, slice(at, 16)));
    }
    segment.push_back(":00000001FF");
    // An address record that no data record follows moves nothing.
    Lines late_base = inserted(example_lines(), 16, record(0, {0x00, 0x01}, 4));
    // A base of 0 halfway through leaves the remaining data where it was. Inserting it second
    // moves the first address record from index 16 to 17, still in front of the end record.
    late_base = inserted(late_base, 8, record(0, {0x00, 0x00}, 4));
    // Start address records, types 3 and 5, hold four data bytes and place no data, so a nonzero
    // value must not change the image.
    const std::string start_segment = record(0, {0x00, 0x00, 0x12, 0x34}, 3);
    const std::string start_linear = record(0, {0x00, 0x00, 0x12, 0x34}, 5);

    // Where two lines are inserted, the later position goes in first, so that its index still
    // refers to the unchanged example. The case at the size bound pads with line ends to exactly
    // HEX_FILE_LIMIT bytes, which must still be accepted.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"lower-case digits and LF line ends", lower},
        {"CR LF and LF line ends mixed", mixed_ends},
        {"records in reverse order", join(reversed)},
        {"one byte per record", join(records_of(example_bytes(), 1))},
        {"32 bytes per record", join(records_of(example_bytes(), 32))},
        {"records of 255 and 1 bytes", join(uneven)},
        {"an extended linear address record of base 0",
         join(inserted(example_lines(), 0, ":020000040000FA"))},
        {"an extended segment address record of base 0",
         join(inserted(example_lines(), 0, ":020000020000FC"))},
        {"data placed by a segment base", join(segment)},
        {"address records that move no data", join(late_base)},
        {"start address records of both kinds",
         join(inserted(inserted(example_lines(), 16, start_linear), 0, start_segment))},
        {"line ends after the end record", join(example_lines()) + "\r\n\n\r\n"},
        {"a file at the size bound",
         join(example_lines()) + std::string(HEX_FILE_LIMIT - join(example_lines()).size(), '\n')},
    };
    // The same image is expected from each layout, so a case needs only its text; its description
    // is printed when it fails.
    for (const auto& c : cases) {
        Problems problems;
        const HexImage image = read_text(c.text, problems);
        EXPECT_EQ(problem_texts(problems), Texts{}) << c.what;
        EXPECT_TRUE(image.complete) << c.what;
        EXPECT_EQ(bytes_of(image), example_bytes()) << c.what;
    }
}

// Expects the full list of messages for each damaged text, so a missing message fails the test and
// so does an extra one.
TEST(HexReader, ReportsEachDamageWithItsPlace) {
    const Lines good = example_lines();
    std::string changed_digit = good[2];
    // The data starts at index 9, after the colon, two length digits, four address digits and two
    // type digits. The record keeps checksum B1 while the changed data calls for B0. Its bytes
    // still count as given, so no missing addresses are reported.
    changed_digit.replace(9, 4, "378E");
    std::string bad_checksum = good[4];
    bad_checksum.replace(bad_checksum.size() - 2, 2, "C4");
    std::string bad_digit = good[1];
    // Index 11 is column 12 in the message, as columns count from 1. A record that cannot be
    // decoded gives no data, so its 16 addresses are reported missing as well.
    bad_digit[11] = 'G';
    std::string start_code = good[0];
    start_code[0] = ';';
    std::string short_length = good[1];
    // The old checksum no longer fits the new length either, but the mismatch of the length is the
    // one problem expected for the line.
    short_length.replace(1, 2, "0F");
    // Cuts off the final CR LF, which leaves the end record at the very end of the text.
    const std::string without_final_line_end = join(good).substr(0, join(good).size() - 2);
    Texts moved_to_64k;
    for (unsigned at = 0; at < DIGITAL_IMAGE_SIZE; at += 16) {
        char text[100];
        std::snprintf(text, sizeof text,
                      "line %u: data at %08X is outside the image (extended linear address "
                      "record on line 1)",
                      at / 16 + 2, 0x10000 + at);
        moved_to_64k.push_back(text);
    }
    // With all the data outside, the gap is the whole image and is reported once, as one range,
    // after the messages about lines.
    moved_to_64k.push_back("addresses 0000 to 00FF are missing: no data record gives them");

    // The record shifted by one address covers 0031 to 0040: 0040 collides with the record on the
    // next line, and 0030 is left without data. In the case of a segment base moving part of a
    // record, 0xE8 + 0x10 is 0xF8, so the 16 bytes cover 00F8 to 0107. The part up to 00FF is
    // kept, the message names 0100 as the first address outside, and only 00F0 to 00F7 are
    // missing.
    const struct {
        const char* what;
        std::string text;
        // In the order of reporting: problems with a line come first, then what is found missing
        // once the text has been read.
        Texts expected;
    } cases[] = {
        {"one changed data digit",
         join(with_line(good, 2, changed_digit)),
         {"line 3: record checksum is B1, expected B0"}},
        {"a wrong record checksum",
         join(with_line(good, 4, bad_checksum)),
         {"line 5: record checksum is C4, expected C3"}},
        {"a missing record",
         join(erased(good, 3)),
         {"addresses 0030 to 003F are missing: no data record gives them"}},
        {"a duplicated record",
         join(inserted(good, 2, good[1])),
         {"line 3: addresses 0010 to 001F were already given on line 2"}},
        {"a record shifted by one address",
         join(with_line(good, 3, record(0x31, slice(0x30, 16)))),
         {"line 5: address 0040 was already given on line 4",
          "address 0030 is missing: no data record gives it"}},
        {"a record reaching beyond the image",
         join(with_line(good, 15, record(0xF8, slice(0xF0, 16)))),
         {"line 16: addresses 0100 to 0107 are beyond the image, which ends at 00FF",
          "addresses 00F0 to 00F7 are missing: no data record gives them"}},
        {"trailing garbage",
         join(good) + "junk\r\n",
         {"line 18: text after the end-of-file record on line 17"}},
        {"a second end record",
         join(good) + ":00000001FF\r\n",
         {"line 18: text after the end-of-file record on line 17"}},
        {"an end record before the last data",
         join(inserted(good, 8, ":00000001FF")),
         {"line 10: text after the end-of-file record on line 9",
          "addresses 0080 to 00FF are missing: no data record gives them"}},
        {"no end record", join(erased(good, 16)), {"no end-of-file record (:00000001FF)"}},
        {"no line end after the end record",
         without_final_line_end,
         {"line 17: the file ends without a line end"}},
        {"a wrong start code",
         join(with_line(good, 0, start_code)),
         {"line 1: start code is ';', expected ':'",
          "addresses 0000 to 000F are missing: no data record gives them"}},
        {"a letter that is no digit",
         join(with_line(good, 1, bad_digit)),
         {"line 2, column 12: 'G' is not a hexadecimal digit",
          "addresses 0010 to 001F are missing: no data record gives them"}},
        {"a blank in a record",
         join(with_line(good, 1, ": " + good[1].substr(1))),
         {"line 2, column 2: ' ' is not a hexadecimal digit",
          "addresses 0010 to 001F are missing: no data record gives them"}},
        {"a digit missing",
         join(with_line(good, 1, good[1].substr(0, 42))),
         {"line 2: odd number of hexadecimal digits (41)",
          "addresses 0010 to 001F are missing: no data record gives them"}},
        {"a record length that does not match the data",
         join(with_line(good, 1, short_length)),
         {"line 2: record length is 0F (15 data bytes), but the record holds 16 data bytes",
          "addresses 0010 to 001F are missing: no data record gives them"}},
        {"an extended linear address record moving the data to 0x10000",
         join(inserted(good, 0, record(0, {0x00, 0x01}, 4))), moved_to_64k},
        {"an extended segment address record moving the data by 0x10",
         join(inserted(good, 0, record(0, {0x00, 0x01}, 2))),
         {"line 17: data at 00000100 is outside the image (extended segment address record on "
          "line 1)",
          "addresses 0000 to 000F are missing: no data record gives them"}},
        {"a segment base moving part of a record past the image",
         join(inserted(with_line(good, 15, record(0xE8, slice(0xF0, 16))), 15,
                       record(0, {0x00, 0x01}, 2))),
         {"line 17: data at 00000100 is outside the image (extended segment address record on "
          "line 16)",
          "addresses 00F0 to 00F7 are missing: no data record gives them"}},
        {"an address record of the wrong length",
         join(inserted(good, 0, record(0, {0x00}, 4))),
         {"line 1: extended linear address record has record length 01, expected 02"}},
        {"an address record with an address",
         join(inserted(good, 0, record(0x10, {0x00, 0x00}, 2))),
         {"line 1: extended segment address record has address 0010, expected 0000"}},
        {"a start address record of the wrong length",
         join(inserted(good, 16, record(0, {0x00, 0x00}, 5))),
         {"line 17: start linear address record has record length 02, expected 04"}},
        {"a record of type 06",
         join(inserted(good, 0, record(0, {}, 6))),
         {"line 1: record type is 06; only types 00 to 05 are allowed"}},
        {"a record of type FF",
         join(inserted(good, 3, record(0, {0x00, 0x00}, 0xFF))),
         {"line 4: record type is FF; only types 00 to 05 are allowed"}},
        {"a data record without data",
         join(inserted(good, 5, ":0000A00060")),
         {"line 6: empty data record"}},
        {"an empty line", join(inserted(good, 4, "")), {"line 5: empty line"}},
        {"a CR without LF",
         join(with_line(good, 0, good[0] + "\r")),
         {"line 1, column 44: carriage return without a line feed",
          "addresses 0000 to 000F are missing: no data record gives them"}},
        {"a CR as a line of its own",
         join(inserted(good, 3, "\r")),
         {"line 4, column 1: carriage return without a line feed"}},
        {"a CR after the final CR LF",
         join(good) + "\r",
         {"line 18, column 1: carriage return without a line feed"}},
        {"a CR after the final line end, then a line end",
         join(good, "\n") + "\r\r\n",
         {"line 18, column 1: carriage return without a line feed"}},
        {"a CR ending the file",
         without_final_line_end + "\r",
         {"line 17, column 12: carriage return without a line feed",
          "no end-of-file record (:00000001FF)"}},
        {"an end record with an address",
         join(with_line(good, 16, ":00001001EF")),
         {"line 17: end-of-file record has address 0010, expected 0000"}},
        {"an end record with data",
         join(with_line(good, 16, ":0100000100FE")),
         {"line 17: end-of-file record has record length 01, expected 00"}},
        {"a record cut short",
         join(with_line(good, 16, ":00000001")),
         {"line 17: record has 4 bytes; the shortest (length, address, type, checksum) has 5",
          "no end-of-file record (:00000001FF)"}},
    };
    // The cases are independent, and a mismatch does not keep the later ones from running.
    for (const auto& c : cases) {
        EXPECT_EQ(problems_of(c.text), c.expected) << c.what;
    }
}

// Start address records are no problem, but the reader lists their lines so that a caller can
// mention them. They do not count as data records.
TEST(HexReader, NotesTheStartAddressRecordsItIgnores) {
    Lines lines = inserted(example_lines(), 16, record(0, {0x00, 0x00, 0x00, 0x00}, 5));
    lines = inserted(lines, 0, record(0, {0xF0, 0x00, 0xFF, 0xF0}, 3));
    Problems problems;
    const HexImage image = read_text(join(lines), problems);
    EXPECT_EQ(problem_texts(problems), Texts{});
    EXPECT_EQ(image.start_record_lines, (std::vector<int>{1, 18}));
    EXPECT_EQ(image.data_records, 16);
    EXPECT_EQ(image.end_record_line, 19);

    // Without such records the list stays empty.
    Problems none;
    EXPECT_EQ(read_text(join(example_lines()), none).start_record_lines, std::vector<int>{});
}

// Each problem carries its place apart from its text: the line of the file, or
// the image address it is about.
TEST(HexReader, GivesEachProblemItsPlace) {
    const Lines good = example_lines();
    std::string bad_digit = good[1];
    bad_digit[11] = 'G';
    std::string with_nul = join(good);
    with_nul[50] = '\0';
    const struct {
        const char* what;
        std::string text;
        // 0 where the problem belongs to no single line, as with missing data; real lines start at
        // 1.
        int line;
        int offset;
    } cases[] = {
        {"a wrong record checksum", join(with_line(good, 4, good[4].substr(0, 41) + "00")), 5, -1},
        {"a letter that is no digit", join(with_line(good, 1, bad_digit)), 2, -1},
        {"a duplicated record", join(inserted(good, 2, good[1])), 3, 0x10},
        {"a missing record", join(erased(good, 3)), 0, 0x30},
        {"data moved outside", join(inserted(good, 0, record(0, {0x00, 0x01}, 4))), 2, -1},
        {"a byte that is not text", with_nul, 2, -1},
        {"no end record", join(erased(good, 16)), 0, -1},
    };
    for (const auto& c : cases) {
        Problems problems;
        read_text(c.text, problems);
        // Stops the test before problems[0] is read from an empty list.
        ASSERT_FALSE(problems.empty()) << c.what;
        // Only the first problem is checked. The bad digit, for one, also leaves addresses
        // missing, which is a second problem with a place of its own.
        EXPECT_EQ(problems[0].line, c.line) << c.what;
        EXPECT_EQ(problems[0].offset, c.offset) << c.what;
        EXPECT_EQ(problems[0].field, "") << c.what;
    }
}

// Such inputs must give a single message about the file as a whole, not a flood of complaints
// about lines or missing addresses. The oversized text consists only of line ends, so the expected
// message also shows that its size is reported instead of its empty lines.
TEST(HexReader, RefusesWhatIsNotIntelHexWithOneMessage) {
    std::string with_nul = join(example_lines());
    with_nul[50] = '\0';
    const struct {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"an empty file", "", "the file is empty; it is not an Intel HEX file"},
        {"a NUL byte", with_nul,
         "byte offset 50 (line 2): byte 00 is not text; this is not an Intel HEX file"},
        {"a byte-order mark", "\xEF\xBB\xBF" + join(example_lines()),
         "byte offset 0 (line 1): byte EF is not text; this is not an Intel HEX file"},
        {"a file past the size bound", std::string(HEX_FILE_LIMIT + 1, '\n'),
         "the file is larger than 65536 bytes; it is not a calibration HEX file (one is 733 "
         "bytes)"},
    };
    for (const auto& c : cases) {
        Problems problems;
        const HexImage image = read_text(c.text, problems);
        EXPECT_EQ(problem_texts(problems), Texts{c.expected}) << c.what;
        // A refused text must not pass for a complete image.
        EXPECT_FALSE(image.complete) << c.what;
    }
}

// Each line of the prose has a wrong start code, so 500 lines give far more problems than the
// reader collects before it stops.
TEST(HexReader, StopsReportingATextThatIsNoHexFile) {
    std::string prose;
    for (int i = 0; i < 500; ++i) {
        prose += "This is a letter, not a calibration file.\n";
    }
    Problems problems;
    const HexImage image = read_text(prose, problems);
    // The one beyond the bound is the closing message that says where reading stopped. An unequal
    // count ends the test here, before front() and back() are used.
    ASSERT_EQ(problems.size(), MAX_READ_PROBLEMS + 1);
    EXPECT_EQ(problems.front().text, "line 1: start code is 'T', expected ':'");
    EXPECT_EQ(problems.back().text, "too many problems; reading stopped at line 20");
    EXPECT_FALSE(image.complete);
}

// The file is four times the bound, yet reading succeeds and raises no problem at this stage. The
// one byte past HEX_FILE_LIMIT is what lets read_intel_hex tell an oversized file from one of
// exactly the permitted size.
TEST(HexFile, ReadsNoMoreThanTheBound) {
    TempDir dir;
    write_bytes(dir / "BIG.HEX", std::string(4 * HEX_FILE_LIMIT, ':'));
    std::vector<unsigned char> data;
    Problems problems;
    EXPECT_TRUE(read_hex_file((dir / "BIG.HEX").c_str(), data, problems));
    EXPECT_EQ(data.size(), HEX_FILE_LIMIT + 1);
    EXPECT_EQ(problem_texts(problems), Texts{});
}

// The file is created in lower case and asked for in upper case. Where the file system ignores
// case the plain name already matches; elsewhere the reader has to find the other spelling.
TEST(HexFile, FindsTheFileWhateverTheCaseOfItsName) {
    TempDir dir;
    write_bytes(dir / "pt4471.hex", join(example_lines()));
    std::vector<unsigned char> data;
    Problems problems;
    EXPECT_TRUE(read_hex_file((dir / "PT4471.HEX").c_str(), data, problems));
    EXPECT_EQ(std::string(data.begin(), data.end()), join(example_lines()));
}

// A missing file and a directory of that name fail with different messages, each naming the path
// as it was passed in.
TEST(HexFile, NamesAFileItCannotRead) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "A.HEX");
    const std::string missing = dir / "MISSING.HEX";
    const std::string directory = dir / "A.HEX";
    std::vector<unsigned char> data;
    Problems problems;
    EXPECT_FALSE(read_hex_file(missing.c_str(), data, problems));
    EXPECT_FALSE(read_hex_file(directory.c_str(), data, problems));
    // Both calls share one list, so this also checks that the second adds to it and keeps the
    // first message.
    EXPECT_EQ(problem_texts(problems), (Texts{"cannot open " + missing,
                                              "cannot read " + directory + ": it is a directory"}));
}

} // namespace
} // namespace morbelt
