#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/console.h"

namespace morbelt {

// The whole run of the morbelt-batch command; returns its exit status.
// count tells whether it runs in a console of its own (started from
// Explorer); a seam for tests.
int run_batch(int argc, char** argv, ConsoleProcessCount count = console_process_count);

// Where a run from Explorer (a console of its own, neither --manifest nor
// --report given) writes its lot record, without the ending: for a folder
// dropped, in its parent folder, named after it and the run's start in local
// time ("C:\\lots\\lot7-20261217-143012" for "C:\\lots\\lot7"); for a file, in its
// folder, named after that folder; at a drive's root, in the root, named
// "lot-20261217-143012". When a .csv or .html of that name exists, "-2",
// "-3", ... is added: no file is ever replaced for it.
std::string explorer_record_base(const std::string& first_path, std::time_t started);

// The paths that the command-line arguments stand for: on Windows, where no
// shell expands them, '*' and '?' are expanded here; elsewhere the arguments.
std::vector<std::string> batch_paths(const std::vector<std::string>& arguments);

} // namespace morbelt
