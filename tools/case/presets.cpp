// Preset cases: straight channel, bend, levee-breach reach, TYPE-B confluence, graded bed and
// explicit node geometry from CSV. Beds fall downstream with a uniform slope measured along the
// centre line. Sets: grid, attributes, hydrograph, and the keys each layout needs (j_conf ..., radozuv_erosion ...).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <tuple>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "case/casebuild.hpp"

namespace rivora::casebuild {

namespace {

using K = OptionKind;

std::vector<OptionInfo> flow_options(double discharge) {
    return {
        {"manning", K::number, 0.03, "Manning roughness n of every cell (s/m^(1/3))"},
        {"discharge", K::numbers, discharge,
         "inflow discharge (m3/s); a list gives steps, each held for an equal share of the duration"},
        {"duration", K::number, 300.0, "simulated time: time of the last hydrograph row (s)"},
        {"ramp", K::number, 10.0, "time over which the discharge moves from one step to the next (s)"},
    };
}

std::vector<OptionInfo> channel_options() {
    std::vector<OptionInfo> o = {
        {"nx", K::count, 60.0, "cells along the channel"},
        {"ny", K::count, 10.0, "cells across the channel"},
        {"length", K::number, 300.0, "channel length (m)"},
        {"width", K::number, 20.0, "channel width (m)"},
        {"slope", K::number, 0.002, "bed slope, positive downhill"},
        {"z_down", K::number, 0.0, "bed elevation at the downstream end (m)"},
    };
    for (auto& f : flow_options(20.0)) o.push_back(std::move(f));
    return o;
}

std::vector<PresetInfo> make_presets() {
    std::vector<PresetInfo> p;
    p.push_back({"channel", "straight rectangular channel with a uniform bed slope and an open downstream end",
                 channel_options()});

    std::vector<OptionInfo> bend = {
        {"nx_in", K::count, 15.0, "cells along the straight inflow reach"},
        {"nx_bend", K::count, 24.0, "cells along the bend"},
        {"nx_out", K::count, 15.0, "cells along the straight outflow reach"},
        {"ny", K::count, 10.0, "cells across the channel"},
        {"length_in", K::number, 30.0, "length of the straight inflow reach (m)"},
        {"length_out", K::number, 30.0, "length of the straight outflow reach (m)"},
        {"radius", K::number, 30.0, "radius of the bend's centre line (m); more than half the width"},
        {"angle", K::number, 90.0, "bend angle (degrees); positive turns left (towards j = ny), negative right"},
        {"width", K::number, 10.0, "channel width (m)"},
        {"slope", K::number, 0.002, "bed slope along the centre line, positive downhill"},
        {"z_down", K::number, 0.0, "bed elevation at the downstream end (m)"},
    };
    for (auto& f : flow_options(5.0)) bend.push_back(std::move(f));
    p.push_back({"bend", "straight inflow reach, circular bend, straight outflow reach", std::move(bend)});

    p.push_back({"breach", "channel with a levee on one bank, a lower floodplain behind it and an initial breach",
                 {
                     {"bank", K::text, std::string("left"),
                      "bank of the levee and the floodplain, looking downstream: left (rows beyond the channel) or "
                      "right (rows before it)"},
                     {"nx", K::count, 60.0, "cells along the reach"},
                     {"length", K::number, 300.0, "reach length (m)"},
                     {"angle", K::number, 0.0,
                      "turn of the reach along its length, degrees, positive to the left looking downstream (0: straight)"},
                     {"channel_ny", K::count, 10.0, "cells across the main channel (rows j = 1 ..)"},
                     {"channel_width", K::number, 20.0, "main-channel width (m)"},
                     {"levee_ny", K::count, 3.0, "cells across the levee (at least 2)"},
                     {"levee_width", K::number, 6.0, "levee base width (m)"},
                     {"levee_height", K::number, 2.0, "levee crest above the channel bed (m)"},
                     {"floodplain_ny", K::count, 11.0, "cells across the floodplain"},
                     {"floodplain_width", K::number, 22.0, "floodplain width (m)"},
                     {"floodplain_height", K::number, 0.6, "floodplain bed above the channel bed (m)"},
                     {"slope", K::number, 0.002, "bed slope of channel and floodplain, positive downhill"},
                     {"z_down", K::number, 0.0, "channel bed elevation at the downstream end (m)"},
                     {"manning", K::number, 0.03, "Manning n of the channel and the levee"},
                     {"floodplain_manning", K::number, 0.04, "Manning n of the floodplain"},
                     {"breach_i", K::index, 0.0, "first cell i of the initial breach; 0 centres it"},
                     {"breach_nx", K::count, 3.0, "cells along the reach of the initial breach"},
                     {"trigger_height", K::number, 0.2,
                      "\"kekkai_wl\" above the bed of the trigger cell (the levee's river-side row) (m)"},
                     {"discharge", K::number, 10.0, "base discharge at the start (m3/s)"},
                     {"peak_discharge", K::number, 60.0, "flood discharge (m3/s)"},
                     {"rise_time", K::number, 60.0, "time of the rise from base to flood discharge (s)"},
                     {"duration", K::number, 300.0, "time of the last hydrograph row (s)"},
                     {"floodplain_end", K::text, std::string("closed"),
                      "downstream end of the floodplain: closed (it keeps the water) or open (free outflow)"},
                 }});

    p.push_back({"confluence", "TYPE-B confluence: a tributary joins the main channel from the left or right bank",
                 {
                     {"nx", K::count, 60.0, "cells along the main channel"},
                     {"length", K::number, 300.0, "main-channel length (m)"},
                     {"ny", K::count, 10.0, "cells across the main channel"},
                     {"width", K::number, 20.0, "main-channel width (m)"},
                     {"trib_ny", K::count, 10.0, "cell rows of the tributary (across the main channel, j)"},
                     {"trib_length", K::number, 40.0, "tributary length from the left bank to its inflow edge (m)"},
                     {"trib_nx", K::count, 6.0, "cells across the tributary (along the main channel, i)"},
                     {"trib_i1", K::index, 0.0, "first cell i of the tributary; 0 centres it"},
                     {"bank", K::text, std::string("left"), "bank the tributary joins from: left (j_conf 2) or right (3)"},
                     {"trib_growth", K::number, 1.0,
                      "length of each tributary row over the one before it, from the main channel outward"},
                     {"slope", K::number, 0.002, "main-channel bed slope, positive downhill"},
                     {"trib_slope", K::number, 0.005, "tributary bed slope towards the main channel"},
                     {"z_down", K::number, 0.0, "bed elevation at the downstream end (m)"},
                     {"manning", K::number, 0.03, "Manning n of every cell"},
                     {"discharge", K::numbers, 15.0, "main-channel discharge (m3/s); a list gives steps"},
                     {"trib_discharge", K::numbers, 5.0,
                      "tributary discharge (m3/s); a list needs as many steps as \"discharge\""},
                     {"duration", K::number, 300.0, "time of the last hydrograph row (s)"},
                     {"ramp", K::number, 10.0, "time over which the discharges move from one step to the next (s)"},
                 }});

    p.push_back({"graded", "straight channel on a graded bed (grain-size table \"mixfile\", \"j_mix\" = 1)",
                 channel_options()});

    std::vector<OptionInfo> csv = {
        {"file", K::text, std::string(), "CSV file of nodes: columns i,j,x,y,z with 1-based node indices"},
        {"open_end", K::flag, 1.0, "1: \"DistType\" = 1 on the last cell column (free outflow)"},
    };
    for (auto& f : flow_options(10.0)) csv.push_back(std::move(f));
    p.push_back({"csv", "explicit node coordinates and elevations from a CSV file, uniform cell attributes",
                 std::move(csv)});
    return p;
}

std::string_view kind_text(OptionKind k) {
    switch (k) {
        case K::count: return "a whole number of at least 1";
        case K::index: return "a whole number of at least 0";
        case K::flag: return "0 or 1";
        case K::number: return "a number";
        case K::numbers: return "a number or a list of numbers";
        case K::text: return "text";
    }
    return "?";
}

// The options of one preset call: given values checked against the preset's table, defaults for the rest.
class Resolved {
public:
    Resolved(const PresetInfo& p, const Options& o) : p_(p), o_(o) {
        for (const auto& [name, value] : o.values) {
            const OptionInfo* info = find(name);
            if (!info) {
                std::string names;
                for (const auto& d : p.options) names += fmt::format("{}{}", names.empty() ? "" : ", ", d.name);
                throw std::runtime_error(
                    fmt::format("unknown option \"{}\" for preset \"{}\" (options: {})", name, p.name, names));
            }
            if (!fits(*info, value))
                throw std::runtime_error(fmt::format("option \"{}\" of preset \"{}\" must be {}", name, p.name,
                                                     kind_text(info->kind)));
        }
    }

