// Advection of u, v and cell scalars (cubic-profile or upwind), periodic copy.
// Each point moves along the start-of-step velocity from old neighbour values; its derivatives move with it.
// Keys: "dt", "jrep"; cell flags obst_node, "DistType"; reads u_old, v_old, etmove, hs, xi_r, et_r.
#include "hydro/advection.hpp"

#include <algorithm>
#include <utility>

#include "core/box.hpp"
#include "core/periodic.hpp"
#include "core/stencil.hpp"

namespace rivora::hydro {
namespace {

// Advecting velocities (ua, va) of every updated point from velocity(i, j).
template <class Velocity>
void fill_velocities(Advection& w, Box r, Velocity velocity) {
#pragma omp parallel for schedule(static)
    for (int j = r.j0; j <= r.j1; ++j)
        for (int i = r.i0; i <= r.i1; ++i) {
            const auto [a, b] = velocity(i, j);
            w.ua(i, j) = a;
            w.va(i, j) = b;
        }
}

// u-face: its own u_old; the four v-faces around it, (i, j), (i+1, j), (i, j-1), (i+1, j-1) in this order,
// plus the mean eta-rate of the face's two end nodes.
void uface_velocities(Model& m, Box r) {
    const Field2D<double>&u0 = m.flow.u_old, &v0 = m.flow.v_old, &em = m.grid.etmove;
    fill_velocities(m.adv, r, [&](int i, int j) {
        return std::pair{u0(i, j),
                         0.25 * (v0(i, j) + v0(i + 1, j) + v0(i, j - 1) + v0(i + 1, j - 1)) +
                             0.5 * (em(i, j) + em(i, j - 1))};
    });
}

// v-face: the four u-faces around it; its own v_old plus the mean eta-rate of its two end nodes.
void vface_velocities(Model& m, Box r) {
    const Field2D<double>&u0 = m.flow.u_old, &v0 = m.flow.v_old, &em = m.grid.etmove;
    fill_velocities(m.adv, r, [&](int i, int j) {
        return std::pair{stencil::vface_from_ufaces(u0, i, j), v0(i, j) + 0.5 * (em(i, j) + em(i - 1, j))};
    });
}

// Cell: the means of its two u-faces and of its two v-faces.
void cell_velocities(Model& m, Box r) {
    const Field2D<double>&u0 = m.flow.u_old, &v0 = m.flow.v_old;
    fill_velocities(m.adv, r, [&](int i, int j) {
        return std::pair{stencil::cell_from_ufaces(u0, i, j), stencil::cell_from_vfaces(v0, i, j)};
    });
}

// One more line of advecting velocities on every side of the range, read only by the derivative
// correction: each end line repeats its neighbour; with mirror_va the eta-velocity of the end rows
// changes sign (cells against the side walls).
void extend_velocities(Advection& w, Box r, bool mirror_va) {
    for (int j = r.j0; j <= r.j1; ++j)
        for (Field2D<double>* a : {&w.ua, &w.va}) {
            (*a)(r.i0 - 1, j) = (*a)(r.i0, j);
            (*a)(r.i1 + 1, j) = (*a)(r.i1, j);
        }
    for (int i = r.i0; i <= r.i1; ++i) {
        w.ua(i, r.j0 - 1) = w.ua(i, r.j0);
        w.ua(i, r.j1 + 1) = w.ua(i, r.j1);
        w.va(i, r.j0 - 1) = mirror_va ? -w.va(i, r.j0) : w.va(i, r.j0);
        w.va(i, r.j1 + 1) = mirror_va ? -w.va(i, r.j1) : w.va(i, r.j1);
    }
}

using Velocities = void (*)(Model&, Box);

// Cubic-profile step over the range with the velocities that `velocities` puts in m.adv (extended, the
// eta-velocity mirrored at the end rows with mirror_va); then the new values are copied back and the
// derivatives corrected with the gradients of f0 (the start-of-step copy, distinct from f).
void cip_sweep(Model& m, Box r, Velocities velocities, bool mirror_va, Field2D<double>& f,
               const Field2D<double>& f0, Field2D<double>& fx, Field2D<double>& fy) {
    if (r.empty()) return;
    velocities(m, r);
    extend_velocities(m.adv, r, mirror_va);
    Advection& w = m.adv;
    const double dt = m.cond.dt, dxi = m.grid.dxi, det = m.grid.det;
#pragma omp parallel
    {
#pragma omp for schedule(static)
        for (int j = r.j0; j <= r.j1; ++j)
            for (int i = r.i0; i <= r.i1; ++i) {
                const double ua = w.ua(i, j), va = w.va(i, j);
                const int iu = i - upwind_sign(ua), ju = j - upwind_sign(va);
                const CipStencil s{f(i, j),  f(iu, j),  f(i, ju),  f(iu, ju), fx(i, j),
                                   fx(iu, j), fx(i, ju), fy(i, j), fy(iu, j), fy(i, ju)};
                const CipPoint p = cip_point(s, ua, va, dt, dxi, det);
                w.f_new(i, j) = p.f;
                w.fx_new(i, j) = p.fx;
                w.fy_new(i, j) = p.fy;
            }
#pragma omp for schedule(static) nowait
        for (int j = r.j0; j <= r.j1; ++j)
            for (int i = r.i0; i <= r.i1; ++i) {
                f(i, j) = w.f_new(i, j);
                const double g_xi = centred(f0(i + 1, j), f0(i - 1, j), dxi);
                const double g_eta = centred(f0(i, j + 1), f0(i, j - 1), det);
                fx(i, j) = deformed_derivative(w.fx_new(i, j), dt, centred(w.ua(i + 1, j), w.ua(i - 1, j), dxi),
                                               centred(w.va(i + 1, j), w.va(i - 1, j), dxi), g_xi, g_eta);
                fy(i, j) = deformed_derivative(w.fy_new(i, j), dt, centred(w.ua(i, j + 1), w.ua(i, j - 1), det),
                                               centred(w.va(i, j + 1), w.va(i, j - 1), det), g_xi, g_eta);
            }
    }
}

// Upwind step over the range with the velocities that `velocities` puts in m.adv; then, when given, the
// derivative fields by centred differences of the new field.
void upwind_sweep(Model& m, Box r, Velocities velocities, Field2D<double>& f, Field2D<double>* fx,
                  Field2D<double>* fy) {
    if (r.empty()) return;
    velocities(m, r);
    Advection& w = m.adv;
    const double dt = m.cond.dt, dxi = m.grid.dxi, det = m.grid.det;
#pragma omp parallel
    {
#pragma omp for schedule(static)
        for (int j = r.j0; j <= r.j1; ++j)
            for (int i = r.i0; i <= r.i1; ++i)
                w.f_new(i, j) = upwind_point(f(i, j), f(i - 1, j), f(i + 1, j), f(i, j - 1), f(i, j + 1), w.ua(i, j),
                                             w.va(i, j), dt, dxi, det);
        // without derivative fields the copy is the last loop: the region's end waits for it
#pragma omp for schedule(static) nowait
        for (int j = r.j0; j <= r.j1; ++j)
            for (int i = r.i0; i <= r.i1; ++i) f(i, j) = w.f_new(i, j);
        if (fx) {
#pragma omp barrier
#pragma omp for schedule(static) nowait
            for (int j = r.j0; j <= r.j1; ++j)
                for (int i = r.i0; i <= r.i1; ++i) {
                    (*fx)(i, j) = centred(f(i + 1, j), f(i - 1, j), dxi);
                    (*fy)(i, j) = centred(f(i, j + 1), f(i, j - 1), det);
                }
        }
    }
}

// Adds to fx over xr and to fy over yr the centred change of f since the start of the step (f0); where
// zero_x(i, j) or zero_y(i, j) holds, that derivative is set to 0 instead. Then the periodic copy.
template <class ZeroX, class ZeroY>
void add_change(const Model& m, const Field2D<double>& f, const Field2D<double>& f0, Field2D<double>& fx,
                Field2D<double>& fy, Box xr, Box yr, ZeroX zero_x, ZeroY zero_y) {
    const double dxi = m.grid.dxi, det = m.grid.det;
    const Box all{std::min(xr.i0, yr.i0), std::max(xr.i1, yr.i1), std::min(xr.j0, yr.j0),
                         std::max(xr.j1, yr.j1)};
#pragma omp parallel for schedule(static)
    for (int j = all.j0; j <= all.j1; ++j)
        for (int i = all.i0; i <= all.i1; ++i) {
            if (xr.has(i, j))
                fx(i, j) = zero_x(i, j) ? 0.0
                                        : fx(i, j) + centred_change(f(i + 1, j), f(i - 1, j), f0(i + 1, j),
                                                                    f0(i - 1, j), dxi);
            if (yr.has(i, j))
                fy(i, j) = zero_y(i, j) ? 0.0
                                        : fy(i, j) + centred_change(f(i, j + 1), f(i, j - 1), f0(i, j + 1),
                                                                    f0(i, j - 1), det);
        }
    if (m.on.periodic()) {
        PERI_COPY(fx);
        PERI_COPY(fy);
    }
}

constexpr auto never = [](int, int) { return false; };

}  // namespace

void DCIP_U(const Model& m, const Field2D<double>& u, const Field2D<double>& u0, Field2D<double>& fx,
            Field2D<double>& fy, bool before_upwind) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const Field2D<int32_t>& on = m.attr.obst_node;
    // only the last inner column outlives an upwind step: the open outflow faces copy it
    const int first = before_upwind && !m.on.periodic() ? nx - 1 : 1;
    // across a face along an obstacle (both end nodes obstacle nodes) the derivative is 0
    add_change(m, u, u0, fx, fy, {first, nx - 1, 1, ny}, {first, nx - 1, 2, ny - 1}, never,
               [&](int i, int j) { return on(i, j) == 1 && on(i, j - 1) == 1; });
    // open downstream cells: the outflow face carries the derivatives of the face before it
    for (int j = 1; j <= ny; ++j)
        if (m.attr.dist_type(nx, j) == 1) {
            fx(nx, j) = fx(nx - 1, j);
            fy(nx, j) = fy(nx - 1, j);
        }
}

