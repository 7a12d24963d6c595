/*
 * Draws a histogram of error sizes on a logarithmic axis as SVG text. One pass sorts the errors
 * into zero, not finite and positive, and finds the range; the axis is then fixed, narrowed for
 * whichever side bars are needed, and a second pass counts the positive errors into bins. Every
 * bar is scaled to the same tallest count. The tolerance must be positive and finite, because its
 * logarithm helps to set the axis and places the tolerance line.
 */
#include "report/error_histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/append_format.h"

namespace morbelt {

namespace {

// The layout, in the picture's own units.
constexpr double WIDTH = 720;
constexpr double HEIGHT = 250;
constexpr double LEFT = 60;
constexpr double RIGHT = WIDTH - 20;
constexpr double TOP = 34;
constexpr double BOTTOM = HEIGHT - 52;
constexpr double SIDE_BAR = 34;      // the bars for 0 and for no finite number
constexpr double NO_FIGURE_BAR = 56; // the units without a figure
constexpr int BINS_PER_DECADE = 4;
constexpr int MOST_DECADES = 12; // smaller errors share the first bin

const char* const WITHIN_BLUE = "#4575b4";
const char* const BEYOND_RED = "#d73027";
const char* const TOLERANCE_RED = "#b2182b";

// "10" with the exponent raised, for an axis label.
std::string decade_label(int exponent) {
    // The sign is written as an entity of its own, so the digits come from the absolute value.
    char text[96];
    std::snprintf(text, sizeof text, "10<tspan dy=\"-6\" font-size=\"75%%\">%s%d</tspan>",
                  exponent < 0 ? "&#8722;" : "", std::abs(exponent));
    return text;
}

// Maps a base-10 logarithm linearly onto the space left between the side bars. With low -1, high 0
// and edges 60 and 700, an error of 0.5 (logarithm -0.301) lands at about 507. high must exceed
// low, or x divides by zero.
struct Axis {
    int low = 0; // decades: 10^low .. 10^high
    int high = 1;
    double left = LEFT;
    double right = RIGHT;

