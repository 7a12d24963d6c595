#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace morbelt::testing {

struct RunResult {
    int exit_status = -1;
    std::string output; // standard output, and standard error unless kept apart
    std::string errors; // standard error, when kept apart
};

// Runs program with args in directory dir, standard input read from a file
// holding input (empty: the program meets the end of input at once).
// Standard error goes with standard output unless separate_errors is set.
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& dir, const std::string& input = "",
                             bool separate_errors = false) {
    const std::filesystem::path in = dir.parent_path() / (dir.filename().string() + ".stdin");
    const std::filesystem::path out = dir.parent_path() / (dir.filename().string() + ".stdout");
    const std::filesystem::path err = dir.parent_path() / (dir.filename().string() + ".stderr");
    write_bytes(in.string(), input);
    // The command is appended to piece by piece: GCC 12 at -O3 reports a false
    // -Wrestrict inside the insert that "literal" + std::string makes.
    std::string command;
#ifdef _WIN32
    auto add_quoted = [&command](const std::string& s) {
        command += '"';
        command += s;
        command += '"';
    };
    command += "cd /d ";
#else
    auto add_quoted = [&command](const std::string& s) {
        command += '\'';
        for (char c : s) {
            if (c == '\'') {
                command += "'\\''";
            } else {
                command += c;
            }
        }
        command += '\'';
    };
    command += "cd ";
#endif
    add_quoted(dir.string());
    command += " && ";
    add_quoted(program);
    for (const auto& arg : args) {
        command += ' ';
        add_quoted(arg);
    }
    command += " < ";
    add_quoted(in.string());
    command += " > ";
    add_quoted(out.string());
    if (separate_errors) {
        command += " 2> ";
        add_quoted(err.string());
    } else {
        command += " 2>&1";
    }
#ifdef _WIN32
    // cmd.exe drops the outer pair of quotes of a command line that starts with one.
    command.insert(command.begin(), '"');
    command += '"';
#endif
    RunResult result;
    const int status = std::system(command.c_str());
#ifdef _WIN32
    result.exit_status = status;
#else
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    result.output = read_bytes(out.string());
    if (separate_errors) {
        result.errors = read_bytes(err.string());
    }
#ifdef _WIN32
    // The console is a text-mode stream there; compare texts as on every platform.
    for (std::string* text : {&result.output, &result.errors}) {
        for (std::size_t at = text->find("\r\n"); at != std::string::npos;
             at = text->find("\r\n", at)) {
            text->erase(at, 1);
            ++at;
        }
    }
#endif
    std::error_code ec;
    std::filesystem::remove(in, ec);
    std::filesystem::remove(out, ec);
    std::filesystem::remove(err, ec);
    return result;
}

} // namespace morbelt::testing
