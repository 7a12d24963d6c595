// What morbelt-batch records in the register, through runs of the built
// morbelt-batch and morbelt-history on real register files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "csv.h"
#include "driver/e2e_support.h"
#include "fingerprint/sha256.h"
#include "register/register.h"
#include "register/register_schema.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

#ifdef _WIN32
#include <mutex>

#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A lot folder of units PT1..PTn of the example, serials 20A501.., with the
// edits of crf_line (a line number and its text) in every CRF.
void put_lot(const fs::path& lot, int units, int crf_line = 0, const std::string& text = "") {
    fs::create_directories(lot);
    for (int i = 1; i <= units; ++i) {
        const std::string serial = "20A5" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        std::string crf = with_line(example("PT4471.CRF"), 1, serial);
        if (crf_line != 0) {
            crf = with_line(crf, crf_line, text);
        }
        write_bytes((lot / ("PT" + std::to_string(i) + ".CRF")).string(), crf);
        write_bytes((lot / ("PT" + std::to_string(i) + ".CRT")).string(),
                    with_line(example("PT4471.CRT"), 1, serial));
    }
}

struct Bench {
    TempDir dir;
    std::string history = dir / "history.db";

    RunResult batch(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--history", history});
        return run_program(MORBELT_BATCH_EXE, args, dir.path, "", true);
    }
    RunResult query(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--history", history});
        return run_program(MORBELT_HISTORY_EXE, args, dir.path, "", true);
    }
    std::vector<UnitRecord> units() const {
        Register reg;
        std::string error;
        std::vector<UnitRecord> found;
        EXPECT_TRUE(open_register(history, RegisterAccess::read, reg, error)) << error;
        EXPECT_TRUE(all_units(reg, found, error)) << error;
        return found;
    }
    void expect_chain_holds() const {
        const RunResult r = query({"verify"});
        EXPECT_EQ(r.exit_status, 0) << r.output << r.errors;
    }
};

// program started in dir as a process of its own, its standard output and
// error into one file. On Windows without cmd.exe, which, started several
// times at once under wine, now and then fails to start a program ("Sharing
// violation.").
RunResult run_process(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& dir) {
#ifdef _WIN32
    // Each argument quoted as the C runtime splits a command line: a run of
    // backslashes is doubled only before a quote.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::string line;
    for (const std::string& arg : words) {
        line += line.empty() ? "\"" : " \"";
        std::size_t slashes = 0;
        for (const char c : arg) {
            if (c == '\\') {
                ++slashes;
                continue;
            }
            line.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
            slashes = 0;
            line += c;
        }
        line.append(slashes * 2, '\\');
        line += '"';
    }
    const fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
    RunResult result;
    PROCESS_INFORMATION process{};
    {
        // One start at a time, so that no child inherits another's output.
        static std::mutex starting;
        const std::lock_guard<std::mutex> lock(starting);
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE output =
            CreateFileA(out.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = output;
        startup.hStdError = output;
        const bool started = output != INVALID_HANDLE_VALUE && input != INVALID_HANDLE_VALUE &&
                             CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, dir.string().c_str(), &startup, &process);
        CloseHandle(output);
        CloseHandle(input);
        if (!started) {
            result.output =
                "could not start " + program + ": error " + std::to_string(GetLastError());
            return result;
        }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    result.exit_status = static_cast<int>(status);
    result.output = read_bytes(out.string());
    std::error_code ec;
    fs::remove(out, ec);
    return result;
#else
    return run_program(program, args, dir);
#endif
}

// The register's two homes: a file, and a server where the batch connects
// with a station's role.
enum class Backend { file, server };

class BatchRegisterOn : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::server) {
            MORBELT_NEED_SERVER();
            std::string admin;
            std::string error;
            ASSERT_TRUE(own_server_register(test_server(), admin, b.history, error)) << error;
        }
    }
    Bench b;
};

INSTANTIATE_TEST_SUITE_P(BatchRegister, BatchRegisterOn,
                         ::testing::Values(Backend::file, Backend::server), [](const auto& info) {
                             return std::string(info.param == Backend::file ? "File" : "Server");
                         });

