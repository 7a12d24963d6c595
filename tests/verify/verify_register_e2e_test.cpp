// What morbelt-verify says of a file from the calibration register: runs of the
// built morbelt-verify against a register that the real morbelt-batch made.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "driver/e2e_support.h"
#include "register/register.h"
#include "support/examples.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Two lots into the test's own register (MORBELT_HISTORY, which both programs
// read): L7 converts serials 20A501 and 20A502, then L8 converts 20A501 again
// with a changed coefficient. old/PT1.HEX is L7's image of 20A501, kept before
// L8 replaced it; alone/PT9.HEX was made by morbelt outside any batch;
// rewritten/PT1.HEX is L8's file with its line ends changed, as another HEX
// tool might write it.
struct Station {
    TempDir dir;
    // Must be set before a Station is built, because a std::string cannot be made from a null
    // pointer. Members are initialised before the constructor body, so the path is ready when the
    // register is opened at the end.
    std::string history = std::getenv("MORBELT_HISTORY");
    std::vector<UnitRecord> units;

    // The order matters: L7 has to be recorded before L8, so that the later conversion of 20A501
    // supersedes the earlier one, and the units are read only after both batches. The checks are
    // EXPECT because an ASSERT cannot be used in a constructor. A failed step therefore lets
    // construction go on, and a test that depends on the result has to check it itself.
    Station() {
        put("lot7", "PT1", "20A501");
        put("lot7", "PT2", "20A502");
        EXPECT_EQ(batch({"--lot", "L7", "lot7"}), 0);
        fs::create_directories(dir.path / "old");
        fs::copy_file(dir.path / "lot7/PT1.HEX", dir.path / "old/PT1.HEX");
        put("lot8", "PT1", "20A501", "0.99731");
        EXPECT_EQ(batch({"--lot", "L8", "lot8"}), 0);
        put("alone", "PT9", "20A509");
        EXPECT_EQ(run_program(MORBELT_EXE, {"PT9"}, dir.path / "alone").exit_status, 0);
        std::string text = read_bytes(dir / "lot8/PT1.HEX");
        // Drops the carriage return of each CRLF pair, which leaves bare line feeds. The records
        // keep their digits, so the bytes of the file differ from what was registered while the
        // image they carry does not. Each pass shortens the text by one character and searches
        // again from the start, until no pair is left.
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n")) {
            text.erase(at, 1);
        }
        fs::create_directories(dir.path / "rewritten");
        write_bytes(dir / "rewritten/PT1.HEX", text);
        Register reg;
        std::string error;
        EXPECT_TRUE(open_register(history, RegisterAccess::read, reg, error)) << error;
        EXPECT_TRUE(all_units(reg, units, error)) << error;
    }

    // Writes the CRF and CRT of one unit from the example pair, with the same serial put into
    // both. An empty pressure_coefficient keeps the example's own value, which is how the L7 files
    // and the L8 file of 20A501 come to differ.
    void put(const std::string& folder, const std::string& name, const std::string& serial,
             const std::string& pressure_coefficient = "") const {
        fs::create_directories(dir.path / folder);
        std::string crf = with_line(example("PT4471.CRF"), 1, serial);
        if (!pressure_coefficient.empty()) {
            crf = with_line(crf, 16, pressure_coefficient);
        }
        write_bytes((dir.path / folder / (name + ".CRF")).string(), crf);
        write_bytes((dir.path / folder / (name + ".CRT")).string(),
                    with_line(example("PT4471.CRT"), 1, serial));
    }

    // Runs in the temporary directory, so folder arguments such as "lot7" are relative to it. The
    // status is checked here too, since this is where the program's output is at hand for the
    // failure message.
    int batch(const std::vector<std::string>& args) const {
        const RunResult r = run_program(MORBELT_BATCH_EXE, args, dir.path);
        EXPECT_EQ(r.exit_status, 0) << r.output;
        return r.exit_status;
    }

    // "(record 3, lot L8, 2026-12-17)" of the unit record of lot/name.
    std::string said(const std::string& unit) const {
        // Unit names carry their folder, as in "lot8/PT1", which keeps the two PT1 units apart.
        // The first converted record wins, and the first ten characters of its UTC time give the
        // date. A missing record fails the test and yields an empty string, so the comparison that
        // follows fails as well.
        for (const UnitRecord& u : units) {
            if (u.unit == unit && u.status == STATUS_CONVERTED) {
                return "of serial " + *u.serial_number + " (record " + std::to_string(u.id) +
                       ", lot " + u.lot + ", " + u.converted_utc.substr(0, 10) + ")";
            }
        }
        ADD_FAILURE() << "no record of " << unit;
        return "";
    }

    // Finds the record by the same rule as said(), but returns 0 without failing the test when
    // there is none.
    std::int64_t id_of(const std::string& unit) const {
        for (const UnitRecord& u : units) {
            if (u.unit == unit && u.status == STATUS_CONVERTED) {
                return u.id;
            }
        }
        return 0;
    }
};

