#include "accuracy/accuracy.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accuracy/branches.h"
#include "accuracy_test_support.h"

namespace morbelt {
namespace {

using accuracy_test::Edit;
using accuracy_test::example_unit;
using accuracy_test::Unit;

constexpr int N = ACCURACY_GRID;

std::vector<std::string> codes_of(const AccuracyResult& result) {
    std::vector<std::string> codes;
    for (const AccuracyProblem& problem : result.problems) {
        codes.push_back(std::string(accuracy_severity_name(problem.severity)) + " " +
                        accuracy_code_name(problem.code));
    }
    return codes;
}

std::string messages_of(const AccuracyResult& result) {
    std::string text;
    for (const AccuracyProblem& problem : result.problems) {
        text += problem.message + "\n";
    }
    return text;
}

// A figure pinned to a relative tolerance; value 0 means the figure is absent.
struct Figure {
    double value = 0;
    double at_t = 0;
    double at_p = 0;
};

struct Case {
    const char* name;
    std::vector<Edit> crf;
    std::vector<Edit> crt;
    AccuracyVerdict verdict;
    std::vector<std::string> codes; // severity and code of each problem, in order
    Figure pressure;                // E_P in output units
    Figure temperature;             // E_T
};

// The CRF and CRT repeat the prescale, the offsets and the range limits; an
// edit of one of those goes to both files.
std::vector<Edit> prescale(const char* m) {
    return {{6, m}, {10, m}};
}

TEST(AccuracyJudgement, PinsTheVerdictAndFiguresOfEachKindOfUnit) {
    const AccuracyVerdict pass = AccuracyVerdict::pass;
    const AccuracyVerdict warning = AccuracyVerdict::warning;
    const AccuracyVerdict error = AccuracyVerdict::error;
    const std::vector<Case> cases = {
        // The bundled example.
        {"example", {}, {}, pass, {}, {2.1014e-4, 5.375, 20000}, {1.8482e-4, 125, 0}},
        // CRF line 27, PC[3][3], 30 instead of -0.00000009: pc[15] saturates and
        // the device reads up to 120,000 units off.
        {"saturated slot",
         {{27, "30"}},
         {},
         error,
         {"error saturated_coefficient", "error pressure_error"},
         {1.204e5, 125, 20000},
         {1.8482e-4, 125, 0}},
        // A full scale of 20 units: the coefficients keep few digits.
        {"small span",
         {{28, "20"}, {33, "20"}},
         {{21, "20"}},
         warning,
         {"warning rounding_bound"},
         {1.379e-4, 125, 20},
         {1.8482e-4, 125, 0}},
        // The image replaces m = 0 by the standard prescale, which is the
        // example's own: the same figures.
        {"m = 0",
         prescale("0"),
         prescale("0"),
         warning,
         {"warning prescale_replaced"},
         {2.1014e-4, 5.375, 20000},
         {1.8482e-4, 125, 0}},
        {"m = -0",
         prescale("-0"),
         prescale("-0"),
         warning,
         {"warning prescale_replaced"},
         {2.1014e-4, 5.375, 20000},
         {1.8482e-4, 125, 0}},
        // Lines 6 and 10 negated: the image holds the standard prescale, the
        // file a polynomial in -u; judged as the file states it.
        {"m negative",
         prescale("-3.555555555556e-05"),
         prescale("-3.555555555556e-05"),
         error,
         {"error negative_prescale", "error pressure_error", "error temperature_error",
          "warning input_outside_nominal", "warning input_outside_nominal"},
         {4.0378e4, -40, 20000},
         {330.83, 125, 0}},
        // The image holds the standard prescale's polynomial, not the file's.
        {"0 < m < 1e-7",
         prescale("5e-8"),
         prescale("5e-8"),
         error,
         {"error prescale_replaced", "error pressure_error", "error temperature_error",
          "warning rounding_bound", "warning rounding_bound", "warning input_outside_nominal",
          "warning input_outside_nominal"},
         {2.108e14, 125, 20000},
         {1.043e6, 125, 0}},
        // T = -40 + 165 (2u - 1.25u^2) peaks at 92, inside the rated range.
        {"temperature turns over inside",
         {},
         {{13, "2"}, {14, "-1.25"}, {15, "0"}},
         error,
         {"error no_temperature_branch"},
         {},
         {}},
        // T = -40 + 165 (2.004u - 1.002u^2) peaks at 125.33, just beyond T max.
        {"temperature turns over just outside",
         {},
         {{13, "2.004"}, {14, "-1.002"}, {15, "0"}},
         warning,
         {"warning near_turning_point"},
         {2.1013e-4, 38.375, 20000},
         {1.0625e-4, -40, 0}},
        // T = -40 + 165 (0.4u - 0.00252u^2 + ...) reaches T max only at u = 2.5.
        {"temperature reached only beyond |u| = 2",
         {},
         {{13, "0.4"}},
         warning,
         {"warning input_outside_nominal", "warning wide_input"},
         {2.9352e-3, 125, 20000},
         {2.6453e-4, 125, 0}},
        // T = -40 - 66u reaches T max only at u = -2.5.
        {"temperature reached only below u = -2",
         {},
         {{13, "-0.4"}, {14, "0"}, {15, "0"}},
         warning,
         {"warning input_outside_nominal", "warning wide_input"},
         {2.4838e-3, 125, 20000},
         {8.1016e-5, 34.25, 0}},
        // T = -40 + 165 u / 1000 reaches T max at u = 1000 (or -1000): beyond
        // the 596.5 that a 24-bit input reaches.
        {"temperature reached only above the span",
         {},
         {{13, "0.001"}, {14, "0"}, {15, "0"}},
         error,
         {"error no_temperature_branch"},
         {},
         {}},
        {"temperature reached only below the span",
         {},
         {{13, "-0.001"}, {14, "0"}, {15, "0"}},
         error,
         {"error no_temperature_branch"},
         {},
         {}},
        // PC[1][0] 0.4 instead of 0.98731: P max needs v = 2.5.
        {"pressure reached only beyond |v| = 2",
         {{16, "0.4"}},
         {},
         warning,
         {"warning input_outside_nominal", "warning wide_input"},
         {1.9811e-3, -23.5, 20000},
         {1.8482e-4, 125, 0}},
        // T = 165 (u^3 - 3u) covers the rated range on each of its three pieces.
        {"temperature ambiguous",
         {},
         {{12, "0"}, {13, "-3"}, {14, "0"}, {15, "1"}},
         error,
         {"error ambiguous_temperature_branch"},
         {},
         {}},
        {"P min = P max", {{32, "20000"}}, {{20, "20000"}}, error, {"error no_full_scale"}, {}, {}},
        {"T min = T max",
         {{30, "125"}},
         {{18, "125"}},
         error,
         {"error no_temperature_range"},
         {},
         {}},
        // PC[2][1] = -0.55 bends the pressure over below P max once u nears 1;
        // without the cubic terms in v it never rises again.
        {"pressure turns over at some temperatures",
         {{21, "-0.55"}, {24, "0"}, {25, "0"}, {26, "0"}, {27, "0"}},
         {},
         error,
         {"error no_pressure_branch", "warning input_outside_nominal"},
         {2.2534e-4, 30.125, 20000},
         {1.8482e-4, 125, 0}},
        // With them it rises again far beyond |v| = 2: judged there, and far off.
        {"pressure turns over and rises again beyond |v| = 2",
         {{21, "-0.55"}},
         {},
         error,
         {"error pressure_error", "warning rounding_bound", "warning input_outside_nominal",
          "warning wide_input"},
         {245.89, 125, 20000},
         {1.8482e-4, 125, 0}},
        // A pressure offset of 20000 counts takes S*x up to 1.73.
        {"input outside the nominal window",
         {{11, "20000"}},
         {{11, "20000"}},
         warning,
         {"warning input_outside_nominal"},
         {5.348e-4, -40, 20000},
         {1.8482e-4, 125, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Unit unit = example_unit(c.crf, c.crt);
        ASSERT_TRUE(unit.read);
        const AccuracyResult result = judge_accuracy(unit.as_read, unit.image, AccuracyTolerance{});
        EXPECT_EQ(result.verdict, c.verdict) << accuracy_verdict_name(result.verdict);
        EXPECT_EQ(codes_of(result), c.codes) << messages_of(result);
        EXPECT_EQ(result.grid, 41);

        EXPECT_EQ(result.has_pressure_error, c.pressure.value != 0);
        if (c.pressure.value != 0) {
            EXPECT_NEAR(result.pressure_error, c.pressure.value, 2e-3 * c.pressure.value);
            EXPECT_NEAR(result.pressure_error_percent_fs,
                        100 * result.pressure_error / (result.map.p_max - result.map.p_min),
                        1e-12 * result.pressure_error_percent_fs);
            EXPECT_EQ(result.pressure_error_temperature, c.pressure.at_t);
            EXPECT_EQ(result.pressure_error_pressure, c.pressure.at_p);
        }
        EXPECT_EQ(result.has_temperature_error, c.temperature.value != 0);
        if (c.temperature.value != 0) {
            EXPECT_NEAR(result.temperature_error, c.temperature.value, 2e-3 * c.temperature.value);
            EXPECT_EQ(result.temperature_error_temperature, c.temperature.at_t);
        }
    }
}

TEST(AccuracyJudgement, ExampleGivesTheFiguresOfItsCalibration) {
    const Unit unit = example_unit();
    const AccuracyResult r = judge_accuracy(unit.as_read, unit.image, AccuracyTolerance{});
    EXPECT_EQ(r.verdict, AccuracyVerdict::pass);
    EXPECT_NEAR(r.pressure_error, 2.1e-4, 0.05e-4);
    EXPECT_NEAR(r.pressure_error_percent_fs, 1.05e-6, 0.005e-6);
    EXPECT_NEAR(r.pressure_error_temperature, 5.4, 0.05);
    EXPECT_EQ(r.pressure_error_pressure, 20000);
    EXPECT_NEAR(r.temperature_error, 1.85e-4, 0.005e-4);
    EXPECT_EQ(r.temperature_error_temperature, 125);
    EXPECT_NEAR(r.pressure_bound_percent_fs, 1.4e-5, 0.05e-5);
    EXPECT_NEAR(r.temperature_bound, 5.6e-4, 0.05e-4);
    EXPECT_EQ(r.serial_number, "20A517");
    EXPECT_EQ(r.part_number, "PT20K-A");

    // The grid: both ends of the rated range, every point with an envelope.
    ASSERT_EQ(r.map.temperatures.size(), 41u);
    EXPECT_EQ(r.map.temperatures.front(), -40);
    EXPECT_EQ(r.map.temperatures[20], 42.5);
    EXPECT_EQ(r.map.temperatures.back(), 125);
    EXPECT_EQ(r.map.pressures.front(), 0);
    EXPECT_EQ(r.map.pressures.back(), 20000);
    EXPECT_EQ(r.map.envelope, std::vector<std::uint8_t>(41, 1));
    // Signed, and spread: a pattern over the box, not one value. The example's
    // image reads low everywhere, by 2.3e-5 to 2.1e-4.
    double lowest = 1;
    double highest = -1;
    for (const double e : r.map.pressure_errors) {
        lowest = std::min(lowest, e);
        highest = std::max(highest, e);
    }
    EXPECT_NEAR(lowest, -2.1014e-4, 1e-8);
    EXPECT_NEAR(highest, -2.284e-5, 1e-8);
    EXPECT_EQ(-lowest, r.pressure_error);
}

TEST(AccuracyJudgement, TolerancesDecideBetweenPassAndError) {
    const Unit unit = example_unit();
    // Just under each figure fails it; the bound warning comes with it.
    const AccuracyResult tight =
        judge_accuracy(unit.as_read, unit.image, AccuracyTolerance{1.0e-6, 1.8e-4});
    EXPECT_EQ(tight.verdict, AccuracyVerdict::error);
    EXPECT_EQ(codes_of(tight),
              (std::vector<std::string>{"error pressure_error", "error temperature_error",
                                        "warning rounding_bound", "warning rounding_bound"}))
        << messages_of(tight);
    EXPECT_EQ(tight.tolerance.pressure_percent_fs, 1.0e-6);
    // Between the figure and its bound: a pass that rests on luck.
    const AccuracyResult lucky =
        judge_accuracy(unit.as_read, unit.image, AccuracyTolerance{1.1e-6, 1.9e-4});
    EXPECT_EQ(lucky.verdict, AccuracyVerdict::warning);
    EXPECT_EQ(codes_of(lucky),
              (std::vector<std::string>{"warning rounding_bound", "warning rounding_bound"}));

    // A figure equal to its tolerance passes; one ulp less of tolerance fails it.
    const AccuracyResult r = judge_accuracy(unit.as_read, unit.image, AccuracyTolerance{});
    const double p = r.pressure_error_percent_fs;
    const double t = r.temperature_error;
    const auto errors = [&](double tolerance_p, double tolerance_t) {
        std::vector<std::string> codes;
        for (const std::string& code : codes_of(judge_accuracy(
                 unit.as_read, unit.image, AccuracyTolerance{tolerance_p, tolerance_t}))) {
            if (code.rfind("error ", 0) == 0) {
                codes.push_back(code);
            }
        }
        return codes;
    };
    EXPECT_EQ(errors(p, t), std::vector<std::string>{});
    EXPECT_EQ(errors(std::nextafter(p, 0.0), t), std::vector<std::string>{"error pressure_error"});
    EXPECT_EQ(errors(p, std::nextafter(t, 0.0)),
              std::vector<std::string>{"error temperature_error"});
}

TEST(AccuracyJudgement, SaysWhichSlotSaturatedAndItsValue) {
    const Unit unit = example_unit({{27, "30"}, {12, "1e6"}});
    const AccuracyResult r = judge_accuracy(unit.as_read, unit.image, AccuracyTolerance{});
    ASSERT_GE(r.problems.size(), 2u);
    EXPECT_EQ(r.problems[0].message, "coefficient pc[0] saturates: its value 8.192e+13 does not "
                                     "fit in 32 bits and is written as -2147483648");
    EXPECT_EQ(r.problems[1].message, "coefficient pc[15] saturates: its value 2.4576e+09 does "
                                     "not fit in 32 bits and is written as -2147483648");
}

TEST(AccuracyJudgement, MessagesNameWhatIsWrong) {
    const Unit zero = example_unit(prescale("0"), prescale("0"));
    EXPECT_EQ(judge_accuracy(zero.as_read, zero.image, {}).problems.at(0).message,
              "prescale 0 in the CRF; judged with the standard prescale that the image uses");
    const Unit flat = example_unit({{32, "20000"}}, {{20, "20000"}});
    EXPECT_EQ(judge_accuracy(flat.as_read, flat.image, {}).problems.at(0).message,
              "no full scale: P max 20000 is not above P min 20000");
    const Unit bent = example_unit({{21, "-0.55"}, {24, "0"}, {25, "0"}, {26, "0"}, {27, "0"}});
    EXPECT_EQ(judge_accuracy(bent.as_read, bent.image, {}).problems.at(0).message,
              "at 23 of the 41 temperatures (T = 34.25 to 125) no monotone piece of the pressure "
              "polynomial within |v| <= 596.523 covers P min to P max");
    // The mean slope runs from the first temperature's input to the last's.
    const Unit turning = example_unit({}, {{13, "2.004"}, {14, "-1.002"}, {15, "0"}});
    EXPECT_EQ(judge_accuracy(turning.as_read, turning.image, {}).problems.at(0).message,
              "the temperature polynomial is nearly flat at T = 125: its slope 14.8 is under a "
              "tenth of the mean slope 173 over the rated range");
    // Those temperatures are left out of the map and of E_P.
    const AccuracyResult r = judge_accuracy(bent.as_read, bent.image, {});
    int without = 0;
    for (int i = 0; i < N; ++i) {
        without += r.map.envelope[i] == 0;
        EXPECT_EQ(r.map.envelope[i] == 0, r.map.temperatures[i] >= 34.25) << i;
    }
    EXPECT_EQ(without, 23);
}

// With no saturated slot, the image departs from the calibration by no more
// than half a unit in every coefficient can make up, at every grid point.
TEST(AccuracyJudgement, ErrorStaysWithinTheRoundingBound) {
    std::vector<Unit> units = {
        example_unit(),
        example_unit(prescale("0"), prescale("0")),
        example_unit({{28, "20"}, {33, "20"}}, {{21, "20"}}),
        example_unit({{11, "20000"}}, {{11, "20000"}}),
        example_unit({{21, "-0.55"}}),
        example_unit(prescale("5e-5"), prescale("5e-5")),
    };
    // The example's coefficients each scaled by up to +-50 %, from a fixed
    // sequence of the generator, which is the same on every platform.
    std::mt19937 random(17);
    for (int n = 0; n < 40; ++n) {
        Unit unit = example_unit();
        const auto factor = [&] { return 0.5 + static_cast<double>(random()) / 4294967295.0; };
        AnalogCoeffs analog = unit.as_read;
        for (double& c : analog.tc) {
            c *= factor();
        }
        for (auto& row : analog.pc) {
            for (double& c : row) {
                c *= factor();
            }
        }
        analog.pf0 *= factor();
        analog.tf0 *= factor();
        unit = accuracy_test::converted(analog);
        units.push_back(unit);
    }
    int points = 0;
    for (std::size_t u = 0; u < units.size(); ++u) {
        SCOPED_TRACE("unit " + std::to_string(u));
        const AccuracyResult r = judge_accuracy(units[u].as_read, units[u].image, {});
        for (const AccuracyProblem& p : r.problems) {
            ASSERT_NE(p.code, AccuracyCode::saturated_coefficient);
        }
        if (r.map.envelope.empty()) {
            continue;
        }
        // Double arithmetic adds far less than this to either polynomial.
        const double slack = 1e-9;
        for (int i = 0; i < N; ++i) {
            EXPECT_LE(std::fabs(r.map.temperature_errors[i]),
                      r.map.temperature_bounds[i] * (1 + slack));
            for (int j = 0; r.map.envelope[i] && j < N; ++j) {
                EXPECT_LE(std::fabs(r.map.pressure_errors[i * N + j]),
                          r.map.pressure_bounds[i * N + j] * (1 + slack))
                    << "T = " << r.map.temperatures[i] << ", P = " << r.map.pressures[j];
                ++points;
            }
        }
    }
    EXPECT_GT(points, 40 * N * N / 2);
}

// Whatever the values, the judgement completes and says error.
TEST(AccuracyJudgement, NonFiniteValuesGiveAnErrorNotACrash) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double value : {inf, -inf, nan, 1e308, -1e308}) {
        // A prescale of 0 or below is replaced, and judged as the standard one.
        if (value > 0 || std::isnan(value)) {
            AnalogCoeffs analog = example_unit().as_read;
            analog.m = value;
            const Unit unit = accuracy_test::converted(analog);
            EXPECT_EQ(judge_accuracy(unit.as_read, unit.image, {}).verdict, AccuracyVerdict::error);
        }
        for (double AnalogCoeffs::*field : {&AnalogCoeffs::tf0, &AnalogCoeffs::pf0,
                                            &AnalogCoeffs::p_span, &AnalogCoeffs::t_span}) {
            AnalogCoeffs analog = example_unit().as_read;
            analog.*field = value;
            const Unit unit = accuracy_test::converted(analog);
            const AccuracyResult r = judge_accuracy(unit.as_read, unit.image, {});
            EXPECT_EQ(r.verdict, AccuracyVerdict::error) << value << "\n" << messages_of(r);
        }
        AnalogCoeffs analog = example_unit().as_read;
        analog.pc[1][0] = value;
        analog.tc[1] = value;
        const Unit unit = accuracy_test::converted(analog);
        EXPECT_EQ(judge_accuracy(unit.as_read, unit.image, {}).verdict, AccuracyVerdict::error);
    }
    // An image with nothing sensible in it: not a number in both scale factors.
    Unit unit = example_unit();
    for (const std::size_t offset : {28u, 144u}) {
        unit.image[offset] = 0x7F;
        unit.image[offset + 1] = 0xC0;
    }
    const AccuracyResult r = judge_accuracy(unit.as_read, unit.image, {});
    EXPECT_EQ(r.verdict, AccuracyVerdict::error);
    EXPECT_EQ(codes_of(r),
              (std::vector<std::string>{"error pressure_error", "error temperature_error"}));
    // Every error is not a number, so counts as the largest, and they tie: the
    // figures are infinite and sit at the first point in the grid's order.
    EXPECT_EQ(r.pressure_error, std::numeric_limits<double>::infinity());
    EXPECT_EQ(r.pressure_error_temperature, -40);
    EXPECT_EQ(r.pressure_error_pressure, 0);
    EXPECT_EQ(r.temperature_error, std::numeric_limits<double>::infinity());
    EXPECT_EQ(r.temperature_error_temperature, -40);
}

TEST(AccuracyBranches, SplitsWhereTheSlopeChangesSign) {
    // u^3 - 3u: turning points at -1 and 1.
    const Branches three = monotone_branches(Cubic{{0, -3, 0, 1}}, 2);
    ASSERT_EQ(three.count, 3);
    EXPECT_DOUBLE_EQ(three.piece[0].hi, -1);
    EXPECT_DOUBLE_EQ(three.piece[2].lo, 1);
    EXPECT_DOUBLE_EQ(three.piece[1].value_lo, 2);
    // A double root of the slope does not turn it: u^3 is one branch.
    EXPECT_EQ(monotone_branches(Cubic{{0, 0, 0, 1}}, 2).count, 1);
    // A turning point beyond the limit, at either end, does not count.
    EXPECT_EQ(monotone_branches(Cubic{{0, 6, -1, 0}}, 2).count, 1);
    EXPECT_EQ(monotone_branches(Cubic{{0, -6, -1, 0}}, 2).count, 1);
    EXPECT_EQ(monotone_branches(Cubic{{0, 2, -1, 0}}, 2).count, 2);
    EXPECT_EQ(monotone_branches(Cubic{{0, -2, -1, 0}}, 2).count, 2);
    EXPECT_EQ(monotone_branches(Cubic{{0, 1400, -1, 0}}, 600).count, 1);
    EXPECT_EQ(monotone_branches(Cubic{{0, -1400, -1, 0}}, 600).count, 1);
    // A constant is one branch that covers nothing wider than itself.
    const Branches flat = monotone_branches(Cubic{{5, 0, 0, 0}}, 2);
    ASSERT_EQ(flat.count, 1);
    EXPECT_TRUE(covers(flat.piece[0], 5, 5));
    EXPECT_FALSE(covers(flat.piece[0], 5, 5.0001));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(covers(monotone_branches(Cubic{{nan, 1, 0, 0}}, 2).piece[0], 0, 1));
}

TEST(AccuracyBranches, SolvesOnEitherKindOfBranch) {
    const Cubic rising{{-1, 2, 0.5, 0.1}};
    const Branch up = monotone_branches(rising, 2).piece[0];
    for (const double target : {-3.0, 0.0, 1.0, up.value_hi}) {
        const double t = solve_on_branch(rising, up, target, 0);
        EXPECT_NEAR(evaluate(rising, t), target, 1e-12) << target;
    }
    const Cubic falling{{1, -2, -0.5, -0.1}};
    const Branch down = monotone_branches(falling, 2).piece[0];
    EXPECT_NEAR(evaluate(falling, solve_on_branch(falling, down, 0.25, 5)), 0.25, 1e-12);
    // Flat at the end of the branch: still found, in a bounded number of steps.
    const Cubic touching{{0, 0, 0, 1}};
    const Branch all = monotone_branches(touching, 2).piece[0];
    EXPECT_NEAR(solve_on_branch(touching, all, 1e-30, 1), 1e-10, 1e-12);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Cubic broken{{nan, 1, 0, 0}};
    const double t = solve_on_branch(broken, Branch{-2, 2, -2, 2}, 0, 0);
    EXPECT_TRUE(std::isnan(t) || (t >= -2 && t <= 2));
}

TEST(AccuracyTolerance, TakesPositiveNumbersWrittenWhole) {
    double value = 0;
    EXPECT_TRUE(parse_tolerance("0.01", value));
    EXPECT_EQ(value, 0.01);
    EXPECT_TRUE(parse_tolerance("2e-3", value));
    EXPECT_EQ(value, 2e-3);
    for (const char* bad :
         {"", "0", "-0.01", "0.01x", " 0.01", "inf", "nan", "1e999", "abc", "0x10", "+0.5"}) {
        value = 7;
        EXPECT_FALSE(parse_tolerance(bad, value)) << bad;
        EXPECT_EQ(value, 7) << bad;
    }
}

} // namespace
} // namespace morbelt
