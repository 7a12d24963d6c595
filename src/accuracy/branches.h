#pragma once

#include "accuracy/polynomials.h"

namespace morbelt {

// A piece [lo, hi] of the input on which a cubic is monotone, with its values
// at both ends.
struct Branch {
    double lo = 0;
    double hi = 0;
    double value_lo = 0;
    double value_hi = 0;
};

// At most three: a cubic's slope changes sign at two points at most.
struct Branches {
    Branch piece[3];
    int count = 0;
};

// Normalised inputs within this hold a sensible calibration's rated range; a
// branch found only beyond it is judged, with a warning.
inline constexpr double USUAL_INPUT_LIMIT = 2.0;

// The monotone pieces of f on [-limit, limit], split where its slope changes
// sign, in order.
Branches monotone_branches(const Cubic& f, double limit);

// True when the values of f on the branch take in all of [low, high]. False
// whenever a value is NaN.
bool covers(const Branch& branch, double low, double high);

// The input on branch where f equals target, which the branch's values must
// bracket. guess, when inside the branch, is where the search starts. Safeguarded
// Newton steps to about 1e-12 of the input or better, in a bounded number of steps
// whatever the coefficients (a NaN among them gives some input of the branch
// or NaN, never a hang).
double solve_on_branch(const Cubic& f, const Branch& branch, double target, double guess);

// The one branch whose values cover [low, high] into found, and the count of
// those that do (found is set only when some does).
int covering_branch(const Branches& branches, double low, double high, Branch& found);

// The starting point of a search on branch: the input where the straight line
// through the branch's ends meets target.
double interpolated(const Branch& branch, double target);

} // namespace morbelt