    double number(std::string_view name) const { return std::get<double>(value(name)); }
    int count(std::string_view name) const { return static_cast<int>(number(name)); }
    std::vector<double> numbers(std::string_view name) const {
        const auto& v = value(name);
        if (const auto* d = std::get_if<double>(&v)) return {*d};
        return std::get<std::vector<double>>(v);
    }
    std::string text(std::string_view name) const { return std::get<std::string>(value(name)); }

    // A geometric requirement that the options break.
    [[noreturn]] void fail(std::string_view what) const {
        throw std::runtime_error(fmt::format("preset \"{}\": {}", p_.name, what));
    }

private:
    const OptionInfo* find(std::string_view name) const {
        for (const auto& d : p_.options)
            if (d.name == name) return &d;
        return nullptr;
    }

    static bool fits(const OptionInfo& info, const OptionValue& v) {
        const auto* d = std::get_if<double>(&v);
        switch (info.kind) {
            case K::count: return d && *d >= 1 && *d <= 1e6 && std::floor(*d) == *d;
            case K::index: return d && *d >= 0 && *d <= 1e6 && std::floor(*d) == *d;
            case K::flag: return d && (*d == 0 || *d == 1);
            case K::number: return d && std::isfinite(*d);
            case K::numbers: return d || !std::get<std::vector<double>>(v).empty();
            case K::text: return std::holds_alternative<std::string>(v);
        }
        return false;
    }

