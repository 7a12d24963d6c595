// Runs of the built morbelt-batch command on lots in scratch folders, checked
// against runs of morbelt on each unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "csv.h"
#include "driver/e2e_support.h"
#include "support/register_lines.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tools.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Every file under dir with its bytes, by path relative to dir.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string relative = fs::relative(entry.path(), dir).generic_string();
        files[relative] =
            entry.is_directory() ? std::string("<dir>") : read_bytes(entry.path().string());
    }
    return files;
}

// The example pair with its own serial number (CRF and CRT line 1).
void put_unit(const fs::path& dir, const std::string& crf, const std::string& crt,
              const std::string& serial) {
    write_bytes((dir / crf).string(), with_line(example("PT4471.CRF"), 1, serial));
    if (!crt.empty()) {
        write_bytes((dir / crt).string(), with_line(example("PT4471.CRT"), 1, serial));
    }
}

// The register's lines after the summary are left out: each test has a
// register of its own, named differently each run.
RunResult batch(const fs::path& dir, const std::vector<std::string>& args) {
    RunResult run = run_program(MORBELT_BATCH_EXE, args, dir, "", true);
    run.output = testing::without_register_lines(run.output);
    run.errors = testing::without_register_lines(run.errors);
    return run;
}

// The value of a row of the digital dump in a run log ("Checksum = 3A").
std::string digital_dump_value(const std::string& log, const std::string& label) {
    const std::size_t dump = log.find("--------- Digital Coeffs Generated:");
    const std::size_t at = log.find("\r\n" + label + " = ", dump);
    if (dump == std::string::npos || at == std::string::npos) {
        return "<none>";
    }
    const std::size_t start = at + 2 + label.size() + 3;
    return log.substr(start, log.find("\r\n", start) - start);
}

