#pragma once

namespace morbelt {

// Creates NAME.LOG with its header when NAME.crf or NAME.crt can be opened;
// otherwise, or when the log cannot be created, log_file stays absent.
// Returns whether a log was due (either file opened), whether or not it could
// be created; the morbelt command has no use for it.
bool open_run_log(const char* base_name);

// Whether open_run_log would create the log: NAME.crf or NAME.crt can be opened.
bool run_log_wanted(const char* base_name);

} // namespace morbelt
