// Cases from terrain and lines: the centreline resampled at equal chainage steps, node lines across along normals
// from the tangent averaged over a window (widened until every cell is a convex quadrilateral of positive area),
// channel, foreshore, levee band and land strips per bank, node elevations sampled bilinearly from the terrain,
// levee crests given or sampled along the line, the breach, its trigger and the land-side breach bottom per cell.
// Keys set: "radozuv_erosion", "kekkai_wl", "eta_kiban", "diam_flag", "diam_t", "i_qcal", "i_hanran", "j_qcal",
// "j_hanran", "upv_slope", "upv_slope_t"; attributes of every cell and "eta_kiban_cell".
#include "case/river.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "case/geo_input.hpp"
#include "case/toml_input.hpp"

namespace rivora::casebuild {

namespace river_build {

using geo::Point;
using namespace toml_read;
namespace fs = std::filesystem;

// Marks "no crossing" and "no levee here". NaN compares false with everything, itself included, so
// it must be tested with std::isnan and not with ==.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Typed keys of one table of the description, each message naming the table and the key.
class Keys {
public:
    // The table is held by reference, so a Keys object must not outlive the parsed document; the
    // label for the messages is its own copy.
    Keys(const toml::table& t, std::string where) : t_(t), where_(std::move(where)) {}
    const std::string& where() const { return where_; }
    bool has(std::string_view k) const { return t_.contains(k); }
    // An absent key gives nullopt, but a key that is present and not a finite number is an error,
    // so a typing mistake cannot pass as a default. The code after each fail relies on fail not
    // returning.
    std::optional<double> maybe_real(std::string_view k) const {
        const toml::node* n = t_.get(k);
        if (!n) return std::nullopt;
        const auto v = number(*n);
        if (!v || !std::isfinite(*v)) fail(fmt::format("{} {} must be a number, got {}", where_, k, node_kind(*n)));
        return v;
    }
    double real(std::string_view k, double fallback) const { return maybe_real(k).value_or(fallback); }
    // The presence check comes first, so the dereference below cannot meet an empty optional.
    double required_real(std::string_view k) const {
        if (!has(k)) fail(fmt::format("{} needs {} (a number)", where_, k));
        return *maybe_real(k);
    }
    // A fallback below `least` makes the key compulsory: count("cells_along", 0, 2) fails when the
    // key is absent, while count("left_cells", 0, 0) returns 0. The ceiling of 100000 also keeps
    // the cast to int in range.
    int count(std::string_view k, int fallback, int least) const {
        const toml::node* n = t_.get(k);
        if (!n) {
            if (fallback < least) fail(fmt::format("{} needs {} (a whole number of at least {})", where_, k, least));
            return fallback;
        }
        const auto* i = n->as_integer();
        if (!i || i->get() < least || i->get() > 100000)
            fail(fmt::format("{} {} must be a whole number of at least {}, got {}", where_, k, least,
                             i ? fmt::format("{}", i->get()) : std::string(node_kind(*n))));
        return static_cast<int>(i->get());
    }
    std::string text(std::string_view k, std::string_view fallback) const {
        const toml::node* n = t_.get(k);
        if (!n) return std::string(fallback);
        if (!n->is_string()) fail(fmt::format("{} {} must be text, got {}", where_, k, node_kind(*n)));
        return n->as_string()->get();
    }
    // Empty text counts as missing, because text() returns the empty fallback for an absent key
    // and both end in the same message.
    std::string required_text(std::string_view k, std::string_view meaning) const {
        const std::string v = text(k, "");
        if (v.empty()) fail(fmt::format("{} needs {} = \"...\" ({})", where_, k, meaning));
        return v;
    }
    const toml::node* node(std::string_view k) const { return t_.get(k); }

private:
    const toml::table& t_;
    std::string where_;
};

// A polyline with its chainage; points at a chainage by linear interpolation, held beyond the ends.
class Polyline {
public:
    Polyline() = default;
    // A point within 1e-9 of the last kept one is dropped, so chainage strictly increases and at()
    // never divides by zero. For (0,0), (3,4), (3,4), (3,10) three points remain, with chainages
    // 0, 5 and 11.
    explicit Polyline(const std::vector<Point>& p) {
        for (const Point& q : p)
            if (pts_.empty() || std::hypot(q.x - pts_.back().x, q.y - pts_.back().y) > 1e-9) {
                chain_.push_back(pts_.empty() ? 0.0 : chain_.back() + std::hypot(q.x - pts_.back().x, q.y - pts_.back().y));
                pts_.push_back(q);
            }
    }
    double length() const { return chain_.empty() ? 0.0 : chain_.back(); }
    std::size_t size() const { return pts_.size(); }
    const Point& operator[](std::size_t k) const { return pts_[k]; }
    // Needs at least one point. Holding the end points means that a window reaching past an end of
    // the line simply becomes shorter on that side.
    Point at(double s) const {
        if (s <= 0) return pts_.front();
        if (s >= length()) return pts_.back();
        // The two returns above leave s strictly inside the line, so both k - 1 and k are valid.
        // With chainages 0, 5, 11 and s = 8, k is 2 and t is (8 - 5) / 6 = 0.5.
        const std::size_t k = std::upper_bound(chain_.begin(), chain_.end(), s) - chain_.begin();  // 1..n-1
        const double t = (s - chain_[k - 1]) / (chain_[k] - chain_[k - 1]);
        return {pts_[k - 1].x + t * (pts_[k].x - pts_[k - 1].x), pts_[k - 1].y + t * (pts_[k].y - pts_[k - 1].y)};
    }

private:
    std::vector<Point> pts_;
    std::vector<double> chain_;
};

// The land beside the channel on one bank. Width and cell count are both zero or both positive;
// read_settings refuses a mix.
struct Strip {
    double width = 0;
    int cells = 0;
};

struct Levee {
    // number - 1 is also the index in levees_, which layout() uses to name the levee in its
    // message.
    int number = 0;  // 1-based, as in [[levees]]
    std::string name;
    Polyline line;
    int bank = 0;                 // +1 left, -1 right (looking downstream)
    std::optional<double> crest;  // given level; absent: the terrain along the line
};

// The levees of one bank fitted to the node columns of a layout.
struct BankLevee {
    // Distances are positive on both banks; offsets() applies the minus sign for the right bank.
    // Once one levee crosses the bank, fit_levees fills every column.
    std::vector<double> offset;  // distance of the band's centre line from the centreline, per node column
    // Columns without a levee keep NaN even where the offset has been interpolated, so check the
    // levee number before using a crest.
    std::vector<double> crest;   // crest level where a levee crosses the node column, else NaN
    std::vector<int> levee;      // number of the levee crossing the node column, 0: none
    bool any() const { return std::any_of(levee.begin(), levee.end(), [](int n) { return n != 0; }); }
};

struct Settings {
    std::string centreline_name, dem_name;
    // read_settings demands at least 2 levee cells, because the crest sits on the node lines
    // inside the band and a band of one cell has none.
    int nx = 0, channel_cells = 0, levee_cells = 3;
    double cell_length = 0, start = 0, levee_width = 0, smoothing = 0, manning = 0, floodplain_manning = 0;
    double growth = 0;  // land cells' width over the one before, away from the river; 0: chosen per column
    // Holds at least one row, with strictly increasing chainages and positive widths, all checked
    // by read_width. Chainage counts from the start of the centreline, not from `start`.
    std::vector<std::pair<double, double>> width;  // (chainage, width), chainage increasing
    Strip left, right;
    std::optional<double> bed_level, bed_slope;
    bool open_end = true;