    const OptionValue& value(std::string_view name) const {
        if (auto it = o_.values.find(name); it != o_.values.end()) return it->second;
        return find(name)->fallback;
    }

    const PresetInfo& p_;
    const Options& o_;
};

// Rows of a stepped hydrograph: each value held for duration/n, moving to the next over ramp.
void stepped_hydrograph(CaseSpec& c, const Resolved& r, const std::vector<double>& q, double duration, double ramp) {
    const double share = duration / q.size();
    if (!(duration > 0)) r.fail("\"duration\" must be positive");
    if (ramp < 0 || (q.size() > 1 && ramp >= share))
        r.fail(fmt::format("\"ramp\" must lie in 0 .. {} (the time each step is held)", share));
    c.time = {0.0};
    c.discharge = {q[0]};
    for (std::size_t k = 1; k < q.size(); ++k) {
        c.time.insert(c.time.end(), {k * share, k * share + ramp});
        c.discharge.insert(c.discharge.end(), {q[k - 1], q[k]});
    }
    c.time.push_back(duration);
    c.discharge.push_back(q.back());
}

void fill_cells(std::vector<double>& v, double value) { std::fill(v.begin(), v.end(), value); }

// Non-erodible level: 2 m below the lowest node.
void base_level(CaseSpec& c) {
    c.set("eta_kiban", *std::min_element(c.elevation.begin(), c.elevation.end()) - 2.0);
}

// Settings shared by the sloping presets once the grid stands.
void finish(CaseSpec& c, double slope) {
    c.set("upv_slope", slope);
    c.set("upv_slope_t", slope);
    base_level(c);
}

void open_last_column(CaseSpec& c, int j_last) {
    for (int j = 1; j <= j_last; ++j) c.dist_type[c.cell(c.nx(), j)] = 1;
}

void set_node(CaseSpec& c, int i, int j, double x, double y, double z) {
    const std::size_t k = c.node(i, j);
    c.x[k] = x;
    c.y[k] = y;
    c.elevation[k] = z;
}

// The flow options of channel, bend and csv: uniform roughness, stepped hydrograph, optional open end.
void uniform_flow(CaseSpec& c, const Resolved& r, bool open_end) {
    fill_cells(c.roughness_cell, r.number("manning"));
    if (open_end) open_last_column(c, c.ny());
    stepped_hydrograph(c, r, r.numbers("discharge"), r.number("duration"), r.number("ramp"));
}

// Straight rectangular channel: x downstream, y across from the right bank.
CaseSpec channel(const Resolved& r) {
    const int nx = r.count("nx"), ny = r.count("ny");
    const double length = r.number("length"), width = r.number("width"), slope = r.number("slope");
    if (!(length > 0 && width > 0)) r.fail("\"length\" and \"width\" must be positive");
    CaseSpec c;
    c.resize(nx + 1, ny + 1);
    for (int j = 1; j <= c.jsize; ++j)
        for (int i = 1; i <= c.isize; ++i) {
            const double x = length * (i - 1) / nx;
            set_node(c, i, j, x, width * (j - 1) / ny, r.number("z_down") + slope * (length - x));
        }
    uniform_flow(c, r, true);
    finish(c, slope);
    return c;
}

// Straight in, circular bend, straight out. Bend nodes lie on radial lines through the centre;
// angle > 0 turns left (centre on the j = ny side).
CaseSpec bend(const Resolved& r) {
    const int n_in = r.count("nx_in"), n_bend = r.count("nx_bend"), n_out = r.count("nx_out"), ny = r.count("ny");
    const double l_in = r.number("length_in"), l_out = r.number("length_out"), radius = r.number("radius");
    const double width = r.number("width"), slope = r.number("slope");
    const double theta = std::abs(r.number("angle")) * std::numbers::pi / 180.0;
    const double side = r.number("angle") >= 0 ? 1.0 : -1.0;
    if (!(l_in > 0 && l_out > 0 && width > 0)) r.fail("lengths and width must be positive");
    if (!(radius > width / 2)) r.fail("\"radius\" must exceed half the width");
    if (!(theta > 0 && theta < 2 * std::numbers::pi)) r.fail("\"angle\" must lie strictly between 0 and 360 degrees");
    const int nx = n_in + n_bend + n_out;
    const double arc = radius * theta, total = l_in + arc + l_out;
    CaseSpec c;
    c.resize(nx + 1, ny + 1);
    for (int j = 1; j <= c.jsize; ++j) {
        const double n = -width / 2 + width * (j - 1) / ny;  // offset from the centre line, left positive
        const double rad = radius - side * n;               // distance from the bend centre
        for (int i = 1; i <= c.isize; ++i) {
            const int k = i - 1;
            double px, py, s;
            if (k <= n_in) {
                s = l_in * k / n_in;
                px = s;
                py = n;
            } else if (k <= n_in + n_bend) {
                const double phi = theta * (k - n_in) / n_bend;
                s = l_in + radius * phi;
                px = l_in + rad * std::sin(phi);
                py = side * (radius - rad * std::cos(phi));
            } else {
                const double t = l_out * (k - n_in - n_bend) / n_out;
                s = l_in + arc + t;
                px = l_in + rad * std::sin(theta) + t * std::cos(theta);
                py = side * (radius - rad * std::cos(theta) + t * std::sin(theta));
            }
            set_node(c, i, j, px, py, r.number("z_down") + slope * (total - s));
        }
    }
    uniform_flow(c, r, true);
    finish(c, slope);
    return c;
}

// The layout mirrored across the x axis: node line j becomes jsize + 1 - j with y negated, cell row j becomes
// ny + 1 - j, so the grid stays right-handed with j rising with y. What lay on the left bank looking downstream
// (+x) then lies on the right bank.
void mirror_rows(CaseSpec& c) {
    const auto flip = [](auto& v, int width, int rows) {
        for (int j = 0; j < rows / 2; ++j)
            std::swap_ranges(v.begin() + std::ptrdiff_t(j) * width, v.begin() + std::ptrdiff_t(j + 1) * width,
                             v.begin() + std::ptrdiff_t(rows - 1 - j) * width);
    };
    for (auto* v : {&c.x, &c.y, &c.elevation}) flip(*v, c.isize, c.jsize);
    for (double& y : c.y) y = -y;
    for (auto* v : {&c.obstacle, &c.fix_movable, &c.bank_cell, &c.dist_type, &c.qin_cell, &c.dry_cond, &c.kekkai_cell,
                    &c.shitei_cell})
        flip(*v, c.nx(), c.ny());
    for (auto* v : {&c.vegetation, &c.roughness_cell}) flip(*v, c.nx(), c.ny());
    if (!c.eta_kiban_cell.empty()) flip(c.eta_kiban_cell, c.nx(), c.ny());
}

// Channel rows j = 1..M, levee rows M+1..M+L (inner node lines at the crest), floodplain beyond; on the right
// bank the same mirrored (floodplain rows first, the channel last).
CaseSpec breach(const Resolved& r) {
    const int nx = r.count("nx"), m = r.count("channel_ny"), l = r.count("levee_ny"), f = r.count("floodplain_ny");
    const double length = r.number("length"), slope = r.number("slope"), z_down = r.number("z_down");
    const double w_c = r.number("channel_width"), w_l = r.number("levee_width"), w_f = r.number("floodplain_width");
    const double h_levee = r.number("levee_height"), h_fp = r.number("floodplain_height");
    const std::string bank = r.text("bank");
    if (bank != "left" && bank != "right") r.fail(fmt::format("\"bank\" is \"{}\": give left or right", bank));
    if (l < 2) r.fail("\"levee_ny\" must be at least 2 so that the levee's inner node lines carry the crest");
    if (!(length > 0 && w_c > 0 && w_l > 0 && w_f > 0)) r.fail("lengths and widths must be positive");
    if (!(slope > 0)) r.fail("\"slope\" must be positive: the flood level is that of uniform flow");
    if (!(h_fp < h_levee)) r.fail("the floodplain must lie below the levee crest");
    const int ny = m + l + f;
    std::vector<double> yline(ny + 1), zline(ny + 1);  // per node line j (0-based): y and height above the channel bed
    for (int j = 0; j <= ny; ++j) {
        if (j <= m) yline[j] = w_c * j / m;
        else if (j <= m + l) yline[j] = w_c + w_l * (j - m) / l;
        else yline[j] = w_c + w_l + w_f * (j - m - l) / f;
        zline[j] = j <= m ? 0.0 : j < m + l ? h_levee : h_fp;
    }
    // a curved reach: the channel's outer edge (node line 0) runs along an arc turning through `angle` (to the
    // left looking downstream when positive), the node lines across at their distances along its normals;
    // on the right bank the layout is mirrored below, so the turn is taken the other way here
    const double turn = r.number("angle") * std::numbers::pi / 180.0 * (bank == "right" ? -1.0 : 1.0);
    const double curvature = turn / length, widest = yline[ny];  // 1/m, signed; the far edge of the floodplain
    if (std::abs(r.number("angle")) >= 360.0) r.fail("\"angle\" must lie between -360 and 360 degrees");
    if (curvature * widest >= 1.0)
        r.fail(fmt::format("the reach turns on a radius of {:.1f} m, inside the {:.1f} m of channel, levee and "
                           "floodplain on the inner side: its grid lines would cross. Lower \"angle\" or lengthen "
                           "the reach (\"length\")",
                           1.0 / curvature, widest));
    CaseSpec c;
    c.resize(nx + 1, ny + 1);
    auto bed = [&](double x) { return z_down + slope * (length - x); };
    for (int j = 1; j <= c.jsize; ++j)
        for (int i = 1; i <= c.isize; ++i) {
            const double s = length * (i - 1) / nx, n = yline[j - 1], phi = curvature * s;
            // the arc point at s (the straight line when it does not turn) plus n along its left normal
            const double ax = curvature == 0.0 ? s : std::sin(phi) / curvature;
            const double ay = curvature == 0.0 ? 0.0 : (1.0 - std::cos(phi)) / curvature;
            set_node(c, i, j, ax - n * std::sin(phi), ay + n * std::cos(phi), bed(s) + zline[j - 1]);
        }

    const int b_nx = r.count("breach_nx");
    const int b1 = r.count("breach_i") > 0 ? r.count("breach_i") : (nx - b_nx) / 2 + 1;
    const int b2 = b1 + b_nx - 1;
    if (b1 < 2 || b2 > nx - 1) r.fail(fmt::format("the breach cells {}..{} must lie within 2..{}", b1, b2, nx - 1));
    const int ti = b1 + b_nx / 2, tj = m + 1;  // trigger: the levee's river-side row at the breach

    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const std::size_t k = c.cell(i, j);
            const bool levee = j > m && j <= m + l, plain = j > m + l;
            c.roughness_cell[k] = plain ? r.number("floodplain_manning") : r.number("manning");
            c.bank_cell[k] = levee;
            c.kekkai_cell[k] = levee && i >= b1 && i <= b2;
            c.qin_cell[k] = j > m;  // inflow and initial uniform flow in the channel only
            c.dry_cond[k] = plain;
        }
    c.shitei_cell[c.cell(ti, tj)] = 1;
    open_last_column(c, m);
    // The solver computes no level in the last cell column: a cell there is either a free outflow
    // ("DistType" = 1) or an obstacle; with "DistType" = 0 alone it takes in what flows towards it. Closed, the
    // levee and the floodplain end at column nx - 1: their last cells are obstacles (the levee's are no levee
    // cells, since an obstacle cannot erode); open, the floodplain's last cells are a free outflow.
    const std::string plain_end = r.text("floodplain_end");
    if (plain_end != "closed" && plain_end != "open")
        r.fail(fmt::format("\"floodplain_end\" is \"{}\"; it must be \"closed\" or \"open\"", plain_end));
    for (int j = m + 1; j <= ny; ++j) {
        const std::size_t k = c.cell(nx, j);
        if (plain_end == "closed") {
            c.obstacle[k] = 1;
            c.bank_cell[k] = 0;
        } else if (j > m + l) {
            c.dist_type[k] = 1;
        }
    }

