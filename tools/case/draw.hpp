// Drawing pieces shared by the PNG plots and maps: palettes, a cairo canvas with text and lines, a frame with the
// scales of its two axes, axes with readable ticks, and a colour bar.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rivora::casebuild::draw {

struct Rgb {
    double r, g, b;
};

// Perceptually even palette from dark blue through green to yellow, t in [0, 1].
Rgb sequential(double t);
// Blue below the middle, white at it, red above, t in [0, 1].
Rgb diverging(double t);

// Tick positions of a readable step (1, 2 or 5 times a power of ten) over [lo, hi].
std::vector<double> ticks(double lo, double hi, int wanted = 6);
std::string tick_text(double v);

class Canvas {
public:
    Canvas(int width, int height);  // white
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    cairo_t* cr() { return cr_; }

    void colour(const Rgb& c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
    // Text with its anchor at (x, y): ax, ay = 0 left/top, 0.5 centre, 1 right/bottom; rotated a quarter turn
    // counter-clockwise when `vertical`.
    void text(const std::string& s, double x, double y, double size, double ax, double ay, bool vertical = false);
    void line(double x0, double y0, double x1, double y1);
    // Written under a temporary name and renamed into place; throws std::runtime_error when it cannot be written.
    void save(const std::filesystem::path& png);

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// A rectangle of the canvas with the scales of its two axes.
struct Frame {
    double left, top, width, height;
    double x0, x1, y0, y1;  // data range
    double px(double x) const { return left + (x - x0) / (x1 - x0) * width; }
    double py(double y) const { return top + (y1 - y) / (y1 - y0) * height; }
};

// Frame, ticks and labels of both axes.
void axes(Canvas& c, const Frame& f, const std::string& xlabel, const std::string& ylabel);

// A vertical colour bar at (x, y), w x h pixels, for values lo (bottom) to hi (top), with ticks and `label`
// beside it.
void colour_bar(Canvas& c, double x, double y, double w, double h, double lo, double hi,
                const std::function<Rgb(double)>& palette, const std::string& label);

}  // namespace rivora::casebuild::draw