    // Linear between rows and constant outside them: with (0, 40) and (3000, 60), chainage 1500
    // gives 50 and chainage 5000 gives 60. Without a row, front() would be invalid.
    double width_at(double s) const {
        if (s <= width.front().first) return width.front().second;
        for (std::size_t k = 1; k < width.size(); ++k)
            if (s <= width[k].first)
                return width[k - 1].second + (width[k].second - width[k - 1].second) * (s - width[k - 1].first) /
                                                 (width[k].first - width[k - 1].first);
        return width.back().second;
    }
    const Strip& strip(int bank) const { return bank > 0 ? left : right; }
    std::string_view side(int bank) const { return bank > 0 ? "left" : "right"; }
};

// The channel, foreshore, levee-band and land segments across the grid, from j = 1 (right edge) to the left edge.
enum class Part { channel, foreshore, band, land };
// A segment of n cells lies between n + 1 node lines, and neighbouring segments share the line
// between them.
struct Segment {
    Part part;
    int bank;  // 0 channel, +1 left, -1 right
    int cells;
};

// Node positions of the grid for one averaging window, with what the attributes need.
struct Layout {
    // Node counts, each one more than the number of cells in that direction.
    int isize = 0, jsize = 0;
    std::vector<double> s;        // chainage per node column
    std::vector<Point> centre, normal;
    std::vector<double> n;         // offset of node (k, j) from the centreline, left positive: n[j * isize + k]
    std::vector<Segment> segments;
    BankLevee levees[2];           // [0] right, [1] left
    const BankLevee& bank_levee(int bank) const { return levees[bank > 0 ? 1 : 0]; }
    // Both indices are 0-based here, while CaseSpec's nodes and cells are addressed from 1; hence
    // the k + 1, j + 1 in the callers.
    Point node(int k, int j) const {
        const double d = n[std::size_t(j) * isize + k];
        return {centre[k].x + d * normal[k].x, centre[k].y + d * normal[k].y};
    }
    // First node line (0-based) of segment `g`.
    int first_line(std::size_t g) const {
        // With 10 land cells on the right and 20 channel cells, the channel's first line is 10 and
        // its last is 10 + 20 = 30.
        int j = 0;
        for (std::size_t q = 0; q < g; ++q) j += segments[q].cells;
        return j;
    }
    // A part occurs at most once per bank, so the first match is the only one. The channel has
    // bank 0 and is present in every layout; for the other parts callers must expect -1.
    int find(Part p, int bank) const {
        for (std::size_t g = 0; g < segments.size(); ++g)
            if (segments[g].part == p && segments[g].bank == bank) return static_cast<int>(g);
        return -1;
    }
};

// Crossing of the ray o + u d (u in [u0, u1]) with segment a-b: the smallest u, or NaN.
double crossing(Point o, Point d, double u0, double u1, Point a, Point b) {
    // Solves o + u d = a + t (b - a) with cross products. As d is a unit vector here, u is a
    // distance in metres. Example: o = (0,0), d = (0,1), a = (-1,5), b = (1,5) gives den = -2, u =
    // 5 and t = 0.5.
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double den = d.x * ey - d.y * ex;
    // Nearly parallel lines count as not crossing, which also keeps the division below from
    // blowing up.
    if (std::abs(den) < 1e-12) return nan;
    const double ax = a.x - o.x, ay = a.y - o.y;
    const double u = (ax * ey - ay * ex) / den, t = (ax * d.y - ay * d.x) / den;
    // Both ends of the segment count, so a ray through a vertex is not lost between two segments.
    // It may then be found twice, which is harmless since fit_levees keeps the smallest u.
    return (t >= 0 && t <= 1 && u >= u0 && u <= u1) ? u : nan;
}

// Gives a level only where the terrain has one; outside the raster or over a hole the build stops,
// with `what` telling the user which point was asked for.
double sample(const geo::Raster& dem, Point p, const std::string& what) {
    double z = 0;
    switch (dem.bilinear(p.x, p.y, z)) {
        case geo::Raster::Status::ok: return z;
        case geo::Raster::Status::outside:
            fail(fmt::format("{} ({:.1f}, {:.1f}) lies outside the DEM {} (extent {}): extend the DEM, or shorten or "
                             "narrow the grid (cells_along, cell_length, left_width, right_width)",
                             what, p.x, p.y, dem.name, dem.extent_text()));
        case geo::Raster::Status::no_data:
            fail(fmt::format("the DEM {} has no data under {} ({:.1f}, {:.1f}): fill the hole (e.g. gdal_fillnodata.py) "
                             "or move the grid off it",
                             dem.name, what, p.x, p.y));
    }
    return z;
}

class Builder {
public:
    Builder(const toml::table& doc, const fs::path& base) : doc_(doc), base_(base) {}

    // The order matters. Levees need the strips and the DEM's reference system from the settings,
    // the grid needs both, and attributes() derives the bed slope from the elevations. breach()
    // then reads the levee cells, the slope and the mean bed. Zones come last, so that they
    // override what the builder has set.
    CaseSpec run() {
        read_settings();
        read_levees();
        layout_ = fit_grid();
        CaseSpec c;
        // Takes node counts, not cell counts.
        c.resize(layout_.isize, layout_.jsize);
        elevations(c);
        attributes(c);
        if (const auto* t = section(doc_, "breach")) breach(c, *t);
        zones(c);
        c.crs = dem_.crs;
        c.map_frame = dem_.frame_text();
        return c;
    }

private:
    // Relative names are resolved against the base directory given to the builder, not the
    // process's working directory.
    fs::path file(const std::string& name) const {
        const fs::path p = name;
        return p.is_relative() ? base_ / p : p;
    }

