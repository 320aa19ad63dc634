// Flow boundary treatment: outflow, open sides, walls, obstacles, confluence openings and periodic ends;
// dry checks after advection; the minimum-depth reset; the end-of-step copies into the start-of-step fields.
// Keys: "jrep", "j_conf" with "i_t1", "i_t2", "j_t2"; cell flags obst, obst_node, "DistType"; hmin.
#include "hydro/boundary.hpp"

#include "core/cell_loop.hpp"
#include "core/periodic.hpp"

#include <algorithm>
#include <utility>

namespace rivora::hydro {
namespace {

bool periodic(const Model& m) { return periodic::active(m.on, m.grid.nx); }

bool dry(const Field2D<double>& hs, double hmin, int i, int j) { return hs(i, j) <= hmin; }

void zero_in_obstacles(const Model& m, Field2D<double>& f) {
    each_cell(m, [&](int i, int j) {
        if (m.attr.obst(i, j) == 1) f(i, j) = 0.0;
    });
}

// An edge loop: too short to be worth a parallel start.
void zero_ghost_rows(Field2D<double>& f) {
    const int nx = f.nx(), ny = f.ny();
    for (int i = 0; i <= nx + 1; ++i) f(i, 0) = f(i, ny + 1) = 0.0;
}

// Cell scalar: zero where dry or negative, with its derivative fields when it has them.
void dry_check_cells(const Model& m, Field2D<double>& f, Field2D<double>* fx, Field2D<double>* fy) {
    const double hmin = m.ref.hmin;
    const Field2D<double>& hs = m.flow.hs;
    each_cell(m, [&](int i, int j) {
        if (dry(hs, hmin, i, j) || f(i, j) < 0.0) {
            f(i, j) = 0.0;
            if (fx) (*fx)(i, j) = (*fy)(i, j) = 0.0;
        }
    });
}

void copy_cells(const Model& m, const Field2D<double>& from, Field2D<double>& to) {
    each_cell(m, [&](int i, int j) { to(i, j) = from(i, j); });
}

}  // namespace

namespace {

// n faces of a row: closed (0) where both end nodes, a[k] and b[k], are obstacle nodes.
// A row without such faces (most rows of most grids) is only read, not written back.
[[gnu::target_clones("avx2", "default")]] void close_between(const int32_t* a, const int32_t* b, double* f, int n) {
    int any = 0;
#pragma omp simd reduction(| : any)
    for (int k = 0; k < n; ++k) any |= (a[k] == 1) & (b[k] == 1);
    if (!any) return;
#pragma omp simd
    for (int k = 0; k < n; ++k) f[k] = (a[k] == 1 && b[k] == 1) ? 0.0 : f[k];
}

}  // namespace

namespace {

// u-face field, before the obstacles close: periodic ends, or the downstream end and the open sides.
void u_edges(const Model& m, Field2D<double>& f) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const Attributes& a = m.attr;
    if (m.on.periodic()) {
        periodic::copy_rows(f, 1, ny, false);
        return;
    }
    // zero-gradient outflow that admits no inflow at the downstream end (edge loops like this one are
    // too short to be worth a parallel start)
    for (int j = 1; j <= ny; ++j) f(nx, j) = std::max(0.0, f(nx - 1, j));
    // no shear at an open side cell: its two faces take the next row's values (in this order); the
    // inflow faces i = 0 keep what the inflow distribution gave them
    if (ny >= 2) {
        for (int i = 1; i <= nx; ++i) {
            for (const auto& [side, inner] : {std::pair{1, 2}, std::pair{ny, ny - 1}}) {
                if (!a.open_side(i, side)) continue;
                if (i > 1) f(i - 1, side) = f(i - 1, inner);
                f(i, side) = f(i, inner);
            }
        }
    }
}

// u-face field, row j = 1..ny: the downstream end is open only through cells marked "DistType" = 1.
void u_end_face(const Model& m, Field2D<double>& f, int j) {
    if (m.attr.dist_type(m.grid.nx, j) == 0) f(m.grid.nx, j) = 0.0;
}

// u-face field, row j = 1..ny: closed along obstacles, then the downstream end.
void u_close_row(const Model& m, Field2D<double>& f, int j) {
    const int n = m.grid.nx + 1;
    close_between(row_span(m.attr.obst_node.row(j), 0, n), row_span(m.attr.obst_node.row(j - 1), 0, n),
                  row_span(f.row(j), 0, n), n);
    u_end_face(m, f, j);
}

// v-face field, before the obstacles close: periodic ends, or the last cell column and the open sides.
void v_edges(const Model& m, Field2D<double>& f) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const Attributes& a = m.attr;
    if (m.on.periodic()) {
        periodic::copy_rows(f, 1, ny - 1, false);
        return;
    }
    // the last cell column repeats the one before
    for (int j = 1; j <= ny; ++j) f(nx, j) = f(nx - 1, j);
    // open side faces take the inner value, but only as outflow
    for (int i = 1; i <= nx; ++i) {
        if (a.open_side(i, 1)) f(i, 0) = std::min(0.0, f(i, 1));
        if (a.open_side(i, ny)) f(i, ny) = std::max(0.0, f(i, ny - 1));
    }
}

