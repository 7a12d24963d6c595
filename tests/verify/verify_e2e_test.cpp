// Runs of the built morbelt-verify command in scratch directories.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fingerprint/sha256.h"
#include "support/examples.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "verify/verify_test_support.h"

namespace morbelt {
namespace {

using testing::example;
using testing::read_bytes;
using testing::run_program;
using testing::RunResult;
using testing::TempDir;
using testing::write_bytes;
using verify_test::example_bytes;
using verify_test::example_lines;
using verify_test::join;
using verify_test::Lines;
using verify_test::record;
using verify_test::records_of;

// Checks the finished command from outside: a test fills its own temporary directory, starts the
// program with that directory as its working directory, and compares exit status and printed text
// with literals. The input files come from the stored example pair, from HEX records built or
// altered in memory, or from a run of morbelt in the same directory, which then has to come before
// the run under test. Exit status 0 stands for verified, 1 for a failed check or read, and 2 for a
// command line that is refused. Several tests also compare the directory's file names before and
// after, because the command is expected to leave no file behind in those runs.
RunResult verify(const TempDir& dir, const std::vector<std::string>& args) {
    return run_program(MORBELT_VERIFY_EXE, args, dir.path);
}

// A set is sorted, so two snapshots compare equal whatever order the directory iterator yields. It
// holds names alone: a file added or removed shows up, rewritten contents do not.
std::set<std::string> entries(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The digital dump of a run log, with the log's CR LF read as LF.
std::string digital_dump_of_log(const std::string& log) {
    // Both marker texts have to be in the log. The first one belongs to the dump, the second ends
    // it and is left out. Without the first, substr throws std::out_of_range, so the calling test
    // fails instead of comparing some other text.
    const std::size_t start = log.find("--------- Digital Coeffs Generated: ---------");
    const std::size_t end = log.find("Converting from little to big endian");
    std::string dump = log.substr(start, end - start);
    // Erasing one character at the match removes the CR and leaves the LF in its place, so the
    // next search can go on from the same index: "a\r\nb" matches at 1 and becomes "a\nb".
    for (std::size_t at = dump.find("\r\n"); at != std::string::npos; at = dump.find("\r\n", at)) {
        dump.erase(at, 1);
    }
    return dump;
}

// Compares the whole report at once, so the order of its sections counts as much as their wording.
// The dump is taken from the log of the same morbelt run, which ties the two programs' formatting
// together.
TEST(MorbeltVerify, VerifiesTheFileMorbeltWroteAndShowsTheLogsDump) {
    TempDir dir;
    write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
    write_bytes(dir / "PT4471.CRT", example("PT4471.CRT"));
    // Fatal on failure, since the HEX file and the log that the rest of the test reads come from
    // this run.
    ASSERT_EQ(run_program(MORBELT_EXE, {"PT4471"}, dir.path).exit_status, 0);
    // Taken after morbelt has written its files, so the comparison at the end sees just what the
    // verify run adds or removes.
    const std::set<std::string> files = entries(dir);

    const RunResult run = verify(dir, {"PT4471.HEX", "PT4471"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(
        run.output,
        "Records: 16 data records give bytes 0000 to 00FF once each; end-of-file record "
        "on line 17\n"
        "Image checksum: 3A, correct\n"
        "Fixed fields: correct\n"
        "Calibration date: 15 Mar 2026\n" +
            digital_dump_of_log(read_bytes(dir / "PT4471.LOG")) +
            "Matches PT4471.CRF/PT4471.CRT\n"
            "Accuracy against PT4471.CRF/PT4471.CRT: pass\n"
            "  Pressure error: 0.00021 units, 1.05e-06 % FS, at T = 5.375, P = 20000\n"
            "  Pressure rounding bound: 0.00284 units, 1.42e-05 % FS; tolerance 0.01 % FS\n"
            "  Temperature error: 0.000185, at T = 125\n"
            "  Temperature rounding bound: 0.00056; tolerance 0.01\n"
            "  Grid: 41 temperatures by 41 pressures over the rated range\n"
            "SHA-256: " +
            sha256_hex(sha256_of(testing::example_hex().data(), testing::example_hex().size())) +
            "\n"
            "PT4471.HEX: verified\n");
    EXPECT_EQ(entries(dir), files);
}

// Runs one table of failing inputs against files written once. Expected lines are looked up
// singly, so a case lists the lines that matter to it, while the verdict has to be the last line
// of the report.
TEST(MorbeltVerify, ReportsDamageAndDifferencesWithExitStatusOne) {
    Lines damaged = example_lines();
    // A record's data starts at character 9, after the colon and the length, address and type
    // digits. In the third record these four digits are bytes 0x20 and 0x21. 378D becomes 378E, so
    // the byte sum rises by one and both checksums should fall by one: B1 to B0 for the record, 3A
    // to 39 for the image. With the wrong fixed field that makes three errors.
    damaged[2].replace(9, 4, "378E"); // in PCal Scale Alt
    std::string other_crf = example("PT4471.CRF");
    // The serial number is raised by one in both coefficient files, so the two still agree with
    // each other and differ from the image. The byte sum rises by one with it, which is why the
    // image checksum is the second differing field, 39 against 3A.
    other_crf.replace(0, 6, "20A518");
    std::string other_crt = example("PT4471.CRT");
    other_crt.replace(0, 6, "20A518");

    // The rows move from a readable image with wrong contents to files that give no image. Where
    // reading the HEX file stops at once, the verdict counts a single error.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> lines; // each must be a whole line of the output
        std::string verdict;
    } cases[] = {
        {{"DAMAGED.HEX"},
         {"error: line 3: record checksum is B1, expected B0",
          "error: offset 0xFF (Checksum): image checksum is 3A, expected 39",
          "error: offset 0x20 (PCal Scale Alt): 37 8E 34 66, expected 37 8D 34 66",
          "PCal Scale Alt = 1.69521e-05"}, // the dump shows what the file holds
         "DAMAGED.HEX: FAILED, 3 errors"},
        {{"PT4471.HEX", "OTHER"},
         {"Differs from OTHER.CRF/OTHER.CRT in 2 fields:",
          "error: offset 0x04 (Serial Number): file has 0D20A517, OTHER.CRF/OTHER.CRT give "
          "0D20A518",
          "error: offset 0xFF (Checksum): file has 3A, OTHER.CRF/OTHER.CRT give 39"},
         "PT4471.HEX: FAILED, 2 errors"},
        {{"PT4471.HEX", "MISSING.CRF"},
         {"error: Failed to open MISSING.CRF"},
         "PT4471.HEX: FAILED, 1 error"},
        {{"BINARY.HEX"},
         {"error: byte offset 0 (line 1): byte 7F is not text; this is not an Intel HEX file"},
         "BINARY.HEX: FAILED, 1 error"},
        {{"HUGE.HEX"},
         {"error: the file is larger than 65536 bytes; it is not a calibration HEX file (one is "
          "733 bytes)"},
         "HUGE.HEX: FAILED, 1 error"},
        {{"EMPTY.HEX"},
         {"error: the file is empty; it is not an Intel HEX file"},
         "EMPTY.HEX: FAILED, 1 error"},
        {{"NONE.HEX"}, {"error: cannot open NONE.HEX"}, "NONE.HEX: FAILED, 1 error"},
    };
    TempDir dir;
    write_bytes(dir / "PT4471.HEX", join(example_lines()));
    write_bytes(dir / "DAMAGED.HEX", join(damaged));
    write_bytes(dir / "OTHER.CRF", other_crf);
    write_bytes(dir / "OTHER.CRT", other_crt);
    // The literal is split after \x7F because a hex escape takes as many hex digits as follow, and
    // the E of ELF is one. The explicit length covers the seven bytes written here; the zero bytes
    // after them need the count and character constructor, as a C string would end at the first.
    write_bytes(dir / "BINARY.HEX", std::string("\x7F"
                                                "ELF\x02\x01\x01",
                                                7) +
                                        std::string(500, '\0'));
    // 16 MiB, far over the limit of 65536 bytes that the message names. The 733 bytes in that
    // message are 16 data lines of 45 characters and an end-of-file line of 13, two line-end
    // characters included in each.
    write_bytes(dir / "HUGE.HEX", std::string(16 * 1024 * 1024, ':'));
    write_bytes(dir / "EMPTY.HEX", "");
    const std::set<std::string> files = entries(dir);
    for (const auto& c : cases) {
        const RunResult run = verify(dir, c.args);
        EXPECT_EQ(run.exit_status, 1) << c.args[0];
        for (const std::string& line : c.lines) {
            // The newline put before the output lets its first line match too. With a newline on
            // both sides of the expected text, a longer line that merely contains it does not
            // count.
            EXPECT_NE(("\n" + run.output).find("\n" + line + "\n"), std::string::npos)
                << line << "\nin:\n"
                << run.output;
        }
        const std::string last = "\n" + c.verdict + "\n";
        // The min keeps the start position from wrapping below zero when the output is shorter
        // than the expected ending. The whole output is then compared and printed, and the test
        // fails without an exception.
        EXPECT_EQ(run.output.substr(run.output.size() - std::min(run.output.size(), last.size())),
                  last)
            << run.output;
    }
    // Failed runs, too, must leave the directory as it was.
    EXPECT_EQ(entries(dir), files);
}

// What HEX tools and programmers add, an extended linear address record of
// base 0 and a start address record, changes nothing but the records line.
TEST(MorbeltVerify, ReportsACopyWithAddressAndStartRecordsAsTheOriginal) {
    TempDir dir;
    write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
    write_bytes(dir / "PT4471.CRT", example("PT4471.CRT"));
    write_bytes(dir / "PT4471.HEX", join(example_lines()));
    Lines copy = records_of(example_bytes(), 32);
    copy.insert(copy.begin(), ":020000040000FA");
    // Inserted before the last element, because the end-of-file record has to stay last. Type 5 is
    // a start linear address record.
    copy.insert(copy.end() - 1, record(0, {0x00, 0x00, 0x12, 0x34}, 5));
    // Joined with a bare LF, so the copy differs from the other file in its line ends as well.
    write_bytes(dir / "COPY.HEX", join(copy, "\n"));

    const RunResult original = verify(dir, {"PT4471.HEX", "PT4471"});
    const RunResult run = verify(dir, {"COPY.HEX", "PT4471"});
    // The report on the first file serves as the expected text for the copy, so a failure here
    // ends the test before anything is cut from it.
    ASSERT_EQ(original.exit_status, 0) << original.output;
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const std::string original_records =
        "Records: 16 data records give bytes 0000 to 00FF once each; end-of-file record on line "
        "17\n";
    const std::string records = "Records: 8 data records give bytes 0000 to 00FF once each; "
                                "end-of-file record on line 11; start address record ignored "
                                "(line 10)\n";
    // Fatal, because the comparison below drops this many characters from the front unseen. The
    // check on the tail does the same for the end.
    ASSERT_EQ(original.output.substr(0, original_records.size()), original_records);
    // The fingerprint is of each file's own bytes.
    const auto fingerprint = [&dir](const char* name) {
        const std::string bytes = read_bytes(dir / name);
        return "SHA-256: " + sha256_hex(sha256_of(bytes.data(), bytes.size())) + "\n";
    };
    const std::string tail = fingerprint("PT4471.HEX") + "PT4471.HEX: verified\n";
    ASSERT_EQ(original.output.substr(original.output.size() - tail.size()), tail);
    // Puts the copy's own records line, fingerprint and file name around the middle of the first
    // report. All between these, from the image checksum to the accuracy section, must be the same
    // to the byte.
    EXPECT_EQ(run.output, records +
                              original.output.substr(original_records.size(),
                                                     original.output.size() -
                                                         original_records.size() - tail.size()) +
                              fingerprint("COPY.HEX") + "COPY.HEX: verified\n");
}

// A date that is no calendar date is shown as a warning; the exit status stays 0.
TEST(MorbeltVerify, WarnsOfADateThatIsNoDate) {
    std::vector<std::uint8_t> bytes = example_bytes();
    std::fill(bytes.begin() + 0x10, bytes.begin() + 0x14, 0);
    // The cleared bytes were 20 26 03 15, the date's digits two to a byte. Their sum, 5E, is added
    // to the checksum byte, 3A to 98, so the image total stays as it was and the date remains the
    // one thing to report. The cast keeps the result modulo 256.
    bytes[0xFF] = static_cast<std::uint8_t>(bytes[0xFF] + 0x20 + 0x26 + 0x03 + 0x15);
    TempDir dir;
    write_bytes(dir / "NODATE.HEX", join(records_of(bytes, 16)));
    const RunResult run = verify(dir, {"NODATE.HEX"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("\nwarning: offset 0x10 (Calibration Date): 00000000 is not a "
                              "calendar date (all digits zero: the date line's month was not "
                              "recognised)\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\nCalibration Date = 00000000\n"), std::string::npos);
    // Starting the search two characters from the end passes over the final newline, so rfind
    // finds the one before the last line and the comparison covers that whole line.
    EXPECT_EQ(run.output.substr(run.output.rfind('\n', run.output.size() - 2)),
              "\nNODATE.HEX: verified, 1 warning\n");
}

// The two commands word a failed read alike.
TEST(MorbeltVerify, ReportsAFailedReadAsMorbeltDoes) {
    // The CRT file is left out on purpose; it is the file both programs then fail to open.
    TempDir dir;
    write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
    write_bytes(dir / "PT4471.HEX", join(example_lines()));
    const RunResult morbelt = run_program(MORBELT_EXE, {"PT4471"}, dir.path);
    const std::string line = "Failed to open PT4471.CRT\n";
    ASSERT_NE(morbelt.output.find("\n" + line), std::string::npos) << morbelt.output;
    // Clears away a log of the morbelt run so that it is not there for the verify run. The call
    // does nothing when no such file exists.
    std::filesystem::remove(dir.path / "PT4471.LOG");

    const RunResult run = verify(dir, {"PT4471.HEX", "PT4471"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.output.find("\nerror: " + line), std::string::npos) << run.output;
}

// Files that morbelt converts without a word, which the reading notes fail:
// one line each, after the comparison, and the verdict counts them as the
// inputs mode says.
TEST(MorbeltVerify, FailsAFileWhoseInputsTheReadersTookOtherwise) {
    // A unit after the span: the image is right, only the line is not.
    std::string crf = example("PT4471.CRF");
    // Searching with the newline finds a line that ends in 20000. Five characters are replaced, so
    // the newline stays and the later lines keep their numbers.
    crf.replace(crf.find("20000\n"), 5, "20000 kPa");
    std::string crt = example("PT4471.CRT");
    crt.replace(crt.find("3.555555555556e-05"), 2, "3,");
    TempDir dir;
    write_bytes(dir / "PT4471.CRF", crf);
    write_bytes(dir / "PT4471.CRT", crt);
    ASSERT_EQ(run_program(MORBELT_EXE, {"PT4471"}, dir.path).exit_status, 1);
    // The CRT's decimal comma fails the read; with the CRF's unit alone,
    // morbelt converts.
    write_bytes(dir / "PT4471.CRT", example("PT4471.CRT"));
    // This run writes the HEX file used by the cases below. It comes from the CRF with the unit in
    // it, which shows that the unit does not alter the image.
    ASSERT_EQ(run_program(MORBELT_EXE, {"PT4471"}, dir.path).exit_status, 0);
    const std::string matches = "\nMatches PT4471.CRF/PT4471.CRT\n";
    const std::string note = "error: CRF line 28: read as 20000 from '20000 kPa'; ' kPa' is "
                             "ignored (only the number belongs on the line)\n";
    // The same input note under different modes: enforced by default, printed but without effect
    // on the exit status with report, and not made with off. The last row gives no NAME, so there
    // are no coefficient files to have notes on.
    const struct {
        std::vector<std::string> args;
        int status;
        bool noted;
        std::string verdict; // the report's last line
    } cases[] = {
        {{"PT4471.HEX", "PT4471"}, 1, true, "PT4471.HEX: FAILED, 1 error\n"},
        {{"--inputs=report", "PT4471.HEX", "PT4471"},
         0,
         true,
         "PT4471.HEX: verified, 1 input error not enforced\n"},
        {{"--inputs", "off", "PT4471.HEX", "PT4471"}, 0, false, "PT4471.HEX: verified\n"},
        {{"PT4471.HEX"}, 0, false, "PT4471.HEX: verified\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = verify(dir, c.args);
        EXPECT_EQ(run.exit_status, c.status) << c.args[0];
        // The notes follow the comparison, one a line.
        EXPECT_EQ(run.output.find(matches + note) != std::string::npos, c.noted) << run.output;
        EXPECT_EQ(run.output.find("kPa") != std::string::npos, c.noted) << run.output;
        // Fatal, since the subtraction on the next line would wrap around for an output shorter
        // than the verdict.
        ASSERT_GE(run.output.size(), c.verdict.size()) << run.output;
        EXPECT_EQ(run.output.substr(run.output.size() - c.verdict.size()), c.verdict) << run.output;
    }

    // A failed read gets its cause after morbelt's own words.
    write_bytes(dir / "PT4471.CRT", crt);
    const RunResult failed = verify(dir, {"PT4471.HEX", "PT4471"});
    EXPECT_EQ(failed.exit_status, 1);
    // The reason in brackets joins morbelt's message on one line. The notes still follow after the
    // failed read, the one on the CRF before the one on the CRT.
    EXPECT_NE(failed.output.find("\nerror: Inconsistent data value in line 6 of PT4471.CRT (CRT "
                                 "line 6: read as 3 from '3,555555555556e-05'; "
                                 "',555555555556e-05' is ignored (a decimal comma?))\n" +
                                 note + "error: CRT line 6: read as 3"),
              std::string::npos)
        << failed.output;
    std::string long_comment = example("PT4471.CRF");
    long_comment.replace(long_comment.find("Rig 2"), 5, "Rig 2 of the calibration lab");
    write_bytes(dir / "PT4471.CRF", long_comment);
    const RunResult split = verify(dir, {"PT4471.HEX", "PT4471"});
    EXPECT_NE(split.output.find("\nerror: Inconsistent data value in line 29 of PT4471.CRF (CRF "
                                "line 3 is 45 characters and was read as two lines, so every "
                                "later line moved down)\n"),
              std::string::npos)
        << split.output;
}

// Covers the command line alone. No A.HEX exists here, and a file that cannot be opened gives
// status 1, so status 2 shows that the arguments are judged before any file is opened. The rows
// also fix that options may follow the file name, that a value may come after "=" or as the next
// argument, and that --format does not take --help as its value.
TEST(MorbeltVerify, AnswersUsageHelpAndVersion) {
    const std::string usage = "Usage: morbelt-verify [OPTION]... FILE.HEX [NAME]\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string start;
    } cases[] = {
        {{}, 2, "morbelt-verify: no HEX file given\n" + usage},
        {{"A.HEX", "A", "B"}, 2, "morbelt-verify: too many arguments\n" + usage},
        {{"--check", "A.HEX"}, 2, "morbelt-verify: unknown option --check\n" + usage},
        {{"A.HEX", "-v"}, 2, "morbelt-verify: unknown option -v\n" + usage},
        {{"--format=xml", "A.HEX"}, 2, "morbelt-verify: unknown format xml\n" + usage},
        {{"--format", "xml", "A.HEX"}, 2, "morbelt-verify: unknown format xml\n" + usage},
        {{"A.HEX", "--format"}, 2, "morbelt-verify: --format needs a FORMAT\n" + usage},
        {{"--format=", "A.HEX"}, 2, "morbelt-verify: --format needs a FORMAT\n" + usage},
        {{"--format", "--help"}, 2, "morbelt-verify: --format needs a FORMAT\n" + usage},
        {{"--inputs", "strict", "A.HEX"},
         2,
         "morbelt-verify: unknown inputs mode strict\n" + usage},
        {{"A.HEX", "--inputs"}, 2, "morbelt-verify: --inputs needs a MODE\n" + usage},
        {{"--help=yes"}, 2, "morbelt-verify: --help takes no value\n" + usage},
        {{"--format=json"}, 2, "morbelt-verify: no HEX file given\n" + usage},
        {{"--format", "json"}, 2, "morbelt-verify: no HEX file given\n" + usage},
        {{"A.HEX", "A", "--format=json", "B"}, 2, "morbelt-verify: too many arguments\n" + usage},
        {{"--tolerance-p", "0", "A.HEX", "A"},
         2,
         "morbelt-verify: --tolerance-p needs a positive number, not 0\n" + usage},
        {{"--tolerance-p=-0.01", "A.HEX", "A"},
         2,
         "morbelt-verify: --tolerance-p needs a positive number, not -0.01\n" + usage},
        {{"--tolerance-t", "0.01C", "A.HEX", "A"},
         2,
         "morbelt-verify: --tolerance-t needs a positive number, not 0.01C\n" + usage},
        {{"--tolerance-t=nan", "A.HEX", "A"},
         2,
         "morbelt-verify: --tolerance-t needs a positive number, not nan\n" + usage},
        {{"A.HEX", "A", "--tolerance-t"},
         2,
         "morbelt-verify: --tolerance-t needs a UNITS\n" + usage},
        {{"--accuracy=strict", "A.HEX", "A"},
         2,
         "morbelt-verify: unknown accuracy mode strict\n" + usage},
        {{"--plot", "A.svg", "A.HEX"},
         2,
         "morbelt-verify: --plot needs NAME: the picture is of the accuracy against NAME.CRF "
         "and NAME.CRT\n" +
             usage},
        {{"--plot=A.svg", "--accuracy", "off", "A.HEX", "A"},
         2,
         "morbelt-verify: --plot needs the accuracy judgement, which --accuracy off skips\n" +
             usage},
        {{"--help"}, 0, usage},
        {{"--version"}, 0, std::string("morbelt-verify ") + MORBELT_VERSION + "\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const RunResult run = verify(dir, c.args);
        EXPECT_EQ(run.exit_status, c.status) << c.start;
        // Compares the beginning only; text after the usage line is left open.
        EXPECT_EQ(run.output.substr(0, c.start.size()), c.start);
    }
    // Holds for the --plot rows as well: a refused command line must not leave a picture.
    EXPECT_TRUE(entries(dir).empty());
}

} // namespace
} // namespace morbelt
