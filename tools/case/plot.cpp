// Quick-look PNG plots drawn with cairo. Field map: every node's value over the quarters of its cells nearest
// to it (a sequential palette, or a diverging one centred on 0 when the range spans both signs), dry cells grey on
// request, the outline of the levee cells of that output in black and of the cells that have left the levee
// since the start dashed red, axes in metres at equal scale, a colour bar and a title with the time. Breach
// record: three panels over time (discharge onto the land side, breach width, land-side water).
#include "case/plot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "case/breach_csv.hpp"
#include "case/draw.hpp"
#include "casefile/layout.hpp"

namespace rivora::casebuild {

using casefile::OutputFile;

namespace {

// Unit of a field whose name does not carry one.
std::string field_label(const std::string& name) {
    if (name == "VelocityX" || name == "VelocityY") return name + " (m/s)";
    if (name == "SuspendedSedimentConcentration") return name + " (m3/m3)";
    if (name == "Sheilds Number") return name + " (-)";
    if (name == "BankCell") return name + " (1 = levee)";
    return name;
}

std::string time_text(double t) {
    if (t >= 3600) return fmt::format("t = {:g} s ({:.2f} h)", t, t / 3600);
    return fmt::format("t = {:g} s", t);
}

}  // namespace

void plot_field(const FieldPlot& p) {
    const OutputFile f(p.case_file);
    const int n = f.outputs();
    if (n == 0) throw std::runtime_error(fmt::format("{} holds no outputs: run the solver on it first", f.path()));
    const int k = p.step == 0 ? n : p.step;
    if (k < 1 || k > n) throw std::runtime_error(fmt::format("{} has no output {}: it holds outputs 1 to {}", f.path(), k, n));
    const auto values = f.field(k, p.field);
    if (values.empty()) {
        std::string names;
        for (const auto& fl : f.fields(k)) names += fmt::format("{}\"{}\"", names.empty() ? "" : ", ", fl.name);
        throw std::runtime_error(fmt::format("output {} of {} has no field \"{}\"; it holds {}", k, f.path(), p.field, names));
    }
    if (p.min && p.max && !(*p.min < *p.max))
        throw std::runtime_error(fmt::format("--min {:g} must be below --max {:g}", *p.min, *p.max));
    const double time = f.time(k);
    const auto grid = f.grid(k);
    const auto bank = f.field(k, "BankCell");
    const auto bank_start = f.cell_attribute("Bank_cell");
    const auto depth = p.dry ? f.field(k, "Depth(m)") : std::vector<double>{};
    if (p.dry && depth.empty()) throw std::runtime_error(fmt::format("output {} of {} has no \"Depth(m)\" for --dry", k, f.path()));

    const int is = f.isize(), js = f.jsize();
    const auto node = [&](int i, int j) { return std::size_t(j) * is + i; };  // 0-based node
    // cell (i, j), 1-based along both directions, has corners (i-1, j-1) .. (i, j); its levee flag is written at
    // node (i, j)
    const auto levee_now = [&](int i, int j) { return !bank.empty() && bank[node(i, j)] == 1.0; };
    const auto levee_start = [&](int i, int j) {
        return !bank_start.empty() && bank_start[std::size_t(j - 1) * (is - 1) + (i - 1)] == 1;
    };
    const auto breached = [&](int i, int j) { return levee_start(i, j) && !bank.empty() && !levee_now(i, j); };
    // the legend names only what the map shows
    bool any_levee = false, any_breached = false;
    for (int j = 1; j < js; ++j)
        for (int i = 1; i < is; ++i) {
            any_levee = any_levee || levee_now(i, j);
            any_breached = any_breached || breached(i, j);
        }

    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : values)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    if (!std::isfinite(lo)) lo = hi = 0;
    const bool two_signs = lo < 0 && hi > 0 && !p.min && !p.max;
    if (two_signs) hi = std::max(-lo, hi), lo = -hi;
    if (p.min) lo = *p.min;
    if (p.max) hi = *p.max;
    if (!(hi > lo)) hi = lo + (lo == 0 ? 1.0 : std::abs(lo) * 0.01);
    const auto palette = [&](double t) { return two_signs ? draw::diverging(t) : draw::sequential(t); };

