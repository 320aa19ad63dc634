// Fixed console formats (Fw.d, Iw, Aw: right-aligned, asterisks on overflow) and
// list-directed lines (a leading blank, then the values separated by blanks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace rivora::fmtf {

std::string F(double value, int width, int decimals);
std::string I(long long value, int width);
std::string A(std::string_view text, int width);

// One list-directed item: text as it stands, integers and reals in the shortest exact form.
inline std::string item(std::string_view s) { return std::string(s); }
inline std::string item(const char* s) { return std::string(s); }
inline std::string item(const std::string& s) { return s; }
std::string item(double v);
template <class T>
    requires std::is_integral_v<T>
std::string item(T v) { return std::to_string(v); }

// " a b c": the line a list-directed write produces for the items a, b, c.
template <class... Ts>
std::string ld(const Ts&... values) {
    std::string line;
    ((line += ' ', line += item(values)), ...);
    return line;
}

}  // namespace rivora::fmtf
