/*
 * Reads a transducer's calibration from the bytes of its two files, and measures how far two
 * calibrations disagree. At each point of a temperature and pressure grid the later calibration is
 * solved backwards for the raw inputs that give the point; both calibrations are then evaluated at
 * those inputs and the largest differences kept. The list of changed fields is made first and
 * stands whatever becomes of the grid, so a result may name fields and carry no figures.
 */
#include "register/calibration_drift.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "accuracy/accuracy.h"
#include "accuracy/branches.h"
#include "accuracy/polynomials.h"
#include "analog/read_crf.h"
#include "analog/read_crt.h"
#include "platform/text_file.h"

namespace morbelt {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// A difference that is not a number counts as larger than any.
double magnitude(double difference) {
    // std::max would pass over a NaN, since every comparison with it is false; infinity makes it
    // win.
    return std::isnan(difference) ? INF : std::fabs(difference);
}

void compare(std::vector<std::string>& changed, const char* name, double before, double after) {
    // Bit for bit, so that a NaN read twice is no change and -0 is one.
    if (std::bit_cast<std::uint64_t>(before) != std::bit_cast<std::uint64_t>(after)) {
        changed.emplace_back(name);
    }
}

void compare_text(std::vector<std::string>& changed, const char* name, const char* before,
                  const char* after, std::size_t size) {
    // The whole array counts, bytes after a terminating zero included.
    if (std::memcmp(before, after, size) != 0) {
        changed.emplace_back(name);
    }
}

std::vector<std::string> changed_fields(const AnalogCoeffs& a, const AnalogCoeffs& b) {
    std::vector<std::string> changed;
    compare_text(changed, "serial_number", a.serial_text, b.serial_text, sizeof a.serial_text);
    compare_text(changed, "part_number", a.xducer_type, b.xducer_type, sizeof a.xducer_type);
    compare_text(changed, "calibration_date", a.cal_date_text, b.cal_date_text,
                 sizeof a.cal_date_text);
    if (a.p_min != b.p_min || a.p_max != b.p_max) {
        changed.emplace_back("pressure_range");
    }
    if (a.t_min != b.t_min || a.t_max != b.t_max) {
        changed.emplace_back("temperature_range");
    }
    compare(changed, "m", a.m, b.m);
    compare(changed, "tf0", a.tf0, b.tf0);
    compare(changed, "pf0", a.pf0, b.pf0);
    for (int j = 0; j < 4; ++j) {
        const std::string name = "tc" + std::to_string(j);
        compare(changed, name.c_str(), a.tc[j], b.tc[j]);
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const std::string name = "pc" + std::to_string(i) + std::to_string(j);
            compare(changed, name.c_str(), a.pc[i][j], b.pc[i][j]);
        }
    }
    compare(changed, "p_span", a.p_span, b.p_span);
    compare(changed, "t_span", a.t_span, b.t_span);
    return changed;
}

} // namespace

bool read_calibration(const std::string& crf, const std::string& crt, AnalogCoeffs& calibration) {
    // Cleared first, so that nothing of the caller's earlier calibration stays; both readers then
    // fill the same struct, and a false return can leave it partly filled.
    calibration = AnalogCoeffs{};
    TextIn in;
    text_open_memory(in, crf.data(), crf.size());
    if (read_crf_lines(in, calibration) != READ_OK) {
        return false;
    }
    TextIn in_crt;
    text_open_memory(in_crt, crt.data(), crt.size());
    return read_crt_lines(in_crt, calibration) == READ_OK;
}

CalibrationDrift calibration_drift(const AnalogCoeffs& before, const AnalogCoeffs& after) {
    CalibrationDrift drift;
    drift.changed_fields = changed_fields(before, after);

    // The box both calibrations are rated over.
    const double t_min = std::max(before.t_min, after.t_min);
    const double t_max = std::min(before.t_max, after.t_max);
    const double p_min = std::max(before.p_min, after.p_min);
    const double p_max = std::min(before.p_max, after.p_max);
    // Ranges of 0 to 50 and 50 to 100 meet only at 50 and stop here, which keeps full_scale above
    // zero for the division at the end. The negated form also stops on a NaN.
    if (!(t_max > t_min) || !(p_max > p_min)) {
        return drift;
    }
    const double full_scale = p_max - p_min;
    const AnalogPolynomials old_p = analog_polynomials(before, judged_prescale(before.m));
    const AnalogPolynomials new_p = analog_polynomials(after, judged_prescale(after.m));

    Branch t_branch;
    if (covering_branch(monotone_branches(new_p.temperature, USUAL_INPUT_LIMIT), t_min, t_max,
                        t_branch) != 1) {
        return drift;
    }
    double largest_t = 0;
    double largest_p = 0;
    // The starting value for the first solve; each solution is then handed to the solve for the
    // next grid temperature.
    double u = interpolated(t_branch, t_min);
    for (int i = 0; i < ACCURACY_GRID; ++i) {
        const double t = accuracy_grid_value(t_min, t_max, i);
        u = solve_on_branch(new_p.temperature, t_branch, t, u);
        // The temperature input at which the later calibration reads t, and
        // what the earlier one reads there.
        const double y = new_p.tf0 + u / new_p.m;
        // Both inputs formed from y alike, so that one calibration twice
        // differs by nothing, whatever the solver leaves.
        const double new_u = new_p.m * (y - new_p.tf0);
        // With m 2 in both, a later tf0 of 1 and an earlier one of 0.5, a u of 4 gives y = 3 and
        // old_u = 5.
        const double old_u = old_p.m * (y - old_p.tf0);
        largest_t = std::max(largest_t, magnitude(evaluate(old_p.temperature, old_u) -
                                                  evaluate(new_p.temperature, new_u)));
        drift.has_temperature = true;

        // Each cubic is taken at its own calibration's temperature input, so a change in tf0 alone
        // can show up in the pressure too.
        const Cubic new_in_v = pressure_in_v(new_p, new_u);
        const Cubic old_in_v = pressure_in_v(old_p, old_u);
        Branch p_branch;
        if (covering_branch(monotone_branches(new_in_v, USUAL_INPUT_LIMIT), p_min, p_max,
                            p_branch) != 1) {
            // Only this temperature's pressures are left out: its temperature difference is
            // already counted, and the next temperatures are still tried.
            continue;
        }
        // Started afresh for each temperature, as the cubic and its branch have changed.
        double v = interpolated(p_branch, p_min);
        for (int j = 0; j < ACCURACY_GRID; ++j) {
            const double p = accuracy_grid_value(p_min, p_max, j);
            v = solve_on_branch(new_in_v, p_branch, p, v);
            const double x = new_p.pf0 + v / new_p.m;
            const double new_v = new_p.m * (x - new_p.pf0);
            const double old_v = old_p.m * (x - old_p.pf0);
            largest_p = std::max(largest_p,
                                 magnitude(evaluate(old_in_v, old_v) - evaluate(new_in_v, new_v)));
            drift.has_pressure = true;
        }
    }
    drift.temperature = largest_t;
    // A largest_p of 0.5 over a box from 100 to 300 gives 100 * 0.5 / 200 = 0.25. Where nothing
    // was solved the figure is 0, and only has_pressure tells that from no drift.
    drift.pressure_percent_fs = 100.0 * largest_p / full_scale;
    return drift;
}

} // namespace morbelt
