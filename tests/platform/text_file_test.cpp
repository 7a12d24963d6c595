/*
 * Checks reading text line by line, from memory and from disk, and writing it back with line ends
 * translated. A table first pins what reads from memory return. The disk and held-file tests then
 * use those reads as their measure through lines_of, so a rule has to hold in the table before it
 * means anything there. Held files outlive a single reader, so the test that sets them also clears
 * them. Output is compared as raw bytes.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_names.h"
#include "platform/held_files.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

using testing::TempDir;

// Every line text_gets returns for the given bytes with reads of size bytes.
std::vector<std::string> lines_of(const std::string& bytes, int size = 30) {
    TextIn in;
    text_open_memory(in, bytes.data(), bytes.size());
    std::vector<std::string> lines;
    // The buffer has exactly the size passed to text_gets. With 30, a read gives at most 29
    // characters and the terminating NUL.
    std::vector<char> buffer(static_cast<std::size_t>(size));
    while (text_gets(in, buffer.data(), size)) {
        lines.emplace_back(buffer.data());
    }
    return lines;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(TextIn, ReadsAsAWindowsTextModeStream) {
    const std::string s28(28, 'a');
    const std::string s29(29, 'b');
    const std::string s57(57, 'c');
    // The length rows count the line feed as a character. 28 letters and LF make 29 and fit one
    // read; 29 letters fill a read, so the LF comes back alone in the next one. 57 letters split
    // into 29 and 28, and the second part still has room for its LF.
    const std::vector<ReadCase> cases = {
        {"CR LF becomes LF", "ab\r\ncd\r\n", {"ab\n", "cd\n"}},
        {"only the CR before the LF goes", "ab\r\r\n", {"ab\r\n"}},
        {"a lone CR stays", "a\rb\n\r", {"a\rb\n", "\r"}},
        {"last line without LF", "ab\ncd", {"ab\n", "cd"}},
        {"Ctrl-Z ends the file",
         "ab\n\x1a"
         "cd\n",
         {"ab\n"}},
        {"Ctrl-Z inside a line", "ab\x1a\n", {"ab"}},
        {"CR before Ctrl-Z stays", "ab\r\x1a", {"ab\r"}},
        {"28 characters are one line", s28 + "\n", {s28 + "\n"}},
        {"29 characters are two lines", s29 + "\n", {s29, "\n"}},
        {"57 characters are two lines", s57 + "\n", {s57.substr(0, 29), s57.substr(29) + "\n"}},
        {"CR LF counted after translation", s28 + "\r\n", {s28 + "\n"}},
        {"empty input has no line", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines_of(c.bytes), c.lines) << c.name;
    }
}

TEST(TextIn, FileReadsLikeMemory) {
    TempDir dir;
    // By the rules of the table this gives "x\n", "y\r\n" and "\rz"; the Ctrl-Z hides the tail.
    const std::string bytes = "x\r\ny\r\r\n\rz\x1a tail";
    testing::write_bytes(dir / "f.txt", bytes);
    TextIn in;
    ASSERT_TRUE(text_open(in, (dir / "f.txt").c_str()));
    std::vector<std::string> lines;
    char buffer[30];
    while (text_gets(in, buffer, 30)) {
        lines.emplace_back(buffer);
    }
    EXPECT_FALSE(in.failed);
    EXPECT_TRUE(text_close(in));
    EXPECT_EQ(lines, lines_of(bytes));
}

TEST(TextIn, DirectoryAndMissingFileDoNotOpen) {
    TempDir dir;
    TextIn in;
    EXPECT_FALSE(text_open(in, dir.path.string().c_str()));
    EXPECT_FALSE(text_open(in, (dir / "missing.txt").c_str()));
}

// A held file is read from memory, whatever the disk holds now, under its
// name as a listed folder matches it ignoring case; one held as not opened
// fails as on disk. Once nothing is held, the disk is read again.
TEST(TextIn, HeldFileIsReadInPlaceOfTheDisk) {
    forget_folder_listings(); // an earlier test's folder may have had this one's identity
    TempDir dir;
    testing::write_bytes(dir / "U.CRF", "on disk\n");
    testing::write_bytes(dir / "U.CRT", "on disk\n");
    (void)folder_entries(dir.path.string());
    // A failed open gives an empty list, so it cannot pass for either of the texts expected below.
    const auto lines_in = [](const std::string& name) {
        TextIn in;
        std::vector<std::string> lines;
        if (!text_open(in, name.c_str())) {
            return lines;
        }
        char buffer[30];
        while (text_gets(in, buffer, 30)) {
            lines.emplace_back(buffer);
        }
        EXPECT_TRUE(text_close(in));
        return lines;
    };
    const std::string held = "held\r\nbytes\x1a after";
    // The bytes are handed over by address, so held has to stay alive until hold_files is called
    // with an empty list.
    hold_files({HeldFile{dir / "U.CRF", true, &held}, HeldFile{dir / "U.CRT", false, nullptr}});
    EXPECT_EQ(lines_in(dir / "U.CRF"), lines_of(held));
    EXPECT_EQ(lines_in(dir / "u.crf"), lines_of(held));
    TextIn in;
    EXPECT_FALSE(text_open(in, (dir / "U.CRT").c_str()));
    hold_files({});
    EXPECT_EQ(lines_in(dir / "u.crf"), std::vector<std::string>{"on disk\n"});
    EXPECT_EQ(lines_in(dir / "U.CRT"), std::vector<std::string>{"on disk\n"});
}

TEST(TextOut, EveryLineFeedIsStoredAsCrLf) {
    TempDir dir;
    std::FILE* file = std::fopen((dir / "out.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(text_puts(file, "a\nb"));
    // The result counts characters before translation: "c=5" and two line feeds are 5, though 7
    // bytes reach the file.
    EXPECT_EQ(text_printf(file, "%s=%d\n\n", "c", 5), 5);
    EXPECT_TRUE(text_puts(file, "\r\n"));
    // Closing flushes the stream, so the bytes are on disk before they are read back.
    std::fclose(file);
    EXPECT_EQ(testing::read_bytes(dir / "out.txt"), "a\r\nbc=5\r\n\r\n\r\r\n");
}

TEST(TextOut, LongFormattedTextIsWrittenWhole) {
    TempDir dir;
    std::FILE* file = std::fopen((dir / "out.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // With the brackets and the line feed the result is 2003 characters, which a small fixed
    // buffer would cut.
    const std::string long_text(2000, 'q');
    text_printf(file, "<%s>\n", long_text.c_str());
    std::fclose(file);
    EXPECT_EQ(testing::read_bytes(dir / "out.txt"), "<" + long_text + ">\r\n");
}

} // namespace
} // namespace morbelt
