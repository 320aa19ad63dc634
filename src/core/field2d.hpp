// Field2D: a 2-D field over the common index space (0..nx+1, 0..ny+1) of cells, nodes and faces.
// Storage is one contiguous vector, first index fastest: f(i, j) is data[j * (nx + 2) + i].
// Zero-filled at construction; bounds are checked in debug builds.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/row.hpp"

namespace rivora {

namespace detail {
[[noreturn]] inline void index_error(int i, int j, int nx, int ny) {
    std::fprintf(stderr, "Field2D index (%d, %d) outside (0..%d, 0..%d)\n", i, j, nx + 1, ny + 1);
    std::abort();
}

// A large field asks the system for huge pages where the system grants them on request: a field of a
// million cells then takes four page faults instead of two thousand, and its sweeps miss the address
// cache (TLB) far less. The contents are unchanged; a field never written still takes no memory.
inline void huge_pages(void* p, std::size_t bytes) {
    constexpr std::size_t page = 4096, huge = std::size_t{2} << 20;
    if (bytes < 2 * huge) return;
    const auto first = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(p) + bytes;
    madvise(reinterpret_cast<void*>(first), (end - first) / page * page, MADV_HUGEPAGE);  // advice only
}

// Storage that starts as zero pages from the system: a field that a run never writes (the sediment
// fields of a fixed-bed run, say) takes no memory, and a page first belongs to the thread that first
// writes it. Elements are zero-initialised by the allocation itself, not by a fill.
template <class T>
struct ZeroPages {
    using value_type = T;
    ZeroPages() = default;
    template <class U>
    ZeroPages(const ZeroPages<U>&) {}
    T* allocate(std::size_t n) {
        void* p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        huge_pages(p, n * sizeof(T));
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    template <class U>
    void construct(U*) {}  // value-initialised already (all bits zero)
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    bool operator==(const ZeroPages<U>&) const { return true; }
};
}  // namespace detail

// A cell (or face, or node) of the common index space.
struct Cell {
    int i, j;
    bool operator==(const Cell&) const = default;
};

template <class T>
class Field2D {
    static_assert(std::is_trivially_copyable_v<T>, "a field element must be zero when all its bits are");

public:
    Field2D() = default;
    Field2D(int nx, int ny) { allocate(nx, ny); }

    // (Re)allocate over (0..nx+1, 0..ny+1) and zero every element.
    void allocate(int nx, int ny) {
        nx_ = nx;
        ny_ = ny;
        data_ = Storage(static_cast<std::size_t>(nx + 2) * static_cast<std::size_t>(ny + 2));
    }

    T& operator()(int i, int j) { return data_[index(i, j)]; }
    const T& operator()(int i, int j) const { return data_[index(i, j)]; }
    // Row j, indexed by i = 0..nx+1 (checked in debug builds; a plain pointer, as &f(0, j), in release builds).
#ifdef NDEBUG
    Row<T> row(int j) { return &data_[index(0, j)]; }
    Row<const T> row(int j) const { return &data_[index(0, j)]; }
#else
    Row<T> row(int j) { return {&data_[index(0, j)], 0, nx_ + 1}; }
    Row<const T> row(int j) const { return {&data_[index(0, j)], 0, nx_ + 1}; }
#endif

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

    using Storage = std::vector<T, detail::ZeroPages<T>>;
    int nx_ = 0, ny_ = 0;
    Storage data_;
};

}  // namespace rivora
