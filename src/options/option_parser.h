#pragma once

#include <string>
#include <vector>

namespace morbelt {

// One long option a program accepts. An option with a value takes it as the
// next argument ("--manifest FILE") or after '=' ("--manifest=FILE").
struct OptionRule {
    const char* name;       // with its leading "--"
    const char* value_name; // "FILE" when the option takes a value; null for a flag
};

struct ParsedOption {
    std::string name; // as in its OptionRule
    std::string value;
};

struct ParsedArguments {
    std::vector<ParsedOption> options; // in the order given
    std::vector<std::string> operands;
    // Why the arguments are wrong, "" when they are not: "unknown option --x",
    // "--manifest needs a FILE", "--list takes no value".
    std::string error;
};

// Reads argv[1..argc-1]. Everything after "--", and every argument that does
// not begin with '-' or is "-" alone, is an operand. A value given as the next
// argument may not begin with "--": "--manifest --verify" is a forgotten FILE,
// never a file named --verify. Stops at the first error.
ParsedArguments parse_arguments(int argc, const char* const* argv,
                                const std::vector<OptionRule>& rules);

} // namespace morbelt
