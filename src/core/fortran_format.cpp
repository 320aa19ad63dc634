// Fixed-column and list-directed console formatting.
// Fw.d and Iw right-align in w columns and fill the field with asterisks when the value does not fit.
#include "core/fortran_format.hpp"

#include <cmath>
#include <cstdio>
#include <fmt/format.h>

namespace rivora::fmtf {

namespace {
std::string fit(std::string s, int width) {
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}
}  // namespace

std::string F(double value, int width, int decimals) {
    if (std::isnan(value)) return fit("NaN", width);
    if (std::isinf(value)) return fit(value > 0 ? "Infinity" : "-Infinity", width);
    return fit(fmt::format("{:.{}f}", value, decimals), width);
}

std::string I(long long value, int width) { return fit(std::to_string(value), width); }

std::string A(std::string_view text, int width) {
    if (static_cast<int>(text.size()) >= width) return std::string(text.substr(0, static_cast<std::size_t>(width)));
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + std::string(text);
}

std::string item(double v) { return fmt::format("{}", v); }

}  // namespace rivora::fmtf
