/*
 * Feeds altered copies of one matching CRF and CRT to the two readers and checks the status and
 * the record they leave. Both readers work on the same record: the CRF must be read first, since
 * the CRT is mostly compared with what the CRF stored and adds only a few fields of its own. A
 * test changes single lines by number, joins them into text and reads that from memory; the
 * fixture tests at the end go through real files and the shared log instead. A status is either a
 * named code or the number of the line that failed.
 */
#include "analog/read_crf.h"
#include "analog/read_crt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log_file.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

using testing::TempDir;
using Lines = std::vector<std::string>;

// A consistent pair of files, one entry per line (line 1 at index 0).
Lines crf_lines() {
    return {"20A517",
            "Pressure calibration",
            "Rig 2",
            "",
            "any text",
            "3.555555555556e-05",
            "2650.5",
            "",
            "",
            "3.555555555556e-05",
            "4120.25",
            "0.00127",
            "-0.000354",
            "0.0000218",
            "-0.00000041",
            "0.98731",
            "0.00442",
            "-0.000187",
            "0.0000035",
            "-0.0103",
            "0.000871",
            "-0.0000264",
            "0.00000052",
            "0.00261",
            "-0.000133",
            "0.0000047",
            "-0.00000009",
            "20000",
            "0",
            "-40",
            "125",
            "0",
            "20000",
            "15 Mar 2026",
            "PT20K-A absolute"};
}

Lines crt_lines() {
    return {"20A517",    "Temperature calibration",
            "",          "",
            "",          "3.555555555556e-05",
            "2650.5",    "",
            "",          "3.555555555556e-05",
            "4120.25",   "-0.24242",
            "1.00418",   "-0.00252",
            "0.0000189", "165",
            "0",         "-40",
            "125",       "0",
            "20000",     "15 Mar 2026",
            "PT20K-A"};
}

std::string join(const Lines& lines, const std::string& end = "\n") {
    std::string text;
    for (const auto& line : lines) {
        // The last line gets its end as well, so tests of a file without one cut it off again.
        text += line + end;
    }
    return text;
}

// A record whose every byte is 0x55, to show which fields a reader wrote.
AnalogCoeffs marked_record() {
    AnalogCoeffs record;
    std::memset(&record, 0x55, sizeof record);
    return record;
}

ReadStatus crf_from(const std::string& text, AnalogCoeffs& record) {
    TextIn in;
    text_open_memory(in, text.data(), text.size());
    return read_crf_lines(in, record);
}

ReadStatus crt_from(const std::string& text, AnalogCoeffs& record) {
    TextIn in;
    text_open_memory(in, text.data(), text.size());
    // The record must come from a CRF that passed, because the CRT lines are checked against its
    // fields.
    return read_crt_lines(in, record);
}

// The status of reading a CRF, then (when it passed) a CRT.
ReadStatus pair_status(const std::string& crf, const std::string& crt) {
    AnalogCoeffs record = marked_record();
    const ReadStatus status = crf_from(crf, record);
    // A failing CRF returns before the CRT is looked at, so tests that expect such a failure may
    // pass an empty CRT.
    return status != READ_OK ? status : crt_from(crt, record);
}

Lines without_last(Lines lines) {
    lines.pop_back();
    return lines;
}

Lines with(Lines lines, int number, const std::string& text) {
    // Numbers count from 1, as in the statuses. at() throws for a number past the end, and for 0
    // too, which wraps to the largest index.
    lines.at(static_cast<std::size_t>(number - 1)) = text;
    return lines;
}

TEST(Readers, ReadAConsistentPairIntoTheRecord) {
    AnalogCoeffs r = marked_record();
    ASSERT_EQ(crf_from(join(crf_lines()), r), READ_OK);
    ASSERT_EQ(crt_from(join(crt_lines()), r), READ_OK);
    // The serial number and the date keep their line feed; the type is cut to its first word and
    // loses "absolute".
    EXPECT_STREQ(r.serial_text, "20A517\n");
    EXPECT_EQ(r.m, 3.555555555556e-05);
    EXPECT_EQ(r.tf0, 2650.5);
    EXPECT_EQ(r.pf0, 4120.25);
    EXPECT_EQ(r.pc[0][0], 0.00127);
    EXPECT_EQ(r.pc[0][3], -0.00000041);
    EXPECT_EQ(r.pc[1][0], 0.98731);
    EXPECT_EQ(r.pc[3][3], -0.00000009);
    EXPECT_EQ(r.p_span, 20000.0);
    EXPECT_EQ(r.tc[0], -0.24242);
    EXPECT_EQ(r.tc[3], 0.0000189);
    EXPECT_EQ(r.t_span, 165.0);
    EXPECT_EQ(r.t_min, -40);
    EXPECT_EQ(r.t_max, 125);
    EXPECT_EQ(r.p_min, 0);
    EXPECT_EQ(r.p_max, 20000);
    EXPECT_STREQ(r.cal_date_text, "15 Mar 2026\n");
    EXPECT_STREQ(r.xducer_type, "PT20K-A");
    // The record began as 0x55 bytes, so zeros here prove that the reader cleared the rest of the
    // field.
    for (std::size_t i = std::strlen(r.xducer_type); i < sizeof r.xducer_type; ++i) {
        EXPECT_EQ(r.xducer_type[i], '\0');
    }
}

