// The judgements the batch makes of every unit it converts or audits: how
// closely the image reproduces its calibration, and the modes and tolerances
// that say what a failed judgement does.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "csv.h"
#include "driver/e2e_support.h"
#include "support/register_lines.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The register's lines after the summary are left out: each test has a
// register of its own, named differently each run.
RunResult batch(const fs::path& dir, const std::vector<std::string>& args) {
    RunResult run = run_program(MORBELT_BATCH_EXE, args, dir, "", true);
    run.output = testing::without_register_lines(run.output);
    return run;
}

// The example, and the example whose PC[3][3] saturates its coefficient.
void put_lot(const fs::path& lot) {
    fs::create_directories(lot);
    write_bytes((lot / "GOOD.CRF").string(), example("PT4471.CRF"));
    write_bytes((lot / "GOOD.CRT").string(), example("PT4471.CRT"));
    // A serial number of its own: two devices never share one.
    write_bytes((lot / "BAD.CRF").string(),
                with_line(with_line(example("PT4471.CRF"), 27, "30"), 1, "20A518"));
    write_bytes((lot / "BAD.CRT").string(), with_line(example("PT4471.CRT"), 1, "20A518"));
}

const std::string SATURATED = "coefficient pc[15] saturates: its value 2.4576e+09 does not fit "
                              "in 32 bits and is written as -2147483648";
const std::string BAD_MESSAGE = "accuracy error saturated_coefficient pressure_error: " + SATURATED;
const std::string SET_ASIDE = "; not programmable: its image was set aside as BAD.HEX.rejected";
const std::string BAD_LINE = "lot/BAD: inaccurate: " + BAD_MESSAGE + SET_ASIDE + "\n";
// Not enforced, a judgement leaves the image where a programmer loads it.
const std::string KEPT = "1 unit with an error not enforced keeps its image at NAME.HEX, where a "
                         "programmer would load it\n";
// Where the judgement is not enforced, it is shown all the same.
const std::string BAD_SHOWN =
    "accuracy error (not enforced) saturated_coefficient pressure_error: " + SATURATED;

