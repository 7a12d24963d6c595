// The lot record that a run started from Explorer writes by itself, through
// the console seam that the wait for Enter has.
#include "batch_command/batch_command.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "csv.h"
#include "driver/e2e_support.h"
#include "platform/clock_text.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

unsigned alone() {
    return 1;
}
unsigned shared() {
    return 2;
}

int run(std::vector<std::string> args, ConsoleProcessCount count) {
    args.insert(args.begin(), "morbelt-batch");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return run_batch(static_cast<int>(args.size()), argv.data(), count);
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(ExplorerRecord, NamedAfterWhatWasDroppedAndTheRunsStart) {
    TempDir dir;
    fs::create_directories(dir.path / "lots/lot7");
    const std::time_t when = std::time(nullptr);
    const std::string stamp = local_file_stamp(when);
    ASSERT_TRUE(std::regex_match(stamp, std::regex("[0-9]{8}-[0-9]{6}")));
    const std::string lots = (dir.path / "lots").string() + "/";
    const struct {
        std::string dropped;
        std::string base;
    } cases[] = {
        {lots + "lot7", lots + "lot7-" + stamp},
        {lots + "lot7/", lots + "lot7-" + stamp},
        {lots + "lot7/PT1.CRF", lots + "lot7/lot7-" + stamp},
#ifndef _WIN32
        {"/", "/lot-" + stamp},
        {"/PT1.CRF", "/lot-" + stamp},
#else
        {"C:\\", "C:\\lot-" + stamp},
        {"C:\\PT1.CRF", "C:\\lot-" + stamp},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explorer_record_base(c.dropped, when), c.base) << c.dropped;
    }
    // A name taken by either file is never reused.
    write_bytes(lots + "lot7-" + stamp + ".html", "");
    EXPECT_EQ(explorer_record_base(lots + "lot7", when), lots + "lot7-" + stamp + "-2");
}

// From Explorer, with neither --manifest nor --report, the run writes both
// beside the folder dropped, names them in its summary, and a second run
// never replaces the first one's.
TEST(ExplorerRecord, WrittenByARunInAConsoleOfItsOwn) {
    TempDir dir;
    const fs::path lot = dir.path / "lot7";
    fs::create_directories(lot);
    write_bytes((lot / "PT1.CRF").string(), example("PT4471.CRF"));
    write_bytes((lot / "PT1.CRT").string(), example("PT4471.CRT"));

    EXPECT_EQ(run({lot.string()}, shared), 0);
    EXPECT_EQ(names_in(dir.path), std::set<std::string>{"lot7"});

    EXPECT_EQ(run({lot.string()}, alone), 0);
    EXPECT_EQ(run({lot.string()}, alone), 0);
    const std::set<std::string> names = names_in(dir.path);
    std::vector<std::string> csv;
    std::vector<std::string> html;
    for (const std::string& name : names) {
        if (name.ends_with(".csv")) {
            csv.push_back(name);
        } else if (name.ends_with(".html")) {
            html.push_back(name);
        }
    }
    ASSERT_EQ(csv.size(), 2u) << ::testing::PrintToString(names);
    ASSERT_EQ(html.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(std::regex_match(csv[i], std::regex("lot7-[0-9]{8}-[0-9]{6}(-[0-9]+)?\\.csv")))
            << csv[i];
        EXPECT_EQ(html[i].substr(0, html[i].size() - 5), csv[i].substr(0, csv[i].size() - 4));
        const auto rows = parse_csv(read_bytes((dir.path / csv[i]).string()));
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(rows->size(), 2u);
        EXPECT_NE(read_bytes((dir.path / html[i]).string()).find("<html"), std::string::npos);
    }
    // A dry run writes no file, from Explorer or not.
    EXPECT_EQ(run({"--dry-run", lot.string()}, alone), 0);
    EXPECT_EQ(names_in(dir.path), names);
}

} // namespace
} // namespace morbelt
