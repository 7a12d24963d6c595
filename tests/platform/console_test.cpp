#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace morbelt {
namespace {

unsigned alone() {
    return 1;
}
unsigned shared() {
    return 2;
}
unsigned no_console() {
    return 0;
}

std::string contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

// A console of its own closes with the program: it asks for Enter and reads
// one character. Anywhere else it neither writes nor reads.
TEST(OwnConsole, WaitsForEnterOnlyInAConsoleOfItsOwn) {
    const struct {
        ConsoleProcessCount count;
        std::string prompt;
        int next_input; // what is left to read afterwards
    } cases[] = {
        {alone, "PRESS 'ENTER' TO QUIT", 'y'},
        {shared, "", 'x'},
        {no_console, "", 'x'},
    };
    for (const auto& c : cases) {
        std::FILE* out = std::tmpfile();
        std::FILE* in = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(in, nullptr);
        std::fputs("xy", in);
        std::rewind(in);
        wait_if_own_console(out, in, c.count);
        EXPECT_EQ(std::fgetc(in), c.next_input) << c.prompt;
        EXPECT_EQ(contents(out), c.prompt);
        std::fclose(out);
        std::fclose(in);
    }
    EXPECT_TRUE(console_is_own(alone));
    EXPECT_FALSE(console_is_own(shared));
}

// The test runs under CTest, which never gives it a console of its own.
TEST(OwnConsole, ATestRunSharesItsConsoleOrHasNone) {
    EXPECT_FALSE(console_is_own());
}

} // namespace
} // namespace morbelt