    const double q0 = r.number("discharge"), qp = r.number("peak_discharge");
    const double rise = r.number("rise_time"), duration = r.number("duration");
    if (!(q0 > 0 && qp >= q0)) r.fail("discharges must be positive with \"peak_discharge\" >= \"discharge\"");
    if (!(rise > 0 && rise < duration)) r.fail("\"rise_time\" must lie between 0 and \"duration\"");
    c.time = {0.0, rise, duration};
    c.discharge = {q0, qp, qp};
    finish(c, slope);

    if (!(r.number("trigger_height") > 0)) r.fail("\"trigger_height\" must be positive");
    const double wl = c.cell_bed(ti, tj) + r.number("trigger_height");
    // whether the flood reaches the trigger level is checked on the hydrograph the case ends with ([hydrograph]
    // may replace this one)
    c.trigger_reach = TriggerReach{w_c, r.number("manning"), slope, bed(length * (ti - 0.5) / nx)};
    // The breach bottom of each column is the floodplain bed beside it, so that a breach anywhere along the reach
    // cuts down to the land behind it; "eta_kiban" keeps the level at the breach.
    c.eta_kiban_cell.resize(std::size_t(nx) * ny);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) c.eta_kiban_cell[c.cell(i, j)] = bed(length * (i - 0.5) / nx) + h_fp;
    const double kiban = c.eta_kiban_cell[c.cell((b1 + b2) / 2, 1)];
    // monitors: the node line downstream of the breach, and the one between levee and floodplain
    levee_breach_keys(c, wl, kiban, (b2 + nx) / 2, m + l);
    if (bank == "right") {
        mirror_rows(c);
        c.set("j_hanran", ny - (m + l));
    }
    return c;
}