// A lot with a unit of every kind: good, a CRT whose name differs in case from
// its CRF's, a CRT missing, a bad line, a CRF missing, a name with a second
// '.', a HEX that cannot be written, and a unit given again with its name in
// another case (lot7/pt2 after PT2 of the folder, which share PT2.LOG and
// PT2.HEX wherever names are matched ignoring case).
TEST(BatchRun, EveryUnitEndsAsMorbeltRunOnItInTurnWouldLeaveIt) {
    TempDir root;
    const fs::path lot = root.path / "lot7";
    fs::create_directory(lot);
    put_unit(lot, "PT1.CRF", "PT1.CRT", "20A501");
    put_unit(lot, "PT2.CRF", "pt2.crt", "20A502");
    put_unit(lot, "PT3.CRF", "", "20A503");
    write_bytes((lot / "PT4.CRF").string(), example("PT4471.CRF"));
    write_bytes((lot / "PT4.CRT").string(), with_line(example("PT4471.CRT"), 23, "PT20K-B"));
    write_bytes((lot / "PT5.CRT").string(), example("PT4471.CRT"));
    put_unit(lot, "PT6.v2.CRF", "PT6.v2.CRT", "20A506");
    put_unit(lot, "PT7.CRF", "PT7.CRT", "20A507");
    fs::create_directory(lot / "PT7.HEX");
    // An image that saturates a coefficient: inaccurate, its files as morbelt writes them.
    write_bytes((lot / "PT8.CRF").string(), with_line(example("PT4471.CRF"), 27, "30"));
    write_bytes((lot / "PT8.CRT").string(), example("PT4471.CRT"));
    const fs::path copy = root.path / "copy";
    fs::copy(lot, copy, fs::copy_options::recursive);

    const auto run = batch(root.path, {"--manifest", "lot7.csv", "lot7", "lot7/pt2"});
    // PT2.LOG is not in place yet when pt2 comes (both are in one group):
    // the listing, which knows the batch's own files, names it, on Windows too.
    const std::string shared_log = "PT2.LOG";
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output,
              "lot7/PT3: Failed to open PT3.CRT\n"
              "lot7/PT4: Inconsistent data value in line 23 of PT4.CRT (CRT line 23 reads "
              "'PT20K-B', CRF line 35 reads 'PT20K-A' (their first words are compared))\n"
              "lot7/PT5: Failed to open PT5.CRF\n"
              "lot7/PT6.v2: skipped: the name holds a '.', where morbelt cuts a name (it would "
              "convert PT6)\n"
              "lot7/PT7: Failed to write PT7.HEX\n"
              "lot7/PT8: inaccurate: accuracy error saturated_coefficient pressure_error: "
              "coefficient pc[15] saturates: its value 2.4576e+09 does not fit in 32 bits and is "
              "written as -2147483648; not programmable: its image was set aside as "
              "PT8.HEX.rejected\n"
              "lot7/pt2: Would replace " +
                  shared_log +
                  ", which lot7/PT2 wrote in this batch\n"
                  "9 units: 2 converted, 6 failed (1 inaccurate), 1 skipped\n");
    EXPECT_EQ(run.errors, "");

    // morbelt on each unit in the batch's order, in a copy of the folder; the
    // skipped unit and the one that would replace an earlier unit's files
    // are left out, as the batch left them.
    for (const char* unit : {"PT1", "PT2", "PT3", "PT4", "PT5", "PT7", "PT8"}) {
        const auto single = run_program(MORBELT_EXE, {unit}, copy);
        const bool converts = std::string(unit) <= "PT2" || std::string(unit) == "PT8";
        EXPECT_EQ(single.exit_status, converts ? 0 : 1) << unit;
    }
    // But for the image that must not be programmed, set aside.
    fs::rename(copy / "PT8.HEX", copy / "PT8.HEX.rejected");
    EXPECT_EQ(snapshot(lot), snapshot(copy));

    const auto rows = parse_csv(read_bytes((root.path / "lot7.csv").string()));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 10u);
    const std::vector<std::string> units = {"PT1",    "PT2", "PT3", "PT4", "PT5",
                                            "PT6.v2", "PT7", "PT8", "pt2"};
    const std::vector<std::string> statuses = {"converted", "converted",  "failed",
                                               "failed",    "failed",     "skipped",
                                               "failed",    "inaccurate", "failed"};
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::vector<std::string>& row = (*rows)[i + 1];
        ASSERT_EQ(row.size(), rows->front().size());
        EXPECT_EQ(row[0], "lot7/" + units[i]);
        EXPECT_EQ(row[1], statuses[i]) << units[i];
        const bool written = statuses[i] == "converted" || statuses[i] == "inaccurate";
        const std::string set_aside = statuses[i] == "inaccurate" ? ".rejected" : "";
        EXPECT_EQ(row[7], written ? "lot7/" + units[i] + ".HEX" + set_aside : "") << units[i];
        // Every unit whose CRF or CRT opened wrote its log, but the one that
        // would have replaced another's.
        const bool logged = units[i] != "pt2" && units[i] != "PT6.v2";
        EXPECT_EQ(row[8], logged ? "lot7/" + units[i] + ".LOG" : "") << units[i];
        // Each image column as that unit's run log shows it; none without an image.
        const std::string log = read_bytes((lot / (units[i] + ".LOG")).string());
        const bool has_image =
            log.find("Digital Coeffs Generated") != std::string::npos && units[i] != "pt2";
        const std::vector<std::pair<int, std::string>> columns = {
            {3, "Serial Number"}, {4, "Part Number"}, {5, "Calibration Date"}, {6, "Checksum"}};
        for (const auto& [column, label] : columns) {
            EXPECT_EQ(row[column], has_image ? digital_dump_value(log, label) : "")
                << units[i] << " " << label;
        }
        // Judged wherever there is an image.
        EXPECT_EQ(field_of(*rows, i + 1, "accuracy"), statuses[i] == "inaccurate" ? "error"
                                                      : has_image                 ? "pass"
                                                                                  : "")
            << units[i];
    }
    EXPECT_EQ((*rows)[1][3], "0D20A501");
    EXPECT_EQ((*rows)[7][2], "Failed to write PT7.HEX"); // PT7.HEX is a folder, never stale
}

