// The manifest as a lot's record, and the audit of a lot already on disk
// (--check), through runs of the built morbelt-batch.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "csv.h"
#include "driver/e2e_support.h"
#include "fingerprint/sha256.h"
#include "support/register_lines.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Columns of the manifest by name.
enum Column {
    // Positions count from zero in a parsed row, so a column inserted or moved in the manifest
    // must be followed here. Columns without an entry are looked up by header name through
    // field_of instead.
    UNIT = 0,
    STATUS = 1,
    MESSAGE = 2,
    HEX_FILE = 7,
    // LOT to WARNINGS must stay one unbroken run, 9 to 13: the first test compares that slice of
    // the header row with the five names, which ties these numbers to the real columns.
    LOT = 9,
    CONVERTED_UTC = 10,
    VERSION = 11,
    VERIFIED = 12,
    WARNINGS = 13
};

// The register's lines after the summary are left out: each test has a
// register of its own, named differently each run.
RunResult batch(const fs::path& dir, const std::vector<std::string>& args) {
    // The program runs in dir, so relative arguments such as lot7 and m.csv resolve there, and the
    // console and the manifest name units by those same relative paths.
    RunResult run = run_program(MORBELT_BATCH_EXE, args, dir, "", true);
    run.output = testing::without_register_lines(run.output);
    return run;
}

// A lot of three units of the example, each with its own serial number; the
// third's date has a month that is no month, which morbelt packs as 0.
void put_lot(const fs::path& lot) {
    fs::create_directories(lot);
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "PT" + std::to_string(i);
        // The serial line gets six digits, 20A501 to 20A503. The image holds them behind a 0D
        // byte, so unit 2 is reported as 0D20A502.
        const std::string serial = "20A50" + std::to_string(i);
        std::string crf = with_line(example("PT4471.CRF"), 1, serial);
        std::string crt = with_line(example("PT4471.CRT"), 1, serial);
        if (i == 3) {
            crf = with_line(crf, 34, "15 Xyz 2026");
            crt = with_line(crt, 22, "15 Xyz 2026");
        }
        write_bytes((lot / (name + ".CRF")).string(), crf);
        write_bytes((lot / (name + ".CRT")).string(), crt);
    }
}

// The third unit's date line as its reading notes tell it, where they are
// not enforced.
const std::string PT3_DATE =
    "input error (not enforced) date_unreadable: CRF line 34: '15 Xyz 2026' gives the date "
    "00000000, which is no calendar date; write it as day, month and year, e.g. 15 Mar 2026";

// The first row returned is the header, so unit n of a run is at index n. A value-returning
// function cannot use ASSERT, so a manifest that does not parse is recorded as a failure and comes
// back as no rows; callers check the row count before they index.
CsvRows manifest(const fs::path& file) {
    const auto rows = parse_csv(read_bytes(file.string()));
    EXPECT_TRUE(rows.has_value());
    return rows.value_or(CsvRows{});
}

