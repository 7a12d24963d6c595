/*
 * Tests the driver's pieces in-process: cutting a name at its dot, the two coefficient dumps,
 * opening the run log, writing the HEX file and the timed wait. The dumps write through a
 * printf-like function, here one that appends to a shared string, so a test clears that string
 * before each dump. The log tests work on the global log_file, which their fixture closes. The
 * wait test feeds a scripted clock through globals that it resets for each case.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "analog/read_crf.h"
#include "analog/read_crt.h"
#include "digital/build_digital_coeffs.h"
#include "driver/base_name.h"
#include "driver/conversion.h"
#include "driver/dumps.h"
#include "driver/run_log.h"
#include "driver/wait_seconds.h"
#include "platform/file_names.h"
#include "platform/log_file.h"
#include "platform/replace_file.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

std::string example_path(const char* name) {
    return std::string(MORBELT_SOURCE_DIR) + "/examples/" + name;
}

// The first dot of the whole argument counts, even one in a folder name: "lab.v2/PT4471" becomes
// "lab", and "../PT4471.CRF" becomes empty.
TEST(StripExtension, CutsAtTheFirstDot) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PT4471", "PT4471"},
        {"PT4471.CRF", "PT4471"},
        {"PT4471.x.y", "PT4471"},
        {".crf", ""},
        {"lab.v2/PT4471", "lab"},
        {"../PT4471.CRF", ""},
        {"", ""},
    };
    for (const auto& [argument, base] : cases) {
        char buffer[NAME_BUFFER_SIZE];
        std::strcpy(buffer, argument.c_str());
        strip_extension(buffer);
        EXPECT_EQ(std::string(buffer), base) << argument;
    }
}

// Collects what a dump writes.
std::string dumped;
// Text beyond 511 characters in one call is cut off, so a longer row would be missing its end in
// dumped.
void collect(const char* format, ...) {
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dumped += text;
}

AnalogCoeffs example_record() {
    AnalogCoeffs record{};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(read_crf(example_path("PT4471.CRF").c_str(), record), READ_OK);
    EXPECT_EQ(read_crt(example_path("PT4471.CRT").c_str(), record), READ_OK);
    return record;
}

TEST(Dumps, TextsWithoutLineEndRunIntoTheNextRow) {
    AnalogCoeffs record = example_record();
    // The dump adds no line end after these two texts; it relies on the text to bring its own.
    // Without one, the next row's label follows directly.
    std::strcpy(record.serial_text, "20A517");
    std::strcpy(record.cal_date_text, "15 Mar 2026");
    record.t_min = -40;
    record.p_min = -1000;
    dumped.clear();
    dump_analog_coeffs(record, collect);
    EXPECT_NE(dumped.find("Serial Number = 20A517P/T Prescale M = 3.55556e-05\n"),
              std::string::npos);
    EXPECT_NE(dumped.find("Calibration Date = 15 Mar 2026Xducer Type = PT20K-A\n"),
              std::string::npos);
    EXPECT_NE(dumped.find("\nT min = -40\n"), std::string::npos);
    EXPECT_NE(dumped.find("\nP min = -1000\n"), std::string::npos);
}

TEST(Dumps, PartNumberEndsAtItsFirstZeroOrAfterEightBytes) {
    DigitalCoeffs image{};
    AnalogCoeffs record = example_record();
    build_digital_coeffs(record, image);
    for (const auto& [bytes, shown] : std::vector<std::pair<std::string, std::string>>{
             {"ABCDEFGH", "ABCDEFGH"}, {std::string("AB\0DEFGH", 8), "AB"}}) {
        std::memcpy(image.part_number, bytes.data(), 8);
        dumped.clear();
        dump_digital_coeffs(image, collect);
        EXPECT_NE(dumped.find("\nPart Number = " + shown + "\nCalibration Date = 20260315\n"),
                  std::string::npos);
    }
    // rfind from position 0 can match only at the start, so this checks that the last dump begins
    // with these rows.
    EXPECT_EQ(dumped.rfind("--------- Digital Coeffs Generated: ---------\n"
                           "File Type = 0D01\nFile Type = 0123\nSerial Number = 0D20A517\n",
                           0),
              0U);
}

TEST(Dumps, AnalogDumpShowsThePrescaleAsRead) {
    AnalogCoeffs record = example_record();
    record.m = 0; // replaced when the image is built
    DigitalCoeffs image;
    dumped.clear();
    // Must come before the build, which replaces a zero m in this same record; dumped afterwards,
    // the 0 would be gone.
    dump_analog_coeffs(record, collect);
    build_digital_coeffs(record, image);
    EXPECT_NE(dumped.find("P/T Prescale M = 0\n"), std::string::npos);
    EXPECT_NE(record.m, 0.0);
}

class RunLogFiles : public ::testing::Test {
  protected:
    TempDir dir;
    // Runs even when an ASSERT ends the test early, and before dir is destroyed, so no open log
    // carries over into the next test.
    void TearDown() override { log_close(); }
};

TEST_F(RunLogFiles, CreatedWithItsHeaderWhenEitherFileOpens) {
    const std::string header = "Morbelt V2.0 - Pressure transducer calibration converter\r\n"
                               "            https://morbelt.invalid/\r\n"
                               "This utility converts CRF/CRT coeffs into HEX\r\n"
                               "---------------------------------------------\r\n";
    for (const char* present : {"A.crf", "A.CRT", "a.Crt"}) {
        // A new folder may take the identity of one removed before it.
        forget_folder_listings();
        TempDir local;
        write_bytes(local / present, "");
        open_run_log((local / "A").c_str());
        ASSERT_NE(log_file, nullptr) << present;
        log_close();
        EXPECT_EQ(read_bytes(local / "A.LOG"), header) << present;
    }
}

TEST_F(RunLogFiles, NotCreatedWithoutEitherFile) {
    write_bytes(dir / "A.LOG", "earlier");
    std::filesystem::create_directory(dir.path / "A.crf"); // a directory does not count
    open_run_log((dir / "A").c_str());
    EXPECT_EQ(log_file, nullptr);
    // The earlier text survives only if the inputs are looked for before the log is opened for
    // writing.
    EXPECT_EQ(read_bytes(dir / "A.LOG"), "earlier");
}

TEST_F(RunLogFiles, ConversionThatCannotWriteTheHexLeavesTheEarlierOne) {
    AnalogCoeffs record = example_record();
    write_bytes(dir / "A.HEX", "earlier hex");
    // Each round fails the replacement at a different step; the old file must stay whole and
    // file_name must still name the target.
    for (const ReplaceStep fault : {ReplaceStep::write, ReplaceStep::sync, ReplaceStep::rename}) {
        DigitalCoeffs image;
        char file_name[NAME_BUFFER_SIZE];
        const ReplaceSeam seam{fault, nullptr};
        const int result = run_conversion(record, image, (dir / "A").c_str(), file_name, &seam);
        EXPECT_NE(result, 0);
        EXPECT_EQ(std::string(file_name), dir / "A.HEX");
        EXPECT_EQ(read_bytes(dir / "A.HEX"), "earlier hex");
    }
    DigitalCoeffs image;
    char file_name[NAME_BUFFER_SIZE];
    // The same call without a fault succeeds, which shows that the failures above came from the
    // seam and not from the record or folder.
    EXPECT_EQ(run_conversion(record, image, (dir / "A").c_str(), file_name), 0);
    EXPECT_EQ(read_bytes(dir / "A.HEX"), read_bytes(std::string(MORBELT_FIXTURES) + "/PT4471.HEX"));
}

// A clock that a test moves by hand: each reading returns the next value.
std::vector<std::uint32_t> readings;
std::size_t reads;
int sleeps;
std::uint32_t fake_now() {
    // at() throws when the wait reads more often than scripted, so a wait that fails to end cannot
    // hang the test.
    return readings.at(reads++);
}
void fake_sleep() {
    ++sleeps;
}

// The counts fit a first reading as the start and an unsigned difference from it. From 0xFFFFFFFE,
// the value 1 is 3 seconds on, so wrapping does no harm; from 100 back to 99 the difference is
// huge and the wait ends at once.
TEST(WaitSeconds, EndsWhenTheClockHasAdvancedEnough) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> clock;
        std::size_t readings_used;
    };
    const std::vector<Case> cases = {
        {"three whole seconds", {100, 100, 101, 102, 102, 103, 104}, 6},
        {"a jump past the end", {100, 100, 107}, 3},
        {"clock steps back", {100, 99}, 2},
        {"clock wraps around", {0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1}, 4},
    };
    for (const auto& c : cases) {
        readings = c.clock;
        reads = 0;
        sleeps = 0;
        wait_seconds(3, {fake_now, fake_sleep});
        EXPECT_EQ(reads, c.readings_used) << c.name;
        // Neither the start reading nor the one that ends the wait is followed by a sleep, hence
        // two fewer: 6 readings, 4 sleeps.
        EXPECT_EQ(sleeps, static_cast<int>(c.readings_used) - 2) << c.name;
    }
}

} // namespace
} // namespace morbelt