TEST(Readers, CrLfAndLfFilesReadAlike) {
    AnalogCoeffs lf = marked_record();
    AnalogCoeffs crlf = marked_record();
    ASSERT_EQ(crf_from(join(crf_lines()), lf), READ_OK);
    ASSERT_EQ(crf_from(join(crf_lines(), "\r\n"), crlf), READ_OK);
    // The CR must be gone from the stored text, or the exact comparison with a CRT of the other
    // kind would fail.
    EXPECT_STREQ(crlf.serial_text, lf.serial_text);
    EXPECT_STREQ(crlf.cal_date_text, lf.cal_date_text);
    EXPECT_EQ(std::memcmp(crlf.pc, lf.pc, sizeof lf.pc), 0);
    // A CR LF CRF matches an LF CRT and the other way round.
    EXPECT_EQ(crt_from(join(crt_lines()), crlf), READ_OK);
    EXPECT_EQ(pair_status(join(crf_lines()), join(crt_lines(), "\r\n")), READ_OK);
}

TEST(Readers, FileEndings) {
    const std::string crf = join(crf_lines());
    const std::string crt = join(crt_lines());
    struct Case {
        const char* name;
        std::string crf, crt;
        ReadStatus status;
    };
    const std::vector<Case> cases = {
        {"last lines without line feed", crf.substr(0, crf.size() - 1),
         crt.substr(0, crt.size() - 1), READ_OK},
        {"trailing Ctrl-Z", crf + "\x1a", crt + "\x1a\r\n", READ_OK},
        {"Ctrl-Z ends the file early", join(with(crf_lines(), 20, "\x1a")), crt,
         READ_TOO_FEW_LINES},
        {"CRF of 34 lines", join(without_last(crf_lines())), crt, READ_TOO_FEW_LINES},
        {"CRF and an empty line", crf + "\n", crt, READ_TOO_MANY_LINES},
        {"CRF and a blank", crf + " ", crt, READ_TOO_MANY_LINES},
        {"empty CRF", "", crt, READ_TOO_FEW_LINES},
        {"CRT of 22 lines", crf, join(without_last(crt_lines())), READ_TOO_FEW_LINES},
        {"CRT and an empty line", crf, crt + "\r\n", READ_TOO_MANY_LINES},
        // Its line 18, a pressure coefficient, is no T min of -40.
        {"CRF given as CRT", crf, crf, 18},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pair_status(c.crf, c.crt), c.status) << c.name;
    }
}

// One read takes at most 29 characters, line feed included. 57 characters and a line feed are 58,
// exactly two reads, and so shift the later lines by one just as 29 characters do.
TEST(Readers, LongLinesCountAsSeveralReads) {
    const std::string m = "3.555555555556e-05";
    // 28 characters before the line feed: one line.
    EXPECT_EQ(pair_status(join(with(crf_lines(), 1, std::string(28, '1'))),
                          join(with(crt_lines(), 1, std::string(28, '1')))),
              READ_OK);
    // 29 characters: the line feed is a line of its own, so every later line
    // counts one higher: line 10's test falls on the file's ninth line, line
    // 29's on the file's 28th, and the file's last line is one too many.
    const Lines shifted = with(crf_lines(), 1, std::string(29, '1'));
    EXPECT_EQ(pair_status(join(with(shifted, 9, "1")), ""), 10);
    EXPECT_EQ(pair_status(join(shifted), ""), 29);
    EXPECT_EQ(pair_status(join(with(shifted, 28, "0")), ""), READ_TOO_MANY_LINES);
    // 57 characters are two reads as well.
    EXPECT_EQ(pair_status(join(with(with(shifted, 28, "0"), 1, std::string(57, '1'))), ""),
              READ_TOO_MANY_LINES);
}

