// Test inputs for cases built from terrain and lines: a valley along a centreline written as an ESRI ASCII grid
// (a channel, a levee ridge on one bank with its land behind it, a terrace on the other bank, the bed falling
// along the centreline), the centreline and a levee line as GeoJSON, and a case description over them.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/temp_dir.hpp"

namespace rivora::casebuild::testing {

struct XY {
    double x, y;
};

// Points of a polyline: a straight run of `before` m east from (0, 0), an arc of `radius` turning by `degrees`
// (positive: to the left), then a straight run of `after` m, every `step` m.
inline std::vector<XY> bend_line(double before, double radius, double degrees, double after, double step) {
    std::vector<XY> p;
    for (double s = 0; s < before; s += step) p.push_back({s, 0});
    const double turn = degrees * std::numbers::pi / 180, side = turn >= 0 ? 1.0 : -1.0;
    const int arcs = std::max(2, static_cast<int>(std::ceil(radius * std::abs(turn) / step)));
    for (int k = 0; k <= arcs; ++k) {
        const double a = turn * k / arcs;
        const XY q{before + radius * std::sin(std::abs(a)), side * radius * (1 - std::cos(a))};
        if (p.empty() || std::hypot(q.x - p.back().x, q.y - p.back().y) > 1e-9) p.push_back(q);
    }
    const XY end = p.back(), dir{std::cos(turn), std::sin(turn)};
    for (double s = step; s <= after + 1e-9; s += step) p.push_back({end.x + s * dir.x, end.y + s * dir.y});
    return p;
}

class Valley {
public:
    std::vector<XY> centre;
    double width = 20, depth = 1.0, slope = 0.002, top = 50;  // channel; bed at chainage 0 is top - depth
    int bank = 1;                                              // levee bank: +1 left, -1 right
    double levee_offset = 25, levee_height = 1.5, crest_half = 2, base_half = 6, terrace = 2.0;
    double pixel = 2, margin = 90;
    bool levee_in_dem = true;

    explicit Valley(std::vector<XY> line) : centre(std::move(line)) {}

    // Chainage and signed distance (left positive) of the nearest point of the centreline.
    std::pair<double, double> locate(double x, double y) const {
        double best = std::numeric_limits<double>::infinity(), s_best = 0, d_best = 0, s0 = 0;
        for (std::size_t k = 1; k < centre.size(); ++k) {
            const XY a = centre[k - 1], b = centre[k];
            const double ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
            const double t = std::clamp(((x - a.x) * ex + (y - a.y) * ey) / (len * len), 0.0, 1.0);
            const double px = a.x + t * ex, py = a.y + t * ey, dist = std::hypot(x - px, y - py);
            if (dist < best) {
                best = dist;
                s_best = s0 + t * len;
                d_best = ((x - a.x) * -ey + (y - a.y) * ex) / len;  // along the left normal
            }
            s0 += len;
        }
        return {s_best, d_best};
    }

    double ground(double x, double y) const {
        const auto [s, d] = locate(x, y);
        double z = top - slope * s;
        const double a = d * bank;  // distance towards the levee's bank
        if (std::abs(d) < width / 2) z -= depth;
        if (a < -(width / 2 + 4)) z += terrace;
        const double dl = std::abs(a - levee_offset);
        if (levee_in_dem && dl < base_half) z += levee_height * std::min(1.0, (base_half - dl) / (base_half - crest_half));
        return z;
    }

    // The line at `offset` m to the left of the centreline (normals averaged at the vertices).
    std::vector<XY> offset_line(double offset) const {
        std::vector<XY> out;
        for (std::size_t k = 0; k < centre.size(); ++k) {
            const XY a = centre[k == 0 ? 0 : k - 1], b = centre[std::min(k + 1, centre.size() - 1)];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            out.push_back({centre[k].x - offset * (b.y - a.y) / len, centre[k].y + offset * (b.x - a.x) / len});
        }
        return out;
    }

    // Writes dem.asc (covering the centreline with `margin` around it), centreline.geojson and levee.geojson.
    void write(const std::filesystem::path& dir, double no_data_x = NAN, double no_data_y = NAN) const {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const XY& p : centre) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        x0 = std::floor((x0 - margin) / pixel) * pixel;
        y0 = std::floor((y0 - margin) / pixel) * pixel;
        const int cols = static_cast<int>(std::ceil((x1 + margin - x0) / pixel));
        const int rows = static_cast<int>(std::ceil((y1 + margin - y0) / pixel));
        std::ofstream f(dir / "dem.asc");
        f << fmt::format("ncols {}\nnrows {}\nxllcorner {}\nyllcorner {}\ncellsize {}\nNODATA_value -9999\n", cols, rows,
                         x0, y0, pixel);
        for (int r = 0; r < rows; ++r) {
            const double y = y0 + (rows - r - 0.5) * pixel;
            for (int c = 0; c < cols; ++c) {
                const double x = x0 + (c + 0.5) * pixel;
                const bool hole = std::abs(x - no_data_x) < pixel && std::abs(y - no_data_y) < pixel;
                f << fmt::format("{:.4f} ", hole ? -9999.0 : ground(x, y));
            }
            f << "\n";
        }
        write_line(dir / "centreline.geojson", centre);
        write_line(dir / "levee.geojson", offset_line(bank * levee_offset));
    }

    static void write_line(const std::filesystem::path& file, const std::vector<XY>& p) {
        std::string coords;
        for (const XY& q : p) coords += fmt::format("{}[{:.6f}, {:.6f}]", coords.empty() ? "" : ", ", q.x, q.y);
        std::ofstream(file) << R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},)"
                            << R"( "geometry": {"type": "LineString", "coordinates": [)" << coords << "]}}]}\n";
    }

    // A description over the written files: the levee on its bank, land of `land` m behind it, the breach at
    // `breach` m, a flood rising to `peak` m3/s.
    std::string toml(double breach, double peak = 120.0, const std::string& more = "") const {
        const std::string side = bank > 0 ? "left" : "right", other = bank > 0 ? "right" : "left";
        return fmt::format(R"(preset = "river"
[river]
centreline = "centreline.geojson"
dem = "dem.asc"
cells_along = 30
width = {}
channel_cells = 4
{}_width = 70.0
{}_cells = 8
{}_width = 20.0
{}_cells = 2
levee_width = {}
{}
[[levees]]
file = "levee.geojson"
bank = "{}"
crest = "dem"
[breach]
chainage = {}
[hydrograph]
time = [0.0, 60.0, 600.0]
discharge = [20.0, {}, {}]
[conditions]
dt = 0.2
tuk = 300.0
)",
                           width, side, side, other, other, 2 * base_half, more, side, breach, peak, peak);
    }
};

}  // namespace rivora::casebuild::testing
