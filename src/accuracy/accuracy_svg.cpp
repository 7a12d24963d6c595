/*
 * Turns a finished AccuracyResult into the text of one SVG picture, judging nothing anew beyond
 * comparing errors with the tolerance. accuracy_svg passes a single string through the title, map,
 * legend and plot helpers, and each appends its elements. SVG paints in document order, so the
 * order of the appends decides what covers what. Positions come from the shared layout constants
 * and from place, which maps a value linearly onto an axis. Text taken from the result goes
 * through xml_text before text_at or a direct append, while fixed labels are already markup.
 */
#include "accuracy/accuracy_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/append_format.h"
#include "platform/markup_entity.h"

namespace morbelt {

namespace {

// The map's cells per side and the plot's points. The loops index the result's vectors up to N, or
// i * N + j, so a vector that is not empty must hold the full grid.
constexpr int N = ACCURACY_GRID;

// The layout, in the picture's own units.
constexpr double WIDTH = 1000;
constexpr double HEIGHT = 610;
constexpr double TOP = 122; // both panels start here
// Height of both panels and also the map's width, which makes its cells square.
constexpr double PANEL = 400;
constexpr double BOTTOM = TOP + PANEL;
constexpr double MAP_LEFT = 80;
// About 9.76 units (400 / 41), so coordinates are written with decimals instead of being rounded
// to whole units.
constexpr double CELL = PANEL / N;
constexpr double BAR_LEFT = MAP_LEFT + PANEL + 20;
constexpr double BAR_WIDTH = 16;
// The plot ends at 668 + 300 = 968, inside WIDTH. The gap after the colour bar, which ends at 516,
// holds the bar's labels and the plot's own tick labels.
constexpr double PLOT_LEFT = 668;
constexpr double PLOT_WIDTH = 300;

const char* const FONT = "font-family=\"Helvetica, Arial, sans-serif\"";
const char* const NO_ENVELOPE_GREY = "#c8c8c8";
// The same red is also written out in the attribute strings of several labels and of the plot's
// legend, so a change here must be made there too. CURVE_BLUE is repeated in the same way.
const char* const TOLERANCE_RED = "#d01c1c";
const char* const CURVE_BLUE = "#2166ac";
// Markup of the signs used in labels.
const char* const PLUS_MINUS = "&#177;";
const char* const TIMES = "&#215;";
// Like the signs above, this is finished markup: it is joined on after the other text has been
// escaped, since xml_text would show its tags and entities literally.
const char* const TD_MINUS_T = "T<tspan baseline-shift=\"sub\" font-size=\"70%\">d</tspan> "
                               "&#8722; T";
const char* const PD_MINUS_P = "P<tspan baseline-shift=\"sub\" font-size=\"70%\">d</tspan> "
                               "&#8722; P";

// A number for a label, a few significant digits; never "-0".
std::string number(double value, int digits = 3) {
    // Negative zero also compares equal to zero, so it takes this path and loses its sign.
    if (value == 0.0) {
        return "0";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// How many times the tolerance is the scale: "18", "9500", "2.5".
std::string times(double ratio) {
    char text[32];
    // Two significant digits would print 9500 as 9.5e+03, hence whole numbers from 10 up. From a
    // million on, the exponent form keeps the label short.
    std::snprintf(text, sizeof text, ratio >= 10 && ratio < 1e6 ? "%.0f" : "%.2g", ratio);
    return text;
}

// markup placed with its attributes; markup is escaped already.
void text_at(std::string& svg, double x, double y, const char* attributes,
             const std::string& markup) {
    // Only the position and attributes pass through the format. The markup is appended separately,
    // so a percent sign in a label such as "% FS" is not read as a conversion.
    append_format(svg, "<text x=\"%.1f\" y=\"%.1f\" %s>", x, y, attributes);
    svg += markup;
    svg += "</text>\n";
}

void line(std::string& svg, double x1, double y1, double x2, double y2, const char* attributes) {
    append_format(svg, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" %s/>\n", x1, y1, x2,
                  y2, attributes);
}

// Round values for the ticks of an axis over [low, high]: steps of 1, 2, 2.5
// or 5 times a power of ten, about six of them.
std::vector<double> nice_ticks(double low, double high) {
    std::vector<double> ticks;
    const double range = high - low;
    // Written as a negation so that NaN is refused along with empty and reversed ranges. The axis
    // then simply has no ticks.
    if (!(range > 0.0) || !std::isfinite(range)) {
        return ticks;
    }
    // The power of ten at or below the ideal step. For -40 to 125 the ideal is 165 / 6 = 27.5, so
    // this is 10. The factors then give 16.5, 8.25, 6.6, 3.3 and 1.65 steps; 6.6 is nearest to
    // six, so the step is 25 and the ticks run from -25 to 125.
    const double magnitude = std::pow(10.0, std::floor(std::log10(range / 6.0)));
    double step = magnitude;
    double best = INFINITY;
    // The factor 10 is needed when the ideal step is just below the next power of ten: a range of
    // 54 gives magnitude 1, and a step of 10 (5.4 steps) beats 5 (10.8 steps).
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double count = range / (factor * magnitude);
        if (std::fabs(count - 6.0) < best) {
            best = std::fabs(count - 6.0);
            step = factor * magnitude;
        }
    }
    // The first multiple of the step inside the range. The small allowance, here and at the upper
    // end, keeps a tick that lies on the boundary when the division rounds slightly to the wrong
    // side.
    const double first = std::ceil(low / step - 1e-9);
    // Bounded: a box far from zero and narrow leaves first + k inexact.
    for (int k = 0; k < 20; ++k) {
        const double multiple = first + k;
        if (multiple * step > high + 1e-9 * step) {
            break;
        }
        // Zero exactly zero, not a rounded product.
        ticks.push_back(std::fabs(multiple) < 0.5 ? 0.0 : multiple * step);
    }
    return ticks;
}

// The diverging scale: blue below zero, white at zero, red above; share runs
// from -1 to 1.
std::string colour(double share) {
    struct Stop {
        double at;
        int r, g, b;
    };
    static constexpr Stop stops[] = {
        {-1.0, 5, 48, 97},  {-0.5, 67, 147, 195}, {0.0, 247, 247, 247},
        {0.5, 214, 96, 77}, {1.0, 103, 0, 31},
    };
    // Clamping keeps f below within 0 to 1, so each mixed channel stays within 0 to 255 and prints
    // as exactly two hex digits.
    share = std::clamp(share, -1.0, 1.0);
    int k = 0;
    // Finds the segment that holds share. Stopping at k = 3 keeps stops[k + 1] inside the table.
    // For 0.25, k ends at 2 and f is 0.5, halfway from white to the lighter red, which gives
    // #e7aca2.
    while (k < 3 && share > stops[k + 1].at) {
        ++k;
    }
    const Stop& a = stops[k];
    const Stop& b = stops[k + 1];
    const double f = (share - a.at) / (b.at - a.at);
    const auto mix = [f](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * f)); };
    // Exactly the seven characters of #rrggbb and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
    return text;
}

const char* verdict_colour(AccuracyVerdict verdict) {
    switch (verdict) {
    case AccuracyVerdict::pass:
        return "#1a7f37";
    case AccuracyVerdict::warning:
        return "#b35900";
    case AccuracyVerdict::error:
        // Leaves the switch for the red below, which a value outside the enumerators would get as
        // well.
        break;
    }
    return "#c62828";
}

double percent_fs(const AccuracyResult& result, double units) {
    return 100.0 * units / (result.map.p_max - result.map.p_min);
}

void title(std::string& svg, const AccuracyResult& result) {
    // An empty part number would leave a gap in the heading, so a placeholder stands in for it.
    const std::string part = result.part_number.empty() ? "(none)" : result.part_number;
    append_format(svg, "<text x=\"24\" y=\"34\" font-size=\"20\" font-weight=\"bold\">");
    svg += "Serial " + xml_text(result.serial_number) + ", part " + xml_text(part) +
           ": accuracy <tspan fill=\"" + verdict_colour(result.verdict) + "\">" +
           accuracy_verdict_name(result.verdict) + "</tspan></text>\n";

    // The sentence is built as plain text and escaped once as a whole when it is placed; escaping
    // its pieces as well would escape them twice.
    std::string pressure = "Pressure: ";
    if (result.has_pressure_error) {
        pressure += "largest error " + number(result.pressure_error) + " units (" +
                    number(result.pressure_error_percent_fs) +
                    " % FS) at T = " + number(result.pressure_error_temperature, 6) +
                    ", P = " + number(result.pressure_error_pressure, 6) + "; rounding bound " +
                    number(result.pressure_bound_percent_fs) + " % FS; tolerance " +
                    number(result.tolerance.pressure_percent_fs) + " % FS";
    } else {
        pressure += "no error computed";
    }
    text_at(svg, 24, 60, "font-size=\"13\"", xml_text(pressure));

    std::string temperature = "Temperature: ";
    if (result.has_temperature_error) {
        temperature += "largest error " + number(result.temperature_error) +
                       " at T = " + number(result.temperature_error_temperature, 6) +
                       "; rounding bound " + number(result.temperature_bound) + "; tolerance " +
                       number(result.tolerance.temperature);
    } else {
        temperature += "no error computed";
    }
    text_at(svg, 24, 80, "font-size=\"13\"", xml_text(temperature));

    std::string problems;
    if (result.problems.empty()) {
        problems = "No problem found.";
    } else {
        problems = "Problems:";
        // Lists the short stable codes, not the messages, and keeps the order of the result:
        // errors before warnings.
        for (const AccuracyProblem& problem : result.problems) {
            problems += std::string(" ") + accuracy_code_name(problem.code);
        }
    }
    text_at(svg, 24, 100, "font-size=\"13\" fill=\"#444\"", xml_text(problems));
}

// Where a value falls along an axis from low to high, between two positions.
double place(double value, double low, double high, double from, double to) {
    // Nothing is clamped, so a value outside low to high lands outside the two positions, and low
    // must differ from high. Either pair may be given in descending order; the vertical axes use
    // this because y grows downwards in SVG.
    return from + (value - low) / (high - low) * (to - from);
}

// The map's axes: the grid's first and last points sit at the centres of
// their cells.
double map_x(const AccuracyMap& map, double t) {
    // Shrinking the axis by half a cell at each end leaves 40 cell widths for the 40 grid steps,
    // so grid value i falls exactly on the centre of column i.
    return place(t, map.t_min, map.t_max, MAP_LEFT + CELL / 2, MAP_LEFT + PANEL - CELL / 2);
}
double map_y(const AccuracyMap& map, double p) {
    return place(p, map.p_min, map.p_max, BOTTOM - CELL / 2, TOP + CELL / 2);
}

// Serves both panels. The inset must match the mapping of the data above the axis: half a cell for
// the map, as in map_x, and 0 for the plot, whose points reach the frame.
void temperature_ticks(std::string& svg, const AccuracyMap& map, double left, double right,
                       double inset) {
    for (const double t : nice_ticks(map.t_min, map.t_max)) {
        const double x = place(t, map.t_min, map.t_max, left + inset, right - inset);
        line(svg, x, BOTTOM, x, BOTTOM + 5, "stroke=\"#000\"");
        text_at(svg, x, BOTTOM + 19, "font-size=\"12\" text-anchor=\"middle\"",
                xml_text(number(t, 6)));
    }
    text_at(svg, (left + right) / 2, BOTTOM + 40, "font-size=\"13\" text-anchor=\"middle\"",
            "Temperature T");
}

void map_axes(std::string& svg, const AccuracyMap& map) {
    temperature_ticks(svg, map, MAP_LEFT, MAP_LEFT + PANEL, CELL / 2);
    for (const double p : nice_ticks(map.p_min, map.p_max)) {
        const double y = map_y(map, p);
        line(svg, MAP_LEFT - 5, y, MAP_LEFT, y, "stroke=\"#000\"");
        text_at(svg, MAP_LEFT - 8, y + 4, "font-size=\"12\" text-anchor=\"end\"",
                xml_text(number(p, 6)));
    }
    // The text sits at the origin and is turned there before being moved into place; with its own
    // x and y, the rotation would swing it away from the axis.
    append_format(svg,
                  "<text x=\"0\" y=\"0\" font-size=\"13\" text-anchor=\"middle\" "
                  "transform=\"translate(20 %.1f) rotate(-90)\">Pressure P</text>\n",
                  TOP + PANEL / 2);
}

// The colour bar beside the map, in % FS, from the lowest error (or 0) to the
// highest (or 0), with the tolerance where it falls inside and a note where
// it does not.
void colour_bar(std::string& svg, double low, double high, double span, double tolerance) {
    // High comes first, so the highest error is at the top of the bar.
    const auto y_of = [&](double value) { return place(value, high, low, TOP, BOTTOM); };
    const int steps = 80;
    for (int s = 0; s < steps; ++s) {
        // The value at the middle of the strip. Dividing it by span, as the cells do, makes equal
        // errors equal in colour on bar and map. With low -0.001 and high 0.004 the span is 0.004,
        // so the bottom reaches only a quarter of the way into blue.
        const double value = high - (high - low) * (s + 0.5) / steps;
        // Each strip is 0.4 taller than its share, so it overlaps the next and no background shows
        // between them.
        append_format(svg,
                      "<rect x=\"%.1f\" y=\"%.2f\" width=\"%.1f\" height=\"%.2f\" fill=\"%s\"/>\n",
                      BAR_LEFT, TOP + s * PANEL / steps, BAR_WIDTH, PANEL / steps + 0.4,
                      colour(value / span).c_str());
    }
    append_format(svg,
                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
                  "stroke=\"#000\"/>\n",
                  BAR_LEFT, TOP, BAR_WIDTH, PANEL);
    for (const double tick : nice_ticks(low, high)) {
        const double y = y_of(tick);
        line(svg, BAR_LEFT + BAR_WIDTH, y, BAR_LEFT + BAR_WIDTH + 4, y, "stroke=\"#000\"");
        text_at(svg, BAR_LEFT + BAR_WIDTH + 7, y + 4, "font-size=\"11\"",
                xml_text(number(tick, 3)));
    }
    text_at(svg, BAR_LEFT - 6, TOP - 10, "font-size=\"12\"", std::string(PD_MINUS_P) + ", % FS");

    bool shown = false;
    // The two limits are tested separately because the bar need not be symmetric: one may fall
    // inside while the other does not. The note below is used only when neither does.
    for (const double value : {tolerance, -tolerance}) {
        if (value >= low && value <= high) {
            shown = true;
            const double y = y_of(value);
            append_format(svg,
                          "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"%s\" "
                          "stroke-width=\"2.5\"/>\n",
                          BAR_LEFT - 5, y, BAR_LEFT + BAR_WIDTH + 5, y, TOLERANCE_RED);
        }
    }
    const std::string tolerance_text =
        std::string("tolerance ") + PLUS_MINUS + xml_text(number(tolerance));
    if (shown) {
        text_at(svg, BAR_LEFT - 6, BOTTOM + 19, "font-size=\"11\" fill=\"#d01c1c\"",
                tolerance_text + " (red)");
    } else {
        text_at(svg, BAR_LEFT - 6, BOTTOM + 19, "font-size=\"11\" fill=\"#d01c1c\"",
                tolerance_text + " % FS:");
        // A tolerance of 0.01 on a span of 0.004 reads "off the scale, 2.5" and the times sign.
        text_at(svg, BAR_LEFT - 6, BOTTOM + 33, "font-size=\"11\" fill=\"#d01c1c\"",
                "off the scale, " + xml_text(times(tolerance / span)) + TIMES);
    }
}

void heat_map(std::string& svg, const AccuracyResult& result) {
    const AccuracyMap& map = result.map;
    // Painted first and under everything, so columns that are skipped later stay grey without
    // being drawn.
    append_format(svg, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
                  MAP_LEFT, TOP, PANEL, PANEL, NO_ENVELOPE_GREY);
    const auto note = [&](const char* text) {
        text_at(svg, MAP_LEFT + PANEL / 2, TOP + PANEL / 2,
                "font-size=\"15\" text-anchor=\"middle\"", text);
    };
    // Without a rated range there are no limits to draw axes from, so the note stands alone.
    // Without envelopes, the next test, the axes are still drawn.
    if (map.temperatures.empty()) {
        note("no rated range: nothing to judge");
        return;
    }
    map_axes(svg, map);
    if (map.envelope.empty()) {
        note("no temperature envelope: nothing to judge");
        return;
    }

    // The scale spans this unit's own errors, so a good unit shows its
    // pattern; zero stays white.
    const double tolerance = result.tolerance.pressure_percent_fs;
    // Starting both at 0 guarantees low <= 0 <= high, which the colour bar relies on.
    double low = 0;
    double high = 0;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; map.envelope[i] && j < N; ++j) {
            const double e = percent_fs(result, map.pressure_errors[i * N + j]);
            // One infinite error would stretch the scale until all the others looked white, so
            // only finite ones set it.
            if (std::isfinite(e)) {
                low = std::min(low, e);
                high = std::max(high, e);
            }
        }
    }
    // Happens only when no finite error differs from zero. The tolerance then supplies a scale,
    // because a span of 0 would make the colour shares 0 / 0.
    if (low == high) {
        low = -tolerance;
        high = tolerance;
    }
    // The larger side sets the scale for both signs, so equal depth of red and blue means equal
    // size of error.
    const double span = std::max(-low, high);

    // Kept apart and added after the cells, since a neighbouring cell painted later would cover
    // part of an outline.
    std::string outlines;
    svg += "<g shape-rendering=\"crispEdges\">\n";
    for (int i = 0; i < N; ++i) {
        if (!map.envelope[i]) {
            continue; // the grey below shows through
        }
        for (int j = 0; j < N; ++j) {
            const double e = percent_fs(result, map.pressure_errors[i * N + j]);
            const double x = MAP_LEFT + i * CELL;
            // Row 0, the lowest pressure, goes to the bottom.
            const double y = TOP + (N - 1 - j) * CELL;
            // Black lies outside the colour scale, so an error that is not a finite number cannot
            // pass for a large one.
            const std::string fill = std::isfinite(e) ? colour(e / span) : "#000000";
            // The slight excess in size closes the gaps that rounding to two decimals could leave
            // between cells.
            append_format(
                svg, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n",
                x, y, CELL + 0.05, CELL + 0.05, fill.c_str());
            // The negated test also outlines NaN. An error exactly at the tolerance is not
            // outlined.
            if (!(std::fabs(e) <= tolerance)) {
                // Inset by half the stroke's width, so the one-unit stroke stays inside its own
                // cell and adjacent outlines do not overlap.
                append_format(outlines,
                              "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"/>\n",
                              x + 0.5, y + 0.5, CELL - 1.0, CELL - 1.0);
            }
        }
    }
    svg += "</g>\n";
    if (!outlines.empty()) {
        svg += "<g fill=\"none\" stroke=\"#000\" stroke-width=\"1\">\n" + outlines + "</g>\n";
    }
    append_format(svg,
                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
                  "stroke=\"#000\"/>\n",
                  MAP_LEFT, TOP, PANEL, PANEL);

    // The largest error ringed, black over white so that it shows on any
    // colour.
    if (result.has_pressure_error) {
        const double x = map_x(map, result.pressure_error_temperature);
        const double y = map_y(map, result.pressure_error_pressure);
        for (const char* stroke :
             {"stroke=\"#fff\" stroke-width=\"5\"", "stroke=\"#000\" stroke-width=\"2\""}) {
            append_format(svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.1f\" fill=\"none\" %s/>\n", x,
                          y, 1.5 * CELL, stroke);
        }
    }
    colour_bar(svg, low, high, span, tolerance);
}