TEST_P(BatchRegisterOn, RecordsALotAndFindsItBySerialLotAndHex) {
    put_lot(b.dir.path / "lot7", 2);
    const RunResult run =
        b.batch({"--lot", "L7", "--operator", "ann", "--report", "r.html", "lot7"});
    ASSERT_EQ(run.exit_status, 0) << run.output << run.errors;
    // The head the summary prints is the register's, and the report's.
    const std::size_t at = run.output.find("register head ");
    ASSERT_NE(at, std::string::npos);
    const std::string head = run.output.substr(at + 14, 64);
    EXPECT_NE(b.query({"verify"}).output.find("head " + head), std::string::npos);
    EXPECT_NE(read_bytes(b.dir / "r.html").find("head <code>" + head + "</code>"),
              std::string::npos);
    EXPECT_NE(run.output.find("2 units: 2 converted, 0 failed, 0 skipped\nrecorded in " +
                              b.history + "\nregister head "),
              std::string::npos)
        << run.output;
    const std::vector<UnitRecord> units = b.units();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].unit, "lot7/PT1");
    EXPECT_EQ(units[0].lot, "L7");
    EXPECT_EQ(units[0].operator_name, "ann");
    EXPECT_EQ(units[0].serial_number, "20A501");
    EXPECT_TRUE(units[0].crf == read_bytes(b.dir / "lot7/PT1.CRF"));
    EXPECT_EQ(units[0].hex_sha256, sha256_of_file(b.dir / "lot7/PT1.HEX"));
    EXPECT_EQ(units[0].log_sha256, sha256_of_file(b.dir / "lot7/PT1.LOG"));
    EXPECT_EQ(units[0].accuracy, "pass");

    const RunResult serial = b.query({"serial", "0D20A502"});
    EXPECT_EQ(serial.exit_status, 0) << serial.errors;
    EXPECT_NE(serial.output.find("lot L7, unit lot7/PT2, serial 20A502, operator ann; current "
                                 "image"),
              std::string::npos)
        << serial.output;
    const RunResult hex = b.query({"hex", "lot7/PT2.HEX"});
    EXPECT_EQ(hex.exit_status, 0) << hex.errors;
    EXPECT_EQ(hex.output.substr(0, hex.output.find('\n')),
              "lot7/PT2.HEX: made by record " + std::to_string(units[1].id) +
                  "; the current image of serial 20A502");
    // The HEX written back is the lot's, byte for byte.
    EXPECT_EQ(b.query({"show", std::to_string(units[0].id), "--write-hex", "back.HEX"}).exit_status,
              0);
    EXPECT_TRUE(read_bytes(b.dir / "back.HEX") == read_bytes(b.dir / "lot7/PT1.HEX"));
    b.expect_chain_holds();
}

TEST_P(BatchRegisterOn, ConvertedAgainIsUnchangedSupersededOrACopy) {
    put_lot(b.dir.path / "lot7", 1);
    ASSERT_EQ(b.batch({"--lot", "L7", "lot7"}).exit_status, 0);
    // The same files again, in the same lot: unchanged.
    ASSERT_EQ(b.batch({"--lot", "L7", "lot7"}).exit_status, 0);
    // A pressure coefficient changed: a new calibration, past the drift limit.
    put_lot(b.dir.path / "lot8", 1, 16, "0.99731");
    const RunResult again =
        b.batch({"--lot", "L8", "--reason", "recalibrated", "--manifest", "m.csv", "lot8"});
    EXPECT_EQ(again.exit_status, 0) << again.output << again.errors;
    // The current files copied into another lot: the same calibration again.
    put_lot(b.dir.path / "lot9", 1, 16, "0.99731");
    ASSERT_EQ(b.batch({"--lot", "L9", "lot9"}).exit_status, 0);

    const std::vector<UnitRecord> units = b.units();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[1].status, STATUS_UNCHANGED);
    EXPECT_EQ(units[1].same_as, units[0].id);
    EXPECT_EQ(units[2].status, STATUS_CONVERTED);
    EXPECT_EQ(units[2].compared_with, units[0].id);
    ASSERT_TRUE(units[2].drift_pressure_percent_fs);
    EXPECT_GT(*units[2].drift_pressure_percent_fs, 0.05);
    EXPECT_EQ(units[2].warnings, "calibration_drift");
    EXPECT_EQ(units[2].changed_fields, "pc10");
    EXPECT_EQ(units[2].reason, "recalibrated");
    EXPECT_EQ(units[3].warnings, "same_calibration");
    // The manifest's register columns, after the last of the others.
    const auto rows = parse_csv(read_bytes(b.dir / "m.csv"));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    const std::vector<std::string>& header = (*rows)[0];
    const std::vector<std::string>& row = (*rows)[1];
    ASSERT_GE(header.size(), 5u);
    const std::vector<std::string> last(header.end() - 5, header.end());
    EXPECT_EQ(last, (std::vector<std::string>{"crf_sha256", "crt_sha256", "operator", "record_id",
                                              "drift_pressure_percent_fs"}));
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[row.size() - 5], units[2].crf_sha256);
    EXPECT_EQ(row[row.size() - 4], units[2].crt_sha256);
    EXPECT_EQ(row[row.size() - 3], units[2].operator_name);
    EXPECT_EQ(row[row.size() - 2], std::to_string(units[2].id));
    EXPECT_NEAR(std::stod(row.back()), *units[2].drift_pressure_percent_fs, 1e-3);
    EXPECT_NE(row[13].find("calibration_drift"), std::string::npos) << row[13];

    const RunResult serial = b.query({"serial", "20A501"});
    EXPECT_NE(serial.output.find("superseded by record " + std::to_string(units[2].id)),
              std::string::npos)
        << serial.output;
    EXPECT_NE(serial.output.find("same image as record " + std::to_string(units[0].id)),
              std::string::npos);
    b.expect_chain_holds();
}

