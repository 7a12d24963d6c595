#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <set>
#include <thread>
#include <tuple>

#include "register/calibration_drift.h"
#include "register/postgres_store.h"
#include "register/register.h"
#include "register/register_location.h"
#include "register/register_schema.h"
#include "register/register_test_support.h"
#include "register/sqlite_store.h"
#include "support/run_program.h"
#include "support/test_server.h"
#include "support/tools.h"

namespace morbelt {
namespace {

using testing::converted_unit;
using testing::edited_example;
using testing::example;
using testing::TempDir;
using testing::test_run;

struct Opened {
    Register reg;
    std::string error;
};

Register open_for_writing(const std::string& path) {
    Register reg;
    std::string error;
    EXPECT_TRUE(open_register(path, RegisterAccess::write, reg, error)) << error;
    return reg;
}

// Records one run of units into reg; returns them as recorded.
std::vector<UnitRecord> record_lot(Register& reg, const std::string& lot,
                                   std::vector<UnitRecord> units, double limit = 0.05) {
    RunRecord run = test_run(lot);
    std::string error;
    EXPECT_TRUE(record_run(reg, run, error)) << error;
    for (UnitRecord& unit : units) {
        unit.run = run.id;
    }
    RecordRules rules;
    rules.drift_limit_percent_fs = limit;
    EXPECT_TRUE(record_units(reg, units, rules, error)) << error;
    RunEnd end;
    end.run = run.id;
    end.ended_utc = "2026-12-17T14:31:00Z";
    end.units = static_cast<std::int64_t>(units.size());
    EXPECT_TRUE(record_run_end(reg, end, error)) << error;
    return units;
}

void expect_chain_holds(Register& reg, std::int64_t records) {
    ChainCheck check;
    std::string error;
    ASSERT_TRUE(verify_chain(reg, "", check, error)) << error;
    EXPECT_TRUE(check.holds) << check.broken_id << ": " << check.why;
    EXPECT_EQ(check.records, records);
}

// The register's two homes: every case of the rules runs on both.
enum class Backend { file, server };

std::string backend_name(Backend backend) {
    return backend == Backend::file ? "File" : "Server";
}

// A new, empty register of the test's own on the back end: a file in dir, or
// a schema of its own on the test server (where none can start, the test
// skips, or fails under MORBELT_REQUIRE_TOOLS).
void new_register(Backend backend, const TempDir& dir, std::string& location) {
    if (backend == Backend::file) {
        location = dir / "history.db";
        return;
    }
    MORBELT_NEED_SERVER();
    std::string station;
    std::string error;
    ASSERT_TRUE(testing::own_server_register(testing::test_server(), location, station, error))
        << error;
}

class RegisterOn : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { new_register(GetParam(), dir_, location_); }
    TempDir dir_;
    std::string location_;
};

INSTANTIATE_TEST_SUITE_P(Register, RegisterOn, ::testing::Values(Backend::file, Backend::server),
                         [](const auto& info) { return backend_name(info.param); });

TEST_P(RegisterOn, RecordsAndFindsUnitsBySerialLotAndHex) {
    Register reg = open_for_writing(location_);
    const std::string crf = example("PT4471.CRF");
    const std::string crt = example("PT4471.CRT");
    UnitRecord other = converted_unit(0, "L7", edited_example("PT4471.CRF", {{1, "20A518"}}), crt);
    other.serial_number = "20A518";
    other.image = testing::test_image(0x20A518, 'b');
    other.hex_sha256 = testing::hex_of("other HEX");
    const std::vector<UnitRecord> recorded =
        record_lot(reg, "L7", {converted_unit(0, "L7", crf, crt), other});
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].id, 2); // after the run's record
    EXPECT_EQ(recorded[0].image_sha256, testing::hex_of(*recorded[0].image));

    std::string error;
    for (const char* serial : {"20A517", "20a517", "0D20A517", "0d20a517"}) {
        std::vector<UnitRecord> found;
        ASSERT_TRUE(units_of_serial(reg, serial, found, error)) << error;
        ASSERT_EQ(found.size(), 1u) << serial;
        EXPECT_EQ(found[0].id, recorded[0].id);
        EXPECT_EQ(found[0].crf, crf);
        EXPECT_FALSE(found[0].superseded_by);
    }
    std::vector<UnitRecord> none;
    ASSERT_TRUE(units_of_serial(reg, "0E20A517", none, error));
    EXPECT_TRUE(none.empty());

    std::vector<UnitRecord> lot;
    ASSERT_TRUE(units_of_lot(reg, "L7", lot, error)) << error;
    ASSERT_EQ(lot.size(), 2u);
    EXPECT_EQ(lot[1].serial_number, "20A518");

    std::vector<UnitRecord> by_hex;
    ASSERT_TRUE(units_of_hex(reg, *other.hex_sha256, "", by_hex, error)) << error;
    ASSERT_EQ(by_hex.size(), 1u);
    EXPECT_EQ(by_hex[0].id, recorded[1].id);
    // A file rewritten by another HEX tool is found by its image.
    std::vector<UnitRecord> by_image;
    ASSERT_TRUE(units_of_hex(reg, testing::hex_of("rewritten"), *recorded[1].image_sha256, by_image,
                             error));
    ASSERT_EQ(by_image.size(), 1u);
    EXPECT_EQ(by_image[0].id, recorded[1].id);

    std::vector<RunSummary> runs;
    ASSERT_TRUE(runs_between(reg, "2026-12-17T00:00:00Z", "", runs, error)) << error;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].units, 2);
    ASSERT_TRUE(runs[0].end);
    runs.clear();
    ASSERT_TRUE(runs_between(reg, "2026-12-18T00:00:00Z", "", runs, error));
    EXPECT_TRUE(runs.empty());
    expect_chain_holds(reg, 4);
}