TEST(BatchAccuracy, ModesAndTolerances) {
    const struct {
        std::vector<std::string> args;
        int exit_status;
        std::string output;
        std::string bad_status;   // BAD's row
        std::string bad_message;  // its message
        std::string bad_accuracy; // its accuracy column
        std::string good_accuracy;
        std::string bad_problems = "saturated_coefficient pressure_error";
    } cases[] = {
        {{},
         1,
         BAD_LINE + "2 units: 1 converted, 1 failed (1 inaccurate), 0 skipped\n",
         "inaccurate",
         BAD_MESSAGE + SET_ASIDE,
         "error",
         "pass"},
        // As the batch once did: the rejected image at NAME.HEX.
        {{"--keep-rejected-hex"},
         1,
         "lot/BAD: inaccurate: " + BAD_MESSAGE +
             "\n2 units: 1 converted, 1 failed (1 inaccurate), 0 skipped\n",
         "inaccurate",
         BAD_MESSAGE,
         "error",
         "pass"},
        // Judged and shown, failing nothing: the unit gets its line, --list
        // or not.
        {{"--accuracy", "report"},
         0,
         "lot/BAD: converted; " + BAD_SHOWN + "\n2 units: 2 converted, 0 failed, 0 skipped\n" +
             KEPT,
         "converted",
         BAD_SHOWN,
         "error",
         "pass"},
        {{"--accuracy=report", "--verify", "--list"},
         0,
         "lot/BAD: converted and verified; " + BAD_SHOWN +
             "\nlot/GOOD: converted and verified\n"
             "2 units: 2 converted and verified, 0 failed, 0 skipped\n" +
             KEPT,
         "converted",
         BAD_SHOWN,
         "error",
         "pass"},
        {{"--accuracy=off"},
         0,
         "2 units: 2 converted, 0 failed, 0 skipped\n",
         "converted",
         "",
         "",
         ""},
        // A saturated coefficient is an error at any tolerance; a tolerance
        // below the example's own error fails the good unit too.
        {{"--tolerance-p", "1000", "--tolerance-t=5"},
         1,
         "lot/BAD: inaccurate: accuracy error saturated_coefficient: " + SATURATED + SET_ASIDE +
             "\n2 units: 1 converted, 1 failed (1 inaccurate), 0 skipped\n",
         "inaccurate",
         "accuracy error saturated_coefficient: " + SATURATED + SET_ASIDE,
         "error",
         "pass",
         "saturated_coefficient"},
        // The good unit's own figures as tolerances pass it (on luck: the bounds
        // are wider); one ulp less of pressure tolerance fails it.
        {{"--tolerance-p", "1.0506808757781983e-06", "--tolerance-t=0.00018482160359667432"},
         1,
         "",
         "inaccurate",
         "accuracy error saturated_coefficient pressure_error rounding_bound: " + SATURATED +
             SET_ASIDE,
         "error",
         "warning",
         "saturated_coefficient pressure_error rounding_bound"},
        {{"--tolerance-p", "1.0506808757781981e-06", "--tolerance-t=0.00018482160359667432"},
         1,
         "",
         "inaccurate",
         "accuracy error saturated_coefficient pressure_error rounding_bound: " + SATURATED +
             SET_ASIDE,
         "error",
         "error",
         "saturated_coefficient pressure_error rounding_bound"},
        {{"--tolerance-p", "1e-7"},
         1,
         "",
         "inaccurate",
         "accuracy error saturated_coefficient pressure_error rounding_bound: " + SATURATED +
             SET_ASIDE,
         "error",
         "error",
         "saturated_coefficient pressure_error rounding_bound"},
    };
    for (const auto& c : cases) {
        const std::string name = c.args.empty() ? "(defaults)" : c.args[0];
        TempDir root;
        put_lot(root.path / "lot");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--manifest", "m.csv", "lot"});
        const auto run = batch(root.path, args);
        EXPECT_EQ(run.exit_status, c.exit_status) << name;
        if (!c.output.empty()) {
            EXPECT_EQ(run.output, c.output) << name;
        }
        // The files are those morbelt writes, whatever the verdict; a
        // rejected image lies where no programmer takes it.
        const bool good_too = c.good_accuracy == "error";
        EXPECT_EQ(read_bytes(
                      (root.path / (good_too ? "lot/GOOD.HEX.rejected" : "lot/GOOD.HEX")).string()),
                  example_hex())
            << name;
        const bool set_aside = c.bad_status == "inaccurate" && c.bad_message.ends_with(SET_ASIDE);
        EXPECT_EQ(fs::exists(root.path / "lot/BAD.HEX"), !set_aside) << name;
        EXPECT_EQ(fs::exists(root.path / "lot/BAD.HEX.rejected"), set_aside) << name;
        const auto rows = parse_csv(read_bytes((root.path / "m.csv").string()));
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->size(), 3u);
        EXPECT_EQ(field_of(*rows, 1, "hex_file"),
                  set_aside ? "lot/BAD.HEX.rejected" : "lot/BAD.HEX")
            << name;
        EXPECT_EQ(field_of(*rows, 1, "programmable"), c.bad_status == "converted" ? "yes" : "no")
            << name;
        EXPECT_EQ(field_of(*rows, 2, "programmable"), good_too ? "no" : "yes") << name;
        EXPECT_EQ(field_of(*rows, 1, "unit"), "lot/BAD");
        EXPECT_EQ(field_of(*rows, 1, "status"), c.bad_status) << name;
        EXPECT_EQ(field_of(*rows, 1, "message"), c.bad_message) << name;
        EXPECT_EQ(field_of(*rows, 1, "accuracy"), c.bad_accuracy) << name;
        EXPECT_EQ(field_of(*rows, 2, "accuracy"), c.good_accuracy) << name;
        if (!c.bad_accuracy.empty()) {
            EXPECT_EQ(field_of(*rows, 1, "accuracy_problems"), c.bad_problems) << name;
            EXPECT_EQ(field_of(*rows, 1, "pressure_error_percent_fs"), "602") << name;
            EXPECT_EQ(field_of(*rows, 2, "pressure_error_percent_fs"), "1.051e-06") << name;
            EXPECT_EQ(field_of(*rows, 2, "temperature_error"), "0.0001848") << name;
        } else {
            EXPECT_EQ(field_of(*rows, 1, "pressure_error_percent_fs"), "") << name;
        }
    }
}

