#include "batch/group_commit.h"

#include <utility>

namespace morbelt {

namespace {

std::size_t group_units = GROUP_UNITS;
std::chrono::milliseconds group_time = GROUP_TIME;

} // namespace

void set_group_limits(std::size_t units, std::chrono::milliseconds time) {
    group_units = units == 0 ? GROUP_UNITS : units;
    group_time = time.count() == 0 ? GROUP_TIME : time;
}

void add_to_group(UnitGroup& group, const Unit& unit, const BatchOptions& options,
                  WrittenFiles& written) {
    if (group.work.empty()) {
        group.started = std::chrono::steady_clock::now();
    }
    group.files.owner = group.work.size();
    join_output_group(&group.files);
    group.work.push_back(start_unit(unit, options, written));
    join_output_group(nullptr);
}

bool group_due(const UnitGroup& group) {
    return group.work.size() >= group_units ||
           (!group.work.empty() && std::chrono::steady_clock::now() - group.started >= group_time);
}

std::vector<UnitReport> commit_group(UnitGroup& group, const BatchOptions& options,
                                     WrittenFiles& written) {
    commit_output_group(group.files);
    for (const GroupStep& step : group.files.steps) {
        // A replaced file's identity names no file of the batch any more, and
        // a file that did not reach its place was not written.
        if (step.replaced != FileId{} && step.replaced != step.file) {
            written.files.erase({step.replaced.device, step.replaced.index});
        }
        if (!step.error.empty() && step.temporary) {
            written.files.erase({step.file.device, step.file.index});
        }
    }
    for (std::size_t i = 0; i < group.work.size(); ++i) {
        take_group_outcome(group.work[i], group.files.steps, i);
    }
    // What must not be programmed is set aside in a second step of the group,
    // once it is known which files reached their place: renames only.
    OutputGroup set_asides;
    for (std::size_t i = 0; i < group.work.size(); ++i) {
        set_asides.owner = i;
        join_output_group(&set_asides);
        finish_unit(group.work[i], options, written);
        join_output_group(nullptr);
    }
    commit_output_group(set_asides);
    std::vector<UnitReport> reports;
    reports.reserve(group.work.size());
    for (std::size_t i = 0; i < group.work.size(); ++i) {
        take_set_aside_outcome(group.work[i], set_asides.steps, i);
        reports.push_back(std::move(group.work[i].report));
    }
    group.files.steps.clear();
    group.work.clear();
    return reports;
}

} // namespace morbelt