struct Case {
    const char* name;
    std::vector<std::string> args; // FILE.HEX last; "{none}" and "{text}" name registers
    // Also decides the verdict: 1 expects a verdict line with ": FAILED", 0 expects one without
    // it.
    int exit_status;
    // The register's lines of the text report ("{current}", "{former}",
    // "{former_id}" and "{superseded}" stand for what the records say); none
    // when empty.
    std::vector<std::string> lines;
};

// Named by its case alone in the test's name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state. Each case builds its own Station in the test body, so both batches are run anew
// for it.
class VerifyRegister : public ::testing::TestWithParam<Case> {};

TEST_P(VerifyRegister, SaysWhatTheRegisterHoldsOfTheFile) {
    const Case& c = GetParam();
    Station s;
    // Two units from L7 and one from L8. The file in alone was made outside any batch and adds no
    // record. This stops the test early if the Station could not be set up.
    ASSERT_EQ(s.units.size(), 3u);
    const std::string superseded = std::to_string(s.id_of("lot8/PT1"));
    // Plain text under a database name, for the cases where the register given is not an SQLite
    // database.
    write_bytes(s.dir / "text.db", "serial,lot\n");
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        // A placeholder is replaced here only when it is the whole argument, unlike in the
        // expected lines, where it may stand anywhere. none.db is never created by the test, so
        // its path names a register that does not exist.
        args.push_back(arg == "{none}"   ? s.dir / "none.db"
                       : arg == "{text}" ? s.dir / "text.db"
                                         : arg);
    }
    // Taken after the batches have written and just before the program under test runs, so any
    // difference found later comes from that run.
    const std::string before = read_bytes(s.history);
    const RunResult r = run_program(MORBELT_VERIFY_EXE, args, s.dir.path);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.output;
    std::vector<std::string> lines;
    // The leading newline ties the match to the start of a line. The next search begins one past
    // it and so finds the end of the digest line. With "\nSHA-256: ab\nX\nY\n" the loop collects X
    // and Y, and Y is then taken off as the verdict.
    std::size_t start = r.output.find("\nSHA-256: ");
    ASSERT_NE(start, std::string::npos) << r.output;
    start = r.output.find('\n', start + 1) + 1;
    // The lines between the digest and the verdict are the register's.
    for (std::size_t end = r.output.find('\n', start); end != std::string::npos;
         start = end + 1, end = r.output.find('\n', start)) {
        lines.push_back(r.output.substr(start, end - start));
    }
    // back() and pop_back() need at least one line, so an empty list has to end the test here.
    ASSERT_FALSE(lines.empty());
    const std::string verdict = lines.back();
    lines.pop_back();
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{current}", s.said("lot8/PT1")},
              {"{former}", s.said("lot7/PT1")},
              {"{superseded}", superseded},
              {"{former_id}", std::to_string(s.id_of("lot7/PT1"))},
              {"{none}", s.dir / "none.db"},
              {"{text}", s.dir / "text.db"}}) {
            // Replaces every occurrence, searching from the start of the line each time, so a
            // value must not contain its own key or the loop would not end. The closing brace
            // belongs to the key, which keeps "{former}" from matching inside "{former_id}".
            for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key)) {
                line.replace(at, key.size(), value);
            }
        }
        expected.push_back(line);
    }
    EXPECT_EQ(lines, expected) << r.output;
    // Compares two truth values, so it fails both when FAILED is missing at status 1 and when it
    // appears at status 0.
    EXPECT_EQ(verdict.find(": FAILED") != std::string::npos, c.exit_status == 1) << verdict;
    // Read only: the register is as it was, and none is made where there was none.
    EXPECT_TRUE(read_bytes(s.history) == before);
    EXPECT_FALSE(fs::exists(s.dir / "none.db"));
}