void DCIP_V(const Model& m, const Field2D<double>& v, const Field2D<double>& v0, Field2D<double>& fx,
            Field2D<double>& fy, bool before_upwind) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const Field2D<int32_t>& on = m.attr.obst_node;
    const auto along_obstacle = [&](int i, int j) { return on(i, j) == 1 && on(i - 1, j) == 1; };
    if (before_upwind && !m.on.periodic()) {
        // only the first and last inner lines outlive an upwind step: the open side faces copy them
        for (int j = 1; j <= ny - 1; j += std::max(1, ny - 2))
            add_change(m, v, v0, fx, fy, {2, nx - 1, j, j}, {1, nx, j, j}, along_obstacle, never);
    } else {
        add_change(m, v, v0, fx, fy, {2, nx - 1, 1, ny - 1}, {1, nx, 1, ny - 1}, along_obstacle, never);
    }
    // open side cells: the outer face carries the derivatives of the face inside it
    for (int i = 1; i <= nx; ++i) {
        if (m.attr.open_side(i, 1)) {
            fx(i, 0) = fx(i, 1);
            fy(i, 0) = fy(i, 1);
        }
        if (m.attr.open_side(i, ny)) {
            fx(i, ny) = fx(i, ny - 1);
            fy(i, ny) = fy(i, ny - 1);
        }
    }
}