// A serial converted again: what the second record becomes, beside the first.
struct AgainCase {
    const char* name;
    const char* lot;                    // of the second conversion; the first is L7
    std::vector<testing::LineEdit> crf; // edits of the second CRF
    const char* status;
    const char* warnings; // "" for none
    bool supersedes;
};

class ConvertedAgain : public ::testing::TestWithParam<std::tuple<Backend, AgainCase>> {
  protected:
    void SetUp() override { new_register(std::get<0>(GetParam()), dir_, location_); }
    TempDir dir_;
    std::string location_;
};

TEST_P(ConvertedAgain, IsJudgedAgainstTheCurrentRecord) {
    const AgainCase& c = std::get<1>(GetParam());
    Register reg = open_for_writing(location_);
    const std::string crf = example("PT4471.CRF");
    const std::string crt = example("PT4471.CRT");
    const UnitRecord first = record_lot(reg, "L7", {converted_unit(0, "L7", crf, crt)})[0];
    const UnitRecord second = record_lot(
        reg, c.lot, {converted_unit(0, c.lot, edited_example("PT4471.CRF", c.crf), crt, 'b')})[0];
    EXPECT_EQ(second.status, c.status);
    EXPECT_EQ(second.warnings.value_or(""), c.warnings);

    std::vector<UnitRecord> found;
    std::string error;
    ASSERT_TRUE(units_of_serial(reg, "20A517", found, error)) << error;
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, second.id); // newest first
    EXPECT_EQ(found[1].superseded_by.has_value(), c.supersedes);
    if (c.supersedes) {
        EXPECT_EQ(found[1].superseded_by, second.id);
        EXPECT_EQ(second.compared_with, first.id);
    } else {
        EXPECT_EQ(second.same_as, first.id);
        EXPECT_FALSE(second.image);
    }
    // Every query derives it alike: by id, by lot, by the HEX, all records.
    UnitRecord by_id;
    std::vector<UnitRecord> lot;
    std::vector<UnitRecord> by_hex;
    std::vector<UnitRecord> all;
    ASSERT_TRUE(unit_by_id(reg, first.id, by_id, error)) << error;
    ASSERT_TRUE(units_of_lot(reg, "L7", lot, error)) << error;
    ASSERT_TRUE(units_of_hex(reg, *first.hex_sha256, "", by_hex, error)) << error;
    ASSERT_TRUE(all_units(reg, all, error)) << error;
    ASSERT_FALSE(lot.empty() || by_hex.empty() || all.empty());
    for (const UnitRecord* unit : {&by_id, &lot.front(), &by_hex.back(), &all.front()}) {
        EXPECT_EQ(unit->id, first.id);
        EXPECT_EQ(unit->superseded_by, found[1].superseded_by);
    }
    expect_chain_holds(reg, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Register, ConvertedAgain,
    ::testing::Combine(
        ::testing::Values(Backend::file, Backend::server),
        ::testing::Values(
            AgainCase{"SameFilesSameLot", "L7", {}, STATUS_UNCHANGED, "", false},
            AgainCase{"SameFilesOtherLot", "L8", {}, STATUS_CONVERTED, "same_calibration", true},
            AgainCase{"CoefficientChanged",
                      "L7",
                      {{16, "0.99731"}},
                      STATUS_CONVERTED,
                      "calibration_drift",
                      true},
            AgainCase{"CoefficientBarelyChanged",
                      "L7",
                      {{16, "0.98731001"}},
                      STATUS_CONVERTED,
                      "",
                      true})),
    [](const auto& info) {
        return backend_name(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

TEST(CalibrationDrift, FiguresAndChangedFields) {
    AnalogCoeffs before{};
    AnalogCoeffs after{};
    ASSERT_TRUE(read_calibration(example("PT4471.CRF"), example("PT4471.CRT"), before));
    const CalibrationDrift none = calibration_drift(before, before);
    EXPECT_TRUE(none.has_pressure);
    EXPECT_EQ(none.pressure_percent_fs, 0.0);
    EXPECT_EQ(none.temperature, 0.0);
    EXPECT_TRUE(none.changed_fields.empty());

    // A pressure coefficient moved: the drift is about its share of the span.
    ASSERT_TRUE(read_calibration(edited_example("PT4471.CRF", {{16, "0.99731"}}),
                                 example("PT4471.CRT"), after));
    const CalibrationDrift moved = calibration_drift(before, after);
    EXPECT_GT(moved.pressure_percent_fs, 0.05);
    EXPECT_LT(moved.pressure_percent_fs, 100.0);
    EXPECT_EQ(moved.temperature, 0.0);
    EXPECT_EQ(moved.changed_fields, std::vector<std::string>{"pc10"});

    // A narrower range is compared over the box both share, and is named.
    after = before;
    after.p_max = static_cast<std::int16_t>(before.p_max / 2);
    const CalibrationDrift narrower = calibration_drift(before, after);
    EXPECT_EQ(narrower.changed_fields, std::vector<std::string>{"pressure_range"});
    EXPECT_EQ(narrower.pressure_percent_fs, 0.0);
    // Boxes that do not meet give no figures.
    after.p_min = static_cast<std::int16_t>(before.p_max + 1);
    after.p_max = static_cast<std::int16_t>(before.p_max + 2);
    EXPECT_FALSE(calibration_drift(before, after).has_pressure);
}

// A group of more serials than one look-up of current records asks for, in
// another order than before, with a new serial twice: each unit is judged
// against its own serial's current record, whether an earlier group or the
// group itself made it.
TEST_P(RegisterOn, AGroupOfManySerialsJudgesEachAgainstItsOwnCurrentRecord) {
    Register reg = open_for_writing(location_);
    const std::string crf = example("PT4471.CRF");
    const std::string crt = example("PT4471.CRT");
    constexpr int COUNT = 300;
    const auto unit_of = [&](int i) {
        UnitRecord unit = converted_unit(0, "L7", crf, crt);
        unit.serial_number = "21B" + std::to_string(1000 + i);
        unit.unit = "L7/PT" + std::to_string(i);
        return unit;
    };
    std::vector<UnitRecord> units;
    for (int i = 0; i < COUNT; ++i) {
        units.push_back(unit_of(i));
    }
    const std::vector<UnitRecord> first = record_lot(reg, "L7", units);
    units.clear();
    for (int i = COUNT - 1; i >= 0; --i) {
        units.push_back(unit_of(i));
    }
    units.push_back(unit_of(COUNT));
    units.push_back(unit_of(COUNT));
    const std::vector<UnitRecord> second = record_lot(reg, "L7", units);
    ASSERT_EQ(second.size(), static_cast<std::size_t>(COUNT + 2));
    for (int i = 0; i < COUNT; ++i) {
        const UnitRecord& unit = second[static_cast<std::size_t>(i)];
        EXPECT_EQ(unit.status, STATUS_UNCHANGED) << unit.unit;
        EXPECT_EQ(unit.same_as, first[static_cast<std::size_t>(COUNT - 1 - i)].id) << unit.unit;
    }
    EXPECT_EQ(second[COUNT].status, STATUS_CONVERTED);
    EXPECT_FALSE(second[COUNT].same_as || second[COUNT].compared_with);
    EXPECT_EQ(second[COUNT + 1].status, STATUS_UNCHANGED);
    EXPECT_EQ(second[COUNT + 1].same_as, second[COUNT].id);
    std::vector<UnitRecord> found;
    std::string error;
    ASSERT_TRUE(units_of_serial(reg, *second[COUNT].serial_number, found, error)) << error;
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].id, second[COUNT].id);
    EXPECT_FALSE(found[0].image); // the re-run keeps no image of its own
    expect_chain_holds(reg, 2 * COUNT + 6);
}

TEST_P(RegisterOn, StoresOutsideBytesExactly) {
    const std::string odd =
        std::string("a'b\"c;d DROP TABLE units;--\x01\x1f\x7f\xff\xfe\xc3(", 35);
    {
        Register reg = open_for_writing(location_);
        UnitRecord unit = converted_unit(0, odd, example("PT4471.CRF"), example("PT4471.CRT"));
        unit.unit = odd + "/unit";
        unit.operator_name = odd;
        unit.message = odd;
        unit.reason = odd;
        unit.part_number = odd;
        record_lot(reg, odd, {unit});
    }
    Register reg;
    std::string error;
    ASSERT_TRUE(open_register(location_, RegisterAccess::read, reg, error)) << error;
    std::vector<UnitRecord> found;
    ASSERT_TRUE(units_of_lot(reg, odd, found, error)) << error;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].unit, odd + "/unit");
    EXPECT_EQ(found[0].operator_name, odd);
    EXPECT_EQ(found[0].message, odd);
    EXPECT_EQ(found[0].reason, odd);
    EXPECT_EQ(found[0].part_number, odd);
    expect_chain_holds(reg, 3);
}