// Main channel of M rows over the whole length and a tributary block of T rows over cells
// i = I1+1..I2 beyond one bank, fed through the grid's outer edge; everything else beyond that bank is
// an obstacle. Left bank: main rows 1..M, tributary rows M+1..M+T. Right bank: tributary rows 1..T
// (row 1 outermost), main rows T+1..T+M. Tributary rows lengthen by `trib_growth` away from the bank.
CaseSpec confluence(const Resolved& r) {
    const int nx = r.count("nx"), m = r.count("ny"), t = r.count("trib_ny"), t_nx = r.count("trib_nx");
    const double length = r.number("length"), width = r.number("width"), t_len = r.number("trib_length");
    const double slope = r.number("slope"), t_slope = r.number("trib_slope"), growth = r.number("trib_growth");
    if (!(length > 0 && width > 0 && t_len > 0)) r.fail("lengths and widths must be positive");
    if (!(growth > 0)) r.fail("\"trib_growth\" must be positive");
    const std::string bank = r.text("bank");
    if (bank != "left" && bank != "right") r.fail(fmt::format("\"bank\" is \"{}\": give left or right", bank));
    const bool right = bank == "right";
    const int first = r.count("trib_i1") > 0 ? r.count("trib_i1") : (nx - t_nx) / 2 + 1;
    const int last = first + t_nx - 1;
    if (first < 2 || last > nx - 1)
        r.fail(fmt::format("the tributary cells {}..{} must lie within 2..{}", first, last, nx - 1));
    const int ny = m + t;
    // distance of tributary node line k (0 at the bank, t at the inflow edge) from the bank
    std::vector<double> away(t + 1, 0.0);
    double row = 1.0;
    for (int k = 1; k <= t; ++k, row *= growth) away[k] = away[k - 1] + row;
    for (double& d : away) d *= t_len / away[t];
    CaseSpec c;
    c.resize(nx + 1, ny + 1);
    for (int j = 1; j <= c.jsize; ++j)
        for (int i = 1; i <= c.isize; ++i) {
            const double x = length * (i - 1) / nx;
            const int line = j - 1;  // 0-based node line
            double y = 0.0, beyond = 0.0;
            if (!right) {
                beyond = line <= m ? 0.0 : away[line - m];
                y = line <= m ? width * line / m : width + beyond;
            } else {
                beyond = line >= t ? 0.0 : away[t - line];
                y = line >= t ? width * (line - t) / m : -beyond;
            }
            set_node(c, i, j, x, y, r.number("z_down") + slope * (length - x) + t_slope * beyond);
        }
    fill_cells(c.roughness_cell, r.number("manning"));
    const int t_lo = right ? 1 : m + 1, t_hi = right ? t : ny;  // tributary cell rows
    for (int j = t_lo; j <= t_hi; ++j)
        for (int i = 1; i <= nx; ++i) c.obstacle[c.cell(i, j)] = i < first || i > last;
    for (int j = right ? t + 1 : 1; j <= (right ? ny : m); ++j) c.dist_type[c.cell(nx, j)] = 1;

    auto q = r.numbers("discharge"), qt = r.numbers("trib_discharge");
    if (qt.size() == 1 && q.size() > 1) qt.assign(q.size(), qt[0]);
    if (qt.size() != q.size())
        r.fail(fmt::format("\"trib_discharge\" has {} steps, \"discharge\" {}", qt.size(), q.size()));
    stepped_hydrograph(c, r, qt, r.number("duration"), r.number("ramp"));
    c.tributary = Table{c.time, c.discharge};
    stepped_hydrograph(c, r, q, r.number("duration"), r.number("ramp"));
    finish(c, slope);
    c.set("upv_slope_t", t_slope);
    c.set("j_conf", right ? 3 : 2);
    const int bank_line = right ? t + 1 : m + 1;  // 1-based node line between main channel and tributary
    c.set("j_m1", right ? t + 1 : 1);
    c.set("j_m2", right ? ny + 1 : m + 1);
    c.set("j_t1", bank_line);
    c.set("j_t2", right ? 1 : ny + 1);
    c.set("i_t1", first);
    c.set("i_t2", last + 1);
    return c;
}