// Inputs of every shape the readers meet, read by the batch once and
// converted from memory, or from the disk where the file is longer than the
// batch reads whole: each unit ends exactly as morbelt run on it leaves it,
// its console line starting with morbelt's.
TEST(BatchRun, EveryShapeOfInputEndsAsMorbeltLeavesIt) {
    const std::string crf = example("PT4471.CRF");
    const std::string crt = example("PT4471.CRT");
    std::string crlf_crf;
    for (const char c : crf) {
        crlf_crf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::string binary(2000, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<char>(0x80 | ((i * 37) & 0x7F));
    }
    std::string nul_in_line_6 = crf;
    nul_in_line_6.insert(nul_in_line_6.find("3.5555"), 1, '\0');
    // The batch reads 65,536 bytes of a file whole; these end at it, and past it.
    const std::size_t whole = 65536;
    struct Shape {
        const char* crf_name; // "" for none; ending in '/' for a folder
        std::string crf;
        const char* crt_name;
        std::string crt;
    };
    const std::vector<Shape> shapes = {
        {"U01.CRF", crf, "U01.CRT", crt},
        {"U02.CRF", crlf_crf, "U02.CRT", crt},
        {"U03.crf", crf, "u03.Crt", crt},
        {"U04.CRF", crf + "\x1a", "U04.CRT", crt},
        {"U05.CRF", with_line(crf, 20, "\x1a"), "U05.CRT", crt},
        {"U06.CRF", binary, "U06.CRT", crt},
        {"U07.CRF", nul_in_line_6, "U07.CRT", crt},
        {"U08.CRF", crf, "U08.CRT", "\xEF\xBB\xBF" + crt},
        {"U09.CRF", crf, "U09.CRT", ""},
        {"U10.CRF", std::string(5000, '7') + "\n" + crf, "U10.CRT", crt},
        {"U11.CRF", crf + std::string(whole - crf.size(), '\n'), "U11.CRT", crt},
        {"U12.CRF", crf + std::string(whole + 1 - crf.size(), '\n'), "U12.CRT", crt},
        {"U13.CRF", crf, "U13.CRT", crt + std::string(3 * whole, ' ')},
        {"U14.CRF/", "", "U14.CRT", crt},
        {"", "", "U15.CRT", crt},
        {"U16.CRF", crf, "", ""},
        {"U17.CRF", with_line(crf, 6, "3.5e-05 x"), "U17.CRT", crt},
    };
    TempDir root;
    const fs::path lot = root.path / "lot";
    fs::create_directory(lot);
    for (const Shape& shape : shapes) {
        const std::string name = shape.crf_name;
        if (!name.empty() && name.back() == '/') {
            fs::create_directory(lot / name);
        } else if (!name.empty()) {
            write_bytes((lot / name).string(), shape.crf);
        }
        if (*shape.crt_name != '\0') {
            write_bytes((lot / shape.crt_name).string(), shape.crt);
        }
    }
    const fs::path copy = root.path / "copy";
    fs::copy(lot, copy, fs::copy_options::recursive);

    // Kept at NAME.HEX, as morbelt leaves an image it writes.
    const auto run = batch(root.path, {"--keep-rejected-hex", "lot"});
    EXPECT_EQ(run.errors, "");
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const std::string unit = (i < 9 ? "U0" : "U") + std::to_string(i + 1);
        const auto single = run_program(MORBELT_EXE, {unit}, copy);
        if (single.exit_status == 0) {
            EXPECT_EQ(run.output.find("lot/" + unit + ": Failed"), std::string::npos) << unit;
            continue;
        }
        ASSERT_GE(single.output.size(), BANNER.size() + PROMPT.size()) << unit;
        const std::string said = single.output.substr(
            BANNER.size(), single.output.size() - BANNER.size() - PROMPT.size() - 1);
        EXPECT_NE(run.output.find("lot/" + unit + ": " + said), std::string::npos)
            << unit << ": morbelt says " << said << "\n"
            << run.output;
    }
    // File by file, so that a difference names its file.
    const auto batch_files = snapshot(lot);
    const auto morbelt_files = snapshot(copy);
    for (const auto& [name, bytes] : morbelt_files) {
        const auto found = batch_files.find(name);
        ASSERT_NE(found, batch_files.end()) << name;
        EXPECT_TRUE(found->second == bytes) << name;
    }
    EXPECT_EQ(batch_files.size(), morbelt_files.size());
}