TEST(Readers, CrfLineTests) {
    struct Case {
        int line;
        const char* text;
        ReadStatus status;
    };
    const std::vector<Case> cases = {
        {10, "3.555555555557e-05", 10},
        {10, "0.00003555555555556", READ_OK},
        {10, "3.555555555556e-05 repeated", READ_OK},
        {29, "0.5", READ_OK},
        {29, "0.9", READ_OK},
        {29, "", READ_OK},
        {29, "none", READ_OK},
        {29, "3", 29},
        {29, "1", 29},
        {29, "-1", 29},
        {29, "1e5", 29},
        {29, "4294967296", 29},
        // Lines of the other kinds never fail.
        {1, "", READ_OK},
        {6, "garbage", READ_OK},
        {2, "\x01\x02\xff", READ_OK},
        {35, "", READ_OK},
    };
    for (const auto& c : cases) {
        AnalogCoeffs r = marked_record();
        Lines lines = with(crf_lines(), c.line, c.text);
        if (c.line == 6) {
            lines = with(lines, 10, "0"); // line 10 repeats line 6
        }
        EXPECT_EQ(crf_from(join(lines), r), c.status) << "line " << c.line << " '" << c.text << "'";
    }
}

TEST(Readers, CrtLineTests) {
    struct Case {
        int line;
        const char* text;
        ReadStatus status;
    };
    const std::vector<Case> cases = {
        {1, "20A517 ", 1},
        {1, "20a517", 1},
        {6, "0.00003555555555556", READ_OK},
        {6, "3.6e-05", 6},
        {7, "2650.50", READ_OK},
        {7, "2650.6", 7},
        {10, "3.555555555556E-05", READ_OK},
        {10, "3.555555555556e-06", 10},
        {11, "4120.2", 11},
        {17, "0", READ_OK},
        {17, "2", 17},
        {18, "-40.9", READ_OK},
        {18, "-41", 18},
        {19, "+125", READ_OK},
        {19, "125 C", READ_OK},
        {19, "126", 19},
        {20, "0", READ_OK},
        {20, "1", 20},
        {21, "20000.9", READ_OK},
        {21, "19999", 21},
        {22, "15  Mar 2026", 22},
        {22, "15 Mar 2026 ", 22},
        {23, "PT20K-A", READ_OK},
        {23, "  PT20K-A remark", READ_OK},
        {23, "PT20K-B", 23},
        {23, "", 23},
        // Lines that are not tested.
        {2, "anything", READ_OK},
        {12, "x", READ_OK},
        {16, "", READ_OK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pair_status(join(crf_lines()), join(with(crt_lines(), c.line, c.text))), c.status)
            << "line " << c.line << " '" << c.text << "'";
    }
}

TEST(Readers, RepeatedRealsWithinTheTolerance) {
    // Zero against a tiny value, and two notations of one value.
    Lines crf = with(with(crf_lines(), 7, "0"), 6, "0.000035");
    crf = with(crf, 10, "3.5e-5");
    Lines crt = with(with(crt_lines(), 7, "1e-30"), 6, "3.5e-5");
    crt = with(crt, 10, "0.000035");
    EXPECT_EQ(pair_status(join(crf), join(crt)), READ_OK);
    // Infinities of the same sign do not fail the check.
    crf = with(crf, 11, "1e400");
    // Both texts overflow to infinity. Infinity minus infinity is NaN, which a check built on the
    // difference has to let pass.
    crt = with(crt, 11, "2e400");
    EXPECT_EQ(pair_status(join(crf), join(crt)), READ_OK);
}

TEST(Readers, RangeLimitsKeepTheirLow16Bits) {
    AnalogCoeffs r = marked_record();
    // 40000 - 65536 is -25536 and 70000 - 65536 is 4464. 99999999999 first saturates to
    // 2147483647, whose low 16 bits are all ones.
    Lines crf = with(with(crf_lines(), 33, "40000"), 32, "70000");
    crf = with(crf, 30, "99999999999");
    ASSERT_EQ(crf_from(join(crf), r), READ_OK);
    EXPECT_EQ(r.p_max, -25536);
    EXPECT_EQ(r.p_min, 4464);
    EXPECT_EQ(r.t_min, -1); // low 16 bits of 2147483647
    // The CRT's full 32-bit value is compared with the stored 16-bit value.
    Lines crt = with(with(crt_lines(), 21, "40000"), 20, "4464");
    crt = with(crt, 18, "-1");
    EXPECT_EQ(crt_from(join(crt), r), 21);
    EXPECT_EQ(crt_from(join(with(crt, 21, "-25536")), r), READ_OK);
}

TEST(Readers, WordLinesOfWhiteSpaceOnlyMatch) {
    // Both first words are empty and therefore equal; an empty word against PT20K-A fails in
    // CrtLineTests.
    EXPECT_EQ(pair_status(join(with(crf_lines(), 35, "  \t")), join(with(crt_lines(), 23, " "))),
              READ_OK);
}

