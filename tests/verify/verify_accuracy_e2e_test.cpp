// Runs of the built morbelt-verify command that judge the accuracy of a file's
// image against the coefficient files it came from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/examples.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

using testing::edited_example;
using testing::LineEdit;
using testing::read_bytes;
using testing::run_program;
using testing::RunResult;
using testing::TempDir;
using testing::write_bytes;

// NAME.CRF and NAME.CRT from the example with lines replaced, and NAME.HEX
// from morbelt, which converts every one of them successfully.
void make_unit(const TempDir& dir, const std::string& name, const std::vector<LineEdit>& crf = {},
               const std::vector<LineEdit>& crt = {}) {
    write_bytes(dir / (name + ".CRF"), edited_example("PT4471.CRF", crf));
    write_bytes(dir / (name + ".CRT"), edited_example("PT4471.CRT", crt));
    const RunResult morbelt = run_program(MORBELT_EXE, {name}, dir.path);
    ASSERT_EQ(morbelt.exit_status, 0) << morbelt.output;
    ASSERT_NE(morbelt.output.find("Conversion Successful"), std::string::npos);
}

RunResult verify(const TempDir& dir, const std::vector<std::string>& args) {
    return run_program(MORBELT_VERIFY_EXE, args, dir.path, "", true);
}

std::string last_line(const std::string& output) {
    const std::size_t end = output.size() - 1;
    return output.substr(output.rfind('\n', end - 1) + 1);
}

// Every file of dir with its bytes.
std::map<std::string, std::string> contents(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.names()) {
        files[name] = read_bytes(dir / name);
    }
    return files;
}

// The number after "name": in a JSON report, as it is written.
double json_figure(const std::string& json, const std::string& name) {
    const std::size_t at = json.find("\"" + name + "\": ");
    return at == std::string::npos ? NAN
                                   : std::strtod(json.c_str() + at + name.size() + 4, nullptr);
}