// Seconds since the epoch of an ISO 8601 UTC time to the second, or -1.
long long parse_utc(const std::string& text) {
    std::smatch parts;
    // The whole text must match, so a fraction of a second, an offset in place of Z or an empty
    // cell gives -1. Group 0 is the full match, which is why the fields below are numbered from 1.
    if (!std::regex_match(text, parts,
                          std::regex(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z)"))) {
        return -1;
    }
    const auto at = [&](int i) { return std::stoi(parts[i].str()); };
    using namespace std::chrono;
    // The variable being declared already hides std::chrono::day within its own initializer, so
    // the type has to be written out in full there. The conversion to sys_days yields whole days
    // since 1970-01-01; 2026-03-15 gives 20527.
    const sys_days day = year_month_day(year(at(1)), month(static_cast<unsigned>(at(2))),
                                        std::chrono::day(static_cast<unsigned>(at(3))));
    // For 2026-03-15T10:30:05Z this is 20527 * 86400 + 10 * 3600 + 30 * 60 + 5 = 1773570605. No
    // local time zone enters, so the result can be compared directly with std::time.
    return duration_cast<seconds>(day.time_since_epoch()).count() + at(4) * 3600LL + at(5) * 60LL +
           at(6);
}

// Converts a lot with every recording option on, then compares each manifest row with the clock,
// the program's version and the files on disk. A second, plain run shows which of those columns
// stay empty when their options are not given.
TEST(LotRecord, EveryRowNamesTheLotTheTimeTheProgramAndTheChecks) {
    TempDir root;
    put_lot(root.path / "lot7");
    // Read before the run and again after it, the clock brackets the conversion times. All three
    // values are whole seconds, so the bounds are inclusive: a run that starts and ends within one
    // second has them all equal.
    const long long before = static_cast<long long>(std::time(nullptr));
    // The third unit's date is no date: a warning of the image's check, and,
    // only reported here, an input error of its date line.
    const auto run = batch(root.path, {"--lot", "LOT-2026-117", "--verify", "--inputs", "report",
                                       "--manifest", "m.csv", "lot7"});
    const long long after = static_cast<long long>(std::time(nullptr));
    // With --inputs report the unreadable date is told but not enforced, so PT3 is still converted
    // and verified and the run succeeds.
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    // Without --list only a unit with something to tell gets a line of its own, so PT1 and PT2
    // appear in the totals alone.
    EXPECT_EQ(run.output, "lot7/PT3: converted and verified; " + PT3_DATE +
                              "\n3 units: 3 converted and verified, 0 failed, 0 skipped\n"
                              "1 unit with an error not enforced keeps its image at NAME.HEX, "
                              "where a programmer would load it\n");

    const CsvRows rows = manifest(root.path / "m.csv");
    ASSERT_EQ(rows.size(), 4u);
    // The end of an iterator range is exclusive, hence WARNINGS + 1 to take in the last of the
    // five names.
    EXPECT_EQ((std::vector<std::string>(rows[0].begin() + LOT, rows[0].begin() + WARNINGS + 1)),
              (std::vector<std::string>{"lot", "converted_utc", "morbelt_version", "verified",
                                        "warnings"}));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string>& row = rows[i];
        // A short row would make the fixed column indexes below read past its end, so this check
        // has to be fatal and come first.
        ASSERT_EQ(row.size(), rows[0].size());
        EXPECT_EQ(row[LOT], "LOT-2026-117");
        // A malformed time parses as -1, which is below the lower bound, so the first comparison
        // also covers the format.
        const long long converted = parse_utc(row[CONVERTED_UTC]);
        EXPECT_GE(converted, before) << row[CONVERTED_UTC];
        EXPECT_LE(converted, after) << row[CONVERTED_UTC];
        EXPECT_EQ(row[VERSION], MORBELT_VERSION);
        EXPECT_EQ(row[VERIFIED], "yes");
        // One bad date shows up in two columns under two codes: not_a_calendar_date from the check
        // of the image, date_unreadable from the reading of the input lines.
        EXPECT_EQ(row[WARNINGS], i == 3 ? "not_a_calendar_date" : "") << row[UNIT];
        EXPECT_EQ(field_of(rows, i, "input_problems"), i == 3 ? "date_unreadable" : "")
            << row[UNIT];
        EXPECT_EQ(row[MESSAGE], i == 3 ? PT3_DATE : "") << row[UNIT];
        // The fingerprint of the file as it lies on the disk.
        const std::string hex = read_bytes((root.path / row[HEX_FILE]).string());
        EXPECT_EQ(field_of(rows, i, "hex_sha256"), sha256_hex(sha256_of(hex.data(), hex.size())));
    }

    // Without --lot and --verify those two columns are empty.
    const auto plain = batch(root.path, {"--manifest", "plain.csv", "lot7/PT1.CRF"});
    // Naming the CRF alone is enough for the unit to be converted, and the other two units of the
    // folder stay out: the manifest has the header and one row.
    EXPECT_EQ(plain.exit_status, 0) << plain.output;
    const CsvRows plain_rows = manifest(root.path / "plain.csv");
    ASSERT_EQ(plain_rows.size(), 2u);
    EXPECT_EQ(plain_rows[1][LOT], "");
    // An unverified conversion leaves this cell empty rather than writing no; the audit test below
    // expects yes or no in every row.
    EXPECT_EQ(plain_rows[1][VERIFIED], "");
    EXPECT_NE(parse_utc(plain_rows[1][CONVERTED_UTC]), -1);
}