TEST(Readers, RecordAfterAFailure) {
    AnalogCoeffs r = marked_record();
    // Fields are written as their lines are read and are not undone on a failure, so a record is
    // complete only after READ_OK from both readers. Comparing with this copy shows what was left
    // alone.
    const AnalogCoeffs untouched = marked_record();
    // A failure at line 10 has written lines 1 to 7 only.
    ASSERT_EQ(crf_from(join(with(crf_lines(), 10, "1")), r), 10);
    EXPECT_STREQ(r.serial_text, "20A517\n");
    EXPECT_EQ(r.tf0, 2650.5);
    EXPECT_EQ(std::memcmp(&r.pf0, &untouched.pf0, sizeof r.pf0), 0);
    EXPECT_EQ(std::memcmp(r.pc, untouched.pc, sizeof r.pc), 0);

    // A CRF that ends after line 34 leaves the type as it was.
    r = marked_record();
    const Lines crf = crf_lines();
    ASSERT_EQ(crf_from(join(without_last(crf)), r), READ_TOO_FEW_LINES);
    EXPECT_STREQ(r.cal_date_text, "15 Mar 2026\n");
    EXPECT_EQ(std::memcmp(r.xducer_type, untouched.xducer_type, sizeof r.xducer_type), 0);

    // A CRT that ends after line 16 has written tc and t_span, nothing else.
    r = marked_record();
    ASSERT_EQ(crf_from(join(crf), r), READ_OK);
    const AnalogCoeffs after_crf = r;
    const Lines crt = crt_lines();
    // The CRF's fields serve only for comparison here and must come through the CRT read
    // unchanged.
    ASSERT_EQ(crt_from(join(Lines(crt.begin(), crt.begin() + 16)), r), READ_TOO_FEW_LINES);
    EXPECT_EQ(r.tc[2], -0.00252);
    EXPECT_EQ(r.t_span, 165.0);
    EXPECT_EQ(std::memcmp(r.pc, after_crf.pc, sizeof r.pc), 0);
    EXPECT_STREQ(r.xducer_type, after_crf.xducer_type);
}

// The frame around a read: files, the progress text and "Done".
class ReaderFiles : public ::testing::Test {
  protected:
    // Declared before log_path, which is built from it; members are initialised in this order.
    TempDir dir;
    std::string log_path = dir / "run.log";

    // Binary mode keeps the C library from altering line ends, so the tests see the CR LF that the
    // log really holds. log_file is global, hence the close after each test.
    void SetUp() override { log_file = std::fopen(log_path.c_str(), "wb"); }
    void TearDown() override { log_close(); }
    std::string log_text() {
        // The log is read back by name while still open, so buffered text must reach the file
        // first.
        std::fflush(log_file);
        return testing::read_bytes(log_path);
    }
};

TEST_F(ReaderFiles, ProgressTextAndDone) {
    const std::string crf = dir / "A.CRF";
    const std::string crt = dir / "A.CRT";
    testing::write_bytes(crf, join(crf_lines(), "\r\n"));
    testing::write_bytes(crt, join(with(crt_lines(), 7, "1")));
    AnalogCoeffs r = marked_record();
    EXPECT_EQ(read_crf(crf.c_str(), r), READ_OK);
    EXPECT_EQ(read_crt(crt.c_str(), r), 7);
    // A failed read leaves its log line open after the dots, without "Done" or a line end.
    EXPECT_EQ(log_text(), "Reading " + crf + " ... Done\r\nReading " + crt + " ... ");
}

TEST_F(ReaderFiles, MissingFileOrDirectoryDoesNotOpen) {
    AnalogCoeffs r = marked_record();
    const std::string missing = dir / "B.CRF";
    EXPECT_EQ(read_crf(missing.c_str(), r), READ_OPEN_FAILED);
    // On some systems fopen succeeds on a directory, so this must be caught apart from a missing
    // file.
    std::filesystem::create_directory(dir.path / "C.CRT");
    EXPECT_EQ(read_crt((dir / "C.CRT").c_str(), r), READ_OPEN_FAILED);
    // The name is logged before the open is tried. Neither attempt ends its line, so the two texts
    // run together.
    EXPECT_EQ(log_text(), "Reading " + missing + " ... Reading " + (dir / "C.CRT") + " ... ");
}

TEST_F(ReaderFiles, NamesAreMatchedIgnoringCase) {
    testing::write_bytes(dir / "unit.crf", join(crf_lines()));
    AnalogCoeffs r = marked_record();
    // On a file system that tells case apart, a plain open of UNIT.CRF would not find unit.crf.
    EXPECT_EQ(read_crf((dir / "UNIT.CRF").c_str(), r), READ_OK);
}

} // namespace
} // namespace morbelt
