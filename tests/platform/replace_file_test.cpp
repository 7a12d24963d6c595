#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <system_error>

#include "platform/log_file.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace morbelt {
namespace {

namespace fs = std::filesystem;

using ScratchDir = testing::TempDir;
using testing::read_bytes;
using testing::write_bytes;

bool replace(const std::string& path, const std::string& data, const ReplaceSeam* seam = nullptr) {
    return replace_file(path.c_str(), data.data(), data.size(), seam);
}

// Text with every byte value, so nothing is translated on the way.
std::string all_byte_values() {
    std::string data;
    for (int i = 0; i < 256; ++i) {
        data += static_cast<char>(i);
    }
    return data + "\r\n\n\r";
}

// Temporary names in a fixed order: ".mbaaaaaa.tmp", ".mbaaaaab.tmp", ...
void fixed_letters(unsigned attempt, char (&letters)[TEMP_LETTERS]) {
    for (char& letter : letters) {
        letter = 'a';
    }
    letters[TEMP_LETTERS - 1] = static_cast<char>('a' + attempt % 26);
}

#ifdef _WIN32
#define SKIP_WITHOUT_POSIX_LINKS()                                                                 \
    GTEST_SKIP() << "symbolic links and permission bits are POSIX file system features"
#else
#define SKIP_WITHOUT_POSIX_LINKS() (void)0

unsigned mode_of(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return static_cast<unsigned>(st.st_mode & 07777);
}
#endif

TEST(ReplaceFile, NewFileGetsContentsAndUsualPermissions) {
    ScratchDir dir;
    const std::string data = all_byte_values();
    ASSERT_TRUE(replace(dir / "NAME.HEX", data));
    // What any program creating a file here gets under the current umask.
    std::FILE* usual = std::fopen((dir / "usual").c_str(), "wb");
    ASSERT_NE(usual, nullptr);
    std::fclose(usual);

    EXPECT_EQ(read_bytes(dir / "NAME.HEX"), data);
    EXPECT_EQ(fs::status(dir / "NAME.HEX").permissions(), fs::status(dir / "usual").permissions());
    EXPECT_EQ(dir.names(), (std::set<std::string>{"NAME.HEX", "usual"}));
}

TEST(ReplaceFile, ReplacesALongerFileWhole) {
    ScratchDir dir;
    write_bytes(dir / "NAME.HEX", std::string(5000, 'e'));
    ASSERT_TRUE(replace(dir / "NAME.HEX", "new\r\n"));
    EXPECT_EQ(read_bytes(dir / "NAME.HEX"), "new\r\n");
    EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.HEX"});
}

// Someone who can write to the folder plants something under the next
// temporary name. It is neither opened nor changed; another name is taken.
TEST(ReplaceFile, LeavesWhatSitsAtTheTemporaryNameAlone) {
    const ReplaceSeam seam{ReplaceStep::none, fixed_letters};
    {
        ScratchDir dir;
        write_bytes(dir / ".mbaaaaaa.tmp", "not ours");
        ASSERT_TRUE(replace(dir / "NAME.HEX", "new", &seam));
        EXPECT_EQ(read_bytes(dir / ".mbaaaaaa.tmp"), "not ours");
        EXPECT_EQ(read_bytes(dir / "NAME.HEX"), "new");
        EXPECT_EQ(dir.names(), (std::set<std::string>{".mbaaaaaa.tmp", "NAME.HEX"}));
    }
#ifndef _WIN32
    for (const bool dangling : {false, true}) {
        ScratchDir dir;
        if (!dangling) {
            write_bytes(dir / "victim", "precious");
        }
        fs::create_symlink(dir / "victim", dir / ".mbaaaaaa.tmp");
        ASSERT_TRUE(replace(dir / "NAME.HEX", "new", &seam)) << dangling;
        EXPECT_TRUE(fs::is_symlink(dir / ".mbaaaaaa.tmp"));
        EXPECT_EQ(fs::read_symlink(dir / ".mbaaaaaa.tmp"), dir / "victim");
        EXPECT_EQ(read_bytes(dir / "NAME.HEX"), "new");
        if (dangling) {
            EXPECT_EQ(dir.names(), (std::set<std::string>{".mbaaaaaa.tmp", "NAME.HEX"}));
        } else {
            EXPECT_EQ(read_bytes(dir / "victim"), "precious");
        }
    }
#endif
}

// A base name as long as any the command accepts: the temporary name must fit
// wherever the target's name fits.
TEST(ReplaceFile, TargetNameOfTheLongestLength) {
    ScratchDir dir;
    const std::string name = std::string(251, 'N') + ".HEX";
    ASSERT_TRUE(replace(dir / name, "new"));
    EXPECT_EQ(read_bytes(dir / name), "new");
    EXPECT_EQ(dir.names(), std::set<std::string>{name});
}

struct FailureCase {
    const char* name;
    ReplaceStep step;
    bool earlier_file; // whether NAME.HEX exists before the call
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplaceFileFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReplaceFileFailure, LeavesPathAsItWasAndNoTemporaryFile) {
    const FailureCase& c = GetParam();
    ScratchDir dir;
    const std::string earlier = "earlier\r\n\x1A";
    if (c.earlier_file) {
        write_bytes(dir / "NAME.HEX", earlier);
    }
    const ReplaceSeam seam{c.step, nullptr};
    EXPECT_FALSE(replace(dir / "NAME.HEX", all_byte_values(), &seam));
    if (c.earlier_file) {
        EXPECT_EQ(read_bytes(dir / "NAME.HEX"), earlier);
        EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.HEX"});
    } else {
        EXPECT_EQ(dir.names(), std::set<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(, ReplaceFileFailure,
                         ::testing::Values(FailureCase{"CreateOverFile", ReplaceStep::create, true},
                                           FailureCase{"WriteOverFile", ReplaceStep::write, true},
                                           FailureCase{"SyncOverFile", ReplaceStep::sync, true},
                                           FailureCase{"RenameOverFile", ReplaceStep::rename, true},
                                           FailureCase{"CreateNew", ReplaceStep::create, false},
                                           FailureCase{"WriteNew", ReplaceStep::write, false},
                                           FailureCase{"SyncNew", ReplaceStep::sync, false},
                                           FailureCase{"RenameNew", ReplaceStep::rename, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once renamed, the new file is in place; a folder that cannot be flushed
// after it still makes the replacement a failure, since it may not last.
TEST(ReplaceFile, FailedFolderSyncIsAFailureWithTheNewFileInPlace) {
    ScratchDir dir;
    write_bytes(dir / "NAME.HEX", "earlier");
    const ReplaceSeam seam{ReplaceStep::sync_folder, nullptr};
    EXPECT_FALSE(replace(dir / "NAME.HEX", "new", &seam));
    EXPECT_EQ(read_bytes(dir / "NAME.HEX"), "new");
    EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.HEX"});
}

TEST(ReplaceFile, FailsOnADirectoryAndLeavesItAsItWas) {
    ScratchDir dir;
    fs::create_directory(dir / "NAME.HEX");
    write_bytes(dir / "NAME.HEX/inside", "kept");
    EXPECT_FALSE(replace(dir / "NAME.HEX", "new"));
    EXPECT_TRUE(fs::is_directory(dir / "NAME.HEX"));
    EXPECT_EQ(read_bytes(dir / "NAME.HEX/inside"), "kept");
    EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.HEX"});
}

TEST(ReplaceFile, FailsWhenTheDirectoryIsMissing) {
    ScratchDir dir;
    EXPECT_FALSE(replace(dir / "missing/NAME.HEX", "new"));
    EXPECT_EQ(dir.names(), std::set<std::string>{});
}

// A programming station may read the image through a link: the file behind it
// gets the new text and the link stays a link.
TEST(ReplaceFile, SymbolicLinkLeadsToTheFileReplaced) {
    SKIP_WITHOUT_POSIX_LINKS();
    ScratchDir dir;
    fs::create_directory(dir / "released");
    write_bytes(dir / "released/PT1.HEX", "earlier");
    fs::create_symlink("released/PT1.HEX", dir / "NAME.HEX");
    ASSERT_TRUE(replace(dir / "NAME.HEX", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "NAME.HEX"));
    EXPECT_EQ(fs::read_symlink(dir / "NAME.HEX"), "released/PT1.HEX");
    EXPECT_EQ(read_bytes(dir / "released/PT1.HEX"), "new");
    // The temporary file went beside the file it replaced, and is gone.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"NAME.HEX", "released"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "released"), {}), 1);
}

TEST(ReplaceFile, DanglingLinkFailsAndStaysAsItWas) {
    SKIP_WITHOUT_POSIX_LINKS();
    ScratchDir dir;
    fs::create_symlink("nowhere/PT1.HEX", dir / "NAME.HEX");
    EXPECT_FALSE(replace(dir / "NAME.HEX", "new"));
    EXPECT_EQ(fs::read_symlink(dir / "NAME.HEX"), "nowhere/PT1.HEX");
    EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.HEX"});
}

TEST(ReplaceFile, HardLinkedFileIsWrittenThroughEveryName) {
    ScratchDir dir;
    write_bytes(dir / "NAME.HEX", std::string(2000, 'e'));
    std::error_code ec;
    fs::create_hard_link(dir / "NAME.HEX", dir / "station.hex", ec);
    if (ec) {
        GTEST_SKIP() << "this file system has no hard links: " << ec.message();
    }
    ASSERT_TRUE(replace(dir / "NAME.HEX", "new"));
    EXPECT_EQ(read_bytes(dir / "NAME.HEX"), "new");
    EXPECT_EQ(read_bytes(dir / "station.hex"), "new");
#ifndef _WIN32
    // The C library of Windows counts one link for every file.
    EXPECT_EQ(fs::hard_link_count(dir / "NAME.HEX"), 2u);
#endif
    EXPECT_EQ(dir.names(), (std::set<std::string>{"NAME.HEX", "station.hex"}));
}

TEST(ReplaceFile, ReplacedFileKeepsItsPermissions) {
    SKIP_WITHOUT_POSIX_LINKS();
#ifndef _WIN32
    ScratchDir dir;
    for (const unsigned mode : {0640u, 0600u, 0664u}) {
        write_bytes(dir / "NAME.HEX", "earlier");
        ASSERT_EQ(chmod((dir / "NAME.HEX").c_str(), mode), 0);
        ASSERT_TRUE(replace(dir / "NAME.HEX", "new"));
        EXPECT_EQ(mode_of(dir / "NAME.HEX"), mode);
        EXPECT_EQ(read_bytes(dir / "NAME.HEX"), "new");
    }
#endif
}

#ifdef _WIN32
// The read-only attribute refuses a direct write, for every user.
TEST(ReplaceFile, ReadOnlyFileIsRefusedAndKept) {
    ScratchDir dir;
    write_bytes(dir / "NAME.HEX", "released");
    fs::permissions(dir / "NAME.HEX", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(replace(dir / "NAME.HEX", "new"));
    EXPECT_EQ(read_bytes(dir / "NAME.HEX"), "released");
    EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.HEX"});
    fs::permissions(dir / "NAME.HEX", fs::perms::owner_write, fs::perm_options::add);
}
#endif

// The run log is replaced the same way, when it is closed.
TEST(LogFile, ReplacesTheEarlierLogOnlyWhenClosed) {
    ScratchDir dir;
    write_bytes(dir / "NAME.LOG", "earlier log");
    ASSERT_TRUE(log_open((dir / "NAME.LOG").c_str()));
    log_printf("line %d\n", 1);
    EXPECT_EQ(read_bytes(dir / "NAME.LOG"), "earlier log");
    EXPECT_EQ(dir.names().size(), 2u); // the log and its temporary file
    EXPECT_TRUE(log_close());
    EXPECT_EQ(log_file, nullptr);
    EXPECT_EQ(read_bytes(dir / "NAME.LOG"), "line 1\r\n");
    EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.LOG"});
}

TEST(LogFile, NotOpenedWhereTheLogCannotBeWritten) {
    ScratchDir dir;
    fs::create_directory(dir / "NAME.LOG");
    EXPECT_FALSE(log_open((dir / "NAME.LOG").c_str()));
    EXPECT_EQ(log_file, nullptr);
    log_printf("skipped\n");
    EXPECT_FALSE(log_open((dir / "missing/NAME.LOG").c_str()));
    EXPECT_EQ(dir.names(), std::set<std::string>{"NAME.LOG"});
}

} // namespace
} // namespace morbelt

namespace morbelt {
namespace {

// A name given up for another: never over an existing entry unless asked,
// and a link moved as the link it is, its target untouched.
TEST(RenameEntry, NeverReplacesUnlessAskedAndMovesLinksAsLinks) {
    ScratchDir dir;
    const std::string from = (dir.path / "A.HEX").string();
    const std::string to = (dir.path / "A.HEX.stale").string();
    write_bytes(from, "earlier\r\n");
    write_bytes(to, "older still\r\n");
    EXPECT_FALSE(rename_entry(from, to, false));
    EXPECT_EQ(read_bytes(from), "earlier\r\n");
    EXPECT_EQ(read_bytes(to), "older still\r\n");

    const std::string free = (dir.path / "A.HEX.stale-2").string();
    EXPECT_TRUE(rename_entry(from, free, false));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(read_bytes(free), "earlier\r\n");

    EXPECT_TRUE(rename_entry(free, to, true));
    EXPECT_FALSE(fs::exists(free));
    EXPECT_EQ(read_bytes(to), "earlier\r\n");
    EXPECT_FALSE(rename_entry(from, free, false)); // nothing to move
#ifndef _WIN32
    // A link planted under the name: moved itself, what it leads to stays.
    const fs::path target = dir.path / "elsewhere.txt";
    write_bytes(target.string(), "not an image\r\n");
    fs::create_symlink(target, from);
    EXPECT_TRUE(rename_entry(from, free, false));
    EXPECT_TRUE(fs::is_symlink(free));
    EXPECT_EQ(fs::read_symlink(free), target);
    EXPECT_EQ(read_bytes(target.string()), "not an image\r\n");
    // Nor is a link under the new name followed when it is replaced.
    fs::create_symlink(target, from);
    fs::remove(free);
    write_bytes(free, "a file\r\n");
    EXPECT_TRUE(rename_entry(free, from, true));
    EXPECT_FALSE(fs::is_symlink(from));
    EXPECT_EQ(read_bytes(from), "a file\r\n");
    EXPECT_EQ(read_bytes(target.string()), "not an image\r\n");
#endif
}

} // namespace
} // namespace morbelt