// v-face field, line j = 0..ny: closed along obstacles.
void v_close_row(const Model& m, Field2D<double>& f, int j) {
    const int n = m.grid.nx;
    close_between(row_span(m.attr.obst_node.row(j), 0, n), row_span(m.attr.obst_node.row(j), 1, n),
                  row_span(f.row(j), 1, n), n);
}

// v-face field, after the obstacles: walls closed unless open ("DistType" = 1) or, for a lateral tributary,
// along its inflow edge.
void v_walls(const Model& m, Field2D<double>& f) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const Attributes& a = m.attr;
    const Tributary trib = m.on.tributary;
    const int i1 = m.cond.conf.i1, i2 = m.cond.conf.i2;
    for (int i = 1; i <= nx; ++i) {
        const bool inflow = i > i1 && i <= i2;
        bool close_low = false, close_high = false;
        if (!m.on.side_tributary()) {
            close_low = !a.open_side(i, 1);
            close_high = !a.open_side(i, ny);
        } else if (trib == Tributary::from_left) {
            close_low = true;
            close_high = !inflow;
        } else {
            close_low = !inflow;
            close_high = true;
        }
        if (close_low) f(i, 0) = 0.0;
        if (close_high) f(i, ny) = 0.0;
    }
}

}  // namespace

void BOUND_U(const Model& m, Field2D<double>& f) {
    u_edges(m, f);
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= m.grid.ny; ++j) u_close_row(m, f, j);
}

void BOUND_V(const Model& m, Field2D<double>& f) {
    v_edges(m, f);
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= m.grid.ny; ++j) v_close_row(m, f, j);
    v_walls(m, f);
}

void uv_periodic_row(const Model& m, Field2D<double>& f, Field2D<double>& qf, int j) {
    if (!m.on.periodic()) return;
    periodic::copy_row(f, j, false);
    periodic::copy_row(qf, j, false);
}

void uv_edges_without_obstacles(const Model& m, Field2D<double>& u, Field2D<double>& qu, Field2D<double>& v,
                                Field2D<double>& qv) {
    if (!m.on.periodic()) {
        u_edges(m, u);
        u_edges(m, qu);
        v_edges(m, v);
        v_edges(m, qv);
    }
    // without obstacle nodes no face closes: the rows keep their faces but for the downstream end
    for (int j = 1; j <= m.grid.ny; ++j) {
        u_end_face(m, u, j);
        u_end_face(m, qu, j);
    }
    v_walls(m, v);
    v_walls(m, qv);
}

bool any_obstacle_node(const Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    int any = 0;
#pragma omp parallel for schedule(static) reduction(| : any)
    for (int j = 0; j <= ny; ++j) {
        const Row<const int32_t> node = m.attr.obst_node.row(j);
        for (int i = 0; i <= nx; ++i) any |= node[i] == 1;
    }
    return any != 0;
}

void BOUND_UV(const Model& m, Field2D<double>& u, Field2D<double>& qu, Field2D<double>& v, Field2D<double>& qv) {
    const int ny = m.grid.ny;
#pragma omp single
    {
        u_edges(m, u);
        u_edges(m, qu);
        v_edges(m, v);
        v_edges(m, qv);
    }
#pragma omp for schedule(static)
    for (int j = 0; j <= ny; ++j) {
        if (j >= 1) {
            u_close_row(m, u, j);
            u_close_row(m, qu, j);
        }
        v_close_row(m, v, j);
        v_close_row(m, qv, j);
    }
#pragma omp single
    {
        v_walls(m, v);
        v_walls(m, qv);
    }
}

void BOUND_C(const Model& m, Field2D<double>& c) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    if (periodic(m)) periodic::copy_rows(c, 1, ny, true);
    if (!m.on.side_tributary()) {
        zero_ghost_rows(c);
    } else {
        // the ghost row on the tributary side is zero except along the tributary inflow
        const Confluence& t = m.cond.conf;
        const int row = t.j2 + t.a;
        for (int i = 0; i <= nx + 1; ++i)
            if (i <= t.i1 || i > t.i2) c(i, row) = 0.0;
    }
    zero_in_obstacles(m, c);
}