    void read_settings() {
        const auto* t = section(doc_, "river");
        if (!t) fail("preset = \"river\" needs a [river] table (centreline, dem, cells_along, width, ...)");
        only_keys(*t, "[river]",
                  {"centreline", "centreline_where", "dem", "cells_along", "cell_length", "start", "width",
                   "channel_cells", "left_width", "left_cells", "right_width", "right_cells", "bed_level", "bed_slope",
                   "manning", "floodplain_manning", "levee_width", "levee_cells", "growth", "smoothing", "floodplain_end"});
        const Keys k(*t, "[river]");
        // Only the presence of the table is tested here, so that a case without a flood stops
        // before any geodata is read.
        if (!section(doc_, "hydrograph"))
            fail("preset = \"river\" needs a [hydrograph] table (time and discharge): the flood the case runs");
        s_.dem_name = k.required_text("dem", "the terrain raster: GeoTIFF, ASCII grid, ...");
        // The reference system is fetched ahead of the raster because it is passed on when the
        // centreline is read, and the part of the raster to load depends on that centreline.
        const std::string crs = geo::raster_crs(file(s_.dem_name), s_.dem_name);
        s_.centreline_name = k.required_text("centreline", "the river's centreline, drawn downstream");
        const auto line = geo::read_line(file(s_.centreline_name), s_.centreline_name, k.text("centreline_where", ""), crs);
        centre_ = Polyline(line);
        s_.nx = k.count("cells_along", 0, 2);
        s_.channel_cells = k.count("channel_cells", 0, 1);
        s_.start = k.real("start", 0.0);
        s_.cell_length = k.real("cell_length", 0.0);
        if (s_.start < 0 || s_.cell_length < 0) fail("[river] start and cell_length must not be negative");
        // Zero means that the rest of the line is divided evenly: 1000 m of centreline, start =
        // 100 and 90 cells give 10 m. A start beyond the end gives a length that is not positive,
        // which the check below catches.
        if (s_.cell_length == 0) s_.cell_length = (centre_.length() - s_.start) / s_.nx;
        const double needed = s_.start + s_.nx * s_.cell_length;
        // The relative tolerance is for the derived cell length: nx times the quotient can exceed
        // the line's length by rounding alone. The negated comparison also refuses NaN.
        if (!(s_.cell_length > 0) || needed > centre_.length() * (1 + 1e-9))
            fail(fmt::format("the centreline {} is {:.1f} m long; the grid asks for {:.1f} m ({} cells of {:.1f} m from "
                             "chainage {:.1f}): lower cells_along or cell_length or start, or extend the centreline",
                             s_.centreline_name, centre_.length(), needed, s_.nx, s_.cell_length, s_.start));
        read_width(k);
        for (auto [strip, w, n] : {std::tuple{&s_.left, "left_width", "left_cells"}, {&s_.right, "right_width", "right_cells"}}) {
            strip->width = k.real(w, 0.0);
            strip->cells = k.count(n, 0, 0);
            // Compares two truths: 50 m with 0 cells and 0 m with 5 cells are both refused,
            // whereas 0 m with 0 cells means no strip on that bank.
            if (strip->width < 0 || (strip->width > 0) != (strip->cells > 0))
                fail(fmt::format("[river] {} and {} go together: a strip of positive width needs at least one cell", w, n));
        }
        s_.bed_level = k.maybe_real("bed_level");
        s_.bed_slope = k.maybe_real("bed_slope");
        // Either alone would leave the bed plane in elevations() undefined.
        if (s_.bed_level.has_value() != s_.bed_slope.has_value())
            fail("[river] bed_level and bed_slope go together (the channel bed at the grid's upstream end and its fall "
                 "per metre downstream); leave both out to take the channel bed from the DEM");
        s_.manning = k.real("manning", 0.03);
        s_.floodplain_manning = k.real("floodplain_manning", 0.05);
        if (!(s_.manning > 0 && s_.floodplain_manning > 0)) fail("[river] manning and floodplain_manning must be positive");
        s_.levee_width = k.real("levee_width", 10.0);
        s_.levee_cells = k.count("levee_cells", 3, 2);
        s_.growth = k.real("growth", 0.0);
        // Zero stands for "choose per column" and is let through; from 1.0 up, the cells keep
        // their width or widen away from the river.
        if (s_.growth != 0 && !(s_.growth >= 1.0 && s_.growth <= 2.0))
            fail("[river] growth must lie within 1 .. 2 (or be left out: chosen so that the land's first cell is as wide "
                 "as the cell beside it)");
        if (!(s_.levee_width > 0)) fail("[river] levee_width must be positive");
        s_.smoothing = k.real("smoothing", 0.0);
        if (s_.smoothing < 0) fail("[river] smoothing must not be negative (0: chosen by the builder)");
        const std::string end = k.text("floodplain_end", "open");
        if (end != "open" && end != "closed")
            fail(fmt::format("[river] floodplain_end is \"{}\"; it must be \"open\" or \"closed\"", end));
        s_.open_end = end == "open";
        // the terrain under the grid: every node lies within the widest half channel and strip of the centreline
        double reach = std::max(s_.left.width, s_.right.width);
        // Widths are interpolated linearly, so the largest half width occurs at a table row and
        // checking the rows is enough. Widths 40 and 60 with strips of 100 and 200 m give 60 / 2 +
        // 200 = 230 m.
        for (const auto& [ch, w] : s_.width) reach = std::max(reach, w / 2 + std::max(s_.left.width, s_.right.width));
        // The box covers the whole line as read, not just the gridded stretch, and is then padded
        // by the reach on all four sides.
        geo::Box box{line[0].x, line[0].y, line[0].x, line[0].y};
        for (const Point& p : line) box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
        dem_ = geo::read_raster(file(s_.dem_name), s_.dem_name,
                                geo::Box{box.x0 - reach, box.y0 - reach, box.x1 + reach, box.y1 + reach});
    }

    void read_width(const Keys& k) {
        const toml::node* w = k.node("width");
        if (!w) fail("[river] needs width: the channel width in m, or a table [[chainage, width], ...]");
        // A plain number becomes a single row, for which width_at returns the same width at any
        // chainage.
        if (const auto v = number(*w)) {
            s_.width = {{0.0, *v}};
        } else if (const auto* rows = w->as_array()) {
            for (const auto& row : *rows) {
                // A row that is no array becomes an empty pair, so it gets the same message as a
                // row of the wrong length.
                const auto pair = row.is_array() ? numbers(row, "[river] width row") : std::vector<double>{};
                if (pair.size() != 2)
                    fail("[river] width as a table is a list of [chainage, width] pairs, e.g. [[0.0, 40.0], [3000.0, 60.0]]");
                // Equal chainages are refused as well as falling ones; two rows at one chainage
                // would make width_at divide by zero.
                if (!s_.width.empty() && !(pair[0] > s_.width.back().first))
                    fail(fmt::format("[river] width: chainages must increase (row {})", s_.width.size() + 1));
                s_.width.emplace_back(pair[0], pair[1]);
            }
        }
        // Reached with no rows when the node is neither a number nor an array, and also when the
        // array is empty.
        if (s_.width.empty()) fail(fmt::format("[river] width must be a number or a table of pairs, got {}", node_kind(*w)));
        for (const auto& [ch, v] : s_.width)
            if (!(v > 0)) fail(fmt::format("[river] width must be positive (at chainage {})", ch));
    }

