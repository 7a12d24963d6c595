#pragma once

#include <string>
#include <vector>

namespace morbelt {

// The whole run of the morbelt-batch command; returns its exit status.
int run_batch(int argc, char** argv);

// The paths that the command-line arguments stand for: on Windows, where no
// shell expands them, '*' and '?' are expanded here; elsewhere the arguments.
std::vector<std::string> batch_paths(const std::vector<std::string>& arguments);

} // namespace morbelt
