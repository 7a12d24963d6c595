/*
 * Tests how names are matched against wildcard patterns, how a pattern becomes a list of paths,
 * and how folders and paths become units. The matching cases are a plain table; the others create
 * files in a temporary folder and compare whole lists, so order and duplicates count as much as
 * content. Collected units are flattened to strings first, which lets one comparison cover folder,
 * name and skipped state.
 */
#include "batch/units.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_names.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

using testing::TempDir;
using testing::write_bytes;

// Each case makes its folders anew, and a new folder may get the identity of
// one an earlier case removed: its listing is not that folder's.
class CollectUnits : public ::testing::Test {
  protected:
    void SetUp() override { forget_folder_listings(); }
};

TEST(WildcardMatch, StarAndQuestionMarkIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A '?' takes exactly one character: in "PT?.*" it takes the '1' of PT10.CRF, and the '.' then
    // meets '0' and fails. A '*' may take nothing, as with ".CRF", and may run across dots, as
    // with "PT1.v2.CRF".
    const Case cases[] = {
        {"*.CRF", "PT1.CRF", true},
        {"*.CRF", "pt1.crf", true},
        {"*.CRF", "PT1.CRT", false},
        {"*.CRF", ".CRF", true},
        {"PT?.*", "PT1.CRF", true},
        {"PT?.*", "PT10.CRF", false},
        {"*", "anything", true},
        {"*1*", "PT1.v2.CRF", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"", "", true},
        {"?", "", false},
        {"**.crf", "x.CRF", true},
        {"*.CRF", "PT1.CRFX", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

TEST(ExpandWildcards, MatchesOfTheLastComponentInByteOrder) {
    TempDir dir;
    // Created out of order, so the sorted result cannot come from the order of creation.
    for (const char* name : {"PT2.CRF", "PT1.CRF", "pt3.crf", "PT1.CRT", "notes.txt"}) {
        write_bytes(dir / name, "");
    }
    const std::string folder = dir.path.string() + "/";
    // Matching ignores case but sorting does not: pt3.crf is found, and comes last because 'p'
    // (0x70) sorts after 'P' (0x50).
    EXPECT_EQ(
        expand_wildcards(folder + "*.CRF"),
        (std::vector<std::string>{folder + "PT1.CRF", folder + "PT2.CRF", folder + "pt3.crf"}));
    EXPECT_EQ(expand_wildcards(folder + "PT1.CR?"),
              (std::vector<std::string>{folder + "PT1.CRF", folder + "PT1.CRT"}));
    // Nothing matched, or nothing to match: the argument as it is.
    EXPECT_EQ(expand_wildcards(folder + "*.HEX"), std::vector<std::string>{folder + "*.HEX"});
    // No file is called plain PT1 here; an argument without wildcards comes back whether or not it
    // exists.
    EXPECT_EQ(expand_wildcards(folder + "PT1"), std::vector<std::string>{folder + "PT1"});
}

// Flattens units to strings, so that a failed comparison prints readable names and a skipped unit
// cannot pass for a usable one.
std::vector<std::string> labels(const std::vector<Unit>& units) {
    std::vector<std::string> result;
    for (const Unit& unit : units) {
        result.push_back(unit_label(unit) + (unit.skip_reason.empty() ? "" : " (skipped)"));
    }
    return result;
}

TEST_F(CollectUnits, FoldersGiveTheirUnitsInByteOrderOnce) {
    TempDir dir;
    std::filesystem::create_directories(dir.path / "lot7");
    std::filesystem::create_directories(dir.path / "v1.2");
    // PT2 has two input files but must give one unit, PT1 has only a CRT, and B has an extension
    // in mixed case. The .txt and .HEX files must give none.
    for (const char* name : {"lot7/PT2.CRF", "lot7/PT2.CRT", "lot7/PT1.crt", "lot7/B.Crf",
                             "lot7/PT1.v2.CRF", "lot7/notes.txt", "lot7/PT3.HEX", "v1.2/PT9.CRF"}) {
        write_bytes(dir / name, "");
    }
    const std::string lot = dir / "lot7";
    const std::string v12 = dir / "v1.2";
    // The same folder is given twice in different spellings, and PT1 once more by its own path;
    // none of these may add a second unit. PT4.x.y does not exist on disk.
    const std::vector<Unit> units =
        collect_units({lot, lot + "/PT1.CRT", lot + "/./", lot + "/PT4.x.y", v12 + "/PT9.CRF"});
    // A folder's units are joined with the separator it has; a file's keep
    // the folder part as given.
#ifdef _WIN32
    const std::string in_lot = lot + lot[lot.find_last_of("/\\")];
#else
    const std::string in_lot = lot + "/";
#endif
    EXPECT_EQ(labels(units),
              (std::vector<std::string>{
                  in_lot + "B", in_lot + "PT1", in_lot + "PT1.v2 (skipped)", in_lot + "PT2",
                  lot + "/PT4", // a path names one unit, cut at its first '.'
                  v12 + "/PT9", // a '.' in the folder does no harm
              }));
    // A dotted name found in a folder is skipped, because cutting it would silently convert
    // another unit, PT1. The path PT4.x.y above is cut instead.
    EXPECT_EQ(units[2].skip_reason,
              "the name holds a '.', where morbelt cuts a name (it would convert PT1)");
}

TEST_F(CollectUnits, NamesThatDifferInCaseAreSeparateUnits) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so nothing below it runs on Windows.
    GTEST_SKIP() << "the file system ignores case, so such names cannot coexist";
#endif
    TempDir dir;
    write_bytes(dir / "PT1.CRF", "");
    write_bytes(dir / "pt1.crf", "");
    EXPECT_EQ(labels(collect_units({dir.path.string()})),
              (std::vector<std::string>{dir / "PT1", dir / "pt1"}));
}

// A folder named with backslashes is joined to its units' names with one.
TEST_F(CollectUnits, AFolderIsJoinedWithTheSeparatorItHas) {
    TempDir dir;
    std::filesystem::create_directories(dir.path / "lot7/sub");
    write_bytes(dir / "lot7/PT1.CRF", "");
    write_bytes(dir / "lot7/sub/PT2.CRF", "");
    // On Windows every '/' is replaced, leaving a backslash as the last separator in the path.
    // Elsewhere a backslash is an ordinary character in a name, so the path stays as it is.
    std::string lot = dir / "lot7";
#ifdef _WIN32
    std::replace(lot.begin(), lot.end(), '/', '\\');
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    // With the second argument true, the units of subfolders are collected too, and the same
    // separator joins each level.
    EXPECT_EQ(labels(collect_units({lot}, true)),
              (std::vector<std::string>{lot + separator + "PT1",
                                        lot + separator + "sub" + separator + "PT2"}));
}

TEST_F(CollectUnits, APathThatIsNoFolderNamesItsUnitEvenWhenMissing) {
    const std::vector<Unit> units = collect_units({"PT5", "missing/PT6.CRF", ".CRF"});
    // Cutting ".CRF" at its first '.' leaves an empty name, which still yields a unit, and one
    // that is not marked skipped.
    EXPECT_EQ(labels(units), (std::vector<std::string>{"PT5", "missing/PT6", ""}));
    EXPECT_EQ(units[1].folder, "missing/");
}

} // namespace
} // namespace morbelt
