// Runs of the built morbelt-verify command that judge the accuracy of a file's
// image against the coefficient files it came from.
#include <gtest/gtest.h>

#include <set>
#include <string>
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
    const RunResult nowhere =
        verify(dir, {"--plot", "no-such-folder/x.svg", "PT4471.HEX", "PT4471"});
    EXPECT_EQ(nowhere.exit_status, 1);
    EXPECT_EQ(nowhere.errors, "morbelt-verify: cannot write no-such-folder/x.svg\n");
    EXPECT_EQ(last_line(nowhere.output), "PT4471.HEX: verified\n");
    EXPECT_EQ(dir.names(), now);
}

} // namespace
} // namespace morbelt
