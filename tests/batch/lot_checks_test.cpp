#include "batch/lot_checks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morbelt {
namespace {

// A unit with an image whose serial number is serial, as the batch keeps it
// (most significant byte first).
UnitReport unit_with_serial(const std::string& name, std::uint32_t serial) {
    UnitReport report;
    report.unit = {"lot/", name, "", ""};
    report.status = UnitStatus::converted;
    report.has_image = true;
    for (int i = 0; i < 4; ++i) {
        report.image[4 + i] = static_cast<std::uint8_t>(serial >> (24 - 8 * i));
    }
    return report;
}

struct LotChecked {
    std::vector<std::string> lines; // the console's, one per unit: "" for none
    std::vector<UnitReport> reports;
};

// The units in order, as the batch takes them, then the lot closed.
LotChecked check_lot(const std::vector<UnitReport>& units) {
    LotChecked lot;
    SerialIndex index;
    for (const UnitReport& unit : units) {
        lot.reports.push_back(unit);
        lot.lines.push_back(check_duplicate_serial(lot.reports, index));
    }
    close_lot_checks(lot.reports, index);
    return lot;
}

// Units sharing one serial number: each is told of the others, five by name
// and the rest counted, and carries the warning once. A unit of another
// serial number and one without an image stay out of it.
TEST(DuplicateSerial, NamesFiveOthersAndCountsTheRest) {
    const std::string serial = "serial number 0D20A517 is also that of ";
    const struct {
        std::size_t sharing;
        // The console line of the last unit, and the message of the first.
        std::string last_line;
        std::string first_message;
    } cases[] = {
        {2, "lot/U2: warning: " + serial + "lot/U1 (duplicate_serial)",
         serial + "lot/U2 (duplicate_serial)"},
        {6,
         "lot/U6: warning: " + serial + "lot/U1, lot/U2, lot/U3, lot/U4, lot/U5 (duplicate_serial)",
         serial + "lot/U2, lot/U3, lot/U4, lot/U5, lot/U6 (duplicate_serial)"},
        {7,
         "lot/U7: warning: " + serial +
             "lot/U1, lot/U2, lot/U3, lot/U4, lot/U5 and 1 other (duplicate_serial)",
         serial + "lot/U2, lot/U3, lot/U4, lot/U5, lot/U6 and 1 other (duplicate_serial)"},
        {9,
         "lot/U9: warning: " + serial +
             "lot/U1, lot/U2, lot/U3, lot/U4, lot/U5 and 3 others (duplicate_serial)",
         serial + "lot/U2, lot/U3, lot/U4, lot/U5, lot/U6 and 3 others (duplicate_serial)"},
    };
    for (const auto& c : cases) {
        std::vector<UnitReport> units;
        units.push_back(unit_with_serial("OTHER", 0x0D20A518));
        UnitReport no_image = unit_with_serial("NOIMAGE", 0x0D20A517);
        no_image.has_image = false;
        units.push_back(no_image);
        for (std::size_t i = 1; i <= c.sharing; ++i) {
            units.push_back(unit_with_serial("U" + std::to_string(i), 0x0D20A517));
        }
        units[3].message = "converted";
        const LotChecked lot = check_lot(units);
        SCOPED_TRACE(c.sharing);
        EXPECT_EQ(lot.lines[0], "");
        EXPECT_EQ(lot.lines[1], "");
        EXPECT_EQ(lot.lines[2], ""); // the first is not a duplicate until the second comes
        EXPECT_EQ(lot.lines.back(), c.last_line);
        EXPECT_EQ(lot.reports[0].message, "");
        EXPECT_TRUE(lot.reports[0].warnings.empty());
        EXPECT_TRUE(lot.reports[1].warnings.empty());
        EXPECT_EQ(lot.reports[2].message, c.first_message);
        for (std::size_t i = 2; i < lot.reports.size(); ++i) {
            EXPECT_EQ(lot.reports[i].warnings, std::vector<std::string>{"duplicate_serial"}) << i;
            EXPECT_NE(lot.lines[i].empty(), i > 2) << i;
        }
        // What the unit said already comes first.
        EXPECT_EQ(lot.reports[3].message.rfind("converted; " + serial + "lot/U1", 0), 0u)
            << lot.reports[3].message;
    }
}

// The second unit's line, from the middle of a lot of one serial number,
// names those before it and counts the rest; its message the others after.
TEST(DuplicateSerial, AUnitInTheMiddleNamesThoseBeforeIt) {
    std::vector<UnitReport> units;
    for (int i = 1; i <= 8; ++i) {
        std::string name = "U";
        name += std::to_string(i); // appended: GCC 12's -Wrestrict misreads "U" + string
        units.push_back(unit_with_serial(name, 0x0D000001));
    }
    const LotChecked lot = check_lot(units);
    EXPECT_EQ(lot.lines[3], "lot/U4: warning: serial number 0D000001 is also that of lot/U1, "
                            "lot/U2, lot/U3 (duplicate_serial)");
    EXPECT_EQ(lot.reports[3].message, "serial number 0D000001 is also that of lot/U1, lot/U2, "
                                      "lot/U3, lot/U5, lot/U6 and 2 others (duplicate_serial)");
}

} // namespace
} // namespace morbelt
