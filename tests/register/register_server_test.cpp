// The server's store sends a group's rows as one statement, without waiting
// for its answer, and prepares the statements it runs again: what the server
// says of any row still decides the group, and a group that failed leaves the
// connection as fit for the next as before.
#include <gtest/gtest.h>

#include "register/register.h"
#include "register/register_test_support.h"
#include "support/test_server.h"

namespace morbelt {
namespace {

using testing::converted_unit;
using testing::example;
using testing::test_run;

// Units of the run, serials 20A1nn from first on, from the example's files.
std::vector<UnitRecord> units_of(const RunRecord& run, int first, int count) {
    std::vector<UnitRecord> units;
    for (int i = first; i < first + count; ++i) {
        UnitRecord unit =
            converted_unit(run.id, run.lot, example("PT4471.CRF"), example("PT4471.CRT"));
        unit.serial_number = "20A1" + std::to_string(10 + i);
        unit.unit = run.lot + "/PT" + std::to_string(i);
        units.push_back(unit);
    }
    return units;
}

TEST(ServerRegister, AGroupTheServerRefusesRecordsNothingAndTheNextGroupIsRecorded) {
    MORBELT_NEED_SERVER();
    std::string admin;
    std::string station;
    std::string error;
    ASSERT_TRUE(testing::own_server_register(testing::test_server(), admin, station, error))
        << error;
    Register reg;
    ASSERT_TRUE(open_register(station, RegisterAccess::write, reg, error)) << error;
    RunRecord run = test_run("L7");
    ASSERT_TRUE(record_run(reg, run, error)) << error;
    // A unit that names a run the register does not hold: the server refuses
    // its row, and with it the group's statement of rows, prepared with it
    // the first time. The first group's first unit, the next group's middle
    // one.
    for (const std::size_t bad : {0U, 1U}) {
        std::vector<UnitRecord> refused = units_of(run, 1 + 3 * static_cast<int>(bad), 3);
        refused[bad].run = run.id + 1000;
        EXPECT_FALSE(record_units(reg, refused, RecordRules{}, error));
        EXPECT_EQ(error.find(station + ": "), 0u) << error;
        EXPECT_NE(error.find("foreign key"), std::string::npos) << error;
        for (const UnitRecord& unit : refused) {
            EXPECT_EQ(unit.id, 0);
        }
        // The same connection records the group put right, the statements
        // prepared in the failed one made again.
        refused[bad].run = run.id;
        ASSERT_TRUE(record_units(reg, refused, RecordRules{}, error)) << error;
    }
    std::vector<UnitRecord> last = units_of(run, 7, 3);
    ASSERT_TRUE(record_units(reg, last, RecordRules{}, error)) << error;
    EXPECT_EQ(last.back().id, run.id + 9);

    std::vector<UnitRecord> units;
    ASSERT_TRUE(all_units(reg, units, error)) << error;
    ASSERT_EQ(units.size(), 9u);
    EXPECT_EQ(units[4].unit, "L7/PT5");
    ChainCheck check;
    ASSERT_TRUE(verify_chain(reg, "", check, error)) << error;
    EXPECT_TRUE(check.holds) << check.broken_id << ": " << check.why;
    EXPECT_EQ(check.records, 10);
}

// A serial twice in one group: the second unit is judged against the first,
// whose row is sent with it.
TEST(ServerRegister, ASerialTwiceInOneGroupIsJudgedAgainstItsFirstRecord) {
    MORBELT_NEED_SERVER();
    std::string admin;
    std::string station;
    std::string error;
    ASSERT_TRUE(testing::own_server_register(testing::test_server(), admin, station, error))
        << error;
    Register reg;
    ASSERT_TRUE(open_register(station, RegisterAccess::write, reg, error)) << error;
    RunRecord run = test_run("L7");
    ASSERT_TRUE(record_run(reg, run, error)) << error;
    std::vector<UnitRecord> group = units_of(run, 1, 4);
    group[3].serial_number = group[1].serial_number;
    ASSERT_TRUE(record_units(reg, group, RecordRules{}, error)) << error;
    EXPECT_EQ(group[3].status, STATUS_UNCHANGED);
    EXPECT_EQ(group[3].same_as, group[1].id);
    std::vector<UnitRecord> found;
    ASSERT_TRUE(units_of_serial(reg, *group[1].serial_number, found, error)) << error;
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].status, STATUS_UNCHANGED);
    EXPECT_FALSE(found[1].superseded_by);
}

} // namespace
} // namespace morbelt