TEST(BatchRegister, DryRunRecordsNothingAndCheckRecordsAnAudit) {
    const Bench b;
    put_lot(b.dir.path / "lot7", 1);
    ASSERT_EQ(b.batch({"--dry-run", "lot7"}).exit_status, 0);
    EXPECT_FALSE(fs::exists(b.history));
    ASSERT_EQ(b.batch({"lot7"}).exit_status, 0);
    const RunResult audit = b.batch({"--check", "lot7"});
    EXPECT_EQ(audit.exit_status, 0) << audit.output;
    const std::vector<UnitRecord> units = b.units();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1].status, "matches");
    const RunResult runs = b.query({"runs"});
    EXPECT_NE(runs.output.find(": audit "), std::string::npos) << runs.output;
    // An audit supersedes nothing.
    EXPECT_NE(b.query({"serial", "20A501"}).output.find("current image"), std::string::npos);
    // Nothing recorded where recording is off.
    const RunResult off = run_program(MORBELT_BATCH_EXE, {"--no-history", "lot7"}, b.dir.path);
    EXPECT_EQ(off.exit_status, 0);
    EXPECT_EQ(off.output.find("recorded in"), std::string::npos);
    EXPECT_EQ(b.units().size(), 2u);
}

TEST(BatchRegister, ABadRegisterIsRefusedBeforeTheFirstUnit) {
    const Bench b;
    put_lot(b.dir.path / "lot7", 1);
    write_bytes(b.history, "unit,status\n");
    const RunResult run = b.batch({"lot7"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.errors, "morbelt-batch: " + b.history +
                              " is not a morbelt register: it is not an SQLite database\n");
    EXPECT_FALSE(fs::exists(b.dir / "lot7/PT1.HEX"));
    const RunResult folder = run_program(
        MORBELT_BATCH_EXE, {"--history", b.dir / "no/history.db", "lot7"}, b.dir.path, "", true);
    EXPECT_EQ(folder.exit_status, 2);
    EXPECT_NE(folder.errors.find("does not exist"), std::string::npos) << folder.errors;
    EXPECT_FALSE(fs::exists(b.dir / "lot7/PT1.HEX"));
    // A register of a newer morbelt, as its version row says.
    fs::remove(b.history);
    {
        Register reg;
        std::string error;
        ASSERT_TRUE(open_register(b.history, RegisterAccess::write, reg, error)) << error;
        ASSERT_TRUE(reg.store->execute("UPDATE morbelt_register SET schema_version = ?",
                                       {integer_value(REGISTER_SCHEMA_VERSION + 1)}, nullptr, {}))
            << reg.store->error();
    }
    const RunResult newer = b.batch({"lot7"});
    EXPECT_EQ(newer.exit_status, 2);
    EXPECT_EQ(newer.errors, "morbelt-batch: " + b.history +
                                " is a register of a newer morbelt (schema version " +
                                std::to_string(REGISTER_SCHEMA_VERSION + 1) +
                                "; this program knows versions up to " +
                                std::to_string(REGISTER_SCHEMA_VERSION) + ")\n");
    EXPECT_FALSE(fs::exists(b.dir / "lot7/PT1.HEX"));
}

TEST_P(BatchRegisterOn, FourBatchesAtOnceLoseNoRecord) {
#ifdef _WIN32
    // The Windows suite runs under wine, whose file locks and shared memory
    // lose commits of concurrent SQLite writers there; Linux runs this test.
    if (GetParam() == Backend::file) {
        GTEST_SKIP() << "concurrent writers of a file are not tested under wine";
    }
#endif
    constexpr int BATCHES = 4;
    constexpr int UNITS = 12;
    for (int i = 0; i < BATCHES; ++i) {
        put_lot(b.dir.path / ("lot" + std::to_string(i)), UNITS);
    }
    std::vector<std::thread> batches;
    batches.reserve(BATCHES);
    std::vector<RunResult> runs(BATCHES);
    for (int i = 0; i < BATCHES; ++i) {
        batches.emplace_back([this, &runs, i] {
            const std::string lot = "lot" + std::to_string(i);
            runs[i] = run_process(MORBELT_BATCH_EXE,
                                  {"--history", b.history, "--lot", lot, "--quiet", "."},
                                  b.dir.path / lot);
        });
    }
    for (std::thread& batch : batches) {
        batch.join();
    }
    for (const RunResult& run : runs) {
        EXPECT_EQ(run.exit_status, 0) << run.output;
    }
    const std::vector<UnitRecord> units = b.units();
    std::set<std::string> recorded;
    for (const UnitRecord& unit : units) {
        recorded.insert(unit.lot + '/' + unit.unit);
    }
    EXPECT_EQ(recorded.size(), static_cast<std::size_t>(BATCHES * UNITS));
    const RunResult verify = b.query({"verify"});
    EXPECT_EQ(verify.exit_status, 0);
    EXPECT_NE(
        verify.output.find("Chain holds: " + std::to_string(BATCHES * (UNITS + 2)) + " records"),
        std::string::npos)
        << verify.output;
}

TEST(ServerBatch, AWrongPasswordIsRefusedBeforeTheFirstUnitAndNeverShown) {
    MORBELT_NEED_SERVER();
    Bench b;
    std::string admin;
    std::string error;
    ASSERT_TRUE(own_server_register(test_server(), admin, b.history, error)) << error;
    const std::string shown = b.history;
    b.history += " password=wrong-Secret-41";
    // One unit, written as morbelt writes it; and a lot of groups, whose
    // first is converted while the server is asked.
    for (const int units : {1, 300}) {
        SCOPED_TRACE(units);
        const std::string lot = "lot" + std::to_string(units);
        put_lot(b.dir.path / lot, units);
        const RunResult run = b.batch({lot});
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.errors.find("morbelt-batch: " + shown +
                                  ": cannot connect to the register's server: "),
                  0u)
            << run.errors;
        EXPECT_NE(
            run.errors.find("password authentication failed for user \"morbelt_test_station\""),
            std::string::npos)
            << run.errors;
        EXPECT_EQ((run.output + run.errors).find("Secret-41"), std::string::npos);
        EXPECT_EQ(run.output.find(": converted"), std::string::npos) << run.output;
        // The lot is untouched: its CRF and CRT files, nothing else.
        std::size_t files = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(b.dir / lot)) {
            const std::string ending = entry.path().extension().string();
            EXPECT_TRUE(ending == ".CRF" || ending == ".CRT") << entry.path();
            ++files;
        }
        EXPECT_EQ(files, static_cast<std::size_t>(2 * units));
    }
    put_lot(b.dir.path / "lot7", 1);

    // The right password in the location (where the password file should
    // hold it): recorded, and the password is neither shown nor stored.
    const std::string passfile = read_bytes(test_server().passfile);
    const std::string role = ":morbelt_test_station:";
    const std::size_t at = passfile.find(role);
    ASSERT_NE(at, std::string::npos);
    const std::string password =
        passfile.substr(at + role.size(), passfile.find('\n', at) - at - role.size());
    b.history = shown + " password=" + password;
    const RunResult right = b.batch({"--report", "r.html", "--manifest", "m.csv", "lot7"});
    EXPECT_EQ(right.exit_status, 0) << right.errors;
    EXPECT_NE(right.output.find("recorded in " + shown + "\n"), std::string::npos) << right.output;
    b.history = shown;
    const std::string everything =
        right.output + right.errors + read_bytes(b.dir / "r.html") + read_bytes(b.dir / "m.csv") +
        read_bytes(b.dir / "lot7/PT1.LOG") + b.query({"export", "--format", "json"}).output +
        b.query({"runs", "--format", "json"}).output;
    EXPECT_EQ(everything.find(password), std::string::npos);
    EXPECT_EQ(b.units().size(), 1u);
}