// Drawn whatever the map shows. It shares its height with the legend of the temperature plot, so
// the two line up.
void map_legend(std::string& svg) {
    const double y = BOTTOM + 68;
    append_format(
        svg,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"10\" height=\"10\" fill=\"#fff\" stroke=\"#000\"/>\n",
        MAP_LEFT, y - 10);
    text_at(svg, MAP_LEFT + 16, y, "font-size=\"12\"", "beyond tolerance");
    append_format(svg,
                  "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"6\" fill=\"none\" stroke=\"#000\" "
                  "stroke-width=\"2\"/>\n",
                  MAP_LEFT + 136, y - 5);
    text_at(svg, MAP_LEFT + 148, y, "font-size=\"12\"", "largest error");
    append_format(svg, "<rect x=\"%.1f\" y=\"%.1f\" width=\"10\" height=\"10\" fill=\"%s\"/>\n",
                  MAP_LEFT + 244, y - 10, NO_ENVELOPE_GREY);
    text_at(svg, MAP_LEFT + 260, y, "font-size=\"12\"", "no envelope");
}

// T_d - T against T, with the rounding bound and the tolerance.
void temperature_plot(std::string& svg, const AccuracyResult& result) {
    const AccuracyMap& map = result.map;
    const double right = PLOT_LEFT + PLOT_WIDTH;
    append_format(svg,
                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fff\" "
                  "stroke=\"#000\"/>\n",
                  PLOT_LEFT, TOP, PLOT_WIDTH, PANEL);
    text_at(svg, PLOT_LEFT, TOP - 10, "font-size=\"12\"",
            std::string(TD_MINUS_T) + ", output units");
    if (map.temperature_errors.empty()) {
        text_at(svg, PLOT_LEFT + PLOT_WIDTH / 2, TOP + PANEL / 2,
                "font-size=\"15\" text-anchor=\"middle\"", "no temperature envelope");
        return;
    }

    const double tolerance = result.tolerance.temperature;
    // The scale covers the errors and the bounds, finite values only, so that one infinite value
    // does not flatten everything else.
    double range = 0;
    for (int i = 0; i < N; ++i) {
        for (const double value : {map.temperature_errors[i], map.temperature_bounds[i]}) {
            if (std::isfinite(value)) {
                range = std::max(range, std::fabs(value));
            }
        }
    }
    // The tolerance joins the scale unless it would flatten the curve.
    const bool tolerance_shown = !(range > 0.0) || tolerance <= 4.0 * range;
    // With a largest value of 0.003, a tolerance of 0.01 is within four times and sets the range.
    // With 0.002 it is not, and a note replaces its lines.
    if (tolerance_shown) {
        range = std::max(range, tolerance);
    }
    // Headroom, so the highest point does not touch the frame.
    range *= 1.12;

    const auto x_of = [&](int i) {
        return place(map.temperatures[i], map.t_min, map.t_max, PLOT_LEFT, right);
    };
    // Clamping pins an infinite value to the top or bottom edge of the panel, where it is still
    // visible.
    const auto y_of = [&](double value) {
        return place(std::clamp(value, -range, range), range, -range, TOP, BOTTOM);
    };

    temperature_ticks(svg, map, PLOT_LEFT, right, 0);
    for (const double tick : nice_ticks(-range, range)) {
        const double y = y_of(tick);
        // The exact comparison works because nice_ticks gives zero as exactly 0.0, so the zero
        // line is reliably black.
        line(svg, PLOT_LEFT, y, right, y, tick == 0.0 ? "stroke=\"#000\"" : "stroke=\"#e4e4e4\"");
        text_at(svg, PLOT_LEFT - 6, y + 4, "font-size=\"11\" text-anchor=\"end\"",
                xml_text(number(tick, 3)));
    }

    // sign lets the one vector of bounds be drawn twice, mirrored about zero.
    const auto polyline = [&](const std::vector<double>& values, double sign,
                              const char* attributes) {
        svg += "<polyline fill=\"none\" ";
        svg += attributes;
        svg += " points=\"";
        for (int i = 0; i < N; ++i) {
            append_format(svg, "%s%.2f,%.2f", i == 0 ? "" : " ", x_of(i), y_of(sign * values[i]));
        }
        svg += "\"/>\n";
    };
    polyline(map.temperature_bounds, 1.0, "stroke=\"#666\" stroke-dasharray=\"5 3\"");
    polyline(map.temperature_bounds, -1.0, "stroke=\"#666\" stroke-dasharray=\"5 3\"");
    if (tolerance_shown) {
        for (const double sign : {1.0, -1.0}) {
            append_format(svg,
                          "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"%s\" "
                          "stroke-width=\"1.5\" stroke-dasharray=\"8 4\"/>\n",
                          PLOT_LEFT, y_of(sign * tolerance), right, y_of(sign * tolerance),
                          TOLERANCE_RED);
        }
    } else {
        // Multiplying by 1.12 takes the headroom out again, so the ratio refers to the largest
        // value itself: a tolerance of 0.01 against 0.002 reads 5 times.
        text_at(svg, right - 6, TOP + 16, "font-size=\"11\" text-anchor=\"end\" fill=\"#d01c1c\"",
                std::string("tolerance ") + PLUS_MINUS + xml_text(number(tolerance)) +
                    ": off the scale, " + xml_text(times(tolerance / range * 1.12)) + TIMES);
    }
    // Drawn after the bounds and the tolerance so that the curve lies over them; the point markers
    // follow on top.
    polyline(map.temperature_errors, 1.0,
             "stroke=\"#2166ac\" stroke-width=\"2\" stroke-linejoin=\"round\"");
    bool ringed = false;
    for (int i = 0; i < N; ++i) {
        const double e = map.temperature_errors[i];
        // As on the map, NaN counts as beyond and an error equal to the tolerance does not.
        const bool beyond = !(std::fabs(e) <= tolerance);
        append_format(svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%s\" fill=\"%s\"/>\n", x_of(i),
                      y_of(e), beyond ? "3.5" : "2.2", beyond ? TOLERANCE_RED : CURVE_BLUE);
        // The match is exact, so the ring appears only if the reported temperature is bit for bit
        // a grid value. ringed keeps it to one ring where grid temperatures coincide.
        if (!ringed && result.has_temperature_error &&
            map.temperatures[i] == result.temperature_error_temperature) {
            ringed = true;
            append_format(svg,
                          "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"7\" fill=\"none\" stroke=\"#000\" "
                          "stroke-width=\"2\"/>\n",
                          x_of(i), y_of(e));
        }
    }

    // The legend below the plot.
    const double y = BOTTOM + 68;
    // The samples are raised by 4 from the text's baseline, to about the middle of the letters.
    // They repeat the stroke styles used above and must follow any change there.
    line(svg, PLOT_LEFT, y - 4, PLOT_LEFT + 24, y - 4, "stroke=\"#2166ac\" stroke-width=\"2\"");
    text_at(svg, PLOT_LEFT + 30, y, "font-size=\"12\"", TD_MINUS_T);
    line(svg, PLOT_LEFT + 88, y - 4, PLOT_LEFT + 112, y - 4,
         "stroke=\"#666\" stroke-dasharray=\"5 3\"");
    text_at(svg, PLOT_LEFT + 118, y, "font-size=\"12\"", std::string(PLUS_MINUS) + "bound");
    line(svg, PLOT_LEFT + 176, y - 4, PLOT_LEFT + 200, y - 4,
         "stroke=\"#d01c1c\" stroke-width=\"1.5\" stroke-dasharray=\"8 4\"");
    text_at(svg, PLOT_LEFT + 206, y, "font-size=\"12\"", std::string(PLUS_MINUS) + "tolerance");
}

} // namespace

