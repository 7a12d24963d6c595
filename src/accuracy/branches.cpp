#include "accuracy/branches.h"

#include <algorithm>
#include <cmath>

namespace morbelt {

namespace {

// Plenty for Newton's quadratic steps; bisection alone halves the branch this
// often, far beyond double precision.
constexpr int MAX_STEPS = 120;
// A Newton step this small leaves an error of about its square.
constexpr double STEP_TOLERANCE = 1e-12;

// Where the slope c1 + 2 c2 t + 3 c3 t^2 changes sign: its simple real roots.
// Returns how many (0 to 2), in increasing order.
int slope_sign_changes(const Cubic& f, double (&roots)[2]) {
    // Scaled to a largest coefficient of 1, so the discriminant neither
    // overflows nor underflows for any finite coefficients.
    double a = 3.0 * f.c[3];
    double b = 2.0 * f.c[2];
    double c = f.c[1];
    const double largest = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
    if (!(largest > 0.0) || !std::isfinite(largest)) {
        return 0; // constant, or no sense to be made of it
    }
    a /= largest;
    b /= largest;
    c /= largest;
    int count = 0;
    if (a == 0.0) {
        if (b != 0.0) {
            roots[count++] = -c / b;
        }
        return count;
    }
    const double discriminant = b * b - 4.0 * a * c;
    if (!(discriminant > 0.0)) {
        return 0; // no real root, or a double one where the sign stays
    }
    // The form without cancellation: q has the sign of b.
    const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
    roots[count++] = q / a;
    if (q != 0.0) {
        roots[count++] = c / q;
    }
    if (count == 2 && roots[0] > roots[1]) {
        std::swap(roots[0], roots[1]);
    }
    return count;
}

} // namespace

Branches monotone_branches(const Cubic& f, double limit) {
    double roots[2];
    const int count = slope_sign_changes(f, roots);
    double cuts[4];
    int cut_count = 0;
    cuts[cut_count++] = -limit;
    for (int i = 0; i < count; ++i) {
        if (roots[i] > cuts[cut_count - 1] && roots[i] < limit) {
            cuts[cut_count++] = roots[i];
        }
    }
    cuts[cut_count++] = limit;

    Branches branches;
    for (int i = 0; i + 1 < cut_count; ++i) {
        Branch& piece = branches.piece[branches.count++];
        piece.lo = cuts[i];
        piece.hi = cuts[i + 1];
        piece.value_lo = evaluate(f, piece.lo);
        piece.value_hi = evaluate(f, piece.hi);
    }
    return branches;
}

bool covers(const Branch& branch, double low, double high) {
    const double least = std::min(branch.value_lo, branch.value_hi);
    const double most = std::max(branch.value_lo, branch.value_hi);
    return !std::isnan(branch.value_lo) && !std::isnan(branch.value_hi) && least <= low &&
           most >= high;
}

double solve_on_branch(const Cubic& f, const Branch& branch, double target, double guess) {
    // h = orientation (f - target) rises along the branch: h < 0 below the root.
    const double orientation = branch.value_hi >= branch.value_lo ? 1.0 : -1.0;
    double below = branch.lo;
    double above = branch.hi;
    if (orientation * (branch.value_lo - target) >= 0.0) {
        return below;
    }
    if (orientation * (branch.value_hi - target) <= 0.0) {
        return above;
    }
    const double c0 = orientation * f.c[0] - orientation * target;
    const double c1 = orientation * f.c[1];
    const double c2 = orientation * f.c[2];
    const double c3 = orientation * f.c[3];

    double t = guess > below && guess < above ? guess : 0.5 * (below + above);
    double step_before = above - below;
    double step = step_before;
    double value = ((c3 * t + c2) * t + c1) * t + c0;
    double derivative = (3.0 * c3 * t + 2.0 * c2) * t + c1;
    for (int i = 0; i < MAX_STEPS; ++i) {
        // Bisect where Newton would leave the bracket, would not halve the
        // step of two rounds ago, or has nothing to go on (NaN fails every
        // test here).
        const bool newton_fits =
            ((t - above) * derivative - value) * ((t - below) * derivative - value) < 0.0 &&
            std::fabs(2.0 * value) <= std::fabs(step_before * derivative);
        step_before = step;
        if (newton_fits) {
            step = value / derivative;
            // Newton's next step would be about (f'' / 2 f') step^2: where that
            // is already within the tolerance, the root is found, and the
            // round that would only confirm it is saved.
            const double next_step = std::fabs((3.0 * c3 * t + c2) / derivative) * step * step;
            t -= step;
            if (next_step <= STEP_TOLERANCE * std::max(1.0, std::fabs(t))) {
                return t;
            }
        } else {
            step = 0.5 * (above - below);
            t = below + step;
        }
        if (std::fabs(step) <= STEP_TOLERANCE * std::max(1.0, std::fabs(t))) {
            return t;
        }
        value = ((c3 * t + c2) * t + c1) * t + c0;
        derivative = (3.0 * c3 * t + 2.0 * c2) * t + c1;
        if (value == 0.0) {
            return t;
        }
        if (value < 0.0) {
            below = t;
        } else {
            above = t;
        }
    }
    return t;
}

int covering_branch(const Branches& branches, double low, double high, Branch& found) {
    int count = 0;
    for (int i = 0; i < branches.count; ++i) {
        if (covers(branches.piece[i], low, high)) {
            found = branches.piece[i];
            ++count;
        }
    }
    return count;
}

double interpolated(const Branch& branch, double target) {
    const double share = (target - branch.value_lo) / (branch.value_hi - branch.value_lo);
    return branch.lo + share * (branch.hi - branch.lo);
}

} // namespace morbelt