    double x0 = grid.x[0], x1 = x0, y0 = grid.y[0], y1 = y0;
    for (std::size_t q = 0; q < grid.x.size(); ++q)
        x0 = std::min(x0, grid.x[q]), x1 = std::max(x1, grid.x[q]), y0 = std::min(y0, grid.y[q]), y1 = std::max(y1, grid.y[q]);
    if (!(x1 > x0)) x1 = x0 + 1;
    if (!(y1 > y0)) y1 = y0 + 1;
    // equal scales: the longer side gets up to 1000 px, the shorter at least 160
    double w = 1000, h = w * (y1 - y0) / (x1 - x0);
    if (h > 700) w *= 700 / h, h = 700;
    if (h < 160) {  // a long thin reach: widen the range across it rather than squash the map
        const double extra = (160 / h - 1) * (y1 - y0) / 2;
        y0 -= extra, y1 += extra, h = 160;
    }
    const draw::Frame fr{90, 70, w, h, x0, x1, y0, y1};
    draw::Canvas c(static_cast<int>(w + 90 + 150), static_cast<int>(h + 70 + 70));
    cairo_t* cr = c.cr();

    // each node's value over the part of its four cells nearer to it than to their other corners: the quarter
    // of the cell between the node, the midpoints of its two edges there and the cell centre
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 0.5);
    for (int j = 1; j < js; ++j)
        for (int i = 1; i < is; ++i) {
            const std::array<std::size_t, 4> corner{node(i - 1, j - 1), node(i, j - 1), node(i, j), node(i - 1, j)};
            double cx = 0, cy = 0;
            for (std::size_t q : corner) cx += grid.x[q] / 4, cy += grid.y[q] / 4;
            for (int a = 0; a < 4; ++a) {
                const std::size_t q = corner[a], next = corner[(a + 1) % 4], prev = corner[(a + 3) % 4];
                const double v = values[q];
                const bool dry = p.dry && depth[q] <= *p.dry;
                c.colour(dry ? draw::Rgb{0.85, 0.85, 0.85} : std::isfinite(v) ? palette((v - lo) / (hi - lo)) : draw::Rgb{1, 0, 1});
                cairo_move_to(cr, fr.px(grid.x[q]), fr.py(grid.y[q]));
                cairo_line_to(cr, fr.px((grid.x[q] + grid.x[next]) / 2), fr.py((grid.y[q] + grid.y[next]) / 2));
                cairo_line_to(cr, fr.px(cx), fr.py(cy));
                cairo_line_to(cr, fr.px((grid.x[q] + grid.x[prev]) / 2), fr.py((grid.y[q] + grid.y[prev]) / 2));
                cairo_close_path(cr);
                cairo_fill_preserve(cr);
                cairo_stroke(cr);  // same colour: closes the hairline gaps between neighbouring pieces
            }
        }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

    // outlines: edges between a cell inside the set and one outside it (or the grid's edge)
    const auto outline = [&](auto inside) {
        for (int j = 1; j < js; ++j)
            for (int i = 1; i < is; ++i) {
                if (!inside(i, j)) continue;
                const auto edge = [&](int ia, int ja, int ib, int jb) {
                    cairo_move_to(cr, fr.px(grid.x[node(ia, ja)]), fr.py(grid.y[node(ia, ja)]));
                    cairo_line_to(cr, fr.px(grid.x[node(ib, jb)]), fr.py(grid.y[node(ib, jb)]));
                };
                if (j == 1 || !inside(i, j - 1)) edge(i - 1, j - 1, i, j - 1);
                if (j == js - 1 || !inside(i, j + 1)) edge(i - 1, j, i, j);
                if (i == 1 || !inside(i - 1, j)) edge(i - 1, j - 1, i - 1, j);
                if (i == is - 1 || !inside(i + 1, j)) edge(i, j - 1, i, j);
            }
        cairo_stroke(cr);
    };
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgb(cr, 0, 0, 0);
    outline(levee_now);
    const double dash[] = {4, 3};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
    outline(breached);
    cairo_set_dash(cr, nullptr, 0, 0);

    draw::axes(c, fr, "x (m)", "y (m)");
    c.text(fmt::format("{} at {}  (output {} of {})", p.field, time_text(time), k, n), fr.left, 18, 16, 0, 0);
    std::string legend = std::filesystem::path(f.path()).filename().string();
    if (any_levee) legend += "   black: levee cells";
    if (any_breached) legend += "   dashed red: breached since the start";
    if (p.dry) legend += fmt::format("   grey: depth <= {:g} m", *p.dry);
    c.text(legend, fr.left, 42, 12, 0, 0);

    draw::colour_bar(c, fr.left + fr.width + 30, fr.top, 22, std::max(fr.height, 160.0), lo, hi, palette, field_label(p.field));
    c.save(p.png);
}