TEST(BatchAccuracy, ToleranceAndModeMustBeRight) {
    TempDir root;
    for (const auto& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--tolerance-p", "0", "lot"}, "--tolerance-p needs a positive number, not 0"},
             {{"--tolerance-t=-1", "lot"}, "--tolerance-t needs a positive number, not -1"},
             {{"--tolerance-p", "1%", "lot"}, "--tolerance-p needs a positive number, not 1%"},
             {{"--accuracy", "strict", "lot"}, "unknown accuracy mode strict"},
             {{"--accuracy"}, "--accuracy needs a MODE"},
         }) {
        const auto run = batch(root.path, args);
        EXPECT_EQ(run.exit_status, 2) << error;
        EXPECT_EQ(run.errors.rfind("morbelt-batch: " + error + "\n", 0), 0u) << run.errors;
    }
}

// An audit judges the file that would be programmed, and a dry run the image
// that would be written, each as the run does.
TEST(BatchAccuracy, AuditAndDryRunJudgeToo) {
    const struct {
        std::vector<std::string> args;
        int exit_status;
        std::string output;
    } cases[] = {
        {{"--check", "lot"},
         1,
         "lot/BAD: inaccurate: " + BAD_MESSAGE + "\n" +
             "2 units: 1 matches, 0 differs, 0 no-hex, 0 hex-unreadable, 1 failed (1 "
             "inaccurate), 0 skipped (check)\n"},
        {{"--check", "--accuracy", "report", "lot"},
         0,
         "lot/BAD: matches; " + BAD_SHOWN +
             "\n2 units: 2 matches, 0 differs, 0 no-hex, 0 hex-unreadable, 0 failed, 0 skipped "
             "(check)\n"},
        {{"--dry-run", "--accuracy", "report", "lot"},
         0,
         "lot/BAD: would write lot/BAD.HEX and lot/BAD.LOG; " + BAD_SHOWN +
             "\nlot/GOOD: would write lot/GOOD.HEX and lot/GOOD.LOG\n"
             "2 units: 2 would convert, 0 would fail, 0 skipped (dry run)\n"},
        // What the real run would do, the images it would set aside included.
        {{"--dry-run", "lot"},
         1,
         "lot/BAD: would write lot/BAD.HEX.rejected and lot/BAD.LOG, but it is inaccurate: " +
             BAD_MESSAGE +
             "; not programmable: its image would be set aside as BAD.HEX.rejected; BAD.HEX "
             "from an earlier run would be set aside as BAD.HEX.stale\n"
             "lot/GOOD: would write lot/GOOD.HEX and lot/GOOD.LOG\n"
             "2 units: 1 would convert, 1 would fail (1 inaccurate), 0 skipped (dry run)\n"},
    };
    TempDir root;
    put_lot(root.path / "lot");
    ASSERT_EQ(batch(root.path, {"--accuracy", "off", "lot"}).exit_status, 0);
    for (const auto& c : cases) {
        const auto run = batch(root.path, c.args);
        EXPECT_EQ(run.exit_status, c.exit_status) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(run.output, c.output) << c.args[0] << " " << c.args[1];
    }
}

// Every file under dir with its bytes, by path relative to dir.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        files[entry.path().lexically_relative(dir).generic_string()] =
            entry.is_directory() ? std::string("<dir>") : read_bytes(entry.path().string());
    }
    return files;
}