std::string exact(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// PC[3][3] 30 instead of -0.00000009: pc[15] saturates, and the device would
// read up to 120,000 units off on a 20,000-unit sensor.
const std::vector<LineEdit> SATURATING = {{27, "30"}};

TEST(MorbeltVerifyAccuracy, FailsAnImageThatMorbeltWroteButThatMisCalibrates) {
    TempDir dir;
    make_unit(dir, "SAT", SATURATING);

    const RunResult run = verify(dir, {"SAT.HEX", "SAT"});
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find("\nMatches SAT.CRF/SAT.CRT\n"
                              "Accuracy against SAT.CRF/SAT.CRT: error\n"
                              "  Pressure error: 1.2e+05 units, 602 % FS, at T = 125, P = 20000\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\naccuracy error saturated_coefficient: coefficient pc[15] "
                              "saturates: its value 2.4576e+09 does not fit in 32 bits and is "
                              "written as -2147483648\n"
                              "accuracy error pressure_error: pressure error 602 % FS (1.2e+05 "
                              "units) at T = 125, P = 20000 exceeds the tolerance of 0.01 % FS\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(last_line(run.output), "SAT.HEX: FAILED, accuracy error\n");

    // report: everything shown, nothing failed.
    const RunResult reported = verify(dir, {"--accuracy", "report", "SAT.HEX", "SAT"});
    EXPECT_EQ(reported.exit_status, 0) << reported.output;
    EXPECT_NE(reported.output.find("Accuracy against SAT.CRF/SAT.CRT: error (reported only: "
                                   "--accuracy report)\n"),
              std::string::npos);
    EXPECT_NE(reported.output.find("\naccuracy error saturated_coefficient: "), std::string::npos);
    EXPECT_EQ(last_line(reported.output), "SAT.HEX: verified, accuracy error (not enforced)\n");

    // off: no judgement at all.
    const RunResult off = verify(dir, {"--accuracy=off", "SAT.HEX", "SAT"});
    EXPECT_EQ(off.exit_status, 0) << off.output;
    EXPECT_NE(off.output.find("\nAccuracy: not judged (--accuracy off)\nSHA-256: "),
              std::string::npos)
        << off.output;
    EXPECT_EQ(last_line(off.output), "SAT.HEX: verified\n");

    // Without NAME there is no calibration to judge against.
    const RunResult alone = verify(dir, {"SAT.HEX"});
    EXPECT_EQ(alone.exit_status, 0);
    EXPECT_EQ(alone.output.find("ccuracy"), std::string::npos);
}

TEST(MorbeltVerifyAccuracy, TolerancesAndWarningsDecideTheExitStatus) {
    TempDir dir;
    make_unit(dir, "PT4471");
    // m = 0 in both files: judged with the standard prescale, a warning only.
    const std::vector<LineEdit> zero = {{6, "0"}, {10, "0"}};
    make_unit(dir, "ZERO", zero, zero);

    const struct {
        std::vector<std::string> args;
        int status;
        const char* last;
    } cases[] = {
        {{"PT4471.HEX", "PT4471"}, 0, "PT4471.HEX: verified\n"},
        // Tighter than the example's figures, in both spellings of a value.
        {{"--tolerance-p", "1e-6", "PT4471.HEX", "PT4471"},
         1,
         "PT4471.HEX: FAILED, accuracy error\n"},
        {{"--tolerance-t=1e-4", "PT4471.HEX", "PT4471"}, 1, "PT4471.HEX: FAILED, accuracy error\n"},
        // Between the figure and its rounding bound: a warning.
        {{"--tolerance-p=1.1e-6", "--tolerance-t", "1.9e-4", "PT4471.HEX", "PT4471"},
         0,
         "PT4471.HEX: verified, accuracy warning\n"},
        {{"ZERO.HEX", "ZERO"}, 0, "ZERO.HEX: verified, accuracy warning\n"},
        // With the standard prescale in place of 0, ZERO's image is the
        // example's: against the example's files it matches and passes.
        {{"ZERO.HEX", "PT4471"}, 0, "ZERO.HEX: verified\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = verify(dir, c.args);
        EXPECT_EQ(run.exit_status, c.status) << run.output;
        EXPECT_EQ(last_line(run.output), c.last) << run.output;
    }
    const RunResult warned = verify(dir, {"ZERO.HEX", "ZERO"});
    EXPECT_NE(warned.output.find("\naccuracy warning prescale_replaced: prescale 0 in the CRF; "
                                 "judged with the standard prescale that the image uses\n"),
              std::string::npos)
        << warned.output;
    // A figure equal to its tolerance passes; the next smaller tolerance fails it.
    const std::string json = verify(dir, {"--format=json", "PT4471.HEX", "PT4471"}).output;
    const double p = json_figure(json, "max_percent_fs");
    const double t = json_figure(json.substr(json.find("\"temperature_error\"")), "max");
    ASSERT_GT(p, 0) << json;
    ASSERT_GT(t, 0) << json;
    for (const auto& [tolerance_p, tolerance_t, status] :
         {std::tuple{p, t, 0}, std::tuple{std::nextafter(p, 0.0), t, 1},
          std::tuple{p, std::nextafter(t, 0.0), 1}}) {
        const RunResult run = verify(dir, {"--tolerance-p", exact(tolerance_p), "--tolerance-t",
                                           exact(tolerance_t), "PT4471.HEX", "PT4471"});
        EXPECT_EQ(run.exit_status, status) << exact(tolerance_p) << " " << exact(tolerance_t);
    }
    const RunResult tight = verify(dir, {"--tolerance-p", "1e-6", "PT4471.HEX", "PT4471"});
    EXPECT_NE(tight.output.find("Pressure rounding bound: 0.00284 units, 1.42e-05 % FS; "
                                "tolerance 1e-06 % FS\n"),
              std::string::npos)
        << tight.output;
}

TEST(MorbeltVerifyAccuracy, WritesThePlotWholeAndOnlyWhereItCan) {
    TempDir dir;
    make_unit(dir, "PT4471");
    write_bytes(dir / "old.svg", "an older picture");
    const std::set<std::string> before = dir.names();

    const RunResult run = verify(dir, {"PT4471.HEX", "PT4471", "--plot", "old.svg"});
    EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
    EXPECT_EQ(last_line(run.output), "Plot written to old.svg\n");
    const std::string svg = read_bytes(dir / "old.svg");
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" ", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    EXPECT_NE(svg.find("Serial 20A517, part PT20K-A: accuracy"), std::string::npos);
    EXPECT_EQ(dir.names(), before);

    // JSON on standard output and the plot beside it.
    const RunResult json = verify(dir, {"--format=json", "--plot=new.svg", "PT4471.HEX", "PT4471"});
    EXPECT_EQ(json.exit_status, 0);
    EXPECT_EQ(json.output.rfind("{\n", 0), 0u);
    EXPECT_EQ(read_bytes(dir / "new.svg"), svg);

    // Nothing to judge, or nowhere to write: exit status 1, the reason on
    // standard error, no file and no leftover.
    const std::set<std::string> now = dir.names();
    const RunResult missing = verify(dir, {"--plot", "x.svg", "PT4471.HEX", "MISSING"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.errors, "morbelt-verify: x.svg not written: the accuracy was not judged\n");
    EXPECT_NE(missing.output.find("\nerror: x.svg not written: the accuracy was not judged\n"),
              std::string::npos)
        << missing.output;
    // The JSON report holds the outcome that the exit status gives, and the
    // plot's failure among the problems.
    const RunResult missing_json =
        verify(dir, {"--format=json", "--plot", "x.svg", "PT4471.HEX", "MISSING"});
    EXPECT_EQ(missing_json.exit_status, 1);
    EXPECT_NE(missing_json.output.find("\"status\": \"failed\""), std::string::npos);
    EXPECT_NE(missing_json.output.find("\"message\": \"x.svg not written: the accuracy was not "
                                       "judged\"}"),
              std::string::npos)
        << missing_json.output;
    EXPECT_EQ(dir.names(), now);
}

// A picture never takes the place of the file checked or of its unit's files:
// refused before anything is read, with exit status 2 and nothing written.
TEST(MorbeltVerifyAccuracy, RefusesAPlotPathThatIsAFileOfTheUnit) {
    TempDir dir;
    make_unit(dir, "PT4471");
    write_bytes(dir / "copy.ihx", read_bytes(dir / "PT4471.HEX"));
    const std::string refused = "morbelt-verify: cannot write the plot ";
    const std::string never = " is a unit's file, and morbelt-verify never writes one\n";
    std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--plot", "PT4471.HEX", "PT4471.HEX", "PT4471"},
         refused + "PT4471.HEX: a name ending in .HEX" + never},
        {{"--plot=pt4471.crf", "PT4471.HEX", "PT4471"},
         refused + "pt4471.crf: a name ending in .CRF" + never},
        {{"--plot", "PT4471.Crt", "PT4471.HEX", "PT4471"},
         refused + "PT4471.Crt: a name ending in .CRT" + never},
        // Any unit's name, not only this unit's.
        {{"--plot", "other.log", "PT4471.HEX", "PT4471"},
         refused + "other.log: a name ending in .LOG" + never},
        // The file checked, by name ignoring case, whatever its ending.
        {{"--plot", "copy.ihx", "copy.ihx", "PT4471"},
         refused + "copy.ihx: it is copy.ihx, a file of the unit checked\n"},
        {{"--plot", "COPY.IHX", "copy.ihx", "PT4471"},
         refused + "COPY.IHX: it is copy.ihx, a file of the unit checked\n"},
        {{"--plot", "nowhere/x.svg", "PT4471.HEX", "PT4471"},
         refused + "nowhere/x.svg: the folder nowhere does not exist\n"},
    };
#ifndef _WIN32
    // By identity: another name of the CRF, and a link to the HEX.
    std::filesystem::create_hard_link(dir.path / "PT4471.CRF", dir.path / "pic.svg");
    std::filesystem::create_symlink("PT4471.HEX", dir.path / "link.svg");
    cases.push_back({{"--plot", "pic.svg", "copy.ihx", "PT4471"},
                     refused + "pic.svg: it is PT4471.CRF, a file of the unit checked\n"});
    cases.push_back({{"--plot", "link.svg", "copy.ihx", "PT4471"},
                     refused + "link.svg: it is PT4471.HEX, a file of the unit checked\n"});
#endif
    const std::map<std::string, std::string> before = contents(dir);
    for (const auto& [args, message] : cases) {
        const RunResult run = verify(dir, args);
        EXPECT_EQ(run.exit_status, 2) << message << run.output;
        EXPECT_EQ(run.errors, message);
        EXPECT_EQ(run.output, "") << message;
        EXPECT_EQ(contents(dir), before) << message;
    }
}

// NAME is cut at the first '.' of its last component only, so a folder may
// hold a dot; on Windows '\\' separates components too.
TEST(MorbeltVerifyAccuracy, TakesNameThroughAFolderWithADot) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "lot.7");
    write_bytes(dir / "lot.7/PT4471.CRF", testing::example("PT4471.CRF"));
    write_bytes(dir / "lot.7/PT4471.CRT", testing::example("PT4471.CRT"));
    write_bytes(dir / "lot.7/PT4471.HEX", testing::example_hex());
    // dir / "lot.7/PT4471" is absolute, with the system's separators.
    const std::string full = (dir.path / "lot.7" / "PT4471").string();
    std::vector<std::pair<std::string, std::string>> names = {
        {"lot.7/PT4471", "lot.7/PT4471"},
        {"lot.7/PT4471.HEX", "lot.7/PT4471"},
        {"./lot.7/PT4471.crf", "./lot.7/PT4471"},
        {full, full},
    };
#ifdef _WIN32
    names.push_back({"lot.7\\PT4471.CRF", "lot.7\\PT4471"});
#endif
    for (const auto& [name, cut] : names) {
        const RunResult run = verify(dir, {"lot.7/PT4471.HEX", name, "--plot", full + ".svg"});
        EXPECT_EQ(run.exit_status, 0) << name << "\n" << run.output << run.errors;
        EXPECT_NE(run.output.find("\nMatches " + cut + ".CRF/" + cut + ".CRT\n"), std::string::npos)
            << name << "\n"
            << run.output;
        EXPECT_NE(run.output.find("\nAccuracy against " + cut + ".CRF/" + cut + ".CRT: pass\n"),
                  std::string::npos);
    }
    EXPECT_EQ(read_bytes(full + ".svg").rfind("<svg ", 0), 0u);
    // A dot in a folder of the plot's path is no ending either.
    EXPECT_EQ(
        verify(dir, {"lot.7/PT4471.HEX", "lot.7/PT4471", "--plot", "lot.7/PT4471.svg"}).exit_status,
        0);
}

} // namespace
} // namespace morbelt