void plot_breach_record(const BreachPlot& p) {
    const auto rows = read_breach_record(p.record);
    if (rows.empty()) throw std::runtime_error(fmt::format("the breach record {} has no rows", p.record.string()));
    struct Panel {
        std::string label;
        double BreachRow::*value;
        draw::Rgb colour;
        double BreachRow::*dashed = nullptr;  // a second series, drawn dashed in the same colour
        std::string note = {};
    };
    const Panel panels[] = {{"discharge onto land (m3/s)", &BreachRow::discharge, {0.13, 0.40, 0.75}},
                            {"breach width (m)", &BreachRow::width, {0.80, 0.30, 0.10}, &BreachRow::opening_width,
                             "solid: cut through the whole levee   dashed: opening along the levee (any band cell)"},
                            {"land-side water (m3)", &BreachRow::land_volume, {0.15, 0.55, 0.25}}};
    const double t0 = rows.front().time, t1 = std::max(rows.back().time, t0 + 1);
    const double w = 900, h = 170, gap = 40, top = 70;
    draw::Canvas c(static_cast<int>(w + 110 + 40), static_cast<int>(top + 3 * h + 2 * gap + 70));
    int panel = 0;
    for (const auto& pn : panels) {
        double hi = 0;
        for (const auto& r : rows) hi = std::max({hi, r.*pn.value, pn.dashed ? r.*pn.dashed : 0.0});
        if (!(hi > 0)) hi = 1;
        const draw::Frame fr{110, top + panel * (h + gap), w, h, t0, t1, 0, hi * 1.08};
        cairo_t* cr = c.cr();
        c.colour(pn.colour);
        const auto series = [&](double BreachRow::*value, bool dashed) {
            const double dash[] = {6, 4};
            cairo_set_line_width(cr, 2);
            cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
            for (std::size_t q = 0; q < rows.size(); ++q) {
                const double x = fr.px(rows[q].time), y = fr.py(rows[q].*value);
                if (q == 0)
                    cairo_move_to(cr, x, y);
                else
                    cairo_line_to(cr, x, y);
            }
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            for (const auto& r : rows) {
                cairo_arc(cr, fr.px(r.time), fr.py(r.*value), 2.5, 0, 2 * M_PI);
                cairo_fill(cr);
            }
        };
        if (pn.dashed) series(pn.dashed, true);
        series(pn.value, false);
        if (!pn.note.empty()) c.text(pn.note, fr.left + 8, fr.top + 8, 11, 0, 0);
        draw::axes(c, fr, panel == 2 ? "time (s)" : "", "");
        c.text(pn.label, fr.left - 75, fr.top + fr.height / 2, 13, 0.5, 0.5, true);
        ++panel;
    }
    std::string opened = "breach not open";
    for (const auto& r : rows)
        if (r.breached_cells > 0) {
            opened = fmt::format("breach open at the output of t = {:g} s", r.time);
            break;
        }
    c.text(fmt::format("Breach record of {}: t = {:g} to {:g} s, {} outputs", p.title, rows.front().time,
                       rows.back().time, rows.size()),
           110, 16, 16, 0, 0);
    c.text(fmt::format("{}; final width {:g} m cut through the levee, opening {:g} m along it, {:g} cells breached",
                       opened, rows.back().width, rows.back().opening_width, rows.back().breached_cells),
           110, 40, 12, 0, 0);
    c.save(p.png);
}

}  // namespace rivora::casebuild
