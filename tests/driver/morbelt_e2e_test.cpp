// Runs of the built morbelt command in scratch directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Runs the command inside dir, so bare names in args are looked up, and outputs land, in the
// scratch directory.
testing::RunResult morbelt(const TempDir& dir, const std::vector<std::string>& args) {
    return run_program(MORBELT_EXE, args, dir.path);
}

// An input that could be opened is present, so the unchanged listing shows that the arguments are
// counted before any log or HEX is written.
TEST(MorbeltRun, WrongNumberOfArgumentsGivesOnlyTheUsage) {
    TempDir dir;
    write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
    // No argument and two arguments, either side of the one the command takes.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"PT4471", "PT4471"}}) {
        const auto run = morbelt(dir, args);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, "\nUsage: MORBELT filename\n");
        EXPECT_EQ(entries(dir), std::vector<std::string>{"PT4471.CRF"});
    }
}

TEST(MorbeltRun, ConvertsTheExample) {
    TempDir dir;
    write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
    write_bytes(dir / "PT4471.CRT", example("PT4471.CRT"));
    const auto run = morbelt(dir, {"PT4471.CRF"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output,
              BANNER + "Conversion Successful - Hex File Written\n" + std::string(40, '-') + "\n");
    EXPECT_EQ(read_bytes(dir / "PT4471.LOG"), fixture("PT4471.LOG"));
    EXPECT_EQ(read_bytes(dir / "PT4471.HEX"), fixture("PT4471.HEX"));
}

// Names of any case are found, and an existing HEX and log are rewritten in
// place of a second file beside them.
TEST(MorbeltRun, FindsAndRewritesFilesWhateverTheirCase) {
    TempDir dir;
    write_bytes(dir / "pt4471.crf", example("PT4471.CRF"));
    write_bytes(dir / "Pt4471.Crt", example("PT4471.CRT"));
    // Old content tells a rewrite from a second file: a new PT4471.HEX beside this one would leave
    // "old" here and lengthen the listing.
    write_bytes(dir / "pt4471.hex", "old");
    write_bytes(dir / "pt4471.log", "old");
    const auto run = morbelt(dir, {"PT4471"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // The comparison depends on order: "Pt4471.Crt" comes first because an upper-case P sorts
    // before a lower-case p.
    EXPECT_EQ(entries(dir),
              (std::vector<std::string>{"Pt4471.Crt", "pt4471.crf", "pt4471.hex", "pt4471.log"}));
    EXPECT_EQ(read_bytes(dir / "pt4471.hex"), fixture("PT4471.HEX"));
    // The same fixture as for upper-case files, so the log names files after the argument, not as
    // the directory spells them.
    EXPECT_EQ(read_bytes(dir / "pt4471.log"), fixture("PT4471.LOG"));
}

// One failing run: the files put into an empty directory, the argument, and the texts that must
// come out.
struct FailureCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // name, content
    std::string argument;
    std::string console; // between the banner and the prompt
    std::string log;     // after the header; empty: no log file
};

std::string crf_with(int line, const std::string& text) {
    return with_line(example("PT4471.CRF"), line, text);
}

// The CRF is read to its end before the CRT is tried, so a fault in the CRF leaves one "Reading"
// entry in the log and a fault in the CRT leaves two.
TEST(MorbeltRun, ReaderFailuresAreReportedOnTheConsoleAndInTheLog) {
    const std::string crf = example("PT4471.CRF");
    const std::string crt = example("PT4471.CRT");
    const std::string crf_done = "Reading PT4471.CRF ... Done\r\n";
    const std::vector<FailureCase> cases = {
        {"only NAME.crt",
         {{"PT4471.crt", crt}},
         "PT4471",
         "Failed to open PT4471.CRF\n",
         "Reading PT4471.CRF ... Failed to open file\r\n"},
        {"only NAME.CRF",
         {{"PT4471.CRF", crf}},
         "PT4471",
         "Failed to open PT4471.CRT\n",
         crf_done + "Reading PT4471.CRT ... Failed to open file\r\n"},
        {"CRF line 10",
         {{"PT4471.CRF", crf_with(10, "3.6e-05")}, {"PT4471.CRT", crt}},
         "PT4471",
         "Inconsistent data value in line 10 of PT4471.CRF\n",
         "Reading PT4471.CRF ... Inconsistent data value found in line 10\r\n"},
        {"CRF too short",
         {{"PT4471.CRF", crf.substr(0, crf.find("15 Mar"))}},
         "PT4471",
         "Not enough lines in PT4471.CRF\n",
         "Reading PT4471.CRF ... Not enough lines\r\n"},
        {"CRF too long",
         {{"PT4471.CRF", crf + "\n"}},
         "PT4471",
         "Too many lines in PT4471.CRF\n",
         "Reading PT4471.CRF ... Too many lines\r\n"},
        {"CRT line 23",
         {{"PT4471.CRF", crf_with(35, "PT20K-B")}, {"PT4471.CRT", crt}},
         "PT4471",
         "Inconsistent data value in line 23 of PT4471.CRT\n",
         crf_done + "Reading PT4471.CRT ... Inconsistent data value found in line 23\r\n"},
        {"several dots",
         {{"PT4471.CRF", crf}},
         "PT4471.v2.CRF",
         "Failed to open PT4471.CRT\n",
         crf_done + "Reading PT4471.CRT ... Failed to open file\r\n"},
        {"leading dot",
         {{".crf", crf}},
         ".PT4471",
         "Failed to open .CRT\n",
         "Reading .CRF ... Done\r\nReading .CRT ... Failed to open file\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& [name, content] : c.files) {
            write_bytes(dir / name, content);
        }
        const auto run = morbelt(dir, {c.argument});
        EXPECT_EQ(run.exit_status, 1) << c.name;
        EXPECT_EQ(run.output, BANNER + c.console + PROMPT) << c.name;
        // The same cut as the command's. Without a dot, find gives npos and substr keeps the whole
        // argument; for ".PT4471" the base is empty and the log is ".LOG".
        std::string base = c.argument.substr(0, c.argument.find('.'));
        EXPECT_EQ(read_bytes(dir / (base + ".LOG")), LOG_HEADER + c.log) << c.name;
        EXPECT_FALSE(fs::exists(dir.path / (base + ".HEX"))) << c.name;
    }
}

// With only one of the inputs present a log is still expected, as in the cases above; with
// neither, an earlier log must survive untouched.
TEST(MorbeltRun, WithoutEitherFileNoLogIsWritten) {
    TempDir dir;
    write_bytes(dir / "PT4471.LOG", "earlier log");
    const auto run = morbelt(dir, {"PT4471"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, BANNER + "Failed to open PT4471.CRF\n" + PROMPT);
    EXPECT_EQ(read_bytes(dir / "PT4471.LOG"), "earlier log");
}

TEST(MorbeltRun, ADotInADirectoryPartCutsThePathThere) {
    TempDir dir;
    fs::create_directory(dir.path / "lab.v2");
    write_bytes(dir / "lab.v2/PT4471.CRF", example("PT4471.CRF"));
    write_bytes(dir / "lab.CRF", crf_with(29, "1"));
    const auto run = morbelt(dir, {"lab.v2/PT4471"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, BANNER + "Inconsistent data value in line 29 of lab.CRF\n" + PROMPT);
    EXPECT_EQ(read_bytes(dir / "lab.LOG"),
              LOG_HEADER + "Reading lab.CRF ... Inconsistent data value found in line 29\r\n");
}

TEST(MorbeltRun, AHexFileThatCannotBeWrittenIsAFailure) {
    TempDir dir;
    write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
    write_bytes(dir / "PT4471.CRT", example("PT4471.CRT"));
    // A directory under the output's name makes the write fail even for a user who may write
    // everything.
    fs::create_directory(dir.path / "PT4471.HEX");
    const auto run = morbelt(dir, {"PT4471"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, BANNER + "Failed to write PT4471.HEX\n" + PROMPT);
    std::string log = fixture("PT4471.LOG");
    // Only the last entry differs from a successful log. rfind picks it, since the earlier reads
    // say "Done" too; 6 is the length of "Done" with its CR and LF.
    log.replace(log.rfind("Done\r\n"), 6, "Failed to write file\r\n");
    EXPECT_EQ(read_bytes(dir / "PT4471.LOG"), log);
    EXPECT_TRUE(fs::is_directory(dir.path / "PT4471.HEX"));
    EXPECT_TRUE(fs::is_empty(dir.path / "PT4471.HEX"));
}

TEST(MorbeltRun, ALogThatCannotBeCreatedChangesNothingElse) {
    TempDir dir;
    // A faulty CRF gives the run something to log, so the missing log must change neither the
    // message nor the exit status.
    write_bytes(dir / "PT4471.CRF", crf_with(10, "1"));
    fs::create_directory(dir.path / "PT4471.LOG");
    const auto run = morbelt(dir, {"PT4471"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, BANNER + "Inconsistent data value in line 10 of PT4471.CRF\n" + PROMPT);
    EXPECT_TRUE(fs::is_empty(dir.path / "PT4471.LOG"));
}

TEST(MorbeltRun, NamesTooLongAreRefusedBeforeAnyFileIsTouched) {
    const std::string base251(251, 'n');
    // A base of 251 characters and an extension such as ".CRF" make 255. These go over: 256
    // characters without a dot, a base of 252 before ".CRF", and a bare base of 252.
    const std::vector<std::string> too_long = {std::string(256, 'a'), base251 + "x.CRF",
                                               std::string(252, 'b')};
    for (const auto& argument : too_long) {
        TempDir dir;
        const auto run = morbelt(dir, {argument});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, BANNER + "File name too long\n" + PROMPT);
        EXPECT_TRUE(entries(dir).empty());
    }
    // The longest base name is used as it is.
    TempDir dir;
    const auto run = morbelt(dir, {base251 + ".x"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, BANNER + "Failed to open " + base251 + ".CRF\n" + PROMPT);
}

} // namespace
} // namespace morbelt