#ifndef _WIN32
// A batch killed in the middle of a lot: every record it left has its HEX on
// disk, with the recorded hash. (A HEX may lack a record; never the reverse.)
TEST(BatchRegister, KilledMidLotLeavesNoRecordWithoutItsHex) {
    const Bench b;
    // Many groups: with the files and the records written on threads of
    // their own, the last groups follow the first record closely.
    constexpr int FOLDERS = 24;
    constexpr int UNITS = 99 * FOLDERS;
    for (int folder = 0; folder < FOLDERS; ++folder) {
        put_lot(b.dir.path / "lot" / std::to_string(folder), 99);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(b.dir.path.c_str()) == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(MORBELT_BATCH_EXE, MORBELT_BATCH_EXE, "--history", b.history.c_str(),
                  "--recursive", "--quiet", "lot", static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    // Killed once a group is committed, well before the lot's end.
    bool some_recorded = false;
    for (int wait = 0; wait < 3000 && !some_recorded; ++wait) {
        Register reg;
        std::string error;
        std::vector<RunSummary> runs;
        std::vector<UnitRecord> units;
        some_recorded = fs::exists(b.history) &&
                        open_register(b.history, RegisterAccess::read, reg, error) &&
                        all_units(reg, units, error) && !units.empty();
        if (!some_recorded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(some_recorded) << "no group was recorded";
    const std::vector<UnitRecord> units = b.units();
    EXPECT_LT(units.size(), static_cast<std::size_t>(UNITS)) << "the batch ended before the kill";
    for (const UnitRecord& unit : units) {
        ASSERT_TRUE(unit.hex_sha256) << unit.unit;
        EXPECT_EQ(sha256_of_file(b.dir / (unit.unit + ".HEX")), *unit.hex_sha256) << unit.unit;
    }
    b.expect_chain_holds();
}

// The register lost in the middle of a lot (its file cannot grow past a limit
// that the lot's own files stay under): a group is recorded while the next is
// converted, so the loss is found one group later. The group lost and the one
// whose files were put in place meanwhile are named as not recorded; the one
// being converted then is taken back, its units not started and no temporary
// left; the batch stops as after an interrupt, and exits 1.
TEST(BatchRegister, LostMidLotStopsTheBatchAndNamesTheUnitsNotRecorded) {
    const Bench b;
    constexpr int FOLDERS = 8;
    constexpr int PER_FOLDER = 99; // more than three groups of units in all
    for (int folder = 0; folder < FOLDERS; ++folder) {
        put_lot(b.dir.path / "lot" / std::to_string(folder), PER_FOLDER);
    }
    // Above a HEX, a LOG and the manifest; below the register after a group.
    constexpr rlim_t FILE_LIMIT = 256 * 1024;
    const std::string out = b.dir / "out.txt";
    const std::string err = b.dir / "err.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A write past the limit then fails (EFBIG) instead of killing the batch.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{FILE_LIMIT, FILE_LIMIT};
        if (setrlimit(RLIMIT_FSIZE, &limit) == 0 && chdir(b.dir.path.c_str()) == 0) {
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            execl(MORBELT_BATCH_EXE, MORBELT_BATCH_EXE, "--history", b.history.c_str(),
                  "--recursive", "--quiet", "--manifest", "m.csv", "lot",
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string errors = read_bytes(err);
    EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
    EXPECT_NE(errors.find("morbelt-batch: the register could not be written: " + b.history),
              std::string::npos)
        << errors;
    const std::string said = "morbelt-batch: not recorded, though their files are written: ";
    const std::size_t at = errors.find(said);
    ASSERT_NE(at, std::string::npos) << errors;
    const std::string tail = "; the batch stopped as if interrupted\n";
    ASSERT_GT(errors.size(), at + said.size() + tail.size());
    ASSERT_EQ(errors.substr(errors.size() - tail.size()), tail);
    std::set<std::string> not_recorded;
    std::string list =
        errors.substr(at + said.size(), errors.size() - tail.size() - at - said.size());
    for (std::size_t comma = list.find(", "); !list.empty(); comma = list.find(", ")) {
        not_recorded.insert(list.substr(0, comma));
        list = comma == std::string::npos ? "" : list.substr(comma + 2);
    }
    EXPECT_FALSE(not_recorded.empty());

    // Every unit has its row: those done were converted, the rest not started.
    const auto rows = parse_csv(read_bytes(b.dir / "m.csv"));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), static_cast<std::size_t>(FOLDERS * PER_FOLDER + 1));
    std::set<std::string> converted;
    std::size_t not_started = 0;
    for (std::size_t i = 1; i < rows->size(); ++i) {
        const std::vector<std::string>& row = (*rows)[i];
        if (row[1] == "not-started") {
            ++not_started;
            EXPECT_FALSE(fs::exists(b.dir / (row[0] + ".HEX"))) << row[0];
        } else {
            EXPECT_EQ(row[1], "converted") << row[0];
            converted.insert(row[0]);
        }
    }
    EXPECT_GT(not_started, 0u) << "the batch did not stop";
    // Each unit done is recorded or named; each record has its HEX on disk.
    std::set<std::string> accounted = not_recorded;
    for (const UnitRecord& unit : b.units()) {
        EXPECT_EQ(not_recorded.count(unit.unit), 0u) << unit.unit;
        accounted.insert(unit.unit);
        ASSERT_TRUE(unit.hex_sha256) << unit.unit;
        EXPECT_EQ(sha256_of_file(b.dir / (unit.unit + ".HEX")), *unit.hex_sha256) << unit.unit;
    }
    EXPECT_EQ(accounted, converted);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(b.dir.path)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
    b.expect_chain_holds();
}

// A server stopped in the middle of a lot: the group whose recording is cut
// and the one put in place meanwhile are finished (their files written), the
// batch stops as after an interrupt, names the units not recorded and exits 1.
// The server is the test's own, to be stopped.
TEST(ServerBatch, AConnectionCutMidLotStopsTheBatchAndNamesWhatWasNotRecorded) {
    MORBELT_NEED_SERVER();
    Bench b;
    const std::string script = std::string(MORBELT_SOURCE_DIR) + "/scripts/test-postgres.sh";
    const std::string server_dir = b.dir / "server";
    const RunResult started =
        run_program("bash", {script, "start", server_dir, MORBELT_HISTORY_EXE}, b.dir.path);
    ASSERT_EQ(started.exit_status, 0) << started.output;
    const TestServer own = server_in(server_dir);
    ASSERT_TRUE(own.available) << own.reason;
    // Many groups, so that units are left to be not started: the files and
    // the records are written on threads of their own, a group behind.
    for (int folder = 0; folder < 40; ++folder) {
        put_lot(b.dir.path / "lot" / std::to_string(folder), 99);
    }
    const std::string errors = b.dir / "errors.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(b.dir.path.c_str()) == 0) {
            const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, 1);
            dup2(file, 2);
            execl(MORBELT_BATCH_EXE, MORBELT_BATCH_EXE, "--history", own.station.c_str(),
                  "--recursive", "--quiet", "--manifest", "m.csv", "lot",
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    // Stopped once a group is recorded, the batch held meanwhile, so that the
    // stop falls before the lot's end however fast the batch records.
    bool some_recorded = false;
    for (int wait = 0; wait < 3000 && !some_recorded; ++wait) {
        Register reg;
        std::string error;
        std::vector<UnitRecord> units;
        some_recorded = open_register(own.station, RegisterAccess::read, reg, error) &&
                        all_units(reg, units, error) && !units.empty();
        if (!some_recorded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    kill(child, SIGSTOP);
    run_program("bash", {script, "stop", server_dir}, b.dir.path);
    kill(child, SIGCONT);
    // The shared server's password file again, for the tests after this one.
    set_environment("PGPASSFILE", test_server().passfile);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(some_recorded) << "no group was recorded";
    const std::string said = read_bytes(errors);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
    EXPECT_NE(said.find("morbelt-batch: the register could not be written: " + own.station +
                        ": the connection to the server was lost"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("morbelt-batch: not recorded, though their files are written: lot/"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("the batch stopped as if interrupted"), std::string::npos) << said;
    // The rest of the lot was not started, as after an interrupt.
    EXPECT_NE(read_bytes(b.dir / "m.csv").find("not-started"), std::string::npos);
}
#endif

} // namespace
} // namespace morbelt