    // Calls each(keys, table, number) for every table of the array of tables `name` ([[name]]), in order.
    template <class Each>
    void each_table(std::string_view name, std::initializer_list<std::string_view> allowed, Each&& each) const {
        // An absent list is valid and means no entries: a river without levees or zones needs no
        // empty table.
        const toml::node* list = doc_.get(name);
        if (!list) return;
        if (!list->is_array_of_tables()) fail(fmt::format("{} must be an array of tables ([[{}]])", name, name));
        int number_of = 0;
        for (const toml::node& item : *list->as_array()) {
            const auto& t = *item.as_table();
            const std::string where = fmt::format("[[{}]] {}", name, ++number_of);
            only_keys(t, where, allowed);
            // The Keys object lives only for this call, so the callback must not keep a reference
            // to it.
            each(Keys(t, where), t, number_of);
        }
    }

    void read_levees() {
        each_table("levees", {"file", "where", "bank", "crest"}, [&](const Keys& k, const toml::table& t, int number_of) {
            const std::string& where = k.where();
            Levee l{number_of, k.required_text("file", "the levee line"), Polyline(), 0, std::nullopt};
            // The line is requested in the DEM's reference system, so its points can be compared
            // directly with the grid's nodes and the terrain.
            l.line = Polyline(geo::read_line(file(l.name), l.name, k.text("where", ""), dem_.crs));
            const std::string bank = k.required_text("bank", "\"left\" or \"right\", looking downstream");
            if (bank != "left" && bank != "right") fail(fmt::format("{}: bank is \"{}\"; give \"left\" or \"right\"", where, bank));
            l.bank = bank == "left" ? 1 : -1;
            // With 3 levee cells the strip needs 5. This also guarantees that layout() has at
            // least one cell left for the foreshore and one for the land when it divides the
            // strip.
            if (s_.strip(l.bank).cells < s_.levee_cells + 2)
                fail(fmt::format("{} stands on the {} bank, whose strip has {} cells: it needs levee_cells + 2 = {} "
                                 "(the levee band, at least one cell on the river side and one on the land side); "
                                 "raise {}_cells",
                                 where, bank, s_.strip(l.bank).cells, s_.levee_cells + 2, bank));
            // Three forms are accepted: a level, the text "dem", or no key at all. The last two
            // leave `crest` empty, and fit_levees then samples the terrain at every crossing.
            if (const toml::node* c = t.get("crest")) {
                if (const auto v = number(*c)) l.crest = *v;
                else if (!(c->is_string() && c->as_string()->get() == "dem"))
                    fail(fmt::format("{}: crest must be a level (m) or \"dem\" (the terrain along the line)", where));
            }
            // Levees are kept in the order of the description, which is what makes number - 1 a
            // valid index.
            levees_.push_back(std::move(l));
        });
    }

    std::string levee_text(const Levee& l) const { return fmt::format("the levee line {} ([[levees]] {})", l.name, l.number); }

    // The levees of one bank across the node columns of a layout whose normals are set.
    BankLevee fit_levees(const Layout& g, int bank) const {
        // Needs the chainages, centres and normals of the layout, but neither segments nor node
        // offsets; those are worked out from this result.
        const int n = g.isize;
        BankLevee b{std::vector<double>(n, nan), std::vector<double>(n, nan), std::vector<int>(n, 0)};
        const Strip& strip = s_.strip(bank);
        for (const Levee& l : levees_) {
            if (l.bank != bank) continue;
            int met = 0;
            for (int k = 0; k < n; ++k) {
                const double h = s_.width_at(g.s[k]) / 2;
                // Multiplying by bank turns the normal away from the river on either side, so u is
                // a positive distance for both banks.
                const Point d{bank * g.normal[k].x, bank * g.normal[k].y};
                double u = nan;
                for (std::size_t q = 1; q < l.line.size(); ++q) {
                    // The search runs from the channel edge to the strip's outer edge. If a
                    // winding levee line meets the node line several times, the crossing nearest
                    // the river is taken.
                    const double v = crossing(g.centre[k], d, h, h + strip.width, l.line[q - 1], l.line[q]);
                    if (!std::isnan(v) && (std::isnan(u) || v < u)) u = v;
                }
                if (std::isnan(u)) continue;
                // One node column can carry one crest and one band position, so a second levee at
                // the same column stops the build instead of replacing the first.
                if (b.levee[k] != 0)
                    fail(fmt::format("{} and levee {} both cross the node line across at chainage {:.1f} m on the {} "
                                     "bank: levees of one bank must follow each other along the river; shorten one",
                                     levee_text(l), b.levee[k], g.s[k], s_.side(bank)));
                ++met;
                b.levee[k] = l.number;
                b.offset[k] = u;
                const Point p{g.centre[k].x + u * d.x, g.centre[k].y + u * d.y};
                // With a given level the crest is the same at each crossed column; otherwise it is
                // the terrain at the crossing and follows the line up and down.
                b.crest[k] = l.crest ? *l.crest : sample(dem_, p, fmt::format("{} at chainage {:.1f} m", levee_text(l), g.s[k]));
            }
            if (met == 0)
                fail(fmt::format("{} does not meet the grid: it crosses none of the node lines across the {} floodplain "
                                 "strip (from {:.1f} to {:.1f} m {} of the centreline, chainage {:.1f} to {:.1f} m). Draw "
                                 "it within that strip, give bank = \"{}\" if it lies on the other side, or widen the "
                                 "strip ({}_width)",
                                 levee_text(l), s_.side(bank), s_.width_at(g.s[0]) / 2,
                                 s_.width_at(g.s[0]) / 2 + strip.width, s_.side(bank), g.s.front(), g.s.back(),
                                 s_.side(-bank), s_.side(bank)));
        }
        if (!b.any()) return b;
        // columns no levee crosses: the band's offset interpolated between the nearest crossed columns, held at ends
        int prev = -1;
        // Between two crossed columns the distance varies linearly: 50 m at column 2 and 58 m at
        // column 6 give 50 + 8 * 1 / 4 = 52 m at column 3. Number and crest stay unset there, so
        // the band keeps its course through a gap without being raised.
        for (int k = 0; k < n; ++k) {
            if (b.levee[k] == 0) continue;
            for (int q = prev + 1; q < k; ++q)
                b.offset[q] = prev < 0 ? b.offset[k] : b.offset[prev] + (b.offset[k] - b.offset[prev]) * (q - prev) / (k - prev);
            prev = k;
        }
        // prev is valid here, because the early return above has ruled out a bank without any
        // crossing.
        for (int q = prev + 1; q < n; ++q) b.offset[q] = b.offset[prev];
        return b;
    }

