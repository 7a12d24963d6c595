#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace morbelt {
namespace {

using testing::TempDir;

// Where the file system itself ignores case, names differing in case only
// cannot coexist, and every name resolves to itself.
#ifdef _WIN32
#define SKIP_WHERE_CASE_IS_IGNORED() GTEST_SKIP() << "the file system ignores case"
#else
#define SKIP_WHERE_CASE_IS_IGNORED() (void)0
#endif

TEST(ResolveFileName, MatchesTheLastComponentIgnoringCase) {
    SKIP_WHERE_CASE_IS_IGNORED();
    TempDir dir;
    testing::write_bytes(dir / "sensor.crf", "");
    testing::write_bytes(dir / "Sensor.CRT", "");
    testing::write_bytes(dir / "sensor.crt", "");
    testing::write_bytes(dir / "other.HEX", "");

    // An exact name wins, even when others differ only in case.
    EXPECT_EQ(resolve_file_name((dir / "sensor.crf").c_str()), dir / "sensor.crf");
    EXPECT_EQ(resolve_file_name((dir / "sensor.crt").c_str()), dir / "sensor.crt");
    // Otherwise the first match in byte order.
    EXPECT_EQ(resolve_file_name((dir / "SENSOR.CRF").c_str()), dir / "sensor.crf");
    EXPECT_EQ(resolve_file_name((dir / "SENSOR.CRT").c_str()), dir / "Sensor.CRT");
    EXPECT_EQ(resolve_file_name((dir / "other.hex").c_str()), dir / "other.HEX");
    // No match: the name as formed.
    EXPECT_EQ(resolve_file_name((dir / "SENSOR.LOG").c_str()), dir / "SENSOR.LOG");
    EXPECT_EQ(resolve_file_name((dir / "nodir/a.crf").c_str()), dir / "nodir/a.crf");
}

TEST(ResolveFileName, OnlyTheLastComponentIsMatched) {
    SKIP_WHERE_CASE_IS_IGNORED();
    TempDir dir;
    std::filesystem::create_directory(dir.path / "Lab");
    testing::write_bytes(dir / "Lab/unit.crf", "");
    EXPECT_EQ(resolve_file_name((dir / "Lab/UNIT.CRF").c_str()), dir / "Lab/unit.crf");
    EXPECT_EQ(resolve_file_name((dir / "lab/UNIT.CRF").c_str()), dir / "lab/UNIT.CRF");
}

// The listing follows the files this process removes and makes: a name gone
// is matched no more, the other case variant is matched instead, and a name
// made again is listed once.
TEST(ResolveFileName, FollowsTheFilesRemovedAndMade) {
    SKIP_WHERE_CASE_IS_IGNORED();
    // A folder of an earlier test may have had this one's identity.
    forget_folder_listings();
    TempDir dir;
    testing::write_bytes(dir / "A.hex", "");
    testing::write_bytes(dir / "b.hex", "");
    testing::write_bytes(dir / "B.hex", "");
    EXPECT_EQ(resolve_file_name((dir / "a.HEX").c_str()), dir / "A.hex");
    EXPECT_EQ(resolve_file_name((dir / "b.HEX").c_str()), dir / "B.hex");

    std::filesystem::rename(dir / "A.hex", dir / "A.hex.stale");
    note_file_removed(dir / "A.hex");
    note_file_created(dir / "A.hex.stale");
    std::filesystem::remove(dir / "B.hex");
    note_file_removed(dir / "B.hex");
    EXPECT_EQ(resolve_file_name((dir / "a.HEX").c_str()), dir / "a.HEX");
    EXPECT_EQ(resolve_file_name((dir / "a.HEX.STALE").c_str()), dir / "A.hex.stale");
    EXPECT_EQ(resolve_file_name((dir / "B.HEX").c_str()), dir / "b.hex");

    testing::write_bytes(dir / "A.hex", "");
    note_file_created(dir / "A.hex");
    EXPECT_EQ(resolve_file_name((dir / "a.HEX").c_str()), dir / "A.hex");
    std::vector<std::string> entries = folder_entries(dir.path.string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"A.hex", "A.hex.stale", "b.hex"}));
}

// Once a folder is listed, the listing answers where it can and the disk
// where it cannot: a name listed in another case is looked for as given,
// since a file system that ignores case finds it so. What a name leads to
// for reading is the listed entry, without a look.
TEST(ResolveFileName, AListedFolderAnswersAsTheDiskWould) {
    SKIP_WHERE_CASE_IS_IGNORED();
    forget_folder_listings();
    TempDir dir;
    testing::write_bytes(dir / "Sensor.CRF", "");
    testing::write_bytes(dir / "other.hex", "");
    (void)folder_entries(dir.path.string());
    // Made by someone else since: the listing does not know it.
    testing::write_bytes(dir / "sensor.crf", "");

    EXPECT_EQ(resolve_file_name((dir / "sensor.crf").c_str()), dir / "sensor.crf");
    EXPECT_EQ(resolve_file_name((dir / "SENSOR.CRF").c_str()), dir / "Sensor.CRF");
    EXPECT_EQ(resolve_file_name((dir / "Sensor.CRF").c_str()), dir / "Sensor.CRF");
    EXPECT_EQ(resolve_file_name((dir / "OTHER.HEX").c_str()), dir / "other.hex");
    EXPECT_EQ(resolve_file_name((dir / "sensor.LOG").c_str()), dir / "sensor.LOG");

    EXPECT_EQ(resolve_file_to_read((dir / "SENSOR.CRF").c_str()), dir / "Sensor.CRF");
    EXPECT_EQ(resolve_file_to_read((dir / "OTHER.HEX").c_str()), dir / "other.hex");
    EXPECT_EQ(resolve_file_to_read((dir / "other.hex").c_str()), dir / "other.hex");
    EXPECT_EQ(resolve_file_to_read((dir / "sensor.LOG").c_str()), dir / "sensor.LOG");

    EXPECT_TRUE(listed_as_absent(dir / "sensor.LOG"));
    EXPECT_FALSE(listed_as_absent(dir / "OTHER.HEX"));
    std::filesystem::create_directory(dir.path / "unlisted");
    EXPECT_FALSE(listed_as_absent(dir / "unlisted/x.LOG"));
}

} // namespace
} // namespace morbelt
