/*
 * Runs parse_arguments on short made-up command lines against one small rule table and checks the
 * options, operands and error text that come back. Each test goes through parse, which supplies
 * the program name, so the lists hold only what a user would type.
 */
#include "options/option_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morbelt {
namespace {

// A null second member marks an option that takes no value; otherwise the text is the word the
// error message uses for the missing value.
const std::vector<OptionRule> RULES = {{"--manifest", "FILE"}, {"--list", nullptr}};

ParsedArguments parse(std::vector<const char*> args) {
    args.insert(args.begin(), "program");
    return parse_arguments(static_cast<int>(args.size()), args.data(), RULES);
}

TEST(OptionParser, ReadsBothSpellingsOfAValueAndKeepsOperandsInOrder) {
    for (const auto& args : {std::vector<const char*>{"a", "--manifest", "m.csv", "b"},
                             std::vector<const char*>{"a", "--manifest=m.csv", "b"}}) {
        const ParsedArguments parsed = parse(args);
        EXPECT_EQ(parsed.error, "");
        ASSERT_EQ(parsed.options.size(), 1u);
        EXPECT_EQ(parsed.options[0].name, "--manifest");
        EXPECT_EQ(parsed.options[0].value, "m.csv");
        EXPECT_EQ(parsed.operands, (std::vector<std::string>{"a", "b"}));
    }
}

TEST(OptionParser, OperandsThatLookLikeOptions) {
    // The "--" ends the options and is itself dropped, so the "--manifest" after it needs no value
    // and "-x" is not unknown; a lone "-" is an operand even before it.
    const ParsedArguments parsed = parse({"-", "--list", "--", "--manifest", "-x"});
    EXPECT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.options.size(), 1u);
    EXPECT_EQ(parsed.options[0].name, "--list");
    EXPECT_EQ(parsed.operands, (std::vector<std::string>{"-", "--manifest", "-x"}));
    // A value may begin with one '-', as a file name may.
    EXPECT_EQ(parse({"--manifest", "-m.csv"}).options.at(0).value, "-m.csv");
}

TEST(OptionParser, NamesWhatIsWrong) {
    const struct {
        std::vector<const char*> args;
        std::string error;
    } cases[] = {
        {{"--manifest"}, "--manifest needs a FILE"},
        {{"--manifest="}, "--manifest needs a FILE"},
        {{"--manifest", "--list", "lot"}, "--manifest needs a FILE"},
        {{"--list=yes"}, "--list takes no value"},
        {{"--lis"}, "unknown option --lis"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"-l"}, "unknown option -l"},
    };
    // An empty value counts as missing, a following "--list" is not taken as one, and "--lis" is
    // not completed to "--list".
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.args).error, c.error) << c.args[0];
    }
}

} // namespace
} // namespace morbelt