// Straight channel whose bed is a mixture: diameters (mm) and percentage finer.
CaseSpec graded(const Resolved& r) {
    CaseSpec c = channel(r);
    c.mixture = Table{{0.25, 0.5, 1.0, 2.0, 4.0, 8.0}, {0.0, 10.0, 30.0, 60.0, 85.0, 100.0}};
    c.set("j_mix", 1);
    return c;
}

CaseSpec from_csv(const Resolved& r) {
    const std::string file = r.text("file");
    if (file.empty()) r.fail("option \"file\" (the CSV file of nodes) is required");
    std::ifstream in(file);
    if (!in) r.fail(fmt::format("cannot read the node file {}", file));
    struct Row {
        long i, j;
        double x, y, z;
        int line;
    };
    std::vector<Row> rows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream s(line);
        Row row{0, 0, 0, 0, 0, number};
        std::string first;
        if (!(s >> first) || first[0] == '#') continue;
        if (rows.empty() && first == "i") continue;  // header "i,j,x,y,z"
        s.clear();
        s.str(line);
        std::string rest;
        if (!(s >> row.i >> row.j >> row.x >> row.y >> row.z) || (s >> rest))
            r.fail(fmt::format("{} line {}: expected five values i,j,x,y,z", file, number));
        if (row.i < 1 || row.j < 1 || row.i > 100000 || row.j > 100000)
            r.fail(fmt::format("{} line {}: node indices start at 1", file, number));
        rows.push_back(row);
    }
    long is = 0, js = 0;
    for (const auto& row : rows) {
        is = std::max(is, row.i);
        js = std::max(js, row.j);
    }
    if (is < 2 || js < 2) r.fail(fmt::format("{} must hold a grid of at least 2 x 2 nodes", file));
    // In (j, i) order the rows must run through every node once.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return std::tie(a.j, a.i) < std::tie(b.j, b.i); });
    for (std::size_t k = 0; k <= rows.size(); ++k) {
        if (k > 0 && k < rows.size() && rows[k].i == rows[k - 1].i && rows[k].j == rows[k - 1].j)
            r.fail(fmt::format("{} line {}: node ({}, {}) is given twice", file, rows[k].line, rows[k].i, rows[k].j));
        const long i = long(k % is) + 1, j = long(k / is) + 1;
        if (j <= js && (k == rows.size() || rows[k].i != i || rows[k].j != j))
            r.fail(fmt::format("{}: node ({}, {}) is missing", file, i, j));
    }
    CaseSpec c;
    c.resize(static_cast<int>(is), static_cast<int>(js));
    for (const auto& row : rows) set_node(c, row.i, row.j, row.x, row.y, row.z);
    uniform_flow(c, r, r.number("open_end") == 1);
    base_level(c);
    return c;
}

}  // namespace

