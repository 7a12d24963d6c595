/*
 * Runs the built morbelt-history command on registers that the tests fill through the register's
 * own functions, and checks exit status, output and error text. History lays down a chain of six
 * records; its run() queries that file as a user would, and its sql() alters it behind the
 * command's back so that verify has something to find. The record numbers in the tests follow from
 * the order of calls in History's constructor, so a change there moves them. The last test takes
 * the same file to a server, where import, verify and backup must keep the chain whole.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "register/register_test_support.h"
#include "support/run_program.h"
#include "support/test_server.h"
#include "support/tools.h"

namespace morbelt {
namespace {

using testing::converted_unit;
using testing::edited_example;
using testing::example;
using testing::read_bytes;
using testing::RunResult;
using testing::TempDir;
using testing::write_bytes;

// A register of two lots: serial 20A517 converted in L7 (record 2), then again
// with a pressure coefficient changed in L8 (record 5), each run with its end:
// records 1 to 6.
struct History {
    // Must stay declared before path, whose initializer uses it.
    TempDir dir;
    std::string path = dir / "history.db";
    // The two units as registered, copied after record_units returned: units[0] is record 2 and
    // units[1] is record 5.
    std::vector<UnitRecord> units;

    // Each pass writes a run, its unit and its end, in that order, which gives the ids 1, 2, 3 and
    // then 4, 5, 6. The checks are EXPECT because gtest's ASSERT macros cannot be used in a
    // constructor; after a failure the building goes on.
    explicit History(const std::string& first_lot = "L7") {
        Register reg;
        std::string error;
        EXPECT_TRUE(open_register(path, RegisterAccess::write, reg, error)) << error;
        for (const std::string& lot : {first_lot, std::string("L8")}) {
            RunRecord run = testing::test_run(lot);
            EXPECT_TRUE(record_run(reg, run, error)) << error;
            const std::string crf = lot == "L8" ? edited_example("PT4471.CRF", {{16, "0.99731"}})
                                                : example("PT4471.CRF");
            // The letter differs between the lots. The tests count on two different images, since
            // each HEX has to lead to one record alone.
            std::vector<UnitRecord> group{
                converted_unit(run.id, lot, crf, example("PT4471.CRT"), lot == "L8" ? 'b' : 'a')};
            // In the second pass the register already holds the serial: record 5 is compared with
            // record 2, and record 2 then reads as superseded.
            EXPECT_TRUE(record_units(reg, group, RecordRules{}, error)) << error;
            units.push_back(group[0]);
            RunEnd end;
            end.run = run.id;
            end.ended_utc = "2026-12-17T14:31:00Z";
            end.units = 1;
            EXPECT_TRUE(record_run_end(reg, end, error)) << error;
        }
    }

    // Puts --history and the path in front, so callers give only the subcommand and its options.
    // The command runs in dir, which lets tests name files there without a path.
    RunResult run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--history", path});
        return testing::run_program(MORBELT_HISTORY_EXE, args, dir.path, "", true);
    }

    // Changes the file with the sqlite3 shell, past the register's own functions, so no hash is
    // brought up to date. Callers check for the shell first. A failed ASSERT leaves only this
    // function: the test is marked as failed but carries on.
    void sql(const std::string& statement) const {
        ASSERT_EQ(testing::run_program(MORBELT_SQLITE3, {path, statement}, dir.path).exit_status,
                  0);
    }
};

TEST(History, FindsRecordsBySerialLotAndHex) {
    const History h;
    // Two spellings of one serial, the second in lower case and with a prefix, must find the same
    // records.
    for (const char* serial : {"20A517", "0d20a517"}) {
        const RunResult r = h.run({"serial", serial});
        EXPECT_EQ(r.exit_status, 0) << r.errors;
        EXPECT_NE(r.output.find("record 5: converted"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("warnings calibration_drift; current image"), std::string::npos);
        EXPECT_NE(r.output.find("record 2: converted"), std::string::npos);
        EXPECT_NE(r.output.find("superseded by record 5"), std::string::npos);
        EXPECT_LT(r.output.find("record 5"), r.output.find("record 2")); // newest first
    }
    const RunResult lot = h.run({"lot", "L8", "--format", "json"});
    EXPECT_EQ(lot.exit_status, 0) << lot.errors;
    // Looks for each name in quotes with its colon, such as "lot": with the space after it, so a
    // name inside a longer one or inside a value does not count. Values are not checked here.
    for (const char* member : {"id",
                               "run",
                               "lot",
                               "unit",
                               "converted_utc",
                               "operator",
                               "host",
                               "morbelt_version",
                               "status",
                               "serial_number",
                               "part_number",
                               "calibration_date",
                               "crf_sha256",
                               "crt_sha256",
                               "hex_sha256",
                               "log_sha256",
                               "accuracy",
                               "pressure_error_percent_fs",
                               "temperature_error",
                               "superseded_by",
                               "drift_pressure_percent_fs",
                               "drift_temperature",
                               "reason",
                               "record_sha256"}) {
        std::string quoted(1, '"'); // appended: GCC 12's -Wrestrict misreads "\"" + string
        quoted += member;
        quoted += "\": ";
        EXPECT_NE(lot.output.find(quoted), std::string::npos) << member;
    }
    // Record 5 in L8 was compared with record 2, the earlier conversion of the serial in L7.
    EXPECT_NE(lot.output.find("\"compared_with\": 2"), std::string::npos) << lot.output;

    // The HEX of each record; one rewritten in lower-case digits is found by its image.
    write_bytes(h.dir / "OLD.HEX", testing::hex_text(*h.units[0].image));
    // Lower-case digits change the bytes of the file but not the image they describe, so only a
    // comparison of images can lead to record 5. The cast to unsigned char is needed because
    // tolower is undefined for negative values.
    std::string rewritten = testing::hex_text(*h.units[1].image);
    for (char& c : rewritten) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    write_bytes(h.dir / "NEW.HEX", rewritten);
    const RunResult old_hex = h.run({"hex", "OLD.HEX"});
    EXPECT_EQ(old_hex.exit_status, 0) << old_hex.errors;
    // Only the first line is compared; more may follow it.
    EXPECT_EQ(old_hex.output.substr(0, old_hex.output.find('\n')),
              "OLD.HEX: made by record 2; superseded by record 5");
    const RunResult new_hex = h.run({"hex", "NEW.HEX"});
    EXPECT_EQ(new_hex.exit_status, 0) << new_hex.errors;
    EXPECT_EQ(new_hex.output.substr(0, new_hex.output.find('\n')),
              "NEW.HEX: made by record 5 (the same image; the file was rewritten since); the "
              "current image of serial 20A517");
    write_bytes(h.dir / "OTHER.HEX", testing::hex_text(testing::test_image(0x123456, 'z')));
    const RunResult other = h.run({"hex", "OTHER.HEX"});
    // A HEX that is unknown to the register is an answer, with status 1 and text on the output,
    // not an error with status 2.
    EXPECT_EQ(other.exit_status, 1);
    EXPECT_EQ(other.output, "OTHER.HEX: not made by this register's batches\n");

    // Three line ends fit a header and one line for each of the two runs. Both runs ended at
    // 14:31, after the --until of 14:29, so the end of a run does not decide whether it is listed.
    const RunResult runs = h.run(
        {"runs", "--since", "2026-12-17", "--until", "2026-12-17T14:29:00Z", "--format", "csv"});
    EXPECT_EQ(runs.exit_status, 0) << runs.errors;
    EXPECT_EQ(std::count(runs.output.begin(), runs.output.end(), '\n'), 3) << runs.output;
    EXPECT_EQ(h.run({"runs", "--since", "2026-12-18"}).output, "");
    // A date not written as year-month-day is refused instead of giving an empty list.
    EXPECT_EQ(h.run({"runs", "--since", "17.12.2026"}).exit_status, 2);
}

TEST(History, ShowWritesTheExactHexAndInputsAndRefusesToReplace) {
    const History h;
    const std::string hex = h.dir / "OUT.HEX";
    RunResult r = h.run({"show", "2", "--write-hex", hex, "--write-inputs", h.dir.path.string()});
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two whole files.
    EXPECT_TRUE(read_bytes(hex) == testing::hex_text(*h.units[0].image));
    EXPECT_TRUE(read_bytes(h.dir / "PT4471.CRF") == example("PT4471.CRF"));
    EXPECT_TRUE(read_bytes(h.dir / "PT4471.CRT") == example("PT4471.CRT"));
    EXPECT_NE(r.output.find("record_sha256: " + h.units[0].record_sha256), std::string::npos);

    // Record 5 aimed at the file that holds record 2's image: without --force the command must
    // fail and leave the old image in place.
    r = h.run({"show", "5", "--write-hex", hex});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.errors, "morbelt-history: " + hex + " exists; give --force to replace it\n");
    EXPECT_TRUE(read_bytes(hex) == testing::hex_text(*h.units[0].image));
    r = h.run({"show", "5", "--write-hex", hex, "--force"});
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    EXPECT_TRUE(read_bytes(hex) == testing::hex_text(*h.units[1].image));
    EXPECT_EQ(h.run({"show", "99"}).exit_status, 2);
}

// A register changed behind the program's back: verify names the first record
// that does not hold.
struct Tamper {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as gtest requires.
    const char* name;
    // May hold several statements; the shell gets them as one argument.
    const char* sql;
    // The output of verify up to its first colon.
    const char* expected;
};

class Tampered : public ::testing::TestWithParam<Tamper> {};

TEST_P(Tampered, IsFoundByVerify) {
    MORBELT_NEED_SQLITE_SHELL();
    const History h;
    // The chain must hold before the change, or a failure afterwards would prove nothing about the
    // statement.
    ASSERT_EQ(h.run({"verify"}).exit_status, 0);
    h.sql(GetParam().sql);
    const RunResult r = h.run({"verify"});
    EXPECT_EQ(r.exit_status, 1) << r.output << r.errors;
    EXPECT_EQ(r.output.substr(0, r.output.find(':')), GetParam().expected) << r.output;
}

// With record 2 deleted, the break is reported at record 3, the next one left, whose link no
// longer fits. Reordered swaps the ids 1 and 4 by way of negative ones: they become -1 and -4,
// then -1 becomes 4 and -4 becomes 1, so no two rows share an id at any step.
INSTANTIATE_TEST_SUITE_P(
    History, Tampered,
    ::testing::Values(
        Tamper{"Edited", "UPDATE units SET operator = 'someone else' WHERE id = 2",
               "Chain broken at record 2 (units)"},
        Tamper{"EditedNumber", "UPDATE units SET drift_pressure_percent_fs = 0.01 WHERE id = 5",
               "Chain broken at record 5 (units)"},
        Tamper{"Deleted", "DELETE FROM units WHERE id = 2", "Chain broken at record 3 (run_ends)"},
        Tamper{"Reordered",
               "UPDATE runs SET id = -id WHERE id IN (1, 4); UPDATE runs SET id = CASE id WHEN -1 "
               "THEN 4 ELSE 1 END WHERE id < 0",
               "Chain broken at record 1 (runs)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Taking records off the end leaves a shorter chain that is sound in itself, so plain verify
// accepts it. Only a head noted earlier shows the loss.
TEST(History, VerifyWithTheHeadFindsNewestRecordsRemoved) {
    MORBELT_NEED_SQLITE_SHELL();
    const History h;
    const RunResult before = h.run({"verify"});
    ASSERT_EQ(before.exit_status, 0);
    // Skips the five characters of "head " and takes the 64 hex digits of a SHA-256.
    const std::string head = before.output.substr(before.output.find("head ") + 5, 64);
    EXPECT_EQ(h.run({"verify", "--head", head}).exit_status, 0);
    // Record 6, the end of the L8 run, is the newest, so no later record links to it.
    h.sql("DELETE FROM run_ends WHERE id = 6");
    const RunResult shorter = h.run({"verify"});
    EXPECT_EQ(shorter.exit_status, 0) << "a shorter chain still holds";
    EXPECT_NE(shorter.output.find("Chain holds: 5 records"), std::string::npos);
    const RunResult r = h.run({"verify", "--head", head});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.output.find("Head " + head + " is not in the chain"), std::string::npos)
        << r.output;
}

TEST(History, ShowsOutsideBytesExactly) {
#ifdef _WIN32
    // A Windows command line carries its arguments in the code page; the bytes
    // are stored exactly all the same (Register.StoresOutsideBytesExactly).
    GTEST_SKIP() << "arguments of any bytes need a POSIX command line";
#endif
    // Quotes and a semicolon that could upset SQL or JSON, two control bytes, and 0xFF and 0xFE,
    // which never occur in UTF-8.
    const std::string odd = "L'7\";x;\x01\x1b[31m\xff\xfe";
    // The odd text is the first lot, so it belongs to record 2 and its run.
    const History h(odd);
    const RunResult r = h.run({"lot", odd});
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    EXPECT_EQ(r.output.find("record 2: converted 2026-12-17T14:30:00Z, lot " + odd + ", unit " +
                            odd + "/PT4471,"),
              0u)
        << r.output;
    // In JSON, as valid ASCII JSON.
    const RunResult json = h.run({"lot", odd, "--format", "json"});
    EXPECT_NE(json.output.find(R"("lot": "L'7\";x;\u0001\u001B[31m\u00FF\u00FE")"),
              std::string::npos)
        << json.output;
}

TEST(History, BadRegistersAreRefusedWithExitTwo) {
    TempDir dir;
    write_bytes(dir / "text.db", "not a database\n");
    std::filesystem::create_directory(dir.path / "folder.db");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir / "text.db", dir / "text.db" + " is not a morbelt register: it is not an SQLite "
                                            "database"},
        {dir / "folder.db", dir / "folder.db" + " is a directory, not a register"},
        {dir / "none.db", "no register at " + dir / "none.db"},
    };
    for (const auto& c : cases) {
        const RunResult r = testing::run_program(
            MORBELT_HISTORY_EXE, {"--history", c.path, "verify"}, dir.path, "", true);
        EXPECT_EQ(r.exit_status, 2) << c.path;
        EXPECT_EQ(r.errors, "morbelt-history: " + c.message + "\n");
        EXPECT_EQ(r.output, "");
    }
    // SQLite creates a missing database by default when it opens one, so a mistyped path must not
    // leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));
}

// A station's register file moved to a server that already has a record of
// the serial: imported once, in order, chained in, pointing to each other as
// they did; then the server backed up to a file that verify accepts.
TEST(ServerHistory, ImportsAStationsFileOnceAndBacksUpToAFileThatVerifies) {
    MORBELT_NEED_SERVER();
    const History station;
    std::string admin;
    std::string server;
    std::string error;
    ASSERT_TRUE(testing::own_server_register(testing::test_server(), admin, server, error))
        << error;
    {
        Register reg;
        ASSERT_TRUE(open_register(server, RegisterAccess::write, reg, error)) << error;
        // A run and a unit without a run end, so the server holds two records before the import.
        RunRecord run = testing::test_run("L6");
        ASSERT_TRUE(record_run(reg, run, error)) << error;
        std::vector<UnitRecord> group{
            converted_unit(run.id, "L6", example("PT4471.CRF"), example("PT4471.CRT"), 'c')};
        ASSERT_TRUE(record_units(reg, group, RecordRules{}, error)) << error;
    }
    // Like History::run, but on the server's register. It works in the station's directory, which
    // is where copy.db will be written.
    const auto query = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--history", server});
        return testing::run_program(MORBELT_HISTORY_EXE, args, station.dir.path, "", true);
    };
    const RunResult first = query({"import", station.path});
    EXPECT_EQ(first.exit_status, 0) << first.errors;
    EXPECT_EQ(first.output.find("Imported 6 records of " + station.path + " into " + server +
                                " (0 imported before); register head "),
              0u)
        << first.output;
    // The same file again: its six records are recognized as already imported and none is added.
    const RunResult again = query({"import", station.path});
    EXPECT_EQ(again.exit_status, 0) << again.errors;
    EXPECT_NE(again.output.find("Imported 0 records of " + station.path + " into " + server +
                                " (6 imported before)"),
              std::string::npos)
        << again.output;

    Register reg;
    ASSERT_TRUE(open_register(server, RegisterAccess::read, reg, error)) << error;
    std::vector<UnitRecord> units;
    ASSERT_TRUE(units_of_serial(reg, "20A517", units, error)) << error;
    ASSERT_EQ(units.size(), 3u);
    // Newest first: the station's L8, its L7, the server's own L6.
    EXPECT_EQ(units[0].lot, "L8");
    // The imported record keeps the hash it had at the station as its origin. Its own hash is a
    // new one, because here it is chained behind other records.
    EXPECT_EQ(units[0].origin_sha256, station.units[1].record_sha256);
    EXPECT_EQ(units[0].origin_station, "bench");
    EXPECT_NE(units[0].record_sha256, station.units[1].record_sha256);
    // The station's file said record 2; the link must now carry the id which that L7 record was
    // given on the server.
    EXPECT_EQ(units[0].compared_with, units[1].id);
    EXPECT_EQ(units[1].superseded_by, units[0].id);
    // The server's own L6 unit is superseded by the first imported record of the serial, the
    // station's L7.
    EXPECT_EQ(units[2].superseded_by, units[1].id);
    EXPECT_FALSE(units[2].origin_sha256);
    const RunResult verify = query({"verify"});
    EXPECT_EQ(verify.exit_status, 0) << verify.output;
    // Two records of the server's own and six imported.
    EXPECT_NE(verify.output.find("Chain holds: 8 records, head "), std::string::npos)
        << verify.output;

    const RunResult backup = query({"backup", "copy.db"});
    EXPECT_EQ(backup.exit_status, 0) << backup.errors;
    const RunResult copy = testing::run_program(
        MORBELT_HISTORY_EXE, {"--history", "copy.db", "verify"}, station.dir.path, "", true);
    EXPECT_EQ(copy.exit_status, 0) << copy.output << copy.errors;
    // Equal output means the same count and the same head, so the copy holds the same chain as the
    // server.
    EXPECT_EQ(copy.output, verify.output);
}

} // namespace
} // namespace morbelt
