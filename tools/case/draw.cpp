// Drawing pieces shared by the PNG plots and maps (cairo).
#include "case/draw.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace rivora::casebuild::draw {

// the palette sampled at nine points
Rgb sequential(double t) {
    static constexpr std::array<Rgb, 9> c{{{0.267, 0.005, 0.329},
                                           {0.282, 0.141, 0.458},
                                           {0.254, 0.265, 0.530},
                                           {0.207, 0.372, 0.553},
                                           {0.164, 0.471, 0.558},
                                           {0.128, 0.567, 0.551},
                                           {0.135, 0.659, 0.518},
                                           {0.478, 0.821, 0.318},
                                           {0.993, 0.906, 0.144}}};
    // Scales t to a position among the nine samples, 0 to 8. For t = 0.3 the position is 2.4, so
    // the colour lies 0.4 of the way from sample 2 to sample 3.
    t = std::clamp(t, 0.0, 1.0) * (c.size() - 1);
    // Capped at 7 because c[k + 1] is read below. At t = 1 the position is 8, so k = 7 and f = 1
    // give exactly the last sample.
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(t), c.size() - 2);
    const double f = t - k;
    return {c[k].r + f * (c[k + 1].r - c[k].r), c[k].g + f * (c[k + 1].g - c[k].g), c[k].b + f * (c[k + 1].b - c[k].b)};
}

Rgb diverging(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const Rgb lo{0.230, 0.299, 0.754}, mid{0.95, 0.95, 0.95}, hi{0.706, 0.016, 0.150};
    // Picks the half of the palette that holds t and stretches it to 0..1. t = 0.25 is halfway
    // from lo to mid, and t = 0.5 falls in the upper half with f = 0, which is exactly mid.
    const Rgb& a = t < 0.5 ? lo : mid;
    const Rgb& b = t < 0.5 ? mid : hi;
    const double f = t < 0.5 ? t * 2 : (t - 0.5) * 2;
    return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b)};
}

std::vector<double> ticks(double lo, double hi, int wanted) {
    // The negated test also catches NaN. An empty or reversed range gets one tick, which keeps
    // log10 below from a zero or negative argument.
    if (!(hi > lo)) return {lo};
    // The step is the smallest of 1, 2, 5 or 10 times mag that is not below raw. For 0 to 7 with 6
    // wanted, raw is 1.17 and mag 1, so the step is 2 and the ticks are 0, 2, 4 and 6; `wanted` is
    // a guide, not an exact count.
    const double raw = (hi - lo) / wanted, mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * mag >= raw) {
            step = f * mag;
            break;
        }
    std::vector<double> t;
    // The margins of 1e-9 steps keep a tick that rounding moves just outside lo or hi. Repeated
    // addition can also leave a tiny remainder at zero, which is set to 0 so that its label reads
    // "0".
    for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step)
        t.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return t;
}

// whole numbers in full (map coordinates such as 3900040), others in at most six digits
std::string tick_text(double v) {
    // The size limit sends huge values and infinities to the short form below.
    if (v == std::floor(v) && std::abs(v) < 1e15) return fmt::format("{:.0f}", v);
    return fmt::format("{:g}", v);
}

Canvas::Canvas(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr_(cairo_create(surface_)) {
    // A new image surface starts out black, so it is painted white. The font face chosen here
    // stays in force for all later text, which sets only its size.
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Canvas::text(const std::string& s, double x, double y, double size, double ax, double ay, bool vertical) {
    // Set before measuring, since the extents depend on it, and outside the save/restore pair, so
    // the size remains current after the call; axes() relies on that when it measures labels.
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    if (vertical) cairo_rotate(cr_, -M_PI / 2);
    // Cairo places text by its baseline, and 0.75 of the size serves as the text height. At size
    // 12, ay = 0 puts the baseline 9 below the anchor, 0.5 puts it 4.5 below and 1 puts it on the
    // anchor. After the rotation these offsets run along the turned text.
    cairo_move_to(cr_, -e.x_advance * ax, size * 0.75 * (1 - ay));
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_show_text(cr_, s.c_str());
    cairo_restore(cr_);
}

// Uses the colour and line width current in the context, so callers set them first.
void Canvas::line(double x0, double y0, double x1, double y1) {
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    cairo_stroke(cr_);
}

void Canvas::save(const std::filesystem::path& png) {
    const std::string part = png.string() + ".part";
    cairo_surface_flush(surface_);
    const cairo_status_t st = cairo_surface_write_to_png(surface_, part.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        // The rename is not reached on failure, so an earlier image under the real name stays as
        // it was.
        std::filesystem::remove(part);
        throw std::runtime_error(fmt::format("cannot write {}: {}", png.string(), cairo_status_to_string(st)));
    }
    std::filesystem::rename(part, png);
}

void axes(Canvas& c, const Frame& f, const std::string& xlabel, const std::string& ylabel) {
    cairo_t* cr = c.cr();
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, f.left, f.top, f.width, f.height);
    cairo_stroke(cr);
    for (double v : ticks(f.x0, f.x1)) {
        const double x = f.px(v);
        c.line(x, f.top + f.height, x, f.top + f.height + 5);
        c.text(tick_text(v), x, f.top + f.height + 8, 12, 0.5, 0);
    }
    double widest = 0;  // of the tick labels of the y axis: its label goes beyond them
    for (double v : ticks(f.y0, f.y1, 4)) {
        const double y = f.py(v);
        c.line(f.left - 5, y, f.left, y);
        c.text(tick_text(v), f.left - 8, y, 12, 1, 0.5);
        cairo_text_extents_t e;
        // Measured at size 12, which the text() call just above left set.
        cairo_text_extents(cr, tick_text(v).c_str(), &e);
        widest = std::max(widest, e.x_advance);
    }
    c.text(xlabel, f.left + f.width / 2, f.top + f.height + 26, 13, 0.5, 0);
    // The label sits 58 pixels left of the frame until the tick labels grow wider than 38. A
    // widest label of 60 moves it to 80 pixels.
    c.text(ylabel, std::min(f.left - 58, f.left - 8 - widest - 12), f.top + f.height / 2, 13, 0.5, 0.5, true);
}

void colour_bar(Canvas& c, double x, double y, double w, double h, double lo, double hi,
                const std::function<Rgb(double)>& palette, const std::string& label) {
    cairo_t* cr = c.cr();
    for (int q = 0; q < static_cast<int>(h); ++q) {
        // Rows run downwards while values rise upwards, hence the reversal. With h = 100 the top
        // row takes the palette at 0.995 and the bottom row at 0.005.
        c.colour(palette(1.0 - (q + 0.5) / h));
        // Slightly taller than the row spacing, so that neighbouring rows overlap and no gap shows
        // between them.
        cairo_rectangle(cr, x, y + q, w, 1.2);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x, y, w, h);
    cairo_stroke(cr);
    // Only the vertical scale of this frame is used; the 0 to 1 range in x is a filler. Going
    // through Frame puts hi at the top, in line with the colours.
    const Frame bar{x, y, w, h, 0, 1, lo, hi};
    for (double v : ticks(lo, hi, 5)) {
        c.line(x + w, bar.py(v), x + w + 4, bar.py(v));
        c.text(tick_text(v), x + w + 7, bar.py(v), 12, 0, 0.5);
    }
    c.text(label, x + w + 75, y + h / 2, 13, 0.5, 0.5, true);
}

}  // namespace rivora::casebuild::draw