void levee_breach_keys(CaseSpec& c, double kekkai_wl, double eta_kiban, int i_hanran, int j_hanran) {
    c.set("radozuv_erosion", 3);
    c.set("kekkai_wl", kekkai_wl);
    c.set("eta_kiban", eta_kiban);
    c.set("diam_flag", 1);
    c.set("diam_t", 0.5);  // the levee is of finer material
    c.set("i_qcal", 1);
    c.set("i_hanran", i_hanran);
    c.set("j_qcal", 1);
    c.set("j_hanran", j_hanran);
}

const std::vector<PresetInfo>& preset_list() {
    static const std::vector<PresetInfo> presets = make_presets();
    return presets;
}

CaseSpec preset(std::string_view name, const Options& options) {
    const auto& list = preset_list();
    auto it = std::find_if(list.begin(), list.end(), [&](const PresetInfo& p) { return p.name == name; });
    if (it == list.end()) {
        std::string names;
        for (const auto& p : list) names += fmt::format("{}{}", names.empty() ? "" : ", ", p.name);
        throw std::runtime_error(fmt::format("unknown preset \"{}\" (presets: {})", name, names));
    }
    const Resolved r(*it, options);
    if (name == "channel") return channel(r);
    if (name == "bend") return bend(r);
    if (name == "breach") return breach(r);
    if (name == "confluence") return confluence(r);
    if (name == "graded") return graded(r);
    return from_csv(r);
}

}  // namespace rivora::casebuild