TEST_P(RegisterOn, FourWritersAtOnceLoseNothingAndKeepOneChain) {
#ifdef _WIN32
    // The Windows suite runs under wine, whose file locks and shared memory
    // lose commits of concurrent SQLite writers there; Linux runs this test.
    if (GetParam() == Backend::file) {
        GTEST_SKIP() << "concurrent writers of a file are not tested under wine";
    }
#endif
    const std::string path = location_;
    const std::string crf = example("PT4471.CRF");
    const std::string crt = example("PT4471.CRT");
    constexpr int WRITERS = 4;
    constexpr int GROUPS = 10;
    constexpr int GROUP = 5;
    std::vector<std::thread> writers;
    std::vector<std::string> failures(WRITERS);
    for (int w = 0; w < WRITERS; ++w) {
        writers.emplace_back([&, w] {
            Register reg;
            std::string& error = failures[w];
            if (!open_register(path, RegisterAccess::write, reg, error)) {
                return;
            }
            RunRecord run = test_run("L" + std::to_string(w));
            if (!record_run(reg, run, error)) {
                return;
            }
            for (int g = 0; g < GROUPS; ++g) {
                std::vector<UnitRecord> group;
                for (int u = 0; u < GROUP; ++u) {
                    UnitRecord unit = converted_unit(run.id, run.lot, crf, crt);
                    unit.serial_number = std::to_string(w) + "-" + std::to_string(g * GROUP + u);
                    group.push_back(unit);
                }
                if (!record_units(reg, group, RecordRules{}, error)) {
                    return;
                }
            }
            RunEnd end;
            end.run = run.id;
            end.ended_utc = "2026-12-17T14:31:00Z";
            record_run_end(reg, end, error);
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ(failure, "");
    }
    Register reg;
    std::string error;
    ASSERT_TRUE(open_register(path, RegisterAccess::read, reg, error)) << error;
    std::vector<UnitRecord> units;
    ASSERT_TRUE(all_units(reg, units, error)) << error;
    std::set<std::string> serials;
    for (const UnitRecord& unit : units) {
        serials.insert(*unit.serial_number);
    }
    EXPECT_EQ(serials.size(), static_cast<std::size_t>(WRITERS * GROUPS * GROUP));
    expect_chain_holds(reg, WRITERS * (GROUPS * GROUP + 2));
}

// A register that cannot be used: the message, and the file left as it was.
struct BadRegister {
    const char* name;
    const char* expected; // part of the message
};

class BadRegisters : public ::testing::TestWithParam<BadRegister> {};

std::string sqlite_shell() {
    return MORBELT_SQLITE3;
}

TEST_P(BadRegisters, AreRefusedWithWhatIsWrong) {
    const BadRegister& c = GetParam();
    TempDir dir;
    std::string path = dir / "history.db";
    const std::string name = c.name;
    const auto shell = [&](const std::string& sql) {
        MORBELT_NEED_SQLITE_SHELL();
        ASSERT_EQ(testing::run_program(sqlite_shell(), {path, sql}, dir.path).exit_status, 0);
    };
    if (name == "TextFile") {
        testing::write_bytes(path, "serial,lot\n20A517,L7\n");
    } else if (name == "OneByte") {
        // Shorter than a database's header, which SQLite would write over.
        testing::write_bytes(path, "x");
    } else if (name == "Directory") {
        std::filesystem::create_directory(path);
    } else if (name == "MissingFolder") {
        path = dir / "no/such/history.db";
    } else if (name == "OtherProgramsSchema") {
        shell("CREATE TABLE invoices (number INTEGER)");
    } else if (name == "NewerVersion") {
        open_for_writing(path);
        shell("UPDATE morbelt_register SET schema_version = 9");
    } else if (name == "Truncated") {
        {
            Register reg = open_for_writing(path);
            record_lot(reg, "L7",
                       {converted_unit(0, "L7", example("PT4471.CRF"), example("PT4471.CRT"))});
        }
        shell("PRAGMA wal_checkpoint(TRUNCATE)");
        const std::string bytes = testing::read_bytes(path);
        ASSERT_GT(bytes.size(), 4096u * 3);
        testing::write_bytes(path, bytes.substr(0, 4096 * 2 + 100));
        std::filesystem::remove(path + "-wal");
        std::filesystem::remove(path + "-shm");
    } else if (name == "ReadOnly") {
#ifndef _WIN32
        if (geteuid() == 0) {
            // Root may write any file: the case runs again as an ordinary user.
            MORBELT_NEED_TOOL(access("/usr/bin/setpriv", X_OK) == 0,
                              "/usr/bin/setpriv (package util-linux), to run as an ordinary user");
            const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
            const ::testing::TestInfo* info =
                ::testing::UnitTest::GetInstance()->current_test_info();
            const testing::RunResult r = testing::run_program(
                "/usr/bin/setpriv",
                {"--reuid=65534", "--regid=65534", "--clear-groups", self,
                 std::string("--gtest_filter=") + info->test_suite_name() + '.' + info->name()},
                dir.path);
            EXPECT_EQ(r.exit_status, 0) << r.output;
            EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
            return;
        }
#endif
        open_for_writing(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    }
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) {
        return;
    }
    const bool existed = std::filesystem::exists(path);
    const std::string before =
        existed && !std::filesystem::is_directory(path) ? testing::read_bytes(path) : "";
    Register reg;
    std::string error;
    bool opened = open_register(path, RegisterAccess::write, reg, error);
    if (opened) {
        // A damaged file may open; its first read says what it is.
        std::vector<UnitRecord> units;
        opened = all_units(reg, units, error);
    }
    EXPECT_FALSE(opened);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    if (existed && !std::filesystem::is_directory(path)) {
        EXPECT_TRUE(testing::read_bytes(path) == before) << "the file was changed";
    } else {
        EXPECT_EQ(std::filesystem::exists(path), existed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Register, BadRegisters,
    ::testing::Values(BadRegister{"TextFile", "is not a morbelt register: it is not an SQLite"},
                      BadRegister{"OneByte", "is not a morbelt register: it is not an SQLite"},
                      BadRegister{"Directory", "is a directory, not a register"},
                      BadRegister{"MissingFolder", "does not exist"},
                      BadRegister{"OtherProgramsSchema", "holds tables of another program"},
                      BadRegister{"NewerVersion",
                                  "a register of a newer morbelt (schema version 9"},
                      BadRegister{"Truncated", "is damaged"},
                      BadRegister{"ReadOnly", "is read-only"}),
    [](const auto& info) { return std::string(info.param.name); });

// A database that holds no register a reader may read, made from a register
// by its owner's statements: what the reader is told, on both back ends.
struct UnreadableRegister {
    const char* name;
    std::vector<std::string> statements;
    std::string expected; // the message after the register's name
};

// The register's tables dropped, then next, when given.
std::vector<std::string> drop_the_register(const char* next = nullptr) {
    std::vector<std::string> statements{"DROP TABLE run_ends", "DROP TABLE units",
                                        "DROP TABLE runs", "DROP TABLE morbelt_register"};
    if (next != nullptr) {
        statements.emplace_back(next);
    }
    return statements;
}

class UnreadableRegisters
    : public ::testing::TestWithParam<std::tuple<Backend, UnreadableRegister>> {};

TEST_P(UnreadableRegisters, AreRefusedToAReaderWithWhatIsWrong) {
    const auto& [backend, c] = GetParam();
    TempDir dir;
    std::string location; // as a reader opens it
    std::string owner;    // as the database's owner does
    std::string error;
    std::unique_ptr<RegisterStore> store;
    if (backend == Backend::file) {
        location = dir / "history.db";
        owner = location;
        open_for_writing(location);
        store = open_sqlite_store(owner, true, 1000, error);
    } else {
        MORBELT_NEED_SERVER();
        ASSERT_TRUE(testing::own_server_register(testing::test_server(), owner, location, error))
            << error;
        store = open_postgres_store(owner, owner, 1000, error);
    }
    ASSERT_TRUE(store) << error;
    for (const std::string& sql : c.statements) {
        ASSERT_TRUE(store->execute(sql, {}, nullptr, {})) << sql << ": " << store->error();
    }
    Register reg;
    EXPECT_FALSE(open_register(location, RegisterAccess::read, reg, error));
    EXPECT_EQ(error, location_without_password(location) + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Register, UnreadableRegisters,
    ::testing::Combine(
        ::testing::Values(Backend::file, Backend::server),
        ::testing::Values(
            UnreadableRegister{"NoTables", drop_the_register(),
                               " is not a morbelt register: it holds no tables"},
            UnreadableRegister{"OtherProgramsTables",
                               drop_the_register("CREATE TABLE invoices (number INTEGER)"),
                               " is not a morbelt register: the database holds tables of "
                               "another program"},
            UnreadableRegister{"NewerVersion",
                               {"UPDATE morbelt_register SET schema_version = 9"},
                               std::string(" is a register of a newer morbelt (schema version 9; "
                                           "this program knows versions up to ") +
                                   std::to_string(REGISTER_SCHEMA_VERSION) + ")"},
            UnreadableRegister{"NoVersionRow",
                               {"DELETE FROM morbelt_register"},
                               " is not a morbelt register: its version table is damaged"})),
    [](const auto& info) {
        return backend_name(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

// The schema's version as the register holds it.
std::int64_t schema_version(const std::string& path) {
    std::string error;
    const std::unique_ptr<RegisterStore> store = open_sqlite_store(path, false, 1000, error);
    std::vector<RegisterRowValues> rows;
    EXPECT_TRUE(store && store->execute("SELECT schema_version FROM morbelt_register", {}, &rows,
                                        {ValueKind::integer}))
        << error;
    return rows.size() == 1 ? rows[0][0].integer : -1;
}

// A migration that a later version might bring: a column added to a table.
std::vector<std::string> add_a_column(const RegisterStore&) {
    return {"ALTER TABLE units ADD COLUMN station TEXT"};
}

// A migration whose second statement fails.
std::vector<std::string> fail_halfway(const RegisterStore&) {
    return {"ALTER TABLE units ADD COLUMN station TEXT", "ALTER TABLE no_such_table ADD x TEXT"};
}

// Opening a register of the version this program writes changes nothing; an
// older one is taken forward by every later step in one transaction, which
// leaves it as it was when a step fails; the program then refuses the newer
// register it made.
TEST(Register, MigratesForwardInOneTransactionAndRefusesANewerVersion) {
    EXPECT_EQ(register_migrations().size(), static_cast<std::size_t>(REGISTER_SCHEMA_VERSION));
    TempDir dir;
    const std::string path = dir / "history.db";
    {
        Register reg = open_for_writing(path);
        record_lot(reg, "L7",
                   {converted_unit(0, "L7", example("PT4471.CRF"), example("PT4471.CRT"))});
    }
    const std::string v1 = testing::read_bytes(path);
    {
        Register again = open_for_writing(path);
        std::vector<UnitRecord> units;
        std::string error;
        ASSERT_TRUE(all_units(again, units, error)) << error;
        EXPECT_EQ(units.size(), 1u);
    }
    EXPECT_TRUE(testing::read_bytes(path) == v1) << "opening a current register changed it";
    EXPECT_EQ(schema_version(path), REGISTER_SCHEMA_VERSION);

    std::vector<SchemaMigration> failing = register_migrations();
    failing.push_back(&fail_halfway);
    std::vector<SchemaMigration> later = register_migrations();
    later.push_back(&add_a_column);
    std::string error;
    {
        const std::unique_ptr<RegisterStore> store = open_sqlite_store(path, true, 1000, error);
        ASSERT_TRUE(store) << error;
        EXPECT_FALSE(prepare_schema_with(failing, *store, true, path, error));
        EXPECT_NE(error.find("no_such_table"), std::string::npos) << error;
    }
    EXPECT_TRUE(testing::read_bytes(path) == v1) << "a failed migration changed the register";
    {
        const std::unique_ptr<RegisterStore> store = open_sqlite_store(path, true, 1000, error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(prepare_schema_with(later, *store, true, path, error)) << error;
        std::vector<RegisterRowValues> rows;
        EXPECT_TRUE(store->execute("SELECT station FROM units", {}, &rows, {ValueKind::text}))
            << store->error();
        EXPECT_EQ(rows.size(), 1u);
    }
    EXPECT_EQ(schema_version(path), REGISTER_SCHEMA_VERSION + 1);

    // This program refuses it; the migrations that made it read it whole.
    Register reg;
    EXPECT_FALSE(open_register(path, RegisterAccess::read, reg, error));
    EXPECT_NE(error.find(" is a register of a newer morbelt (schema version " +
                         std::to_string(REGISTER_SCHEMA_VERSION + 1) +
                         "; this program knows versions up to " +
                         std::to_string(REGISTER_SCHEMA_VERSION) + ")"),
              std::string::npos)
        << error;
    std::unique_ptr<RegisterStore> store = open_sqlite_store(path, false, 1000, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(prepare_schema_with(later, *store, false, path, error)) << error;
    reg.store = std::move(store);
    reg.location = path;
    std::vector<UnitRecord> units;
    ASSERT_TRUE(all_units(reg, units, error)) << error;
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].serial_number, "20A517");
    expect_chain_holds(reg, 3);
}

// A register of an older version, as an earlier program left it: a reader
// (morbelt-history, morbelt-verify) takes it as it is and changes nothing; the
// next writer takes it forward.
TEST(Register, AnOlderRegisterIsReadAsItIsAndMigratedByTheNextWriter) {
    TempDir dir;
    const std::string path = dir / "history.db";
    {
        Register reg = open_for_writing(path);
        record_lot(reg, "L7",
                   {converted_unit(0, "L7", example("PT4471.CRF"), example("PT4471.CRT"))});
    }
    {
        // Version 1 had no origin of imported records; they hash as absent.
        std::string error;
        const std::unique_ptr<RegisterStore> store = open_sqlite_store(path, true, 1000, error);
        ASSERT_TRUE(store) << error;
        for (const char* table : {"runs", "units", "run_ends"}) {
            for (const std::string& step :
                 {std::string("DROP INDEX ") + table + "_origin",
                  std::string("ALTER TABLE ") + table + " DROP COLUMN origin_sha256",
                  std::string("ALTER TABLE ") + table + " DROP COLUMN origin_station"}) {
                ASSERT_TRUE(store->execute(step, {}, nullptr, {})) << store->error();
            }
        }
        ASSERT_TRUE(
            store->execute("UPDATE morbelt_register SET schema_version = 1", {}, nullptr, {}))
            << store->error();
    }
    const std::string v1 = testing::read_bytes(path);
    {
        Register reg;
        std::string error;
        ASSERT_TRUE(open_register(path, RegisterAccess::read, reg, error)) << error;
        std::vector<UnitRecord> units;
        ASSERT_TRUE(all_units(reg, units, error)) << error;
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0].serial_number, "20A517");
        EXPECT_FALSE(units[0].origin_sha256.has_value());
        expect_chain_holds(reg, 3);
    }
    EXPECT_TRUE(testing::read_bytes(path) == v1) << "reading an older register changed it";
    EXPECT_EQ(schema_version(path), 1);
    {
        Register reg = open_for_writing(path);
        expect_chain_holds(reg, 3);
    }
    EXPECT_EQ(schema_version(path), REGISTER_SCHEMA_VERSION);
}

TEST_P(RegisterOn, LockedPastTheTimeoutIsSaid) {
    const std::string path = location_;
    Register holder = open_for_writing(path);
    ASSERT_TRUE(holder.store->begin_append());
    Register reg;
    std::string error;
    EXPECT_FALSE(open_register(path, RegisterAccess::write, reg, error, 200));
    EXPECT_NE(error.find(path + " is locked by another program"), std::string::npos) << error;
    holder.store->rollback();
    EXPECT_TRUE(open_register(path, RegisterAccess::write, reg, error, 200)) << error;
}

TEST(ServerRegister, AStationsRoleMayOnlyAddAndRead) {
    MORBELT_NEED_SERVER();
    std::string admin;
    std::string station;
    std::string error;
    ASSERT_TRUE(testing::own_server_register(testing::test_server(), admin, station, error))
        << error;
    Register reg = open_for_writing(station);
    ASSERT_TRUE(reg.store);
    record_lot(reg, "L7", {converted_unit(0, "L7", example("PT4471.CRF"), example("PT4471.CRT"))});
    for (const char* sql :
         {"UPDATE units SET status = 'refused'", "DELETE FROM units", "DELETE FROM run_ends",
          "UPDATE morbelt_register SET schema_version = 9", "TRUNCATE runs CASCADE",
          "CREATE TABLE notes (x INTEGER)", "ALTER TABLE units ADD COLUMN x INTEGER",
          "DROP TABLE run_ends"}) {
        EXPECT_FALSE(reg.store->execute(sql, {}, nullptr, {})) << sql;
        const std::string& why = reg.store->error();
        EXPECT_TRUE(why.find("permission denied") != std::string::npos ||
                    why.find("must be owner") != std::string::npos)
            << sql << ": " << why;
    }
    expect_chain_holds(reg, 3);

    // Nor may it make a register where there is none.
    Register none;
    EXPECT_FALSE(open_register(testing::in_schema(testing::test_server().station, "no_such_schema"),
                               RegisterAccess::write, none, error));
    EXPECT_NE(error.find("holds no morbelt register: its administrator makes one with "
                         "morbelt-history init-server"),
              std::string::npos)
        << error;
}

} // namespace
} // namespace morbelt