    double x(double log_value) const {
        return left + (log_value - low) / (high - low) * (right - left);
    }
};

// Bars stand on BOTTOM and grow upwards, SVG's y running downwards: a count of 3 where most is 6
// gives a height of 82 and a top at 116. A zero count draws neither bar nor label, and returns
// before the division by most.
void bar(std::string& svg, double x, double width, int count, int most, const char* fill) {
    if (count == 0) {
        return;
    }
    const double height = (BOTTOM - TOP) * count / most;
    // One unit is taken off the width to leave a gap between neighbours, but a bar never gets
    // narrower than 1.
    append_format(svg, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
                  x, BOTTOM - height, std::max(width - 1.0, 1.0), height, fill);
    append_format(svg,
                  "<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" text-anchor=\"middle\">%d</text>\n",
                  x + width / 2, BOTTOM - height - 3, count);
}

} // namespace

std::string error_histogram_svg(const std::vector<double>& errors_percent_fs, int no_figure,
                                double tolerance_percent_fs) {
    // With no units at all the result is an empty string, not an empty picture. Past this point at
    // least one count is above zero, so most is at least 1.
    if (errors_percent_fs.empty() && no_figure == 0) {
        return {};
    }
    int zeros = 0;
    int not_finite = 0;
    // Both ends start at the tolerance, so the range includes it even when every error lies far to
    // one side.
    double smallest = tolerance_percent_fs;
    double largest = tolerance_percent_fs;
    for (const double error : errors_percent_fs) {
        // This test comes first because a NaN would fail the comparison with zero and be taken for
        // a positive error.
        if (!std::isfinite(error)) {
            ++not_finite;
        } else if (error <= 0.0) {
            ++zeros;
        } else {
            smallest = std::min(smallest, error);
            largest = std::max(largest, error);
        }
    }
    Axis axis;
    // Whole decades, the largest value (the tolerance among them) inside.
    axis.high = static_cast<int>(std::floor(std::log10(largest))) + 1;
    // floor is needed since a bare cast rounds towards zero: for 0.5 the logarithm -0.301 must
    // give -1, not 0. As smallest is no greater than largest, low ends at least one decade below
    // high, so there are always bins to count into.
    axis.low = static_cast<int>(std::floor(std::log10(smallest)));
    axis.low = std::max(axis.low, axis.high - MOST_DECADES);
    if (zeros != 0) {
        axis.left += SIDE_BAR + 8;
    }
    if (no_figure != 0) {
        axis.right -= NO_FIGURE_BAR + 8;
    }
    // The edge is kept before the axis shrinks again, as the bar for errors that are not finite
    // ends here, between the decades and the no-figure bar. With both bars present this is 636 and
    // the axis ends at 594.
    const double not_finite_right = axis.right;
    if (not_finite != 0) {
        axis.right -= SIDE_BAR + 8;
    }

    const int bins = (axis.high - axis.low) * BINS_PER_DECADE;
    std::vector<int> counts(static_cast<std::size_t>(bins), 0);
    for (const double error : errors_percent_fs) {
        if (std::isfinite(error) && error > 0.0) {
            // With low at -1, an error of 0.2 has the logarithm -0.699, place 1.2 and so bin 1.
            // The clamp puts errors below a capped low end into bin 0 and guards against rounding
            // at the top.
            const double place = (std::log10(error) - axis.low) * BINS_PER_DECADE;
            const int bin = std::clamp(static_cast<int>(std::floor(place)), 0, bins - 1);
            ++counts[static_cast<std::size_t>(bin)];
        }
    }
    const int most =
        std::max({zeros, not_finite, no_figure, *std::max_element(counts.begin(), counts.end())});

    std::string svg;
    svg.reserve(8192);
    append_format(svg,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\" font-family=\"Helvetica, Arial, sans-serif\">\n",
                  WIDTH, HEIGHT, WIDTH, HEIGHT);
    append_format(svg,
                  "<title>Largest pressure error of %d unit%s, in %% FS; %d without one</title>\n",
                  static_cast<int>(errors_percent_fs.size()),
                  errors_percent_fs.size() == 1 ? "" : "s", no_figure);
    // SVG paints in document order: the background has to come first, and the tolerance line,
    // added after the bars, stays visible over them.
    append_format(svg, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fff\"/>\n", WIDTH, HEIGHT);

    // The count axis: its top is the tallest bar.
    append_format(svg, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\"/>\n",
                  LEFT - 4, BOTTOM, RIGHT, BOTTOM);
    append_format(svg,
                  "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%d</text>\n"
                  "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">0</text>\n"
                  "<text x=\"14\" y=\"%.1f\" font-size=\"11\" transform=\"rotate(-90 14 %.1f)\" "
                  "text-anchor=\"middle\">units</text>\n",
                  LEFT - 8, TOP + 4, most, LEFT - 8, BOTTOM + 4, (TOP + BOTTOM) / 2,
                  (TOP + BOTTOM) / 2);

    // Decades, and the bins between them.
    for (int decade = axis.low; decade <= axis.high; ++decade) {
        const double x = axis.x(decade);
        append_format(
            svg,
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\"/>\n"
            "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\">%s</text>\n",
            x, TOP, x, BOTTOM + 4, x, BOTTOM + 18, decade_label(decade).c_str());
    }
    const double log_tolerance = std::log10(tolerance_percent_fs);
    const double bin_width = (axis.right - axis.left) / bins;
    for (int bin = 0; bin < bins; ++bin) {
        // With a tolerance of 0.5 (logarithm -0.301), the bin from -0.5 to -0.25 is red, though an
        // error of 0.4 in it is within tolerance. The 1e-9 absorbs rounding, so that a bin ending
        // exactly at the tolerance stays blue.
        const double bin_low = axis.low + static_cast<double>(bin) / BINS_PER_DECADE;
        // A bin whose errors may exceed the tolerance is drawn as beyond it.
        const bool beyond = bin_low + 1.0 / BINS_PER_DECADE > log_tolerance + 1e-9;
        bar(svg, axis.x(bin_low), bin_width, counts[static_cast<std::size_t>(bin)], most,
            beyond ? BEYOND_RED : WITHIN_BLUE);
    }
    if (zeros != 0) {
        // This bar starts at LEFT, in the strip that moving axis.left freed, with 8 units between
        // it and the first decade.
        bar(svg, LEFT, SIDE_BAR, zeros, most, WITHIN_BLUE);
        append_format(
            svg, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\">0</text>\n",
            LEFT + SIDE_BAR / 2, BOTTOM + 18);
    }
    if (not_finite != 0) {
        bar(svg, not_finite_right - SIDE_BAR, SIDE_BAR, not_finite, most, BEYOND_RED);
        append_format(
            svg,
            "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\">none</text>\n",
            not_finite_right - SIDE_BAR / 2, BOTTOM + 18);
    }
    if (no_figure != 0) {
        // Units that must not look like passes: a failed read, an audit of
        // a missing file, a judgement that stopped before any figure.
        bar(svg, RIGHT - NO_FIGURE_BAR, NO_FIGURE_BAR, no_figure, most, BEYOND_RED);
        append_format(svg,
                      "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" "
                      "text-anchor=\"middle\">no figure</text>\n",
                      RIGHT - NO_FIGURE_BAR / 2, BOTTOM + 18);
    }

    // The tolerance, across the whole height.
    const double tolerance_x = axis.x(log_tolerance);
    append_format(
        svg,
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\" "
        "stroke-dasharray=\"6 3\"/>\n"
        "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" fill=\"%s\" text-anchor=\"middle\">"
        "tolerance %g %% FS</text>\n",
        tolerance_x, TOP - 8, tolerance_x, BOTTOM, TOLERANCE_RED, tolerance_x, TOP - 12,
        TOLERANCE_RED, tolerance_percent_fs);
    // The ending explains only those side bars that were drawn for zero and for not finite errors;
    // the no-figure bar carries its own label.
    append_format(
        svg,
        "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\" text-anchor=\"middle\">largest pressure "
        "error E<tspan baseline-shift=\"sub\" font-size=\"70%%\">P</tspan> of each unit, %% of "
        "full scale (log scale)%s</text>\n",
        (LEFT + RIGHT) / 2, HEIGHT - 12,
        zeros + not_finite == 0 ? ""
        : not_finite == 0       ? "; 0: no error"
        : zeros == 0            ? "; none: no finite error"
                                : "; 0: no error; none: no finite error");
    svg += "</svg>";
    return svg;
}

} // namespace morbelt
