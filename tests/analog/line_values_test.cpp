/*
 * Holds the converters that turn the text of one line into a real, a 32-bit integer or a word to
 * fixed results. Unusable text raises no error: it gives zero or an empty word, while a value out
 * of range gives infinity, zero or the nearest integer limit. The tests share nothing but the
 * process-wide locale, which one of them changes and puts back.
 */
#include "analog/line_values.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/tools.h"

namespace morbelt {
namespace {

TEST(ParseReal, TakesTheLongestDecimalPrefix) {
    const double inf = std::numeric_limits<double>::infinity();
    // Range is judged on the whole value, not on the exponent: 0.000001e314 is 1e308 and fits,
    // while 123456789e301 is about 1.23e309 and overflows. An exponent without digits is dropped,
    // so 2e+ reads as 2.
    const std::vector<std::pair<const char*, double>> cases = {
        {"3.555555555556e-05\n", 3.555555555556e-05},
        {"  \t-12.5xyz", -12.5},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"1e5", 1e5},
        {"1E+2", 100.0},
        {"2e", 2.0},
        {"2e+", 2.0},
        {"2e-x", 2.0},
        {"1.5.3", 1.5},
        {"0.000035", 0.000035},
        {"inf", 0.0},
        {"-infinity", 0.0},
        {"nan", 0.0},
        {"0x10", 0.0},
        {"1,5", 1.0},
        {"", 0.0},
        {"\n", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"e5", 0.0},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"123456789e301", inf},
        {"0.000001e314", 1e308},
        {"0.0000001e-318", 0.0},
        {"0e99999999999", 0.0},
        {"1e99999999999", inf},
        {"1e-99999999999", 0.0},
        {"4.9e-324", 4.9e-324},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_real(text), expected) << '"' << text << '"';
    }
    // -0.0 equals 0.0 in the comparisons above, so the sign needs a test of its own.
    EXPECT_TRUE(std::signbit(parse_real("-0")));
    EXPECT_TRUE(std::signbit(parse_real("-1e-400")));
}

TEST(ParseReal, IgnoresTheUsersLocale) {
    // A locale with a decimal comma must not change how a point is read.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool changed = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "German"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            changed = true;
            break;
        }
    }
    EXPECT_EQ(parse_real("1.25"), 1.25);
    EXPECT_EQ(parse_real("1,25"), 1.0);
    // Put back before the macro, whatever that does with the test. The old name was copied because
    // a later setlocale call may overwrite the string it returned.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // CI generates de_DE.UTF-8, so that there this check cannot go unseen.
    MORBELT_NEED_TOOL(changed, "a decimal-comma locale such as de_DE.UTF-8 (package locales, "
                               "then localedef)");
}

TEST(ParseInt, ConvertsLikeAtoiWithSaturation) {
    // 4294967296 must saturate; cut to 32 bits it would be 0. The lowest value is written as a
    // difference because 2147483648 is no int literal.
    const std::vector<std::pair<const char*, std::int32_t>> cases = {
        {"25\n", 25},
        {"  +25 text", 25},
        {"25.9", 25},
        {"1e5", 1},
        {"-40", -40},
        {"0.9", 0},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"4294967296", 2147483647},
        {"99999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"-99999999999999999999999", -2147483647 - 1},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_int(text), expected) << '"' << text << '"';
    }
}

TEST(TakeWord, TakesTheFirstWordAndClearsTheField) {
    // Room for 30 characters and the closing NUL: of the 36 in the last input, the letters and
    // 0123 stay.
    char word[31];
    std::memset(word, 'x', sizeof word);
    take_word("  PT20K-A absolute\n", word);
    EXPECT_STREQ(word, "PT20K-A");
    for (std::size_t i = 7; i < sizeof word; ++i) {
        EXPECT_EQ(word[i], '\0') << i;
    }
    take_word(" \t \n", word);
    EXPECT_STREQ(word, "");
    take_word("abcdefghijklmnopqrstuvwxyz0123456789", word);
    EXPECT_EQ(std::string(word), std::string("abcdefghijklmnopqrstuvwxyz0123"));
}

} // namespace
} // namespace morbelt
