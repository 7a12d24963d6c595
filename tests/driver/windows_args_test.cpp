// On Windows the C runtime, not the shell, may expand wildcards in the command
// line before main sees it. The command takes its argument as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Each argument matches files in the directory, so an expanded one would
// either convert where the argument as typed cannot, or give two arguments
// and only the usage text.
TEST(WindowsArguments, WildcardsReachTheProgramUnexpanded) {
    struct Case {
        std::string argument;
        int exit_status;
        std::string console;
    };
    const Case cases[] = {
        {"*.CRF", 1, BANNER + "Failed to open *.CRF\n" + PROMPT},
        {"PT447?.*", 1, BANNER + "Failed to open PT447?.CRF\n" + PROMPT},
        // Cut at its '.', the argument names the example itself.
        {"PT4471.CR?", 0, BANNER + SUCCESS},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
        write_bytes(dir / "PT4471.CRT", example("PT4471.CRT"));
        const auto run = run_program(MORBELT_EXE, {c.argument}, dir.path);
        EXPECT_EQ(run.exit_status, c.exit_status) << c.argument;
        EXPECT_EQ(run.output, c.console) << c.argument;
        if (c.exit_status == 0) {
            EXPECT_EQ(read_bytes(dir / "PT4471.HEX"), fixture("PT4471.HEX"));
            EXPECT_EQ(read_bytes(dir / "PT4471.LOG"), fixture("PT4471.LOG"));
        } else {
            // Neither name can be opened, so no run log either.
            EXPECT_EQ(entries(dir), (std::vector<std::string>{"PT4471.CRF", "PT4471.CRT"}))
                << c.argument;
        }
    }
}

} // namespace
} // namespace morbelt