void DCIP_C(const Model& m, const Field2D<double>& f, const Field2D<double>& f0, Field2D<double>& fx,
            Field2D<double>& fy) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    add_change(m, f, f0, fx, fy, {2, nx - 1, 1, ny}, {1, nx, 2, ny - 1}, never, never);
}

void CIP_U(Model& m, Field2D<double>& u, Field2D<double>& gux, Field2D<double>& guy) {
    cip_sweep(m, box::inner_ufaces(m.grid), uface_velocities, false, u, m.flow.u_old, gux, guy);
}

void CIP_V(Model& m, Field2D<double>& v, Field2D<double>& gvx, Field2D<double>& gvy) {
    cip_sweep(m, box::inner_vfaces(m.grid), vface_velocities, false, v, m.flow.v_old, gvx, gvy);
}

void CIP_C(Model& m, Field2D<double>& f, const Field2D<double>& f_old, Field2D<double>& fx, Field2D<double>& fy) {
    cip_sweep(m, box::cells(m.grid), cell_velocities, true, f, f_old, fx, fy);
}

void UPW_U(Model& m, Field2D<double>& u, Field2D<double>& gux, Field2D<double>& guy) {
    upwind_sweep(m, box::inner_ufaces(m.grid), uface_velocities, u, &gux, &guy);
}

void UPW_V(Model& m, Field2D<double>& v, Field2D<double>& gvx, Field2D<double>& gvy) {
    upwind_sweep(m, box::inner_vfaces(m.grid), vface_velocities, v, &gvx, &gvy);
}

void UPW_C(Model& m, Field2D<double>& f, Field2D<double>& fx, Field2D<double>& fy) {
    upwind_sweep(m, box::cells(m.grid), cell_velocities, f, &fx, &fy);
}

void UPW_C(Model& m, Field2D<double>& f) { upwind_sweep(m, box::cells(m.grid), cell_velocities, f, nullptr, nullptr); }

void PERI_COPY(Field2D<double>& f) { periodic::copy_rows(f, 1, f.ny(), false); }

}  // namespace rivora::hydro