TEST(BatchRun, ExitStatusesAndUsage) {
    TempDir dir;
    fs::create_directory(dir.path / "lot");
    put_unit(dir.path / "lot", "PT1.CRF", "PT1.CRT", "20A501");
    put_unit(dir.path / "lot", "PT2.crf", "PT2.crt", "20A502");
    struct Case {
        std::vector<std::string> args;
        int exit_status;
        std::string output; // the start of standard output
        std::string errors; // the start of standard error
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: morbelt-batch [OPTIONS] PATH...\n", ""},
        {{"--version"}, 0, std::string("morbelt-batch ") + MORBELT_VERSION + "\n", ""},
        {{}, 2, "", "morbelt-batch: no PATH given\nUsage: morbelt-batch"},
        {{"--bogus", "lot"}, 2, "", "morbelt-batch: unknown option --bogus\nUsage:"},
        {{"lot", "--manifest"}, 2, "", "morbelt-batch: --manifest needs a FILE\n"},
        {{"--manifest", "--verify", "lot"}, 2, "", "morbelt-batch: --manifest needs a FILE\n"},
        {{"--manifest=", "lot"}, 2, "", "morbelt-batch: --manifest needs a FILE\n"},
        {{"--list=yes", "lot"}, 2, "", "morbelt-batch: --list takes no value\n"},
        {{"-l", "lot"}, 2, "", "morbelt-batch: unknown option -l\n"},
        {{"--manifest=m1.csv", "lot"}, 0, "2 units: 2 converted", ""},
        {{"--manifest", "m2.csv", "lot"}, 0, "2 units: 2 converted", ""},
        {{"--dry-run", "--manifest", "m.csv", "lot"}, 2, "", "morbelt-batch: --dry-run writes"},
        {{"lot"}, 0, "2 units: 2 converted, 0 failed, 0 skipped\n", ""},
        {{"--verify", "--list", "lot"},
         0,
         "lot/PT1: converted and verified\nlot/PT2: converted and verified\n"
         "2 units: 2 converted and verified, 0 failed, 0 skipped\n",
         ""},
        {{"lot/PT1.CRF", "lot/PT9"}, 1, "lot/PT9: Failed to open PT9.CRF\n", ""},
    };
    for (const Case& c : cases) {
        const auto run = batch(dir.path, c.args);
        const std::string args = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(run.exit_status, c.exit_status) << args;
        EXPECT_EQ(run.output.substr(0, c.output.size()), c.output) << args;
        EXPECT_EQ(run.errors.substr(0, c.errors.size()), c.errors) << args;
        if (c.exit_status == 2) {
            EXPECT_EQ(run.output, "") << args;
        }
    }
    EXPECT_FALSE(fs::exists(dir.path / "m.csv"));
    EXPECT_FALSE(fs::exists(dir.path / "--verify"));
    EXPECT_TRUE(fs::exists(dir.path / "m1.csv"));
    EXPECT_TRUE(fs::exists(dir.path / "m2.csv"));
    EXPECT_EQ(read_bytes(dir / "lot/PT1.HEX").size(), 733u);
}