// A unit whose files hold what the readers take otherwise, two units with
// one serial number, and a unit that fails beside a HEX of an earlier run:
// each is told, and the files are those morbelt leaves, unit by unit.
TEST(BatchInputs, SuspectInputDuplicateSerialAndStaleHex) {
    TempDir root;
    const fs::path lot = root.path / "lot";
    fs::create_directories(lot);
    std::string crf = example("PT4471.CRF");
    std::string crt = example("PT4471.CRT");
    for (const int line : {6, 10}) {
        crf = with_line(crf, line, "3,555555555556e-05");
        crt = with_line(crt, line, "3,555555555556e-05");
    }
    write_bytes((lot / "COMMA.CRF").string(), with_line(crf, 1, "20A520"));
    write_bytes((lot / "COMMA.CRT").string(), with_line(crt, 1, "20A520"));
    // Three units of one serial: each is told of both others, once.
    for (const char* name : {"DUP1", "DUP2", "DUP3"}) {
        write_bytes((lot / (std::string(name) + ".CRF")).string(), example("PT4471.CRF"));
        write_bytes((lot / (std::string(name) + ".CRT")).string(), example("PT4471.CRT"));
    }
    write_bytes((lot / "STALE.CRF").string(), with_line(example("PT4471.CRF"), 1, "20A521"));
    write_bytes((lot / "STALE.HEX").string(), example_hex());
    const fs::path copy = root.path / "copy";
    fs::copy(lot, copy, fs::copy_options::recursive);

    const auto run = batch(root.path, {"--manifest", "m.csv", "lot"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output,
              "lot/COMMA: suspect-input: input error text_after_number: CRF line 6: read as 3 "
              "from '3,555555555556e-05'; ',555555555556e-05' is ignored (a decimal comma?); not "
              "programmable: its image was set aside as COMMA.HEX.rejected\n"
              "lot/DUP2: warning: serial number 0D20A517 is also that of lot/DUP1 "
              "(duplicate_serial)\n"
              "lot/DUP3: warning: serial number 0D20A517 is also that of lot/DUP1, lot/DUP2 "
              "(duplicate_serial)\n"
              "lot/STALE: Failed to open STALE.CRT; STALE.HEX from an earlier run is out of date "
              "and was set aside as STALE.HEX.stale\n"
              "5 units: 3 converted, 2 failed (1 suspect-input), 0 skipped\n");
    for (const char* unit : {"COMMA", "DUP1", "DUP2", "DUP3", "STALE"}) {
        run_program(MORBELT_EXE, {unit}, copy);
    }
    // The bytes morbelt leaves, each image no programmer may load set aside.
    fs::rename(copy / "COMMA.HEX", copy / "COMMA.HEX.rejected");
    fs::rename(copy / "STALE.HEX", copy / "STALE.HEX.stale");
    EXPECT_EQ(snapshot(lot), snapshot(copy));

    const auto rows = parse_csv(read_bytes((root.path / "m.csv").string()));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 6u);
    EXPECT_EQ(field_of(*rows, 1, "status"), "suspect-input");
    EXPECT_EQ(field_of(*rows, 1, "input_problems"), "text_after_number");
    // Its image saturates every coefficient, but the input is the cause told.
    EXPECT_EQ(field_of(*rows, 1, "accuracy"), "error");
    for (const std::size_t row : {2u, 3u, 4u}) {
        EXPECT_EQ(field_of(*rows, row, "status"), "converted");
        EXPECT_EQ(field_of(*rows, row, "warnings"), "duplicate_serial");
    }
    EXPECT_EQ(field_of(*rows, 2, "message"),
              "serial number 0D20A517 is also that of lot/DUP2, lot/DUP3 (duplicate_serial)");
    EXPECT_EQ(field_of(*rows, 3, "message"),
              "serial number 0D20A517 is also that of lot/DUP1, lot/DUP3 (duplicate_serial)");
    EXPECT_EQ(field_of(*rows, 4, "message"),
              "serial number 0D20A517 is also that of lot/DUP1, lot/DUP2 (duplicate_serial)");
    EXPECT_EQ(field_of(*rows, 5, "status"), "failed");
    EXPECT_EQ(field_of(*rows, 5, "stale_hex"), "lot/STALE.HEX.stale");
    EXPECT_EQ(field_of(*rows, 1, "hex_file"), "lot/COMMA.HEX.rejected");
    EXPECT_EQ(field_of(*rows, 1, "programmable"), "no");
    EXPECT_EQ(field_of(*rows, 2, "stale_hex"), "");
}

TEST(BatchInputs, ReportAndOffModes) {
    const std::string not_hex =
        "serial_not_hex: CRF line 1: the serial number 'SN20A517' is not 1 to 6 hexadecimal "
        "digits, so the image gets serial number 0D000000; write the serial number as 1 to 6 "
        "hexadecimal digits (0-9, A-F)";
    const struct {
        const char* mode;
        std::string status;
        std::string problems;
        std::string output;
    } cases[] = {
        // Not enforced, and shown all the same.
        {"report", "converted", "serial_not_hex",
         "lot/SN: converted; input error (not enforced) " + not_hex +
             "\n1 unit: 1 converted, 0 failed, 0 skipped\n" + KEPT},
        {"off", "converted", "", "1 unit: 1 converted, 0 failed, 0 skipped\n"},
        {"enforce", "suspect-input", "serial_not_hex",
         "lot/SN: suspect-input: input error " + not_hex +
             "; not programmable: its image was set aside as SN.HEX.rejected"
             "\n1 unit: 0 converted, 1 failed (1 suspect-input), 0 skipped\n"},
    };
    for (const auto& c : cases) {
        TempDir root;
        fs::create_directories(root.path / "lot");
        write_bytes((root.path / "lot/SN.CRF").string(),
                    with_line(example("PT4471.CRF"), 1, "SN20A517"));
        write_bytes((root.path / "lot/SN.CRT").string(),
                    with_line(example("PT4471.CRT"), 1, "SN20A517"));
        const auto run = batch(root.path, {"--inputs", c.mode, "--manifest", "m.csv", "lot"});
        EXPECT_EQ(run.exit_status, c.status == "converted" ? 0 : 1) << c.mode;
        EXPECT_EQ(run.output, c.output) << c.mode;
        const auto rows = parse_csv(read_bytes((root.path / "m.csv").string()));
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(field_of(*rows, 1, "status"), c.status) << c.mode;
        EXPECT_EQ(field_of(*rows, 1, "input_problems"), c.problems) << c.mode;
    }
    TempDir root;
    const auto wrong = batch(root.path, {"--inputs", "strict", "lot"});
    EXPECT_EQ(wrong.exit_status, 2);
    EXPECT_EQ(wrong.errors.rfind("morbelt-batch: unknown inputs mode strict\n", 0), 0u);
}

} // namespace
} // namespace morbelt

