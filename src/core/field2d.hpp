// Field2D: a 2-D field over the common index space (0..nx+1, 0..ny+1) of cells, nodes and faces.
// Storage is one contiguous vector, first index fastest: f(i, j) is data[j * (nx + 2) + i].
// Zero-filled at construction; bounds are checked in debug builds.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace rivora {

namespace detail {
[[noreturn]] inline void index_error(int i, int j, int nx, int ny) {
    std::fprintf(stderr, "Field2D index (%d, %d) outside (0..%d, 0..%d)\n", i, j, nx + 1, ny + 1);
    std::abort();
}
}  // namespace detail

template <class T>
class Field2D {
public:
    Field2D() = default;
    Field2D(int nx, int ny) { allocate(nx, ny); }

    // (Re)allocate over (0..nx+1, 0..ny+1) and zero every element.
    void allocate(int nx, int ny) {
        nx_ = nx;
        ny_ = ny;
        data_.assign(static_cast<std::size_t>(nx + 2) * static_cast<std::size_t>(ny + 2), T{});
    }

    T& operator()(int i, int j) { return data_[index(i, j)]; }
    const T& operator()(int i, int j) const { return data_[index(i, j)]; }

    void fill(T value) { data_.assign(data_.size(), value); }

    int nx() const { return nx_; }
    int ny() const { return ny_; }
    std::size_t size() const { return data_.size(); }
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }

    bool operator==(const Field2D&) const = default;

private:
    std::size_t index(int i, int j) const {
#ifndef NDEBUG
        if (i < 0 || j < 0 || i > nx_ + 1 || j > ny_ + 1) detail::index_error(i, j, nx_, ny_);
#endif
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_ + 2) + static_cast<std::size_t>(i);
    }

    int nx_ = 0, ny_ = 0;
    std::vector<T> data_;
};

}  // namespace rivora
