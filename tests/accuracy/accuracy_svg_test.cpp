// The picture of a judged unit: an <svg> element that XML and HTML take as it
// stands, showing what the judgement found.

#include "accuracy/accuracy_svg.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accuracy_test_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace morbelt {
namespace {

using accuracy_test::example_unit;
using accuracy_test::Unit;

constexpr int N = ACCURACY_GRID;

AccuracyResult judged(const Unit& unit) {
    return judge_accuracy(unit.as_read, unit.image, AccuracyTolerance{});
}

// The text between the first open and the close after it.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) {
        return "";
    }
    const std::size_t end = text.find(close, start + open.size());
    return text.substr(start + open.size(), end - start - open.size());
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

const char* const CELLS = "<g shape-rendering=\"crispEdges\">";
const char* const OUTLINES = "<g fill=\"none\" stroke=\"#000\" stroke-width=\"1\">";

// A part number of markup and bytes that no XML text may hold as they are.
Unit odd_part_number() {
    Unit unit = example_unit();
    const char part[8] = {'<', 'a', '&', '"', '\'', '>', '\x01', '\xE9'};
    std::memcpy(unit.image + 8, part, sizeof part);
    return unit;
}

TEST(AccuracySvg, IsWellFormedXmlForEveryKindOfUnit) {
#ifdef _WIN32
    GTEST_SKIP() << "xmllint is a program of the build host; a Windows build cannot start it";
#else
    MORBELT_NEED_TOOL(MORBELT_XMLLINT[0] != '\0', "xmllint (package libxml2-utils)");
    const std::vector<Unit> units = {
        example_unit(),
        example_unit({{27, "30"}}), // saturated
        example_unit({{21, "-0.55"},
                      {24, "0"},
                      {25, "0"},
                      {26, "0"},
                      {27, "0"}}),                               // temperatures without envelope
        example_unit({}, {{13, "2"}, {14, "-1.25"}, {15, "0"}}), // no temperature branch
        example_unit({{32, "20000"}}, {{20, "20000"}}),          // no full scale
        odd_part_number(),
    };
    testing::TempDir dir;
    for (std::size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE("unit " + std::to_string(i));
        testing::write_bytes(dir / "plot.svg", accuracy_svg(judged(units[i])) + "\n");
        const testing::RunResult run =
            testing::run_program(MORBELT_XMLLINT, {"--noout", "plot.svg"}, dir.path);
        EXPECT_EQ(run.exit_status, 0) << run.output;
        // The same text parses as an HTML document holding it, as a lot
        // report would embed it.
        testing::write_bytes(dir / "page.html", "<!DOCTYPE html><html><body>" +
                                                    accuracy_svg(judged(units[i])) +
                                                    "</body></html>\n");
        const testing::RunResult html =
            testing::run_program(MORBELT_XMLLINT, {"--html", "--noout", "page.html"}, dir.path);
        EXPECT_EQ(html.exit_status, 0) << html.output;
    }
#endif
}

TEST(AccuracySvg, ShowsTheExamplesErrorPattern) {
    const AccuracyResult result = judged(example_unit());
    const std::string svg = accuracy_svg(result);
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" ", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
    // Nothing to run and nothing to fetch.
    for (const char* outside : {"<script", "href", "url(", "<image", "<foreignObject"}) {
        EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
    }
    EXPECT_NE(svg.find(">Serial 20A517, part PT20K-A: accuracy <tspan fill=\"#1a7f37\">pass"
                       "</tspan></text>"),
              std::string::npos);

    // Every grid point a cell, in many shades: the pattern, not one colour.
    const std::string cells = between(svg, CELLS, "</g>");
    EXPECT_EQ(count(cells, "<rect "), N * N);
    std::set<std::string> fills;
    for (std::size_t at = cells.find("fill=\""); at != std::string::npos;
         at = cells.find("fill=\"", at + 1)) {
        fills.insert(cells.substr(at + 6, 7));
    }
    EXPECT_GE(fills.size(), 40u);
    // Within tolerance everywhere: no cell outlined, the largest error ringed.
    EXPECT_EQ(svg.find(OUTLINES), std::string::npos);
    EXPECT_EQ(count(svg, "r=\"14.6\" fill=\"none\""), 2); // white under black
    // The tolerance lies far beyond this unit's errors and says so.
    EXPECT_NE(svg.find("tolerance &#177;0.01 % FS:"), std::string::npos);
}

TEST(AccuracySvg, OutlinesCellsBeyondToleranceAndGreysTemperaturesWithoutEnvelope) {
    const AccuracyResult saturated = judged(example_unit({{27, "30"}}));
    int beyond = 0;
    for (const double e : saturated.map.pressure_errors) {
        beyond += std::fabs(100 * e / 20000) > saturated.tolerance.pressure_percent_fs;
    }
    const std::string svg = accuracy_svg(saturated);
    EXPECT_GT(beyond, N * N / 2);
    EXPECT_EQ(count(between(svg, OUTLINES, "</g>"), "<rect "), beyond);
    EXPECT_NE(svg.find("accuracy <tspan fill=\"#c62828\">error</tspan>"), std::string::npos);
    EXPECT_NE(svg.find("Problems: saturated_coefficient pressure_error"), std::string::npos);

    // 23 of the 41 temperatures have no pressure branch: only 18 columns drawn.
    const std::string bent = accuracy_svg(
        judged(example_unit({{21, "-0.55"}, {24, "0"}, {25, "0"}, {26, "0"}, {27, "0"}})));
    EXPECT_EQ(count(between(bent, CELLS, "</g>"), "<rect "), 18 * N);
    EXPECT_NE(bent.find("fill=\"#c8c8c8\""), std::string::npos);

    const std::string flat =
        accuracy_svg(judged(example_unit({}, {{13, "2"}, {14, "-1.25"}, {15, "0"}})));
    EXPECT_EQ(flat.find(CELLS), std::string::npos);
    EXPECT_NE(flat.find("no temperature envelope"), std::string::npos);
}

TEST(AccuracySvg, EscapesEveryTextItTakesFromTheImage) {
    EXPECT_EQ(xml_text("<a&b>\"'\x01\xE9 z"), "&lt;a&amp;b&gt;&quot;&#39;\\x01\\xE9 z");
    const std::string svg = accuracy_svg(judged(odd_part_number()));
    EXPECT_NE(svg.find("part &lt;a&amp;&quot;&#39;&gt;\\x01\\xE9: accuracy"), std::string::npos);
    for (const char c : svg) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte <= 0x7E)) << static_cast<int>(byte);
    }
}

// README shows the picture that --plot draws for the example, as it is drawn
// now.
TEST(AccuracySvg, TheReadmesPictureIsTheExamples) {
    const std::string stored =
        testing::read_bytes(std::string(MORBELT_SOURCE_DIR) + "/docs/PT4471-accuracy.svg");
    EXPECT_TRUE(stored == accuracy_svg(judged(example_unit())) + "\n")
        << "docs/PT4471-accuracy.svg is out of date; in a copy of the example, run "
           "morbelt-verify --plot PT4471-accuracy.svg PT4471.HEX PT4471 and copy the picture "
           "to docs/";
}

} // namespace
} // namespace morbelt