// An audit writes nothing: the same names, bytes and times before and after.
std::map<std::string, std::pair<std::string, fs::file_time_type>> state(const fs::path& dir) {
    // A map keyed by relative path makes two snapshots comparable, since the order in which a
    // directory iterator visits entries is unspecified.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).generic_string();
        // The write time is kept beside the bytes so that rewriting a file with identical content
        // would still show as a change. A directory has no bytes to read and gets a fixed marker.
        // The folder dir itself is not among the entries.
        files[name] = {entry.is_regular_file() ? read_bytes(entry.path().string()) : "<dir>",
                       fs::last_write_time(entry.path())};
    }
    return files;
}

// Converts one lot, keeps a copy of it, and for each case restores the copy, damages it in one way
// and audits it. Every case is compared on exit status, errors, manifest rows and the state of the
// folder before and after.
TEST(LotRecord, CheckAuditsALotOnDiskAndWritesNothing) {
    TempDir root;
    const fs::path lot = root.path / "lot7";
    put_lot(lot);
    // The third unit's date line is an input error, reported only.
    ASSERT_EQ(batch(root.path, {"--inputs", "report", "lot7"}).exit_status, 0);

    struct Case {
        const char* name;
        // A plain function pointer: the lambdas below capture nothing and work only through the
        // folder passed in. A failed ASSERT inside one leaves just that lambda, and the audit of
        // the case still runs.
        void (*damage)(const fs::path& lot);
        int exit_status;
        // Left empty, the console is not compared for that case; the coefficient case relies on
        // its manifest columns instead.
        std::string output;
        std::vector<std::string> statuses;
        // The accuracy column: of the file on disk, or not-judged without one.
        std::vector<std::string> accuracies = {"pass", "pass", "pass"};
    };
    const std::vector<Case> cases = {
        {"a lot just converted",
         [](const fs::path&) {},
         0,
         "lot7/PT1: matches\nlot7/PT2: matches\nlot7/PT3: matches; " + PT3_DATE +
             "\n3 units: 3 matches, 0 differs, 0 no-hex, 0 hex-unreadable, 0 failed, 0 skipped "
             "(check)\n",
         {"matches", "matches", "matches"}},
        {"one HEX edited",
         [](const fs::path& lot) {
             // The serial number's last byte, with the record checksum kept right.
             std::string hex = read_bytes((lot / "PT2.HEX").string());
             // The 43 characters are one full record: colon, two digits of length, four of
             // address, two of type, 32 of data and two of checksum. The checksum makes the byte
             // sum zero, so raising a data byte from 02 to 03 lowers it from 2B to 2A. The file
             // stays readable and only the serial number differs.
             ASSERT_EQ(hex.substr(0, 43), ":100000000D0101230D20A502505432304B2D41002B");
             hex.replace(0, 43, ":100000000D0101230D20A503505432304B2D41002A");
             write_bytes((lot / "PT2.HEX").string(), hex);
         },
         1,
         "lot7/PT1: matches\n"
         "lot7/PT2: differs: PT2.HEX: offset 0x04 (Serial Number): file has 0D20A503, "
         "PT2.CRF/PT2.CRT give 0D20A502\n"
         "lot7/PT3: matches; " +
             PT3_DATE +
             "\n3 units: 2 matches, 1 differs, 0 no-hex, 0 hex-unreadable, 0 failed, 0 skipped "
             "(check)\n",
         {"matches", "differs", "matches"}},
        // One coefficient changed (pc[0] by 65536 counts), its record's
        // checksum made right: judged as the file holds it.
        {"one HEX coefficient changed",
         [](const fs::path& lot) {
             std::string hex = read_bytes((lot / "PT1.HEX").string());
             const std::string line = ":10002000378D346600000000FF4C9E69FFFEC2B0B1";
             const std::size_t at = hex.find(line);
             // Stops here if the record is not found, because replace with npos as its position
             // would throw. Raising the byte 4C to 4D lowers the checksum from B1 to B0.
             ASSERT_NE(at, std::string::npos);
             hex.replace(at, line.size(), ":10002000378D346600000000FF4D9E69FFFEC2B0B0");
             write_bytes((lot / "PT1.HEX").string(), hex);
         },
         1,
         "",
         {"differs", "matches", "matches"},
         {"error", "pass", "pass"}},
        {"one HEX deleted",
         [](const fs::path& lot) { fs::remove(lot / "PT3.HEX"); },
         1,
         "lot7/PT1: matches\nlot7/PT2: matches\nlot7/PT3: no-hex: PT3.HEX does not exist; "
         "accuracy not-judged: there is no whole image on disk to judge\n"
         "3 units: 2 matches, 0 differs, 1 no-hex, 0 hex-unreadable, 0 failed, 0 skipped (check)\n",
         {"matches", "matches", "no-hex"},
         {"pass", "pass", "not-judged"}},
        // What an earlier batch set aside is named, so that it is not taken
        // for lost.
        {"images set aside beside a unit whose HEX is gone",
         [](const fs::path& lot) {
             // The renamed file and the two stale names must be listed in the message, while the
             // last two names only resemble them and must not be. None of the five is counted as
             // an orphan HEX.
             fs::rename(lot / "PT3.HEX", lot / "PT3.HEX.rejected");
             write_bytes((lot / "PT3.HEX.stale").string(), "earlier\r\n");
             write_bytes((lot / "PT3.HEX.stale-2").string(), "earlier still\r\n");
             write_bytes((lot / "PT3.HEX.staler").string(), "no stale name\r\n");
             write_bytes((lot / "PT3.HEX.stale-").string(), "no number, no stale name\r\n");
         },
         1,
         "lot7/PT1: matches\nlot7/PT2: matches\nlot7/PT3: no-hex: PT3.HEX does not exist; "
         "accuracy not-judged: there is no whole image on disk to judge; set aside beside it: "
         "PT3.HEX.rejected, PT3.HEX.stale, PT3.HEX.stale-2\n"
         "3 units: 2 matches, 0 differs, 1 no-hex, 0 hex-unreadable, 0 failed, 0 skipped (check)\n",
         {"matches", "matches", "no-hex"},
         {"pass", "pass", "not-judged"}},
        {"one HEX cut short",
         [](const fs::path& lot) {
             // A full record with its CR LF takes 45 characters, so 300 characters hold six
             // records (270) and 30 characters of the seventh: the colon and 29 digits, the odd
             // number in the message.
             write_bytes((lot / "PT1.HEX").string(),
                         read_bytes((lot / "PT1.HEX").string()).substr(0, 300));
         },
         1,
         "lot7/PT1: hex-unreadable: PT1.HEX: line 7: odd number of hexadecimal digits (29); "
         "accuracy not-judged: there is no whole image on disk to judge\n"
         "lot7/PT2: matches\n"
         "lot7/PT3: matches; " +
             PT3_DATE +
             "\n3 units: 2 matches, 0 differs, 0 no-hex, 1 hex-unreadable, 0 failed, 0 skipped "
             "(check)\n",
         {"hex-unreadable", "matches", "matches"},
         {"not-judged", "pass", "pass"}},
        // Files a programmer would load that belong to no unit.
        {"a HEX of no unit",
         [](const fs::path& lot) {
             // One orphan is a valid image and the other is not an image at all, with its
             // extension in mixed case. Both are expected, so an orphan is decided by name and not
             // by content.
             fs::copy_file(lot / "PT1.HEX", lot / "PT4474.HEX");
             write_bytes((lot / "PT4475.Hex").string(), "not even an image\r\n");
         },
         1,
         "lot7/PT1: matches\nlot7/PT2: matches\nlot7/PT3: matches; " + PT3_DATE +
             "\nlot7/PT4474.HEX: orphan-hex: PT4474.HEX belongs to no unit; a programmer would "
             "load it\nlot7/PT4475.Hex: orphan-hex: PT4475.Hex belongs to no unit; a programmer "
             "would load it\n"
             "3 units: 3 matches, 0 differs, 0 no-hex, 0 hex-unreadable, 0 failed, 0 skipped; 2 "
             "orphan HEX files (check)\n",
         {"matches", "matches", "matches", "orphan-hex", "orphan-hex"},
         {"pass", "pass", "pass", "", ""}},
#ifndef _WIN32
        // Where names differ in case, that is one more file to load.
        {"a case variant of a unit's HEX",
         [](const fs::path& lot) { fs::copy_file(lot / "PT1.HEX", lot / "pt1.hex"); },
         1,
         "lot7/PT1: matches\nlot7/PT2: matches\nlot7/PT3: matches; " + PT3_DATE +
             "\nlot7/pt1.hex: orphan-hex: pt1.hex is a case variant of PT1.HEX, the HEX of "
             "lot7/PT1; a programmer would load it\n"
             "3 units: 3 matches, 0 differs, 0 no-hex, 0 hex-unreadable, 0 failed, 0 skipped; 1 "
             "orphan HEX file (check)\n",
         {"matches", "matches", "matches", "orphan-hex"},
         {"pass", "pass", "pass", ""}},
#endif
        {"one CRT gone",
         [](const fs::path& lot) { fs::remove(lot / "PT2.CRT"); },
         1,
         "lot7/PT1: matches\nlot7/PT2: Failed to open PT2.CRT; PT2.HEX from an earlier run is left "
         "in "
         "place and is out of date\nlot7/PT3: matches; " +
             PT3_DATE +
             "\n3 units: 2 matches, 0 differs, 0 no-hex, 0 hex-unreadable, 1 failed, 0 skipped "
             "(check)\n",
         {"matches", "failed", "matches"},
         {"pass", "", "pass"}},
    };
    // The copy lies beside lot7, not inside it, so neither the audit nor the snapshots of the lot
    // come across it.
    const fs::path pristine = root.path / "pristine";
    fs::copy(lot, pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder must go first: files added by the previous case would otherwise remain, and
        // fs::copy without an overwrite option reports an error for a file that already exists.
        fs::remove_all(lot);
        fs::copy(pristine, lot, fs::copy_options::recursive);
        c.damage(lot);
        // Taken after the damage, so that a difference later can come only from the audit. The
        // audit's own manifest goes to the parent folder, outside the snapshot.
        const auto before = state(lot);
        const auto run = batch(root.path, {"--check", "--inputs", "report", "--list", "--manifest",
                                           "audit.csv", "lot7"});
        EXPECT_EQ(run.exit_status, c.exit_status);
        if (!c.output.empty()) {
            EXPECT_EQ(run.output, c.output);
        }
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(state(lot), before);

        const CsvRows rows = manifest(root.path / "audit.csv");
        // One row for the header, then one for each unit and each orphan, with the orphans after
        // the units.
        ASSERT_EQ(rows.size(), c.statuses.size() + 1);
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            const std::vector<std::string>& row = rows[i + 1];
            EXPECT_EQ(row[STATUS], c.statuses[i]) << row[UNIT];
            EXPECT_EQ(row[VERIFIED], c.statuses[i] == "matches" ? "yes" : "no") << row[UNIT];
            EXPECT_EQ(row[CONVERTED_UTC], "") << row[UNIT]; // nothing was converted
            EXPECT_EQ(field_of(rows, i + 1, "accuracy"), c.accuracies[i]) << row[UNIT];
            // The example's own figure, another for an edited file, none unjudged.
            const std::string figure = field_of(rows, i + 1, "pressure_error_percent_fs");
            // The three units differ only in serial number and date, so they share one figure. PT2
            // with its edited serial number also keeps it: its status is differs, yet its accuracy
            // passes.
            if (c.accuracies[i] == "pass") {
                EXPECT_EQ(figure, "1.051e-06") << row[UNIT];
            } else if (c.accuracies[i] == "error") {
                EXPECT_NE(figure, "") << row[UNIT];
                EXPECT_NE(figure, "1.051e-06") << row[UNIT];
            } else {
                EXPECT_EQ(figure, "") << row[UNIT];
            }
            // Passing the accuracy check is not enough: the unit with the edited serial number
            // passes and must still be told as not programmable.
            EXPECT_EQ(field_of(rows, i + 1, "programmable"),
                      c.statuses[i] == "matches" ? "yes" : "no")
                << row[UNIT];
            // Index 2 is PT3, as the header is skipped by i + 1. Its warning is expected even
            // where its HEX was deleted, so it cannot depend on the file on disk.
            EXPECT_EQ(row[WARNINGS],
                      i == 2 && c.statuses[i] != "failed" ? "not_a_calendar_date" : "")
                << row[UNIT];
        }
    }
}