// Ends the error line of each case that --require-current makes fail.
const std::string REQUIRED = " (--require-current)";

// Without --require-current each case here exits 0, even for a superseded or unknown file or an
// unusable register: the finding is only reported. With it, only a current image passes, and a
// rewritten file still counts as current. An unreadable register then gives an error in place of
// the warning. The last argument names the tests, so the names have to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    MorbeltVerify, VerifyRegister,
    ::testing::Values(
        Case{"Current", {"lot8/PT1.HEX"}, 0, {"Register: current image {current}"}},
        Case{"CurrentRequired",
             {"--require-current", "lot8/PT1.HEX"},
             0,
             {"Register: current image {current}"}},
        Case{"Superseded",
             {"old/PT1.HEX"},
             0,
             {"Register: former image {former}, superseded by record {superseded}"}},
        Case{"SupersededRequired",
             {"--require-current", "old/PT1.HEX"},
             1,
             {"Register: former image {former}, superseded by record {superseded}",
              "error: record {former_id} was superseded by record {superseded}: not the current "
              "image of "
              "serial 20A501" +
                  REQUIRED}},
        Case{"Rewritten",
             {"--require-current", "rewritten/PT1.HEX"},
             0,
             {"Register: current image {current}; the file was rewritten since"}},
        Case{"Unknown", {"alone/PT9.HEX"}, 0, {"Register: not in the register"}},
        Case{"UnknownRequired",
             {"--require-current", "alone/PT9.HEX"},
             1,
             {"Register: not in the register",
              "error: the register holds no record that made this file" + REQUIRED}},
        Case{"NoRegister", {"--history", "{none}", "lot8/PT1.HEX"}, 0, {}},
        Case{"NoRegisterRequired",
             {"--history", "{none}", "--require-current", "lot8/PT1.HEX"},
             1,
             {"error: there is no register at {none}: the image cannot be shown current" +
              REQUIRED}},
        Case{"OffRequired",
             {"--history=off", "--require-current", "lot8/PT1.HEX"},
             1,
             {"error: the register is off: the image cannot be shown current" + REQUIRED}},
        Case{"NotARegister",
             {"--history", "{text}", "lot8/PT1.HEX"},
             0,
             {"warning: the register could not be consulted: {text} is not a morbelt register: "
              "it is not an SQLite database"}},
        Case{"NotARegisterRequired",
             {"--history", "{text}", "--require-current", "lot8/PT1.HEX"},
             1,
             {"error: the register could not be consulted: {text} is not a morbelt register: it "
              "is not an SQLite database; the image cannot be shown current" +
              REQUIRED}}),
    [](const auto& info) { return std::string(info.param.name); });

