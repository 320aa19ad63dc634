// Row<T>: one row of a field as the hot kernels read it, indexed by i. A plain pointer in release builds
// (the kernels compile to the same loops); in debug builds a view that knows the row's extent and stops
// with the index and the extent when a kernel reads or writes outside it.
// Reads no keys.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace rivora {

#ifdef NDEBUG

template <class T>
using Row = T*;

// A row over p[first..last] of which index 0 is p[0].
template <class T>
inline T* make_row(T* p, int /*first*/, int /*last*/) {
    return p;
}

#else

namespace detail {
[[noreturn]] inline void row_index_error(int i, int n, int first, int last) {
    std::fprintf(stderr, "Row index %d..%d outside (%d..%d)\n", i, i + n - 1, first, last);
    std::abort();
}
}  // namespace detail

// Indices first..last are in the row; p + i is element i.
template <class T>
class CheckedRow {
public:
    CheckedRow() = default;
    CheckedRow(T* p, int first, int last) : p_(p), first_(first), last_(last) {}
    // A row of non-const elements reads as a row of const ones.
    template <class U, class = std::enable_if_t<std::is_same_v<const U, T> && !std::is_same_v<U, T>>>
    CheckedRow(const CheckedRow<U>& r) : p_(r.p_), first_(r.first_), last_(r.last_) {}

    T& operator[](int i) const {
        check(i, 1);
        return p_[i];
    }
    // The same elements with index 0 at element k of this row.
    CheckedRow operator+(int k) const { return {p_ + k, first_ - k, last_ - k}; }
    // Elements i..i+n-1 as a pointer, checked.
    T* span(int i, int n) const {
        check(i, n);
        return p_ + i;
    }
    // Where index 0 of the row is (not checked: a row shifted past its start still has one).
    T* start() const { return p_; }

private:
    template <class U>
    friend class CheckedRow;
    void check(int i, int n) const {
        if (i < first_ || i + n - 1 > last_) detail::row_index_error(i, n, first_, last_);
    }
    T* p_ = nullptr;
    int first_ = 0, last_ = -1;
};

template <class T>
using Row = CheckedRow<T>;

template <class T>
inline Row<T> make_row(T* p, int first, int last) {
    return {p, first, last};
}

// Elements i..i+n-1 of a row as a pointer, checked in debug builds.
template <class T>
inline T* row_span(const CheckedRow<T>& r, int i, int n) {
    return r.span(i, n);
}
template <class T>
inline T* row_start(const CheckedRow<T>& r) {
    return r.start();
}

#endif

// Where index 0 of a row is, as a pointer.
template <class T>
inline T* row_start(T* p) {
    return p;
}

// The extent 0..last of the rows of a field, for a holder of row pointers (RowTable): kept in debug builds
// only, an empty member in release builds.
#ifdef NDEBUG
struct RowExtent {
    void set(int /*last*/) {}
    template <class T>
    T* row(T* p) const {
        return p;
    }
};
#else
struct RowExtent {
    int last = -1;
    void set(int l) { last = l; }
    template <class T>
    Row<T> row(T* p) const {
        return {p, 0, last};
    }
};
#endif

// Elements i..i+n-1 of a row (or of a plain buffer) as a pointer. (Always inlined: the hot kernels' loops
// then compile as with p + i written out.)
template <class T>
[[gnu::always_inline]] inline T* row_span(T* p, int i, int /*n*/) {
    return p + i;
}

}  // namespace rivora
