// morbelt-batch --report, run as a user would: where the report may go, and
// what it holds after a dry run and an audit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "report_rows.h"
#include "support/examples.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace morbelt {
namespace {

using testing::example;
using testing::read_bytes;
using testing::RunResult;
using testing::TempDir;
using testing::write_bytes;

// Every file below the folder, by its path there, with its bytes.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), dir.path).generic_string()] =
                read_bytes(entry.path().string());
        }
    }
    return files;
}

void make_lot(const TempDir& dir) {
    std::filesystem::create_directory(dir.path / "lot7");
    for (const char* name : {"PT1", "PT2"}) {
        write_bytes(dir / ("lot7/" + std::string(name) + ".CRF"), example("PT4471.CRF"));
        write_bytes(dir / ("lot7/" + std::string(name) + ".CRT"), example("PT4471.CRT"));
    }
}

// A report path that the batch may not write is refused before any unit
// runs: nothing in the folder changes.
TEST(LotReportPaths, RefusedBeforeAnythingIsWritten) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says; // on standard error
    } cases[] = {
        {{"--report", "lot7/PT1.CRF", "lot7"},
         2,
         "morbelt-batch: cannot write the report lot7/PT1.CRF: a name ending in .CRF is a unit's "
         "file, and the batch never writes one\n"},
        {{"--report", "lot7/pt2.hex", "lot7"}, 2, "cannot write the report lot7/pt2.hex: a name"},
        {{"--manifest", "lot7.csv", "--report", "LOT7.CSV", "lot7"},
         2,
         "morbelt-batch: cannot write the report LOT7.CSV: it is the manifest\n"},
        {{"--report", "missing/lot7.html", "lot7"},
         2,
         "morbelt-batch: cannot write the report missing/lot7.html: the folder missing does not "
         "exist\n"},
        {{"--report", "lot7", "lot7"}, 2, "cannot write the report lot7: it is a directory\n"},
        {{"--report", "-", "lot7"}, 2, "the report is written to a file; give --report its name"},
        {{"--report", "--verify", "lot7"}, 2, "--report"},
        {{"lot7", "--report"}, 2, "--report"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        TempDir dir;
        make_lot(dir);
        const auto before = snapshot(dir);
        const RunResult run = testing::run_program(MORBELT_BATCH_EXE, c.args, dir.path, "", true);
        EXPECT_EQ(run.exit_status, c.status) << run.output << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(snapshot(dir), before);
    }
}

// A dry run and an audit write the report and nothing else, and say so in it.
TEST(LotReportPaths, DryRunAndAuditWriteOnlyTheReport) {
    TempDir dir;
    make_lot(dir);
    auto before = snapshot(dir);
    const RunResult dry = testing::run_program(
        MORBELT_BATCH_EXE, {"--dry-run", "--report", "dry.html", "lot7"}, dir.path);
    EXPECT_EQ(dry.exit_status, 0) << dry.output;
    auto after = snapshot(dir);
    const std::string dry_html = after["dry.html"];
    after.erase("dry.html");
    EXPECT_EQ(after, before);
    EXPECT_NE(dry_html.find("id=\"dry-run\">Dry run: no file was written"), std::string::npos);
    const auto dry_rows = testing::report_rows(dry_html);
    ASSERT_EQ(dry_rows.size(), 2u);
    EXPECT_EQ(dry_rows[0].cells[1], "lot7/PT1");
    EXPECT_EQ(dry_rows[0].files[3], ""); // no HEX file on the disk to fingerprint

    ASSERT_EQ(testing::run_program(MORBELT_BATCH_EXE, {"lot7"}, dir.path).exit_status, 0);
    before = snapshot(dir);
    const RunResult audit = testing::run_program(
        MORBELT_BATCH_EXE, {"--check", "--report", "audit.html", "lot7"}, dir.path);
    EXPECT_EQ(audit.exit_status, 0) << audit.output;
    after = snapshot(dir);
    const std::string audit_html = after["audit.html"];
    after.erase("audit.html");
    EXPECT_EQ(after, before);
    EXPECT_NE(audit_html.find("id=\"audit\">Audit of the files on disk (--check): no file was "
                              "written but this report.</p>"),
              std::string::npos);
    const auto rows = testing::report_rows(audit_html);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.cells[2], "matches");
        EXPECT_EQ(row.files[3].size(), 8 + 64u); // "SHA-256 ", the HEX file's, in full
    }
    EXPECT_NE(audit_html.find("<td id=\"exit-status\">0</td>"), std::string::npos);
}

#ifndef _WIN32
// A console that takes nothing, not even the summary, ends the batch with 130,
// and the report says so: it is written after the summary for that reason.
TEST(LotReportPaths, SaysTheExitStatusOfABatchWhoseConsoleWasLost) {
    // One unit: the lot prints nothing (no failure, no duplicate serial
    // number) before its summary, which is what meets the full console.
    TempDir dir;
    std::filesystem::create_directory(dir.path / "lot7");
    write_bytes(dir / "lot7/PT1.CRF", example("PT4471.CRF"));
    write_bytes(dir / "lot7/PT1.CRT", example("PT4471.CRT"));
    std::string command = "cd '";
    command += dir.path.string();
    command += "' && '";
    command += MORBELT_BATCH_EXE;
    command += "' --report lot7.html lot7 >/dev/full 2>errors.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130) << read_bytes(dir / "errors.txt");
    const std::string html = read_bytes(dir / "lot7.html");
    EXPECT_NE(html.find("<td id=\"exit-status\">130</td>"), std::string::npos);
    EXPECT_EQ(testing::report_rows(html).size(), 1u);
}
#endif

} // namespace
} // namespace morbelt