void BOUND_KE(const Model& m, Field2D<double>& tke, Field2D<double>& eps) {
    const int ny = m.grid.ny;
    for (auto* f : {&tke, &eps}) {
        if (periodic(m)) periodic::copy_rows(*f, 1, ny, true);
        zero_ghost_rows(*f);
        zero_in_obstacles(m, *f);
    }
}

void BOUND_H(const Model& m, Field2D<double>& hf, Field2D<double>& hs, const Field2D<double>& eta) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    if (periodic(m)) {
        periodic::copy_rows(hs, 1, ny, true);
        for (int j = 1; j <= ny; ++j)
            for (int i : {0, 1, nx - 1, nx, nx + 1}) hf(i, j) = hs(i, j) + eta(i, j);
    }
    for (int i = 0; i <= nx + 1; ++i) {  // the ghost rows: an edge loop
        hf(i, 0) = hf(i, 1);
        hf(i, ny + 1) = hf(i, ny);
    }
    const double hmin = m.ref.hmin;
    each_cell(m, [&](int i, int j) {
        if (m.attr.obst(i, j) == 1) hs(i, j) = hmin;
    });
}

void DRYCK_U(const Model& m, Field2D<double>& u, Field2D<double>& fx, Field2D<double>& fy) {
    const double hmin = m.ref.hmin;
    const Field2D<double>& hs = m.flow.hs;
    each_in(box::inner_ufaces(m.grid), [&](int i, int j) {
        if (dry_face_closes(dry(hs, hmin, i, j), dry(hs, hmin, i + 1, j), u(i, j))) u(i, j) = fx(i, j) = fy(i, j) = 0.0;
    });
}

void DRYCK_V(const Model& m, Field2D<double>& v, Field2D<double>& fx, Field2D<double>& fy) {
    const double hmin = m.ref.hmin;
    const Field2D<double>& hs = m.flow.hs;
    each_in(box::inner_vfaces(m.grid), [&](int i, int j) {
        if (dry_face_closes(dry(hs, hmin, i, j), dry(hs, hmin, i, j + 1), v(i, j))) v(i, j) = fx(i, j) = fy(i, j) = 0.0;
    });
}

void DRYCK_C(const Model& m, Field2D<double>& f, Field2D<double>& fx, Field2D<double>& fy) {
    dry_check_cells(m, f, &fx, &fy);
}

void DRYCK_C(const Model& m, Field2D<double>& f) { dry_check_cells(m, f, nullptr, nullptr); }

int NDR(Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const double hmin = m.ref.hmin;
    Flow& fl = m.flow;
    Field2D<int32_t>& reset = fl.dry_flag;
    const Field2D<double>& eta = m.bed.eta;
    // First the cells, each on its own; faces shared by two reset cells wait for the second pass.
    // The count is an integer sum, exact in any order, so it does not depend on the thread count.
    int ndry = 0;
#pragma omp parallel for schedule(static) reduction(+ : ndry)
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            const bool r = m.attr.obst(i, j) != 1 && dry(fl.hs, hmin, i, j);
            reset(i, j) = r ? 1 : 0;
            if (r) {
                fl.hs(i, j) = hmin;
                fl.h(i, j) = eta(i, j) + hmin;
                ++ndry;
            }
        }
    }
    if (ndry == 0) return 0;
    // Then the faces, each looking at its two cells (ghost cells are never reset).
    auto limit = [](double& f, int32_t reset_a, int32_t reset_b) {
        if (reset_a | reset_b) f = reset_face_limit(f, reset_a == 1, reset_b == 1);
    };
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j) {
        if (j >= 1)
            for (int i = 0; i <= nx; ++i) limit(fl.u(i, j), reset(i, j), reset(i + 1, j));
        for (int i = 1; i <= nx; ++i) limit(fl.v(i, j), reset(i, j), reset(i, j + 1));
    }
    return ndry;
}

void SHIFT_U(Flow& f) {
    each_in(Box{0, f.u.nx(), 1, f.u.ny()}, [&](int i, int j) { f.u_old(i, j) = f.u(i, j); });
}

void SHIFT_V(Flow& f) {
    each_in(Box{0, f.v.nx() + 1, 0, f.v.ny()}, [&](int i, int j) { f.v_old(i, j) = f.v(i, j); });
}

void SHIFT_C(const Model& m, Sediment& s) { copy_cells(m, s.c, s.c_old); }

void SHIFT_KE(const Model& m, const Field2D<double>& from, Field2D<double>& to) { copy_cells(m, from, to); }

void HSHIFT(const Model& m, Flow& f) { copy_cells(m, f.h, f.h_old); }

}  // namespace rivora::hydro
