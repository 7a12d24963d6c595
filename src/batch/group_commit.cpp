#include "batch/group_commit.h"

#include <utility>

#include "batch/units.h"
#include "platform/file_call_seam.h"
#include "platform/replace_file.h"
#include "platform/work_beside.h"

namespace morbelt {

namespace {

std::size_t group_units = GROUP_UNITS;
std::chrono::milliseconds group_time = GROUP_TIME;
bool deferred_flush = false;

} // namespace

void set_group_limits(std::size_t units, std::chrono::milliseconds time) {
    group_units = units == 0 ? GROUP_UNITS : units;
    group_time = time.count() == 0 ? GROUP_TIME : time;
}

void set_deferred_flush(bool deferred) {
    deferred_flush = deferred;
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

namespace {

// The group's I/O: its files created and written, then made durable.
void write_and_flush(OutputGroup& files) {
    write_group_files(files);
    flush_output_group(files);
}

} // namespace

void hand_off_group(GroupInFlight& flight, UnitGroup& group) {
    flight.group = std::move(group);
    group = UnitGroup{};
    // A test's seam may leave the flush to the wait for the group.
    flight.deferred = file_call_seam_set() && deferred_flush;
    OutputGroup* const files = flight.deferred ? nullptr : &flight.group.files;
    flight.flush = start_beside([files] {
        if (files != nullptr) {
            write_and_flush(*files);
        }
    });
}

std::vector<UnitReport> finish_group(GroupInFlight& flight, const BatchOptions& options,
                                     WrittenFiles& written) {
    if (!flight.flush.valid()) {
        return {};
    }
    flight.flush.get();
    UnitGroup& group = flight.group;
    if (flight.deferred) {
        flight.deferred = false;
        write_and_flush(group.files);
    }
    settle_output_group(group.files);
    for (const GroupStep& step : group.files.steps) {
        // A replaced file's identity names no file of the batch any more, and
        // a file that did not reach its place was not written.
        if (step.replaced != FileId{} && step.replaced != step.file) {
            written.files.erase({step.replaced.device, step.replaced.index});
        }
        if (!step.error.empty() && step.temporary) {
            written.files.erase({step.file.device, step.file.index});
        } else if (step.to_write && step.file != FileId{} && step.owner < group.work.size()) {
            // Known only once the group's thread has created it.
            written.files.emplace(std::make_pair(step.file.device, step.file.index),
                                  unit_label(group.work[step.owner].report.unit));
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

void abandon_group(UnitGroup& group, WrittenFiles& written) {
    // Before the steps are dropped: their files are no files of the batch.
    for (const GroupStep& step : group.files.steps) {
        written.files.erase({step.file.device, step.file.index});
    }
    abandon_output_group(group.files);
    group = UnitGroup{};
}

} // namespace morbelt
