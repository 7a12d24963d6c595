// Every relative link of the repository's Markdown files leads to a file that
// exists, and every anchor to a heading of that file.

#include "docs/markdown_links.h"

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace morbelt::testing {
namespace {

// The faults of all files are gathered into one string and compared once, so a single failing run
// lists them together.
TEST(MarkdownLinks, EveryRelativeLinkOfTheRepositoryLeadsToAFileAndHeading) {
    const std::filesystem::path root = MORBELT_SOURCE_DIR;
    const std::vector<std::filesystem::path> files = markdown_files(root);
    // With no files the loop would run zero times and the test would pass without having looked at
    // a link.
    ASSERT_FALSE(files.empty());
    std::string faults;
    for (const auto& file : files) {
        for (const std::string& fault : broken_links(root, file)) {
            faults += fault + "\n";
        }
    }
    EXPECT_EQ(faults, "");
}

struct AnchorCase {
    const char* heading;
    const char* anchor;
};

void PrintTo(const AnchorCase& c, std::ostream* os) {
    *os << '"' << c.heading << '"';
}

class HeadingAnchor : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(HeadingAnchor, IsTheAnchorARepositoryBrowserMakes) {
    EXPECT_EQ(heading_anchor(GetParam().heading), GetParam().anchor);
}

// A removed character leaves the blanks around it, and blanks are not merged. In "Auditing a lot:
// `--check`" the colon and backticks go, the blank becomes '-' and the two written dashes stay,
// which makes three; the dropped em dash leaves two blanks, hence "--". The literals ending in "e"
// are split because the hex escape would otherwise take the e as another digit.
INSTANTIATE_TEST_SUITE_P(
    Headings, HeadingAnchor,
    ::testing::Values(AnchorCase{"Quick start", "quick-start"},
                      AnchorCase{"How accurate is an image?", "how-accurate-is-an-image"},
                      AnchorCase{"Auditing a lot: `--check`", "auditing-a-lot---check"},
                      AnchorCase{"The lines of NAME.CRF", "the-lines-of-namecrf"},
                      AnchorCase{"**Bold** and [a link](x.md)", "bold-and-a-link"},
                      AnchorCase{"input_problems, 2.1.0 - 2026-12-17",
                                 "input_problems-210---2026-12-17"},
                      AnchorCase{"Converting \xE2\x80\x94 a lot", "converting--a-lot"},
                      AnchorCase{"Gr\xC3\xBC\xC3\x9F"
                                 "e",
                                 "gr\xC3\xBC\xC3\x9F"
                                 "e"}));

TEST(MarkdownAnchors, RepeatedHeadingsAreNumberedAndCodeIsNoHeading) {
    const std::string text = "# Notes\n\nSetext\n------\n\n## Notes\n\n```\n# not a heading\n```\n"
                             "## Notes ##\n<a id=\"kept\"></a>\n";
    // The whole set is compared, so the fenced line would show up as an extra anchor. The three
    // Notes headings count up in text order, and the closing ## of the last is not part of its
    // text.
    EXPECT_EQ(markdown_anchors(text),
              (std::set<std::string>{"notes", "setext", "notes-1", "notes-2", "kept"}));
}

struct LinkCase {
    // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* text;
    std::vector<std::string> faults;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(BrokenLinks, AreFoundWithTheirLine) {
    TempDir dir;
    std::filesystem::create_directories(dir.path / "guide");
    // Gives the anchors lot and the-manifest, which is why #the-manifest resolves in the cases
    // below and #manifest does not.
    write_bytes((dir.path / "guide" / "lot.md").string(), "# Lot\n\n## The manifest\n");
    write_bytes((dir.path / "tool.1.txt").string(), "text\n");
    write_bytes((dir.path / "README.md").string(), GetParam().text);
    EXPECT_EQ(broken_links(dir.path, dir.path / "README.md"), GetParam().faults);
}

// In a file that is not Markdown, #L1 passes as a line reference while #options is a fault.
// MissingAnchor expects two faults in text order, each with its own line although both links share
// a paragraph. In CodeIsNoLink the double-backtick span runs across a line end.
INSTANTIATE_TEST_SUITE_P(
    Links, BrokenLinks,
    ::testing::Values(
        LinkCase{"Good",
                 "# Top\n\n[lot](guide/lot.md), [manifest](guide/lot.md#the-manifest),\n"
                 "[top](#top), ![pic](tool.1.txt), [web](https://x.invalid/a.md),\n"
                 "[root](/guide/lot.md), [line](tool.1.txt#L1)\n\n[ref]: guide/lot.md\n",
                 {}},
        LinkCase{"MissingFile",
                 "# Top\n\ntext\n[a](guide/none.md)\n",
                 {"README.md:4: link to guide/none.md: no such file"}},
        LinkCase{"MissingAnchor",
                 "# Top\n\n[a](guide/lot.md#manifest) and\n[b](#tops)\n",
                 {"README.md:3: link to guide/lot.md#manifest: no heading makes this anchor",
                  "README.md:4: link to #tops: no heading makes this anchor"}},
        LinkCase{"ReferenceDefinition",
                 "[x]\n\n[x]: guide/gone.md\n",
                 {"README.md:3: link to guide/gone.md: no such file"}},
        LinkCase{"AnchorInText",
                 "[a](tool.1.txt#options)\n",
                 {"README.md:1: link to tool.1.txt#options: a file that is not Markdown has no "
                  "heading anchors"}},
        LinkCase{"CodeIsNoLink",
                 "`[a](gone.md)` and ``\n[b](gone.md)``\n\n```\n[c](gone.md)\n```\n",
                 {}}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace morbelt::testing