namespace morbelt {
namespace {

bool ends_with_hex(const std::string& name) {
    return name.size() >= 4 && (name.ends_with(".HEX") || name.ends_with(".hex") ||
                                name.ends_with(".Hex") || name.ends_with(".hEx"));
}

// The names in dir whose last four characters are ".HEX" in any case.
std::set<std::string> hex_names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : "";
        for (char& c : tail) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (tail == ".HEX") {
            names.insert(name);
        }
    }
    return names;
}

// A good, an inaccurate, a suspect-input unit, one that fails beside its
// earlier HEX, and a skipped one: afterwards only the good unit's image lies
// where a programmer takes every *.HEX, every image set aside holds the bytes
// morbelt writes (or the earlier ones), and the manifest says where each is.
TEST(BatchSetAside, NothingThatMustNotBeProgrammedLooksProgrammable) {
    TempDir root;
    const fs::path lot = root.path / "lot";
    put_lot(lot); // GOOD, and BAD, whose image saturates a coefficient
    // BAD's earlier image, in another case: the name morbelt would replace.
    write_bytes((lot / "bad.hex").string(), "earlier BAD image\r\n");
    std::string crf = with_line(example("PT4471.CRF"), 1, "20A520");
    std::string crt = with_line(example("PT4471.CRT"), 1, "20A520");
    for (const int line : {6, 10}) {
        crf = with_line(crf, line, "3,555555555556e-05");
        crt = with_line(crt, line, "3,555555555556e-05");
    }
    write_bytes((lot / "COMMA.CRF").string(), crf);
    write_bytes((lot / "COMMA.CRT").string(), crt);
    write_bytes((lot / "FAIL.CRF").string(), with_line(example("PT4471.CRF"), 1, "20A521"));
    write_bytes((lot / "FAIL.HEX").string(), "earlier FAIL image\r\n");
    write_bytes((lot / "SKIP.v2.CRF").string(), with_line(example("PT4471.CRF"), 1, "20A522"));
    write_bytes((lot / "SKIP.v2.CRT").string(), with_line(example("PT4471.CRT"), 1, "20A522"));
    const fs::path copy = root.path / "copy";
    fs::copy(lot, copy, fs::copy_options::recursive);

#ifdef _WIN32
    // The file system itself finds bad.hex under the name BAD.HEX.
    const std::string bad = "BAD.HEX";
#else
    const std::string bad = "bad.hex";
#endif
    const auto run = batch(root.path, {"--manifest", "m.csv", "lot"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output,
              "lot/BAD: inaccurate: " + BAD_MESSAGE +
                  "; not programmable: its image was set aside as " + bad + ".rejected; " + bad +
                  " from an earlier run is out of date and was set aside as " + bad +
                  ".stale\n"
                  "lot/COMMA: suspect-input: input error text_after_number: CRF line 6: read as 3 "
                  "from '3,555555555556e-05'; ',555555555556e-05' is ignored (a decimal comma?); "
                  "not programmable: its image was set aside as COMMA.HEX.rejected\n"
                  "lot/FAIL: Failed to open FAIL.CRT; FAIL.HEX from an earlier run is out of date "
                  "and was set aside as FAIL.HEX.stale\n"
                  "lot/SKIP.v2: skipped: the name holds a '.', where morbelt cuts a name (it "
                  "would convert SKIP)\n"
                  "5 units: 1 converted, 3 failed (1 inaccurate, 1 suspect-input), 1 skipped\n");
    EXPECT_EQ(hex_names(lot), std::set<std::string>{"GOOD.HEX"});

    for (const char* unit : {"GOOD", "BAD", "COMMA", "FAIL"}) {
        run_program(MORBELT_EXE, {unit}, copy);
    }
    // The bytes morbelt writes, the run logs included, and the earlier ones.
    EXPECT_EQ(read_bytes((lot / "GOOD.HEX").string()), read_bytes((copy / "GOOD.HEX").string()));
    EXPECT_EQ(read_bytes((lot / "bad.hex.rejected").string()),
              read_bytes((copy / "bad.hex").string()));
    EXPECT_EQ(read_bytes((lot / "bad.hex.stale").string()), "earlier BAD image\r\n");
    EXPECT_EQ(read_bytes((lot / "COMMA.HEX.rejected").string()),
              read_bytes((copy / "COMMA.HEX").string()));
    EXPECT_EQ(read_bytes((lot / "FAIL.HEX.stale").string()), "earlier FAIL image\r\n");
    for (const char* log : {"GOOD.LOG", "BAD.LOG", "COMMA.LOG", "FAIL.LOG"}) {
        EXPECT_EQ(read_bytes((lot / log).string()), read_bytes((copy / log).string())) << log;
    }

    // The manifest agrees with the disk: hex_file is where the image is, and
    // only a unit whose NAME.HEX holds it may be programmed.
    const auto check_manifest = [&](const std::map<std::string, std::string>& stale) {
        const auto rows = parse_csv(read_bytes((root.path / "m.csv").string()));
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->size(), 6u);
        const std::map<std::string, std::pair<std::string, std::string>> expected = {
            {"lot/BAD", {"lot/" + bad + ".rejected", "no"}},
            {"lot/COMMA", {"lot/COMMA.HEX.rejected", "no"}},
            {"lot/FAIL", {"", "no"}},
            {"lot/GOOD", {"lot/GOOD.HEX", "yes"}},
            {"lot/SKIP.v2", {"", "no"}},
        };
        for (std::size_t row = 1; row < rows->size(); ++row) {
            const std::string unit = field_of(*rows, row, "unit");
            const std::string hex_file = field_of(*rows, row, "hex_file");
            EXPECT_EQ(hex_file, expected.at(unit).first) << unit;
            EXPECT_EQ(field_of(*rows, row, "programmable"), expected.at(unit).second) << unit;
            if (!hex_file.empty()) {
                EXPECT_TRUE(fs::is_regular_file(root.path / hex_file)) << hex_file;
                EXPECT_EQ(ends_with_hex(hex_file), expected.at(unit).second == "yes") << unit;
            }
            const auto found = stale.find(unit);
            EXPECT_EQ(field_of(*rows, row, "stale_hex"),
                      found == stale.end() ? std::string() : found->second)
                << unit;
        }
    };
    check_manifest({{"lot/BAD", "lot/" + bad + ".stale"}, {"lot/FAIL", "lot/FAIL.HEX.stale"}});

    // A second run: an earlier FAIL.HEX put back takes the next stale name,
    // and every stale file stays as it was.
    write_bytes((lot / "FAIL.HEX").string(), "FAIL image put back\r\n");
    const auto again = batch(root.path, {"--manifest", "m.csv", "lot"});
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_EQ(hex_names(lot), std::set<std::string>{"GOOD.HEX"});
    EXPECT_EQ(read_bytes((lot / "bad.hex.stale").string()), "earlier BAD image\r\n");
    EXPECT_EQ(read_bytes((lot / "FAIL.HEX.stale").string()), "earlier FAIL image\r\n");
    EXPECT_EQ(read_bytes((lot / "FAIL.HEX.stale-2").string()), "FAIL image put back\r\n");
    EXPECT_EQ(read_bytes((lot / "bad.hex.rejected").string()),
              read_bytes((copy / "bad.hex").string()));
    EXPECT_FALSE(fs::exists(lot / "BAD.HEX.rejected") &&
                 !fs::equivalent(lot / "BAD.HEX.rejected", lot / "bad.hex.rejected"));
    check_manifest({{"lot/FAIL", "lot/FAIL.HEX.stale-2"}});
}

} // namespace
} // namespace morbelt
