/*
 * Sorts a command line into options and operands in one pass from left to right, looking up each
 * option in the caller's rules. Repeated options are all kept, in order. An error ends the pass
 * but leaves what was read before it in the result, so error has to be checked before the rest is
 * used.
 */
#include "options/option_parser.h"

#include <cstring>

namespace morbelt {

namespace {

const OptionRule* find_rule(const std::vector<OptionRule>& rules, const std::string& name) {
    for (const OptionRule& rule : rules) {
        if (name == rule.name) {
            return &rule;
        }
    }
    return nullptr;
}

std::string needs_value(const OptionRule& rule) {
    return std::string(rule.name) + " needs a " + rule.value_name;
}

} // namespace

ParsedArguments parse_arguments(int argc, const char* const* argv,
                                const std::vector<OptionRule>& rules) {
    ParsedArguments parsed;
    bool only_operands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (only_operands || argument.empty() || argument[0] != '-' || argument == "-") {
            parsed.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            only_operands = true;
            continue;
        }
        // Only the first '=' splits, so "--manifest=a=b" has the value "a=b". Without one, equals
        // is npos and substr takes the whole argument as the name.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        // An argument with a single dash, such as "-x", is refused without a lookup.
        const OptionRule* rule =
            argument.compare(0, 2, "--") == 0 ? find_rule(rules, name) : nullptr;
        if (rule == nullptr) {
            parsed.error = "unknown option " + name;
            return parsed;
        }
        ParsedOption option{rule->name, {}};
        if (rule->value_name == nullptr) {
            if (equals != std::string::npos) {
                parsed.error = name + " takes no value";
                return parsed;
            }
        } else if (equals != std::string::npos) {
            option.value = argument.substr(equals + 1);
        } else if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
            // Advancing i uses up the value, so the loop does not read it again as an operand. A
            // single leading dash is allowed here.
            option.value = argv[++i];
        } else {
            parsed.error = needs_value(*rule);
            return parsed;
        }
        // Catches both "--manifest=" and an empty next argument.
        if (rule->value_name != nullptr && option.value.empty()) {
            parsed.error = needs_value(*rule);
            return parsed;
        }
        parsed.options.push_back(option);
    }
    return parsed;
}

} // namespace morbelt
