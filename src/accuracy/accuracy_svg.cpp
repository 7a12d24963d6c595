#include "accuracy/accuracy_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/log_file.h"

namespace morbelt {

namespace {

constexpr int N = ACCURACY_GRID;

// The layout, in the picture's own units.
constexpr double WIDTH = 1000;
constexpr double HEIGHT = 580;
constexpr double TOP = 96; // both panels start here
constexpr double PANEL = 400;
constexpr double MAP_LEFT = 78;
constexpr double BAR_LEFT = MAP_LEFT + PANEL + 18;
constexpr double BAR_WIDTH = 16;
constexpr double PLOT_LEFT = 660;
constexpr double PLOT_WIDTH = 310;
constexpr double CELL = PANEL / N;
constexpr int TICKS = 5; // on every axis, ends included

const char* const FONT = "font-family=\"Helvetica, Arial, sans-serif\"";
const char* const NO_ENVELOPE_GREY = "#c8c8c8";
const char* const TOLERANCE_RED = "#d01c1c";

void add(std::string& svg, const char* format, ...) MORBELT_PRINTF(2, 3);
void add(std::string& svg, const char* format, ...) {
    char text[1024];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) {
        svg.append(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
    }
}

// A number for a label: a few significant digits, "-0" never.
std::string label(double value, int digits = 3) {
    if (value == 0.0) {
        return "0";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// Text placed with its attributes, escaped.
void text_at(std::string& svg, double x, double y, const char* attributes,
             const std::string& text) {
    add(svg, "<text x=\"%.1f\" y=\"%.1f\" %s>", x, y, attributes);
    svg += xml_text(text);
    svg += "</text>\n";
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
    share = std::clamp(share, -1.0, 1.0);
    int k = 0;
    while (k < 3 && share > stops[k + 1].at) {
        ++k;
    }
    const Stop& a = stops[k];
    const Stop& b = stops[k + 1];
    const double f = (share - a.at) / (b.at - a.at);
    const auto mix = [f](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * f)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
    return text;
}

double percent_fs(const AccuracyResult& result, double units) {
    return 100.0 * units / (result.map.p_max - result.map.p_min);
}

// x of a grid temperature's cell centre, y of a grid pressure's.
double map_x(int i) {
    return MAP_LEFT + (i + 0.5) * CELL;
}
double map_y(int j) {
    return TOP + (N - 1 - j + 0.5) * CELL;
}

void title(std::string& svg, const AccuracyResult& result) {
    const std::string part = result.part_number.empty() ? "(none)" : result.part_number;
    text_at(svg, 24, 34, "font-size=\"20\" font-weight=\"bold\"",
            "Accuracy of serial " + result.serial_number + ", part " + part + ": " +
                accuracy_verdict_name(result.verdict));

    std::string line;
    if (result.has_pressure_error) {
        line += "Largest pressure error " + label(result.pressure_error) + " units (" +
                label(result.pressure_error_percent_fs) +
                " % FS) at T = " + label(result.pressure_error_temperature, 6) +
                ", P = " + label(result.pressure_error_pressure, 6) + "; bound " +
                label(result.pressure_bound_percent_fs) + " % FS.";
    } else {
        line += "No pressure error computed.";
    }
    if (result.has_temperature_error) {
        line += " Largest temperature error " + label(result.temperature_error) +
                " at T = " + label(result.temperature_error_temperature, 6) + "; bound " +
                label(result.temperature_bound) + ".";
    }
    text_at(svg, 24, 58, "font-size=\"13\"", line);

    std::string problems = "Tolerance " + label(result.tolerance.pressure_percent_fs) +
                           " % FS and " + label(result.tolerance.temperature) + ". ";
    if (result.problems.empty()) {
        problems += "No problem found.";
    } else {
        problems += "Problems:";
        for (const AccuracyProblem& problem : result.problems) {
            problems += std::string(" ") + accuracy_code_name(problem.code);
        }
    }
    text_at(svg, 24, 78, "font-size=\"13\" fill=\"#444\"", problems);
}

// Ticks at grid points 0, 10, 20, 30 and 40 of both axes, and the axis names.
void map_axes(std::string& svg, const AccuracyMap& map) {
    const double bottom = TOP + PANEL;
    for (int t = 0; t < TICKS; ++t) {
        const int i = t * (N - 1) / (TICKS - 1);
        add(svg, "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"#000\"/>\n",
            map_x(i), bottom, map_x(i), bottom + 5);
        text_at(svg, map_x(i), bottom + 19, "font-size=\"12\" text-anchor=\"middle\"",
                label(map.temperatures[i], 6));
        add(svg, "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"#000\"/>\n",
            MAP_LEFT - 5, map_y(i), MAP_LEFT, map_y(i));
        text_at(svg, MAP_LEFT - 8, map_y(i) + 4, "font-size=\"12\" text-anchor=\"end\"",
                label(map.pressures[i], 6));
    }
    text_at(svg, MAP_LEFT + PANEL / 2, bottom + 40, "font-size=\"13\" text-anchor=\"middle\"",
            "Temperature T");
    add(svg,
        "<text x=\"0\" y=\"0\" font-size=\"13\" text-anchor=\"middle\" "
        "transform=\"translate(22 %.1f) rotate(-90)\">Pressure P</text>\n",
        TOP + PANEL / 2);
}

// The colour bar beside the map, in % FS, with the tolerance where it falls
// inside the scale and a note where it does not.
void colour_bar(std::string& svg, double span, double tolerance) {
    const int steps = 64;
    for (int s = 0; s < steps; ++s) {
        const double share = 1.0 - 2.0 * (s + 0.5) / steps;
        add(svg,
            "<rect x=\"%.1f\" y=\"%.2f\" width=\"%.1f\" height=\"%.2f\" fill=\"%s\" "
            "stroke=\"none\"/>\n",
            BAR_LEFT, TOP + s * PANEL / steps, BAR_WIDTH, PANEL / steps + 0.3,
            colour(share).c_str());
    }
    add(svg,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
        "stroke=\"#000\"/>\n",
        BAR_LEFT, TOP, BAR_WIDTH, PANEL);
    for (int t = 0; t < TICKS; ++t) {
        const double share = 1.0 - 2.0 * t / (TICKS - 1);
        const double y = TOP + PANEL * t / (TICKS - 1);
        add(svg, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\"/>\n",
            BAR_LEFT + BAR_WIDTH, y, BAR_LEFT + BAR_WIDTH + 4, y);
        text_at(svg, BAR_LEFT + BAR_WIDTH + 7, y + 4, "font-size=\"11\"", label(share * span, 2));
    }
    text_at(svg, BAR_LEFT - 4, TOP - 8, "font-size=\"12\"", "Pd - P, % FS");
    if (tolerance <= span) {
        for (const double sign : {1.0, -1.0}) {
            const double y = TOP + PANEL * (1.0 - sign * tolerance / span) / 2.0;
            add(svg,
                "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"%s\" "
                "stroke-width=\"2\"/>\n",
                BAR_LEFT - 4, y, BAR_LEFT + BAR_WIDTH + 4, y, TOLERANCE_RED);
        }
        text_at(svg, BAR_LEFT - 4, TOP + PANEL + 19, "font-size=\"11\"",
                "red: tolerance +-" + label(tolerance));
    } else {
        text_at(svg, BAR_LEFT - 4, TOP + PANEL + 19, "font-size=\"11\"",
                "tolerance +-" + label(tolerance));
        text_at(svg, BAR_LEFT - 4, TOP + PANEL + 33, "font-size=\"11\"",
                "is " + label(tolerance / span, 2) + "x the scale");
    }
}

void heat_map(std::string& svg, const AccuracyResult& result) {
    const AccuracyMap& map = result.map;
    add(svg,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" "
        "stroke=\"none\"/>\n",
        MAP_LEFT, TOP, PANEL, PANEL, NO_ENVELOPE_GREY);
    if (map.temperatures.empty()) {
        text_at(svg, MAP_LEFT + PANEL / 2, TOP + PANEL / 2,
                "font-size=\"14\" text-anchor=\"middle\"", "no rated range");
        return;
    }
    map_axes(svg, map);
    if (map.envelope.empty()) {
        text_at(svg, MAP_LEFT + PANEL / 2, TOP + PANEL / 2,
                "font-size=\"14\" text-anchor=\"middle\"", "no temperature envelope");
        return;
    }

    // The scale spans this unit's own errors, so a good unit shows its pattern.
    const double tolerance = result.tolerance.pressure_percent_fs;
    double span = 0;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; map.envelope[i] && j < N; ++j) {
            const double e = std::fabs(percent_fs(result, map.pressure_errors[i * N + j]));
            if (std::isfinite(e)) {
                span = std::max(span, e);
            }
        }
    }
    if (!(span > 0.0)) {
        span = tolerance;
    }

    std::string outlines;
    for (int i = 0; i < N; ++i) {
        if (!map.envelope[i]) {
            continue; // the grey below shows through
        }
        for (int j = 0; j < N; ++j) {
            const double e = percent_fs(result, map.pressure_errors[i * N + j]);
            const double x = MAP_LEFT + i * CELL;
            const double y = TOP + (N - 1 - j) * CELL;
            const std::string fill = std::isfinite(e) ? colour(e / span) : "#000000";
            // A hair wider than the cell, so no seam shows between cells.
            add(svg, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n",
                x, y, CELL + 0.3, CELL + 0.3, fill.c_str());
            if (!(std::fabs(e) <= tolerance)) {
                add(outlines,
                    "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" "
                    "stroke=\"#000\" stroke-width=\"1.2\"/>\n",
                    x + 0.6, y + 0.6, CELL - 1.2, CELL - 1.2);
            }
        }
    }
    svg += outlines;
    add(svg,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
        "stroke=\"#000\"/>\n",
        MAP_LEFT, TOP, PANEL, PANEL);

    // The largest error ringed, in black over white so it shows on any colour.
    if (result.has_pressure_error) {
        const auto at = [](const std::vector<double>& grid, double value) {
            const auto found = std::find(grid.begin(), grid.end(), value);
            return static_cast<int>(found - grid.begin());
        };
        const int i = at(map.temperatures, result.pressure_error_temperature);
        const int j = at(map.pressures, result.pressure_error_pressure);
        if (i < N && j < N) {
            for (const char* stroke :
                 {"stroke=\"#fff\" stroke-width=\"4\"", "stroke=\"#000\" stroke-width=\"2\""}) {
                add(svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.1f\" fill=\"none\" %s/>\n",
                    map_x(i), map_y(j), 1.6 * CELL, stroke);
            }
        }
    }
    colour_bar(svg, span, tolerance);
}

// T_d - T against T, with the rounding bound and the tolerance.
void temperature_plot(std::string& svg, const AccuracyResult& result) {
    const AccuracyMap& map = result.map;
    const double bottom = TOP + PANEL;
    add(svg,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fff\" "
        "stroke=\"#000\"/>\n",
        PLOT_LEFT, TOP, PLOT_WIDTH, PANEL);
    text_at(svg, PLOT_LEFT, TOP - 8, "font-size=\"12\"", "Td - T, output units");
    if (map.temperature_errors.empty()) {
        text_at(svg, PLOT_LEFT + PLOT_WIDTH / 2, TOP + PANEL / 2,
                "font-size=\"14\" text-anchor=\"middle\"", "no temperature envelope");
        return;
    }

    const double tolerance = result.tolerance.temperature;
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
    if (tolerance_shown) {
        range = std::max(range, tolerance);
    }
    range *= 1.12;

    const auto x_of = [&](int i) { return PLOT_LEFT + PLOT_WIDTH * i / (N - 1); };
    const auto y_of = [&](double value) {
        return TOP + PANEL / 2 - std::clamp(value / range, -1.0, 1.0) * PANEL / 2;
    };

    for (int t = 0; t < TICKS; ++t) {
        const int i = t * (N - 1) / (TICKS - 1);
        add(svg, "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"#000\"/>\n",
            x_of(i), bottom, x_of(i), bottom + 5);
        text_at(svg, x_of(i), bottom + 19, "font-size=\"12\" text-anchor=\"middle\"",
                label(map.temperatures[i], 6));
        const double value = range * (1.0 - 2.0 * t / (TICKS - 1));
        add(svg, "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"#ddd\"/>\n",
            PLOT_LEFT, y_of(value), PLOT_LEFT + PLOT_WIDTH, y_of(value));
        text_at(svg, PLOT_LEFT - 6, y_of(value) + 4, "font-size=\"11\" text-anchor=\"end\"",
                label(value, 2));
    }
    text_at(svg, PLOT_LEFT + PLOT_WIDTH / 2, bottom + 40, "font-size=\"13\" text-anchor=\"middle\"",
            "Temperature T");

    const auto polyline = [&](const std::vector<double>& values, double sign,
                              const char* attributes) {
        svg += "<polyline fill=\"none\" ";
        svg += attributes;
        svg += " points=\"";
        for (int i = 0; i < N; ++i) {
            add(svg, "%s%.2f,%.2f", i == 0 ? "" : " ", x_of(i), y_of(sign * values[i]));
        }
        svg += "\"/>\n";
    };
    polyline(map.temperature_bounds, 1.0, "stroke=\"#777\" stroke-dasharray=\"5 3\"");
    polyline(map.temperature_bounds, -1.0, "stroke=\"#777\" stroke-dasharray=\"5 3\"");
    if (tolerance_shown) {
        for (const double sign : {1.0, -1.0}) {
            add(svg,
                "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"%s\" "
                "stroke-width=\"1.5\" stroke-dasharray=\"8 4\"/>\n",
                PLOT_LEFT, y_of(sign * tolerance), PLOT_LEFT + PLOT_WIDTH, y_of(sign * tolerance),
                TOLERANCE_RED);
        }
    } else {
        text_at(svg, PLOT_LEFT + PLOT_WIDTH - 6, TOP + 16,
                "font-size=\"11\" text-anchor=\"end\" fill=\"#d01c1c\"",
                "tolerance +-" + label(tolerance) + " lies beyond the scale");
    }
    add(svg, "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"#000\"/>\n", PLOT_LEFT,
        y_of(0), PLOT_LEFT + PLOT_WIDTH, y_of(0));
    polyline(map.temperature_errors, 1.0, "stroke=\"#2166ac\" stroke-width=\"2\"");
    for (int i = 0; i < N; ++i) {
        const double e = map.temperature_errors[i];
        const bool beyond = !(std::fabs(e) <= tolerance);
        add(svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%s\" fill=\"%s\"/>\n", x_of(i), y_of(e),
            beyond ? "3.5" : "2.2", beyond ? TOLERANCE_RED : "#2166ac");
        if (e != 0.0 && std::fabs(e) == result.temperature_error) {
            add(svg,
                "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"7\" fill=\"none\" stroke=\"#000\" "
                "stroke-width=\"2\"/>\n",
                x_of(i), y_of(e));
        }
    }

    // The legend below the plot.
    const double y = bottom + 62;
    add(svg,
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#2166ac\" "
        "stroke-width=\"2\"/>\n",
        PLOT_LEFT, y - 4, PLOT_LEFT + 24, y - 4);
    text_at(svg, PLOT_LEFT + 30, y, "font-size=\"12\"", "Td - T");
    add(svg,
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#777\" "
        "stroke-dasharray=\"5 3\"/>\n",
        PLOT_LEFT + 86, y - 4, PLOT_LEFT + 110, y - 4);
    text_at(svg, PLOT_LEFT + 116, y, "font-size=\"12\"", "+-bound");
    add(svg,
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
        "stroke-width=\"1.5\" stroke-dasharray=\"8 4\"/>\n",
        PLOT_LEFT + 180, y - 4, PLOT_LEFT + 204, y - 4, TOLERANCE_RED);
    text_at(svg, PLOT_LEFT + 210, y, "font-size=\"12\"", "+-tolerance");
}

void map_legend(std::string& svg) {
    const double y = TOP + PANEL + 62;
    add(svg,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"10\" height=\"10\" fill=\"#fff\" stroke=\"#000\" "
        "stroke-width=\"1.2\"/>\n",
        MAP_LEFT, y - 10);
    text_at(svg, MAP_LEFT + 16, y, "font-size=\"12\"", "beyond tolerance");
    add(svg,
        "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"6\" fill=\"none\" stroke=\"#000\" "
        "stroke-width=\"2\"/>\n",
        MAP_LEFT + 140, y - 5);
    text_at(svg, MAP_LEFT + 152, y, "font-size=\"12\"", "largest error");
    add(svg, "<rect x=\"%.1f\" y=\"%.1f\" width=\"10\" height=\"10\" fill=\"%s\"/>\n",
        MAP_LEFT + 250, y - 10, NO_ENVELOPE_GREY);
    text_at(svg, MAP_LEFT + 266, y, "font-size=\"12\"", "no envelope");
}

} // namespace

std::string xml_text(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            if (byte >= 0x20 && byte <= 0x7E) {
                escaped += c;
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
                escaped += hex;
            }
        }
    }
    return escaped;
}

std::string accuracy_svg(const AccuracyResult& result) {
    std::string svg;
    svg.reserve(200000);
    add(svg,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
        "viewBox=\"0 0 %.0f %.0f\" %s>\n",
        WIDTH, HEIGHT, WIDTH, HEIGHT, FONT);
    svg += "<title>" +
           xml_text("Accuracy of serial " + result.serial_number + ": " +
                    accuracy_verdict_name(result.verdict)) +
           "</title>\n";
    add(svg, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fff\"/>\n", WIDTH, HEIGHT);
    title(svg, result);
    heat_map(svg, result);
    map_legend(svg);
    temperature_plot(svg, result);
    svg += "</svg>";
    return svg;
}

} // namespace morbelt