// One unit however it is reached, and orphans only in the folders given.
TEST(LotRecord, CheckCountsAUnitOnceAndSearchesOnlyTheFoldersGiven) {
    TempDir root;
    put_lot(root.path / "lot7");
    ASSERT_EQ(batch(root.path, {"--inputs", "report", "lot7"}).exit_status, 0);
    fs::copy_file(root.path / "lot7/PT1.HEX", root.path / "lot7/PT4474.HEX");
    // PT1 and PT2 are each reached twice, through the folder and through a file name, one of them
    // in lower case and one by its CRT. The total must still be three.
    const auto twice = batch(root.path, {"--check", "--inputs", "off", "--manifest", "a.csv",
                                         "lot7", "lot7/pt1.crf", "lot7/PT2.CRT"});
    // All three units match; the orphan alone turns the status to 1.
    EXPECT_EQ(twice.exit_status, 1);
    EXPECT_EQ(twice.output, "lot7/PT4474.HEX: orphan-hex: PT4474.HEX belongs to no unit; a "
                            "programmer would load it\n"
                            "3 units: 3 matches, 0 differs, 0 no-hex, 0 hex-unreadable, 0 "
                            "failed, 0 skipped; 1 orphan HEX file (check)\n");
    // The header, three units and the orphan.
    EXPECT_EQ(manifest(root.path / "a.csv").size(), 5u);
    // Reached through a file's name only, the folder is not searched.
    const auto one = batch(root.path, {"--check", "--inputs", "off", "lot7/PT1.CRF"});
    // The orphan still lies in the same folder, but no folder was given, so it neither appears nor
    // affects the status.
    EXPECT_EQ(one.exit_status, 0);
    EXPECT_EQ(one.output,
              "1 unit: 1 matches, 0 differs, 0 no-hex, 0 hex-unreadable, 0 failed, 0 skipped "
              "(check)\n");
    // A normal run says nothing of them, and converts a unit once.
    const auto run = batch(root.path, {"--inputs", "off", "lot7", "lot7/pt1.crf"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "3 units: 3 converted, 0 failed, 0 skipped\n");
    // The file named before its folder, in another case, is the same unit.
    EXPECT_EQ(batch(root.path, {"--check", "--inputs", "off", "lot7/pt1.crf", "lot7"}).output,
              twice.output);
}

// No lot is created, and the message checked is the one about the options, so the refusal does not
// depend on lot7 being there. Searching backwards from position 0 makes rfind a test for a prefix.
TEST(LotRecord, CheckTakesNeitherDryRunNorVerify) {
    TempDir root;
    for (const char* other : {"--dry-run", "--verify"}) {
        const auto run = batch(root.path, {"--check", other, "lot7"});
        EXPECT_EQ(run.exit_status, 2) << other;
        EXPECT_EQ(run.errors.rfind("morbelt-batch: --check writes nothing", 0), 0u) << run.errors;
    }
}

// Every shape of lot, small: the console, the manifest and the exit status.
// The units' fingerprints are those of their files as they lie.
TEST(LotShapes, EachGivesItsConsoleManifestAndStatus) {
    // Eight is enough to reach both wordings past the five named units: U7 has six before it,
    // giving 1 other, and U8 has seven, giving 2 others.
    constexpr int UNITS = 8;
    const std::string summary = "8 units: 8 converted, 0 failed, 0 skipped\n";
    const struct {
        const char* shape;
        bool one_serial;
        bool own_folders; // lot/F1/U1, lot/F2/U2, ...
        bool with_crt;
        std::vector<std::string> args; // after --no-history --manifest m.csv; "": every CRF named
        int exit_status;
        std::string output;
        std::string status;   // of every row
        std::string warnings; // of every row
    } cases[] = {
        {"distinct serials", false, false, true, {"lot"}, 0, summary, "converted", ""},
        {"one serial",
         true,
         false,
         true,
         {"lot"},
         0,
         "lot/U2: warning: serial number 0D20A511 is also that of lot/U1 (duplicate_serial)\n"
         "lot/U3: warning: serial number 0D20A511 is also that of lot/U1, lot/U2 "
         "(duplicate_serial)\n"
         "lot/U4: warning: serial number 0D20A511 is also that of lot/U1, lot/U2, lot/U3 "
         "(duplicate_serial)\n"
         "lot/U5: warning: serial number 0D20A511 is also that of lot/U1, lot/U2, lot/U3, lot/U4 "
         "(duplicate_serial)\n"
         "lot/U6: warning: serial number 0D20A511 is also that of lot/U1, lot/U2, lot/U3, "
         "lot/U4, lot/U5 (duplicate_serial)\n"
         "lot/U7: warning: serial number 0D20A511 is also that of lot/U1, lot/U2, lot/U3, "
         "lot/U4, lot/U5 and 1 other (duplicate_serial)\n"
         "lot/U8: warning: serial number 0D20A511 is also that of lot/U1, lot/U2, lot/U3, "
         "lot/U4, lot/U5 and 2 others (duplicate_serial)\n" +
             summary,
         "converted",
         "duplicate_serial"},
        {"a folder each", false, true, true, {"--recursive", "lot"}, 0, summary, "converted", ""},
        {"named on the command line", false, false, true, {""}, 0, summary, "converted", ""},
        {"CRF without CRT",
         false,
         false,
         false,
         {"lot"},
         1,
         "lot/U1: Failed to open U1.CRT\nlot/U2: Failed to open U2.CRT\n"
         "lot/U3: Failed to open U3.CRT\nlot/U4: Failed to open U4.CRT\n"
         "lot/U5: Failed to open U5.CRT\nlot/U6: Failed to open U6.CRT\n"
         "lot/U7: Failed to open U7.CRT\nlot/U8: Failed to open U8.CRT\n"
         "8 units: 0 converted, 8 failed, 0 skipped\n",
         "failed",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // A new folder for each shape, so no image or manifest of the previous one is found by the
        // next run.
        TempDir dir;
        std::vector<std::string> args = {"--no-history", "--manifest", "m.csv"};
        std::vector<std::string> folders;
        for (int i = 1; i <= UNITS; ++i) {
            // Appended piece by piece: GCC 12 warns falsely on "literal" + string.
            std::string name = "U";
            name += std::to_string(i);
            std::string folder = "lot/";
            if (c.own_folders) {
                folder += 'F';
                folder += std::to_string(i);
                folder += '/';
            }
            folders.push_back(folder);
            fs::create_directories(dir / folder);
            // Distinct serials run from 20A511 to 20A518 and a shared one is 20A511 throughout.
            // The number added always has two digits, which keeps the line at six.
            const std::string serial = "20A5" + std::to_string(c.one_serial ? 11 : 10 + i);
            write_bytes(dir / (folder + name + ".CRF"),
                        with_line(example("PT4471.CRF"), 1, serial));
            if (c.with_crt) {
                write_bytes(dir / (folder + name + ".CRT"),
                            with_line(example("PT4471.CRT"), 1, serial));
            }
        }
        for (const std::string& arg : c.args) {
            // An empty argument is a marker, not passed on: it is replaced by the eight CRF paths
            // in order. This works only for shapes that put all units straight into lot, as the
            // paths have no F folder.
            if (!arg.empty()) {
                args.push_back(arg);
                continue;
            }
            for (int i = 1; i <= UNITS; ++i) {
                args.push_back("lot/U" + std::to_string(i) + ".CRF");
            }
        }
        const RunResult run = batch(dir.path, args);
        // A shared serial number is only a warning and leaves the status at 0; units that fail
        // give 1.
        EXPECT_EQ(run.exit_status, c.exit_status);
        EXPECT_EQ(run.output, c.output);
        const CsvRows rows = manifest(dir / "m.csv");
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(UNITS + 1));
        for (int i = 1; i <= UNITS; ++i) {
            const std::vector<std::string>& row = rows[static_cast<std::size_t>(i)];
            const std::string base =
                folders[static_cast<std::size_t>(i - 1)] + "U" + std::to_string(i);
            // Rows are expected in the order U1 to U8 for every shape, so the index of a row also
            // finds its folder, one place lower because folders has no header.
            EXPECT_EQ(row[UNIT], base);
            EXPECT_EQ(row[STATUS], c.status) << base;
            // The row of U1 must carry duplicate_serial too, although the console has no line for
            // it: when U1 was taken, no other unit had its number yet.
            EXPECT_EQ(row[WARNINGS], c.warnings) << base;
            const std::string crf = read_bytes(dir / (base + ".CRF"));
            // The CRF's fingerprint is expected even in the rows of failed units, where the CRT
            // was missing; the CRT's cell is then empty, not the hash of empty content.
            EXPECT_EQ(field_of(rows, static_cast<std::size_t>(i), "crf_sha256"),
                      sha256_hex(sha256_of(crf.data(), crf.size())))
                << base;
            const std::string crt = c.with_crt ? read_bytes(dir / (base + ".CRT")) : std::string();
            EXPECT_EQ(field_of(rows, static_cast<std::size_t>(i), "crt_sha256"),
                      c.with_crt ? sha256_hex(sha256_of(crt.data(), crt.size())) : "")
                << base;
        }
    }
}

} // namespace
} // namespace morbelt