std::string xml_text(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and print with leading
        // FFFFFF; the unsigned copy prevents that.
        const auto byte = static_cast<unsigned char>(c);
        // Asked first, because the characters with an entity are printable ASCII too and would
        // otherwise pass through unescaped.
        if (const char* entity = markup_entity(c)) {
            escaped += entity;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            escaped += c;
        } else {
            char hex[8];
            // A newline becomes \x0A, and a UTF-8 character gives one escape per byte, for example
            // \xC3\xA9. The output is therefore pure ASCII and does not depend on the encoding of
            // the page around it.
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
            escaped += hex;
        }
    }
    return escaped;
}

std::string accuracy_svg(const AccuracyResult& result) {
    std::string svg;
    // The 41 * 41 = 1681 cells take some 70 bytes each, about 120,000 in all, so this avoids
    // repeated regrowth. It is no limit: many outlines may need more.
    svg.reserve(160000);
    append_format(svg,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\" %s>\n",
                  WIDTH, HEIGHT, WIDTH, HEIGHT, FONT);
    svg += "<title>Accuracy of serial " + xml_text(result.serial_number) + ": " +
           accuracy_verdict_name(result.verdict) + "</title>\n";
    // A white ground for the whole picture, painted before everything else so that the page behind
    // does not show through.
    append_format(svg, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fff\"/>\n", WIDTH, HEIGHT);
    title(svg, result);
    heat_map(svg, result);
    map_legend(svg);
    temperature_plot(svg, result);
    svg += "</svg>";
    return svg;
}

} // namespace morbelt
