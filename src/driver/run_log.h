#pragma once

namespace morbelt {

// Creates NAME.LOG with its header when NAME.crf or NAME.crt can be opened;
// otherwise, or when the log cannot be created, log_file stays absent.
void open_run_log(const char* base_name);

} // namespace morbelt