    // The factor (1 .. 2) by which `cells` cells widen over `width` when the first is `first` wide.
    static double growth_for(double width, int cells, double first) {
        // Equal cells are already no wider than the first one asked for, so no growth is needed.
        // The exact 1.0 is what offsets() tests to avoid the geometric formula, which is 0 / 0 at
        // r = 1.
        if (width / cells <= first) return 1.0;
        const auto span = [&](double r) { return first * (std::pow(r, cells) - 1) / (r - 1); };
        double lo = 1.0, hi = 2.0;
        // Growth stops at 2 even if the cells then cannot fill the width starting from `first`;
        // offsets() scales them to the width, which makes the first one wider. For 3 cells from 10
        // m, a factor of 2 spans 10 + 20 + 40 = 70 m.
        if (span(hi) <= width) return hi;
        // The span grows with the factor, so halving the interval closes in on the factor whose
        // span equals the width; 60 halvings exhaust the precision of a double.
        for (int k = 0; k < 60; ++k) {
            const double mid = (lo + hi) / 2;
            (span(mid) < width ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    }

    // The offsets of every node line at node column k: equal cells across each segment but the land, whose cells
    // widen away from the river.
    void offsets(Layout& g, int k) const {
        const double h = s_.width_at(g.s[k]) / 2, half = s_.levee_width / 2;
        // Offsets run from the right bank's outer edge, which is negative, towards the left, and
        // `from` is the right edge of the current segment throughout.
        double from = -(h + s_.right.width);
        int j = 0;
        for (const Segment& seg : g.segments) {
            // On a bank without a levee this is NaN. Its only segment is then land, whose edges
            // below do not use d.
            const double d = seg.bank == 0 ? 0.0 : g.bank_levee(seg.bank).offset[k];
            const bool left = seg.bank > 0, levee = seg.bank != 0 && g.bank_levee(seg.bank).any();
            double to = h;  // the channel's left edge
            // Example with half channel 20, right strip 100, levee at 60 and band half width 5:
            // the edges run from -120 to -65 (land), -55 (band), -20 (foreshore) and 20 (channel).
            // The left bank mirrors this.
            switch (seg.part) {
                case Part::channel: break;
                case Part::foreshore: to = left ? d - half : -h; break;
                case Part::band: to = left ? d + half : -(d - half); break;
                case Part::land: to = left ? h + s_.left.width : levee ? -(d + half) : -h; break;
            }
            // land cells widen by a factor from one to the next away from the river
            const bool outward = seg.part == Part::land && seg.bank < 0;  // the right bank's land runs towards the river
            // The width of the cell the land adjoins: a band cell where a levee stands on the
            // bank, otherwise a channel cell. Matching it avoids a jump in cell size at the land's
            // river-side edge.
            const double beside = levee ? s_.levee_width / s_.levee_cells : 2 * h / s_.channel_cells;
            // Without a given growth the factor is found anew for each column, since the land's
            // width changes with the channel's width and the levee's distance.
            const double r = seg.part != Part::land ? 1.0 : s_.growth > 0 ? s_.growth : growth_for(std::abs(to - from), seg.cells, beside);
            const double total = r == 1.0 ? seg.cells : (std::pow(r, seg.cells) - 1) / (r - 1);
            // The fraction of the segment covered by its first m cells, counted from the river.
            // With r = 2 and 3 cells it is 0, 1/7, 3/7 and 1.
            const auto share = [&](int m) { return r == 1.0 ? m / total : (std::pow(r, m) - 1) / (r - 1) / total; };
            // The right bank's land is measured back from its river-side edge, so that its narrow
            // cells lie at the river. From -120 to -50 with r = 2 and 3 cells, the lines fall at
            // -120, -80 and -60. The line at -50 is written by the next segment.
            for (int m = 0; m < seg.cells; ++m, ++j)
                g.n[std::size_t(j) * g.isize + k] = outward ? to + (from - to) * share(seg.cells - m) : from + (to - from) * share(m);
            from = to;
        }
        // Each segment writes its lines except the last, so the grid's left edge remains to be set
        // here.
        g.n[std::size_t(j) * g.isize + k] = from;
    }

    // The layout for an averaging window; the levee bands need the normals, the segment split needs the bands.
    Layout layout(double window) const {
        Layout g;
        g.isize = s_.nx + 1;
        for (int k = 0; k < g.isize; ++k) {
            const double s = s_.start + k * s_.cell_length;
            // The direction is that of the chord across the window, which smooths small kinks in
            // the drawn line. Only the direction is averaged; the centre below stays on the line
            // itself. At chainage 0 with a window of 40 m, the chord runs from 0 to 20 m.
            const Point a = centre_.at(s - window / 2), b = centre_.at(s + window / 2);
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            g.s.push_back(s);
            g.centre.push_back(centre_.at(s));
            g.normal.push_back({-(b.y - a.y) / len, (b.x - a.x) / len});  // the tangent turned to the left
        }
        std::vector<Segment> left, right;
        for (int bank : {-1, 1}) {
            BankLevee& b = g.levees[bank > 0 ? 1 : 0];
            b = fit_levees(g, bank);
            const Strip& strip = s_.strip(bank);
            auto& side = bank > 0 ? left : right;
            // Without a levee the whole strip is a single land segment; with no cells the bank
            // adds no segment and the grid ends at the channel edge.
            if (!b.any()) {
                if (strip.cells > 0) side.push_back({Part::land, bank, strip.cells});
                continue;
            }
            double fore = 0;  // widths of the foreshore, summed over the columns
            for (int k = 0; k < g.isize; ++k) {
                const double h = s_.width_at(g.s[k]) / 2, inner = b.offset[k] - s_.levee_width / 2,
                             outer = b.offset[k] + s_.levee_width / 2;
                // Checked at every column, interpolated ones included, so that foreshore and land
                // keep a positive width along the whole grid. A zero width would collapse cells
                // there.
                if (!(inner > h) || !(outer < h + strip.width))
                    fail(fmt::format("the levee band ({:.1f} m wide) at chainage {:.1f} m, {:.1f} m {} of the centreline, "
                                     "does not fit between the channel edge ({:.1f} m) and the strip's outer edge ({:.1f} m)"
                                     ": move the levee line ({}) away from the {}, narrow levee_width, or widen {}_width",
                                     s_.levee_width, g.s[k], b.offset[k], s_.side(bank), h, h + strip.width,
                                     b.levee[k] ? levee_text(levees_[b.levee[k] - 1]) : "nearest levee",
                                     inner > h ? "strip's edge" : "channel", s_.side(bank)));
                fore += inner - h;
            }
            const int rest = strip.cells - s_.levee_cells;
            // foreshore cells about as wide as the band's
            const double band_cell = s_.levee_width / s_.levee_cells;
            // One count serves all columns, because cell rows run the full length of the grid;
            // hence the mean width. A strip of 12 cells with a band of 3 cells over 10 m leaves 9.
            // A mean foreshore of 20 m takes 20 / 3.33 = 6 of these and the land 3. The clamp
            // leaves each at least one.
            const int n_fore = std::clamp(int(std::lround(fore / g.isize / band_cell)), 1, rest - 1);
            // Listed from the river outwards on both banks.
            side = {{Part::foreshore, bank, n_fore}, {Part::band, bank, s_.levee_cells}, {Part::land, bank, rest - n_fore}};
        }
        // The grid counts from the right edge, so the right bank's list must run from the outer
        // edge towards the river.
        std::reverse(right.begin(), right.end());
        g.segments = right;
        g.segments.push_back({Part::channel, 0, s_.channel_cells});
        g.segments.insert(g.segments.end(), left.begin(), left.end());
        // Starts at 1 because there is one more node line than cells.
        g.jsize = 1;
        for (const auto& seg : g.segments) g.jsize += seg.cells;
        g.n.assign(std::size_t(g.isize) * g.jsize, 0.0);
        // Comes last, since offsets() reads the segments and bands and writes into the array sized
        // just above.
        for (int k = 0; k < g.isize; ++k) offsets(g, k);
        return g;
    }

    // The first cell (1-based) that is not a convex quadrilateral of positive area, or (0, 0).
    static std::pair<int, int> bad_cell(const Layout& g) {
        // Twice the signed area of the triangle a, b, c: positive when it turns anticlockwise.
        const auto turn = [](Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
        for (int j = 0; j + 1 < g.jsize; ++j)
            for (int k = 0; k + 1 < g.isize; ++k) {
                const Point a = g.node(k, j), b = g.node(k + 1, j), c = g.node(k + 1, j + 1), d = g.node(k, j + 1);
                // The corners go downstream, to the left and back, which is anticlockwise in a
                // sound cell. Four positive turns mean a convex cell; a folded or flat one fails
                // at least one. The negated test also catches NaN coordinates.
                if (!(turn(a, b, c) > 0 && turn(b, c, d) > 0 && turn(c, d, a) > 0 && turn(d, a, b) > 0))
                    return {k + 1, j + 1};
            }
        return {0, 0};
    }

    Layout fit_grid() const {
        // Without a given smoothing the first trial window is the channel's width at the grid's
        // start.
        double window = s_.smoothing > 0 ? s_.smoothing : s_.width_at(s_.start);
        for (;;) {
            Layout g = layout(window);
            const auto [i, j] = bad_cell(g);
            if (i == 0) return g;
            // Each trial rebuilds the whole layout, because new normals also move the levee
            // crossings. A 40 m channel on a 1000 m line is tried with 40, 80 and so on up to 2560
            // m. By then every chord joins the line's two ends and wider windows change nothing. A
            // given smoothing is tried once, as asked.
            if (s_.smoothing == 0 && window < 2 * centre_.length()) {
                window *= 2;
                continue;
            }
            // The angle between the normals on either side of the cell. The clamp keeps a dot
            // product that rounding has pushed past 1 from making acos return NaN. 10 m cells
            // turning by 0.05 rad mean a radius of 200 m.
            const double dn = std::acos(std::clamp(g.normal[i - 1].x * g.normal[i].x + g.normal[i - 1].y * g.normal[i].y, -1.0, 1.0));
            // The cell's middle offset at its upstream column; its sign tells the message which
            // bank to name.
            const double n = (g.n[std::size_t(j - 1) * g.isize + i - 1] + g.n[std::size_t(j) * g.isize + i - 1]) / 2;
            fail(fmt::format("grid cell ({}, {}) at chainage {:.1f} m, {:.1f} m {} of the centreline, has a negative or "
                             "folded area even with the tangent averaged over {:.0f} m: its node lines cross on the "
                             "inner side of a bend (radius about {:.0f} m). Narrow the {} strip ({}_width) below that "
                             "radius, straighten the centreline there, or give a larger smoothing",
                             i, j, g.s[i - 1] + s_.cell_length / 2, std::abs(n), n >= 0 ? "left" : "right", window,
                             dn > 0 ? s_.cell_length / dn : std::numeric_limits<double>::infinity(),
                             n >= 0 ? "left" : "right", n >= 0 ? "left" : "right"));
        }
    }

    // Node elevations: the terrain, the channel bed when given, the crest on the band's inner node lines.
    void elevations(CaseSpec& c) const {
        const Layout& g = layout_;
        const int last_i = g.isize - 1, last_j = g.jsize - 1;
        // The corners are tried first so that a grid too large for the DEM is reported by its
        // corner, which tells more than a node number. Only `outside` is handled here; a hole in
        // the data is left to the loop below.
        for (auto [k, j, name] : {std::tuple{0, 0, "upstream right"}, {last_i, 0, "downstream right"},
                                  {0, last_j, "upstream left"}, {last_i, last_j, "downstream left"}}) {
            const Point p = g.node(k, j);
            double z = 0;
            if (dem_.bilinear(p.x, p.y, z) == geo::Raster::Status::outside)
                sample(dem_, p, fmt::format("the grid's {} corner", name));
        }
        // ch0 and ch1 are both node lines of the channel, its two edges included, so the bed
        // covers one line more than there are channel cells.
        const int ch = g.find(Part::channel, 0), ch0 = g.first_line(ch), ch1 = ch0 + g.segments[ch].cells;
        for (int j = 0; j < g.jsize; ++j)
            for (int k = 0; k < g.isize; ++k) {
                const Point p = g.node(k, j);
                const std::size_t at = c.node(k + 1, j + 1);
                c.x[at] = p.x;
                c.y[at] = p.y;
                // A plane, level across the channel and falling from the grid's first column:
                // level 10 and slope 0.001 give 9.5 after 500 m. The terrain is not sampled at
                // these nodes, so DEM holes under the river do not matter when the bed is given.
                if (s_.bed_level && j >= ch0 && j <= ch1) c.elevation[at] = *s_.bed_level - *s_.bed_slope * (g.s[k] - s_.start);
                else c.elevation[at] = sample(dem_, p, fmt::format("grid node ({}, {})", k + 1, j + 1));
            }
        for (int bank : {-1, 1}) {
            const int band = g.find(Part::band, bank);
            if (band < 0) continue;
            const BankLevee& b = g.bank_levee(bank);
            const int j0 = g.first_line(band);
            for (int k = 0; k < g.isize; ++k) {
                if (b.levee[k] == 0) continue;
                for (int j = j0 + 1; j < j0 + s_.levee_cells; ++j) c.elevation[c.node(k + 1, j + 1)] = b.crest[k];
            }
        }
    }

    // Cells of a levee: band cells whose two node columns a levee crosses.
    bool levee_column(int bank, int i) const {
        // Cell i lies between node columns i - 1 and i (0-based). With a levee at just one of them
        // the crest would run out within the cell, so such a cell does not count as levee.
        const BankLevee& b = layout_.bank_levee(bank);
        return !b.levee.empty() && b.levee[i - 1] != 0 && b.levee[i] != 0;
    }
    // Cell rows (1-based, first and last) of a segment.
    std::pair<int, int> rows(int segment) const {
        const int j0 = layout_.first_line(segment);
        return {j0 + 1, j0 + layout_.segments[segment].cells};
    }

    void attributes(CaseSpec& c) {
        const Layout& g = layout_;
        const auto [c0, c1] = rows(g.find(Part::channel, 0));
        for (int j = 1; j <= c.ny(); ++j)
            for (int i = 1; i <= c.nx(); ++i) {
                const std::size_t at = c.cell(i, j);
                const bool channel = j >= c0 && j <= c1;
                // Band and levee differ: the band runs the grid's full length, while its cells
                // count as levee only between crossed columns. Both banks are checked for each
                // cell.
                bool band = false, levee = false;
                for (int bank : {-1, 1})
                    if (const int s = g.find(Part::band, bank); s >= 0) {
                        const auto [b0, b1] = rows(s);
                        band = band || (j >= b0 && j <= b1);
                        levee = levee || (j >= b0 && j <= b1 && levee_column(bank, i));
                    }
                // Band cells take the channel's roughness even in gaps between levees.
                c.roughness_cell[at] = channel || band ? s_.manning : s_.floodplain_manning;
                c.bank_cell[at] = levee;
                c.qin_cell[at] = !channel;   // inflow and the initial uniform-flow levels in the channel only
                c.dry_cond[at] = !channel && !band;
                // The last column has three cases. Channel cells let water out in either mode.
                // With an open end the other cells do too, except levee cells. With a closed end
                // everything beside the channel becomes an obstacle, levee cells included.
                if (i == c.nx() && channel) c.dist_type[at] = 1;  // free outflow
                else if (i == c.nx() && s_.open_end && !levee) c.dist_type[at] = 1;
                else if (i == c.nx() && !s_.open_end && !channel) {
                    c.obstacle[at] = 1;  // the land keeps its water; an obstacle is no levee
                    c.bank_cell[at] = 0;
                }
            }
        // the channel's fall gives the inflow slope and the uniform-flow level at the trigger
        const auto bed_at = [&](int k) {
            // Averages the node lines that bound the channel rows: rows 11 to 30 have nodes 11 to
            // 31, which is 21 values. k is 1-based.
            double sum = 0;
            for (int j = c0; j <= c1 + 1; ++j) sum += c.elevation[c.node(k, j)];
            return sum / (c1 + 2 - c0);
        };
        // Taken from the first and last column alone: a mean bed falling from 12 to 10 m over 2000
        // m gives 0.001. The sign is kept in slope_ so that breach() can refuse a rising bed,
        // while the keys below get at least zero.
        slope_ = (bed_at(1) - bed_at(g.isize)) / (s_.nx * s_.cell_length);
        c.set("upv_slope", std::max(slope_, 0.0));
        c.set("upv_slope_t", std::max(slope_, 0.0));
        // Index 0 stays unused so that cell columns can be used as indices directly.
        channel_bed_.assign(g.isize, 0.0);
        for (int i = 1; i < g.isize; ++i) channel_bed_[i] = (bed_at(i) + bed_at(i + 1)) / 2;
    }

    void breach(CaseSpec& c, const toml::table& t) {
        only_keys(t, "[breach]", {"chainage", "cells", "bank", "trigger_height"});
        const Keys k(t, "[breach]");
        const Layout& g = layout_;
        const double at = k.required_real("chainage");
        const int cells = k.count("cells", 3, 1);
        const double rise = k.real("trigger_height", 0.2);
        if (!(rise > 0)) fail("[breach] trigger_height must be positive");
        int bank = 0;
        const std::string side = k.text("bank", "");
        if (side == "left") bank = 1;
        else if (side == "right") bank = -1;
        else if (!side.empty()) fail(fmt::format("[breach] bank is \"{}\"; give \"left\" or \"right\"", side));
        // When no bank is named, the one with a levee is taken; 2 is a temporary mark for levees
        // on both banks, which the next check turns into an error. No levee at all leaves 0.
        for (int b : {-1, 1})
            if (bank == 0 && g.find(Part::band, b) >= 0) bank = g.find(Part::band, -b) >= 0 ? 2 : b;
        if (bank == 2) fail("[breach] needs bank = \"left\" or \"right\": both banks have levees");
        if (bank == 0 || g.find(Part::band, bank) < 0)
            fail(fmt::format("[breach] {}: no levee stands on {}; give [[levees]] on that bank",
                             bank == 0 ? "there are no levees" : "the breach's bank", bank == 0 ? "either bank" : s_.side(bank)));
        const int nx = c.nx();
        // The 1-based column containing the chainage: from start 0 with 10 m cells, 125 m lies in
        // column 13.
        const int centre = static_cast<int>(std::floor((at - s_.start) / s_.cell_length)) + 1;
        // 3 cells about column 13 are 12 to 14. An even count has one more cell upstream: 4 cells
        // are 11 to 14.
        const int b1 = centre - cells / 2, b2 = b1 + cells - 1;
        // Keeps the breach off the grid's first and last columns.
        if (b1 < 2 || b2 > nx - 1)
            fail(fmt::format("[breach] chainage {:.1f} m puts the breach on cells {}..{}; they must lie within 2..{} "
                             "(chainage {:.1f} to {:.1f} m): move the breach",
                             at, b1, b2, nx - 1, s_.start + (1 + cells / 2) * s_.cell_length,
                             s_.start + (nx - 1 - (cells - 1 - cells / 2)) * s_.cell_length));
        // The levee must cover every breach column, not just the middle one. This also guarantees
        // that the search for the lowest land level below finds at least one cell.
        for (int i = b1; i <= b2; ++i)
            if (!levee_column(bank, i))
                fail(fmt::format("[breach] chainage {:.1f} m: cell column {} has no levee on the {} bank (no levee line "
                                 "crosses it): move the breach where a levee stands, or extend the levee line",
                                 at, i, s_.side(bank)));
        const auto [j0, j1] = rows(g.find(Part::band, bank));
        // Rows increase towards the left, so the land lies above the band's rows on the left bank
        // and below them on the right. layout() keeps at least one land cell there.
        const int land_row = bank > 0 ? j1 + 1 : j0 - 1;  // the first land cell beyond the band
        // The middle of the breach, which is column `centre` again.
        const int ti = b1 + cells / 2, tj = bank > 0 ? j0 : j1;  // the trigger: the band's river-side row
        // the breach bottom: the land beside the levee, per column ("eta_kiban_cell"); the single level is the
        // lowest of them, so that a reader of "eta_kiban" alone keeps every levee cell
        double lowest = std::numeric_limits<double>::infinity();
        for (int i = 1; i <= nx; ++i)
            for (int j = j0; j <= j1; ++j)
                if (c.bank_cell[c.cell(i, j)]) lowest = std::min(lowest, c.cell_bed(i, land_row));
        // The trigger level is the levee's bed at the trigger cell plus trigger_height. The column
        // lies halfway between the breach's end and the grid's: b2 = 14 and nx = 100 give 57. The
        // row is the one just right of the border between band and land, hence j1 on the left bank
        // and j0 - 1 on the right.
        levee_breach_keys(c, c.cell_bed(ti, tj) + rise, lowest, (b2 + nx) / 2, bank > 0 ? j1 : j0 - 1);
        // Comes before the per-cell breach bottoms are written; zones() makes the same call when a
        // zone sets "eta_kiban_cell".
        c.use_fixed_levels();
        for (int i = 1; i <= nx; ++i) {
            const double ground = c.cell_bed(i, land_row);
            for (int j = j0; j <= j1; ++j) {
                if (!c.bank_cell[c.cell(i, j)]) continue;
                c.eta_kiban_cell[c.cell(i, j)] = ground;
                // Every levee cell is checked, not only those of the breach. A levee level with
                // its land would leave nothing to cut down, so it must stand more than 1 mm above
                // the breach bottom.
                if (!(c.cell_bed(i, j) - ground > 0.001))
                    fail(fmt::format("levee cell ({}, {}) at chainage {:.1f} m stands at {:.3f} m, not above the land "
                                     "beside it ({:.3f} m), the bottom a breach there cuts down to: raise the crest "
                                     "(crest of the levee crossing it), or draw the levee line along the levee's top",
                                     i, j, g.s[i - 1] + s_.cell_length / 2, c.cell_bed(i, j), ground));
            }
        }
        // The breach takes the band's whole depth, from the river side to the land side.
        for (int i = b1; i <= b2; ++i)
            for (int j = j0; j <= j1; ++j) c.kekkai_cell[c.cell(i, j)] = 1;
        c.shitei_cell[c.cell(ti, tj)] = 1;
        // the flood's reach at the trigger is checked on the hydrograph the case ends with
        if (!(slope_ > 0))
            fail(fmt::format("the channel bed does not fall downstream (slope {:.6f} from the grid's first to its last "
                             "node column): the flood level at the trigger is that of uniform flow. Check that the "
                             "centreline {} runs downstream, or give bed_level and bed_slope",
                             slope_, s_.centreline_name));
        // Width at the middle of the trigger column, roughness, slope and mean bed are what the
        // uniform-flow level needs besides the discharge. ti counts cells from 1, so its upstream
        // node column is ti - 1.
        c.trigger_reach = TriggerReach{s_.width_at(g.s[ti - 1] + s_.cell_length / 2), s_.manning, slope_, channel_bed_[ti]};
    }

    void zones(CaseSpec& c) const {
        // Zones are applied in the order of the description, so where two set the same attribute
        // the later one wins.
        each_table("zones", {"attribute", "polygons", "raster", "field", "value", "where"}, [&](const Keys& k, const toml::table&, int) {
            const std::string& where = k.where();
            const std::string name = k.required_text("attribute", "the cell attribute the zone sets");
            auto* integers = c.integer_attribute(name);
            // Elevation is not looked up, so a zone naming it is refused. The bed slope and the
            // breach levels have already been derived from the elevations by now.
            auto* reals = name == "Elevation" ? nullptr : c.real_attribute(name);
            if (!integers && !reals) fail(fmt::format("{}: \"{}\" is not a cell attribute", where, name));
            if (name == "eta_kiban_cell") c.use_fixed_levels();
            const auto set = [&](int i, int j, double v, const std::string& source) {
                if (integers) {
                    // A fraction is refused rather than cut off. The bound lies below the int32
                    // limit of 2147483647, so the cast cannot overflow; NaN fails the first
                    // comparison and infinity the second.
                    if (v != std::floor(v) || std::abs(v) > 2e9)
                        fail(fmt::format("{}: {} gives \"{}\" the value {}, not a whole number", where, source, name, v));
                    (*integers)[c.cell(i, j)] = static_cast<int32_t>(v);
                } else {
                    (*reals)[c.cell(i, j)] = v;
                }
            };
            // The mean of the four corner nodes. This one point decides for the whole cell, so a
            // polygon that covers part of a cell without its centre leaves it unchanged.
            const auto centre = [&](int i, int j) {
                Point p{};
                for (auto [a, b] : {std::pair{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}}) {
                    p.x += c.x[c.node(a, b)] / 4;
                    p.y += c.y[c.node(a, b)] / 4;
                }
                return p;
            };
            // Equal answers mean that both keys or neither are given; exactly one is required.
            if (k.has("polygons") == k.has("raster"))
                fail(fmt::format("{} needs either polygons = \"<file>\" or raster = \"<file>\"", where));
            if (k.has("raster")) {
                const std::string f = k.text("raster", "");
                // The nodes' bounding box limits what is read from the raster; all cell centres
                // lie within it.
                const auto [x0, x1] = std::minmax_element(c.x.begin(), c.x.end());
                const auto [y0, y1] = std::minmax_element(c.y.begin(), c.y.end());
                const geo::Raster r = geo::read_raster(file(f), f, geo::Box{*x0, *y0, *x1, *y1});
                for (int j = 1; j <= c.ny(); ++j)
                    for (int i = 1; i <= c.nx(); ++i) {
                        const Point p = centre(i, j);
                        double v = 0;
                        // Cells outside the raster or over missing data keep the value they had,
                        // so a zone raster may cover part of the grid.
                        if (r.pixel(p.x, p.y, v) == geo::Raster::Status::ok) set(i, j, v, f);
                    }
                // Leaves this zone's callback only; each_table goes on with the next zone.
                return;
            }
            const std::string f = k.text("polygons", "");
            if (k.has("field") == k.has("value"))
                fail(fmt::format("{} needs either field = \"<name>\" (a value per polygon) or value = <number>", where));
            // The key that was not given is passed as its default, an empty field name or 0.0.
            const auto polygons = geo::read_polygons(file(f), f, k.text("where", ""), k.text("field", ""),
                                                     k.real("value", 0.0), dem_.crs);
            // There is no break after a hit, so where polygons overlap the last one containing the
            // centre decides.
            for (int j = 1; j <= c.ny(); ++j)
                for (int i = 1; i <= c.nx(); ++i)
                    for (const auto& poly : polygons)
                        if (poly.contains(centre(i, j))) set(i, j, poly.value, f);
        });
    }

    // A reference: the parsed description must outlive the builder, which it does in river_case.
    const toml::table& doc_;
    fs::path base_;
    Settings s_;
    // Only the window around the centreline, so sampling farther out counts as outside.
    geo::Raster dem_;
    Polyline centre_;
    std::vector<Levee> levees_;
    // Assigned once in run(), after the settings and levees are complete; the later steps read it
    // and do not change it.
    Layout layout_;
    double slope_ = 0;                 // fall of the channel bed per metre, first to last node column
    std::vector<double> channel_bed_;  // mean channel bed per cell column (1-based)
};

}  // namespace river_build

// The builder is a temporary used for one run, so nothing carries over from one case to the next.
CaseSpec river_case(const toml::table& doc, const std::filesystem::path& base_dir) {
    return river_build::Builder(doc, base_dir).run();
}

}  // namespace rivora::casebuild