// The CSV alone on standard output, so it can be piped on; the rest on
// standard error.
TEST(BatchRun, ManifestOnStandardOutput) {
    TempDir dir;
    put_unit(dir.path, "PT1.CRF", "PT1.CRT", "20A501");
    put_unit(dir.path, "PT2.CRF", "", "20A502");
    const auto run = batch(dir.path, {"--manifest", "-", "."});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors,
              "./PT2: Failed to open PT2.CRT\n2 units: 1 converted, 1 failed, 0 skipped\n");
    std::string csv = run.output;
#ifdef _WIN32
    // The test reads the console text with its line ends made LF.
    for (std::size_t at = csv.find('\n'); at != std::string::npos; at = csv.find('\n', at + 2)) {
        csv.insert(at, "\r");
    }
#endif
    const auto rows = parse_csv(csv);
    ASSERT_TRUE(rows.has_value()) << run.output;
    ASSERT_EQ(rows->size(), 3u);
    ASSERT_EQ((*rows)[1].size(), rows->front().size());
    EXPECT_EQ((std::vector<std::string>((*rows)[1].begin(), (*rows)[1].begin() + 9)),
              (std::vector<std::string>{"./PT1", "converted", "", "0D20A501", "PT20K-A", "20260315",
                                        digital_dump_value(read_bytes(dir / "PT1.LOG"), "Checksum"),
                                        "./PT1.HEX", "./PT1.LOG"}));
    EXPECT_EQ((*rows)[2][1], "failed");
}

TEST(BatchRun, DryRunTellsWhatWouldBeWrittenAndTouchesNothing) {
    TempDir dir;
    put_unit(dir.path, "PT1.CRF", "PT1.CRT", "20A501");
    put_unit(dir.path, "pt1.crf", "", "20A501");
    write_bytes(dir / "PT3.CRF", with_line(example("PT4471.CRF"), 29, "1"));
    const auto before = snapshot(dir.path);
    const auto run = batch(dir.path, {"--dry-run", "."});
    EXPECT_EQ(run.exit_status, 1);
#ifdef _WIN32
    // One file system name serves PT1.CRF and pt1.crf alike.
    const std::string case_unit;
    const std::string summary = "2 units: 1 would convert, 1 would fail, 0 skipped (dry run)\n";
#else
    const std::string case_unit = "./pt1: would fail: Would replace PT1.LOG, which ./PT1 wrote in "
                                  "this batch\n";
    const std::string summary = "3 units: 1 would convert, 2 would fail, 0 skipped (dry run)\n";
#endif
    EXPECT_EQ(run.output, "./PT1: would write ./PT1.HEX and ./PT1.LOG\n"
                          "./PT3: would fail: Inconsistent data value in line 29 of PT3.CRF (CRF "
                          "line 29 reads 1; it must read as 0) (and write ./PT3.LOG)\n" +
                              case_unit + summary);
    EXPECT_EQ(snapshot(dir.path), before);
}

#ifndef _WIN32
// script(1) gives the command a terminal for its standard error.
bool have_script() {
    return access("/usr/bin/script", X_OK) == 0;
}

