// The text copies of the manual pages in docs/ are what the pages render to
// today: each page has its copy, each copy its page, byte for byte.

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace morbelt::testing {
namespace {

const char* const REGENERATE = "cmake --build build/default --target manual-copies";

TEST(ManualCopies, AreTheCurrentRenderingOfEachPage) {
    MORBELT_NEED_TOOL(program_found(MORBELT_GROFF), "groff (groff-base)");
    const std::filesystem::path docs = std::filesystem::path(MORBELT_SOURCE_DIR) / "docs";
    TempDir rendered;
    // The rendering goes to a temporary directory, so docs/ is only read. CMake wants the -D
    // definitions before -P, or the script would not see them.
    const RunResult run = run_program(
        MORBELT_CMAKE_COMMAND,
        {"-DDOCS=" + docs.string(), "-DOUTPUT_DIR=" + rendered.path.string(),
         std::string("-DGROFF=") + MORBELT_GROFF, std::string("-DVERSION=") + MORBELT_VERSION, "-P",
         std::string(MORBELT_SOURCE_DIR) + "/cmake/manual_copies.cmake"},
        rendered.path);
    ASSERT_EQ(run.exit_status, 0) << run.output;

    std::set<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(docs)) {
        const std::string name = entry.path().filename().string();
        // Picks names with a one-character section before ".txt". In "tool.1.txt", 10 characters
        // long, index 6 starts ".txt" and index 4 is the other dot. A name such as "notes.txt" has
        // no dot at that place and is left out.
        if (name.size() > 6 && name.compare(name.size() - 4, 4, ".txt") == 0 &&
            name[name.size() - 6] == '.') {
            copies.insert(name);
        }
    }
    const std::set<std::string> expected = rendered.names();
    // Without any rendered page, the comparison of names could pass on an empty docs/ and the loop
    // would check nothing.
    ASSERT_FALSE(expected.empty());
    // Comparing the sets finds both a page without a copy and a copy whose page is gone. The loop
    // below still runs after a mismatch, so one run reports outdated contents as well.
    EXPECT_EQ(copies, expected) << "docs/ should hold one copy per manual page; regenerate with: "
                                << REGENERATE;
    for (const std::string& name : expected) {
        EXPECT_EQ(read_bytes((docs / name).string()), read_bytes(rendered / name))
            << "docs/" << name << " is not the current rendering of its manual page; regenerate "
            << "it with: " << REGENERATE;
    }
}

} // namespace
} // namespace morbelt::testing