// The JSON report's register member: the record, its status and what
// superseded it; null where no register was consulted.
TEST(VerifyRegisterJson, GivesTheRecordItsStatusAndSupersession) {
    Station s;
    // Returns the text from the member's value to the end of the report, not the value alone. The
    // two-space indent in the search selects the top-level member, and 15 is the length of the
    // searched text: one newline, two spaces, ten characters for the quoted name, a colon and a
    // space.
    const auto member = [&](const std::vector<std::string>& args) {
        std::vector<std::string> json_args{"--format=json"};
        json_args.insert(json_args.end(), args.begin(), args.end());
        const std::string out = run_program(MORBELT_VERIFY_EXE, json_args, s.dir.path).output;
        const std::size_t at = out.find("\n  \"register\": ");
        EXPECT_NE(at, std::string::npos) << out;
        return at == std::string::npos ? "" : out.substr(at + 15);
    };
    // As JSON writes it: a Windows path's backslashes escaped.
    std::string location;
    for (const char c : s.history) {
        location += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    const std::string old_id = std::to_string(s.id_of("lot7/PT1"));
    const std::string new_id = std::to_string(s.id_of("lot8/PT1"));
    const auto expect_parts = [](const std::string& object, const std::vector<std::string>& parts) {
        for (const std::string& part : parts) {
            EXPECT_NE(object.find(part), std::string::npos) << part << '\n' << object;
        }
    };
    // An untouched copy is matched by its bytes. Its status stays "converted" after L8; that it
    // was superseded shows in "current" and "superseded_by".
    expect_parts(member({"old/PT1.HEX"}),
                 {"\"location\": \"" + location + "\"", "\"id\": " + old_id,
                  "\"status\": \"converted\"", "\"current\": false", "\"superseded_by\": " + new_id,
                  "\"serial_number\": \"20A501\"", "\"lot\": \"L7\"", "\"matched_by\": \"bytes\""});
    // The changed line ends rule out a match by bytes, so the record is found by the image.
    expect_parts(member({"rewritten/PT1.HEX"}),
                 {"\"id\": " + new_id, "\"current\": true", "\"superseded_by\": null",
                  "\"matched_by\": \"image\""});
    // A consulted register that does not know the file still gives an object, with null members,
    // rather than null itself.
    expect_parts(member({"alone/PT9.HEX"}), {"\"id\": null", "\"status\": null",
                                             "\"current\": false", "\"superseded_by\": null"});
    // Compared whole, which also shows that the register is the last member of the report.
    EXPECT_EQ(member({"--history", s.dir / "none.db", "lot8/PT1.HEX"}), "null\n}\n");
}

// A register on a server is consulted as a file's is, found by its
// connection string alone (the password from the password file).
TEST(VerifyRegisterServer, ConsultsARegisterOnAServer) {
    MORBELT_NEED_SERVER();
    TempDir dir;
    std::string admin;
    std::string station;
    std::string error;
    ASSERT_TRUE(own_server_register(test_server(), admin, station, error)) << error;
    fs::create_directories(dir.path / "lot7");
    // The example pair goes in unchanged, so the serial is the example's own, 20A517.
    write_bytes(dir / "lot7/PT4471.CRF", example("PT4471.CRF"));
    write_bytes(dir / "lot7/PT4471.CRT", example("PT4471.CRT"));
    const RunResult batch =
        run_program(MORBELT_BATCH_EXE, {"--history", station, "--lot", "L7", "lot7"}, dir.path);
    ASSERT_EQ(batch.exit_status, 0) << batch.output;
    // Both programs get the same connection string, so the record looked up is the one the batch
    // just wrote.
    const RunResult verify = run_program(
        MORBELT_VERIFY_EXE,
        {"--history", station, "--require-current", "lot7/PT4471.HEX", "lot7/PT4471"}, dir.path);
    EXPECT_EQ(verify.exit_status, 0) << verify.output;
    // Stops before the date, which depends on the day of the run.
    EXPECT_NE(verify.output.find("Register: current image of serial 20A517 (record 2, lot L7, "),
              std::string::npos)
        << verify.output;
}

} // namespace
} // namespace morbelt