TEST(BatchRun, ProgressLineOnlyOnATerminal) {
    MORBELT_NEED_TOOL(have_script(), "/usr/bin/script (package bsdutils), to run the command on "
                                     "a pseudo-terminal");
    TempDir dir;
    put_unit(dir.path, "PT1.CRF", "PT1.CRT", "20A501");
    put_unit(dir.path, "PT2.CRF", "PT2.CRT", "20A502");
    const std::string command = std::string("'") + MORBELT_BATCH_EXE + "' .";
    const auto shown = run_program("/usr/bin/script", {"-qefc", command, "/dev/null"}, dir.path);
    EXPECT_EQ(shown.exit_status, 0);
    EXPECT_NE(shown.output.find("\r0/2 units, 0 failed"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("2 units: 2 converted"), std::string::npos);

    const auto quiet =
        run_program("/usr/bin/script", {"-qefc", command + " --quiet", "/dev/null"}, dir.path);
    EXPECT_EQ(quiet.exit_status, 0);
    EXPECT_EQ(quiet.output.find("/2 units"), std::string::npos) << quiet.output;

    const auto piped = batch(dir.path, {"."});
    EXPECT_EQ(piped.errors, "");
    EXPECT_EQ(piped.output, "2 units: 2 converted, 0 failed, 0 skipped\n");
}

// A signal in the middle of a lot stops it after the unit in progress: every
// HEX file is then complete or absent, and the manifest and summary cover
// the units done.
TEST(BatchRun, InterruptStopsAfterTheUnitInProgress) {
    for (const int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        const int lot_size = 1500;
        const std::string crf = example("PT4471.CRF");
        const std::string crt = example("PT4471.CRT");
        for (int i = 0; i < lot_size; ++i) {
            // Appended, not "U" + std::string: GCC 12 at -O3 reports a false
            // -Wrestrict in the insert that the latter makes.
            std::string unit = "U";
            unit += std::to_string(10000 + i);
            const std::string name = dir / unit;
            write_bytes(name + ".CRF", crf);
            write_bytes(name + ".CRT", crt);
        }
        const std::string out = dir.path.string() + ".out";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir.path.c_str()) != 0) {
                _exit(99);
            }
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            execl(MORBELT_BATCH_EXE, MORBELT_BATCH_EXE, "--manifest", "../lot.csv", ".",
                  static_cast<char*>(nullptr));
            _exit(98);
        }
        // Wait until the batch is under way, then ask it to stop.
        for (int tries = 0; tries < 6000 && !fs::exists(dir.path / "U10000.HEX"); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130) << signal;

        int hex_files = 0;
        for (const auto& entry : fs::directory_iterator(dir.path)) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(name.rfind(".mb", 0), 0u) << "temporary file left: " << name;
            if (entry.path().extension() == ".HEX") {
                ++hex_files;
                EXPECT_EQ(read_bytes(entry.path().string()), example_hex()) << name;
            }
        }
        const std::string manifest_path = dir.path.parent_path().string() + "/lot.csv";
        const auto rows = parse_csv(read_bytes(manifest_path));
        fs::remove(manifest_path);
        ASSERT_TRUE(rows.has_value());
        // A row for every unit: those done, then those not started.
        ASSERT_EQ(static_cast<int>(rows->size()) - 1, lot_size);
        for (int i = 1; i <= lot_size; ++i) {
            EXPECT_EQ((*rows)[i][1], i <= hex_files ? "converted" : "not-started") << i;
        }
        EXPECT_GT(hex_files, 0);
        EXPECT_LT(hex_files, lot_size);
        const std::string console = read_bytes(out);
        fs::remove(out);
        const std::string done = std::to_string(hex_files);
        EXPECT_NE(console.find(done + (hex_files == 1 ? " unit: " : " units: ") + done +
                               " converted, 0 failed, 0 skipped\n"
                               "Interrupted: " +
                               std::to_string(lot_size - hex_files) + " of " +
                               std::to_string(lot_size) + " units not started\n"),
                  std::string::npos)
            << console;
    }
}
#endif

#ifdef _WIN32
// cmd hands wildcards over as typed; the command expands them itself.
TEST(BatchRun, WildcardsAreExpandedByTheCommand) {
    TempDir dir;
    fs::create_directory(dir.path / "lot");
    put_unit(dir.path / "lot", "PT1.CRF", "PT1.CRT", "20A501");
    put_unit(dir.path / "lot", "PT2.CRF", "PT2.CRT", "20A502");
    const auto run = batch(dir.path, {"--list", "lot\\*.CRF"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "lot\\PT1: converted\nlot\\PT2: converted\n"
                          "2 units: 2 converted, 0 failed, 0 skipped\n");
}
#endif

} // namespace
} // namespace morbelt
