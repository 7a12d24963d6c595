#include "batch/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/progress.h"
#include "csv.h"

namespace morbelt {
namespace {

TEST(CsvField, QuotedOnlyWhereItMustBe) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"lot7/PT1", "lot7/PT1"},
        {"", ""},
        {"Would replace PT2.LOG, which lot7/PT2 wrote",
         "\"Would replace PT2.LOG, which lot7/PT2 wrote\""},
        {"the name holds a '.'", "the name holds a '.'"},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lone\nfeed", "\"lone\nfeed\""},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(csv_field(text), field) << text;
    }
}

UnitReport report_with_image() {
    UnitReport report;
    report.unit = {"lot,7/", "PT1", ""};
    report.status = UnitStatus::converted;
    report.has_image = true;
    const std::uint8_t head[20] = {0x0D, 0x01, 0x01, 0x23, 0x0D, 0x20, 0xA5, 0x17, 'P',  'T',
                                   '2',  '0',  'K',  '-',  'A',  0,    0x20, 0x26, 0x03, 0x15};
    std::copy(std::begin(head), std::end(head), report.image);
    report.image[255] = 0x3A;
    report.hex_file = "lot,7/PT1.HEX";
    return report;
}

TEST(Manifest, HeaderAndOneRowPerUnitThatParseBack) {
    UnitReport failed;
    failed.unit = {"", "PT4", ""};
    failed.message = "Inconsistent data value in line 23 of PT4.CRT";
    UnitReport skipped;
    skipped.unit = {"lot/", "PT1.v2", "the name holds a '.'"};
    skipped.status = UnitStatus::skipped;
    skipped.message = "the name \"PT1.v2\" holds a '.'";
    UnitReport verify = report_with_image();
    verify.status = UnitStatus::verify_failed;
    // Eight characters and no terminator: all eight are the part number.
    std::copy_n("ABCDEFGH", 8, verify.image + 8);

    const auto rows =
        testing::parse_csv(manifest_text({report_with_image(), failed, skipped, verify}));
    ASSERT_TRUE(rows.has_value());
    const testing::CsvRows expected = {
        {"unit", "status", "message", "serial_number", "part_number", "calibration_date",
         "checksum", "hex_file"},
        {"lot,7/PT1", "converted", "", "0D20A517", "PT20K-A", "20260315", "3A", "lot,7/PT1.HEX"},
        {"PT4", "failed", "Inconsistent data value in line 23 of PT4.CRT", "", "", "", "", ""},
        {"lot/PT1.v2", "skipped", "the name \"PT1.v2\" holds a '.'", "", "", "", "", ""},
        {"lot,7/PT1", "verify-failed", "", "0D20A517", "ABCDEFGH", "20260315", "3A",
         "lot,7/PT1.HEX"},
    };
    EXPECT_EQ(*rows, expected);
}

TEST(Manifest, NoUnitsGiveTheHeaderAlone) {
    EXPECT_EQ(manifest_text({}), "unit,status,message,serial_number,part_number,"
                                 "calibration_date,checksum,hex_file\r\n");
}

TEST(ProgressLine, DoneTotalFailuresAndTimeLeft) {
    char text[96];
    format_progress(text, 0, 1000, 0, 0.0);
    EXPECT_STREQ(text, "0/1000 units, 0 failed");
    format_progress(text, 250, 1000, 2, 30.0);
    EXPECT_STREQ(text, "250/1000 units, 2 failed, about 1:30 left");
    format_progress(text, 1000, 1000, 2, 120.0);
    EXPECT_STREQ(text, "1000/1000 units, 2 failed");
}

} // namespace
} // namespace morbelt
