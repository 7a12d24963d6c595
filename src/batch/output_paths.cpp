/*
 * Gathers the names of the lot's unit files and leaves the verdict to the platform's overload.
 */
#include "batch/output_paths.h"

namespace morbelt {

std::string refused_output_path(const std::string& path, const std::vector<Unit>& units) {
    ProtectedFiles files;
    files.writer = "the batch";
    files.relation = "a file this batch reads or writes";
    for (const Unit& unit : units) {
        // report_unrunnable ends such a unit before it reads or writes files.
        if (!unit.failure.empty()) {
            continue;
        }
        for (const char* ending : UNIT_FILE_ENDINGS) {
            files.names.push_back(unit.folder + unit.name + ending);
        }
    }
    return refused_output_path(path, files);
}

} // namespace morbelt
