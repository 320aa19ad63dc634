// Grid metrics: segment lengths, metrics of the (x, y) -> (xi, eta) transform at cells, nodes and faces, cell areas.
// x, y are differenced over nodes; the metrics invert that 2x2 matrix; alpha is the contravariant metric tensor at
// faces, beta the grid's Christoffel symbols (curvature terms), formed from the face metrics next to an abrupt jump in
// cell length. Keys: "jrep" (periodic ghost Jacobian).
#include "geometry/gcoefs.hpp"

#include <algorithm>
#include <cmath>

#include "core/cell_loop.hpp"
#include "core/periodic.hpp"

namespace rivora::geometry {

namespace {

constexpr double min_segment = 0.001;  // shortest segment length, m: keeps xi_r and et_r finite

// Length of a vector, floored like the segments so that a collapsed edge gives an angle term of 0.
inline double length(double dx, double dy) { return std::max(std::sqrt(dx * dx + dy * dy), min_segment); }

double segment(const Grid& g, int i0, int j0, int i1, int j1) {
    return length(g.x(i1, j1) - g.x(i0, j0), g.y(i1, j1) - g.y(i0, j0));
}

using Inverse = InverseMetrics;

// Metrics of the inverse transform from the derivatives of x, y by xi, eta.
inline Inverse invert(double x_xi, double x_et, double y_xi, double y_et) {
    const double sj = 1.0 / (x_xi * y_et - x_et * y_xi);
    return {y_et * sj, -x_et * sj, -y_xi * sj, x_xi * sj, sj};
}

// eta-derivative at u-face (i, j) of a cell field, from the cell pairs (i, i+1) of the rows around j.
inline double d_eta_at_u(const Field2D<double>& f, int i, int j, int ny, double det) {
    if (ny < 2) return 0.0;
    if (j == 1) return (f(i, 2) + f(i + 1, 2) - f(i, 1) - f(i + 1, 1)) / (2.0 * det);
    if (j == ny) return (f(i, ny) + f(i + 1, ny) - f(i, ny - 1) - f(i + 1, ny - 1)) / (2.0 * det);
    return (f(i, j + 1) + f(i + 1, j + 1) - f(i, j - 1) - f(i + 1, j - 1)) / (4.0 * det);
}

// xi-derivative at v-face (i, j) of a cell field, from the cell pairs (j, j+1) of the columns around i.
inline double d_xi_at_v(const Field2D<double>& f, int i, int j, int nx, double dxi) {
    if (nx < 2) return 0.0;
    if (i == 1) return (f(2, j) + f(2, j + 1) - f(1, j) - f(1, j + 1)) / (2.0 * dxi);
    if (i == nx) return (f(nx, j) + f(nx, j + 1) - f(nx - 1, j) - f(nx - 1, j + 1)) / (2.0 * dxi);
    return (f(i + 1, j) + f(i + 1, j + 1) - f(i - 1, j) - f(i - 1, j + 1)) / (4.0 * dxi);
}

// Length of cell (i, j) along i and across j: the mean of its two edges in that direction.
inline double length_along_i(const Metrics& mt, int i, int j) { return 0.5 * (mt.ds(i, j - 1) + mt.ds(i, j)); }
inline double length_along_j(const Metrics& mt, int i, int j) { return 0.5 * (mt.dn(i - 1, j) + mt.dn(i, j)); }
inline double length_ratio(double a, double b) { return std::max(a, b) / std::min(a, b); }

// Whether the face k between cells k and k+1 (of n along the direction across it) has an abrupt jump in cell
// length within the cells k-1 .. k+2 that its curvature terms reach through the neighbouring faces: two
// neighbours there differ more than safe_cell_jump times. `len`(a) is the length of cell a across the face.
template <class Length>
bool spans_jump(Length len, int k, int n) {
    for (int a = std::max(k - 1, 1); a <= std::min(k + 1, n - 1); ++a)
        if (length_ratio(len(a), len(a + 1)) > safe_cell_jump) return true;
    return false;
}

// The gradients of xi and eta at the face between cells (i, j) and (k, l): the means of the two cells'.
struct FaceGradients {
    double xx, xy, ex, ey;
};
FaceGradients face_gradients(const Metrics& mt, int i, int j, int k, int l) {
    return {0.5 * (mt.xi_x(i, j) + mt.xi_x(k, l)), 0.5 * (mt.xi_y(i, j) + mt.xi_y(k, l)),
            0.5 * (mt.et_x(i, j) + mt.et_x(k, l)), 0.5 * (mt.et_y(i, j) + mt.et_y(k, l))};
}

// A gradient (grad xi or grad eta: the metrics xi_x, xi_y or et_x, et_y) at a cell or a face.
struct Grad {
    double x, y;
};
inline Grad mean(Grad a, Grad b) { return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)}; }

// The grid's tangent vectors (x_xi, y_xi) and (x_et, y_et) at a face: the inverse of its metric matrix. False
// where that matrix is singular.
struct Tangents {
    double x_xi, y_xi, x_et, y_et;
};
inline bool tangents(double xx, double xy, double ex, double ey, Tangents& t) {
    const double d = xx * ey - xy * ex;
    if (!(std::abs(d) > 0.0) || !std::isfinite(d)) return false;
    t = {ey / d, -ex / d, -xy / d, xx / d};
    return true;
}

// Near an abrupt jump the curvature terms that differentiate across the face are taken from the face metrics:
// the Christoffel symbol  grad(a) . d2x/(db dc)  is written  -(dx/db) . d(grad a)/dc, with dx/db the face's
// tangent (the inverse of its metrics) and d(grad a)/dc a difference of the metrics of the neighbouring faces of
// the same kind, one spacing away (beyond the grid edge, the edge cell's own metrics). Where the grid is smooth
// the two forms agree. Where the cell length jumps, a face's metrics are the mean of its two cells', so the
// contravariant velocity of a uniform flow changes from face to face by half the cell-to-cell change on either
// side of the jump, and the advection carries it between exactly these faces, from the upstream one. So the
// coefficient of the squared normal component (beta(1) at u-faces, beta(6) at v-faces) takes the difference
// towards the upstream face, one for each direction of flow, which balances the transport of a uniform flow
// exactly; the cell form puts the whole change on the jump face, weighted by the mean metric: (r^2 - 1)/(2r)
// against (r - 1)/(r + 1) per spacing for a ratio r (3.6 times as much at r = 5), and nothing on the faces
// beside it. The coefficient of the product of the two components (beta(2), beta(5)) takes the centred difference.
//
// Face k lies between cells k and k+1 of the n cells along the grid line across it; `len`(a) is the length of
// cell a across the face, `grad`(a) its gradient of the coordinate across the face (grad xi for a u-face, grad
// eta for a v-face); (xx, xy, ex, ey) are the face's metrics. Where the face spans no jump or its metrics are
// singular, the coefficients keep the cell form (`back` a copy of `forward`).
template <class Length, class GradAt>
void across_jump(Length len, GradAt grad, int k, int n, double xx, double xy, double ex, double ey, double spacing,
                 bool v_face, double& forward, double& back, double& product) {
    back = forward;
    Tangents t;
    if (!spans_jump(len, k, n) || !tangents(xx, xy, ex, ey, t)) return;
    const Grad below = k > 1 ? mean(grad(k - 1), grad(k)) : grad(k);
    const Grad here = mean(grad(k), grad(k + 1));
    const Grad above = k + 2 <= n ? mean(grad(k + 1), grad(k + 2)) : grad(k + 1);
    // the tangent along the face's normal and the other one, against a change of the gradient
    const auto normal = [&](double dx, double dy) {
        return v_face ? t.x_et * dx + t.y_et * dy : t.x_xi * dx + t.y_xi * dy;
    };
    const auto other = [&](double dx, double dy) {
        return v_face ? t.x_xi * dx + t.y_xi * dy : t.x_et * dx + t.y_et * dy;
    };
    forward = -normal(here.x - below.x, here.y - below.y) / spacing;
    back = -normal(above.x - here.x, above.y - here.y) / spacing;
    product = -2.0 * other(above.x - below.x, above.y - below.y) / (2.0 * spacing);
}

void segments(Model& m) {
    const Grid& g = m.grid;
    Metrics& mt = m.met;
    const int nx = g.nx, ny = g.ny;

    // along xi: the node lines' segments i-1..i
    each_in(Box{1, nx, 0, ny}, [&](int i, int j) {
        mt.ds(i, j) = segment(g, i - 1, j, i, j);
        mt.xi_r(i, j) = g.dxi / mt.ds(i, j);
    });
    each_in(box::inner_ufaces(g), [&](int i, int j) {
        mt.xi_r_up(i, j) = 0.25 * (mt.xi_r(i, j) + mt.xi_r(i, j - 1) + mt.xi_r(i + 1, j) + mt.xi_r(i + 1, j - 1));
    });

    for (int j = 1; j <= ny; ++j) {
        mt.xi_r_up(0, j) = 0.5 * (mt.xi_r(1, j) + mt.xi_r(1, j - 1));
        mt.xi_r_up(nx, j) = 0.5 * (mt.xi_r(nx, j) + mt.xi_r(nx, j - 1));
    }
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx - 1; ++i)
            mt.ds_up(i, j) = 0.25 * (mt.ds(i, j) + mt.ds(i + 1, j) + mt.ds(i, j - 1) + mt.ds(i + 1, j - 1));
        mt.ds_up(0, j) = 0.5 * mt.ds_up(1, j);
        mt.ds_up(nx, j) = 0.5 * mt.ds_up(nx - 1, j);
    }

    // along eta: the node columns' segments j-1..j
    each_in(Box{0, nx, 1, ny}, [&](int i, int j) {
        mt.dn(i, j) = segment(g, i, j - 1, i, j);
        mt.et_r(i, j) = g.det / mt.dn(i, j);
    });
    each_in(box::inner_vfaces(g), [&](int i, int j) {
        mt.et_r_vp(i, j) = 0.25 * (mt.et_r(i, j) + mt.et_r(i - 1, j) + mt.et_r(i, j + 1) + mt.et_r(i - 1, j + 1));
        mt.dn_vp(i, j) = 0.25 * (mt.dn(i, j) + mt.dn(i, j + 1) + mt.dn(i - 1, j) + mt.dn(i - 1, j + 1));
    });
    for (int i = 1; i <= nx; ++i) {
        mt.et_r_vp(i, 0) = 0.5 * (mt.et_r(i, 1) + mt.et_r(i - 1, 1));
        mt.et_r_vp(i, ny) = 0.5 * (mt.et_r(i, ny) + mt.et_r(i - 1, ny));
        mt.dn_vp(i, 0) = 0.5 * mt.dn_vp(i, 1);
        mt.dn_vp(i, ny) = 0.5 * mt.dn_vp(i, ny - 1);
    }
}

// Differences of a node field across cell (i, j): along xi (downstream edge minus upstream edge) and along
// eta (left-bank edge minus right-bank edge), each the sum over the two edges.
struct CellDiff {
    double xi, et;
};
inline CellDiff across_cell(const Field2D<double>& f, int i, int j) {
    return {f(i, j) + f(i, j - 1) - f(i - 1, j) - f(i - 1, j - 1),
            f(i, j) + f(i - 1, j) - f(i, j - 1) - f(i - 1, j - 1)};
}

// Derivatives of a node field at node (i, j): centred between the neighbours, one-sided at the grid edges.
inline double node_d_xi(const Field2D<double>& f, int i, int j, int nx, double dxi) {
    if (i == 0) return (f(1, j) - f(0, j)) / dxi;
    if (i == nx) return (f(nx, j) - f(nx - 1, j)) / dxi;
    return (f(i + 1, j) - f(i - 1, j)) / (2.0 * dxi);
}
inline double node_d_et(const Field2D<double>& f, int i, int j, int ny, double det) {
    if (j == 0) return (f(i, 1) - f(i, 0)) / det;
    if (j == ny) return (f(i, ny) - f(i, ny - 1)) / det;
    return (f(i, j + 1) - f(i, j - 1)) / (2.0 * det);
}

// The derivatives of x and y by xi and eta at the cells, which the face coefficients difference.
struct CellTangents {
    Field2D<double> x_xi, x_et, y_xi, y_et;
};

void cell_metrics(Model& m, CellTangents& tg) {
    const Grid& g = m.grid;
    Metrics& mt = m.met;
    const int nx = g.nx, ny = g.ny;

    each_cell(g, [&](int i, int j) {
        const CellDiff dx = across_cell(g.x, i, j), dy = across_cell(g.y, i, j);
        const double x_xi = dx.xi / (2.0 * g.dxi), x_et = dx.et / (2.0 * g.det);
        const double y_xi = dy.xi / (2.0 * g.dxi), y_et = dy.et / (2.0 * g.det);
        const Inverse r = invert(x_xi, x_et, y_xi, y_et);
        tg.x_xi(i, j) = x_xi;
        tg.x_et(i, j) = x_et;
        tg.y_xi(i, j) = y_xi;
        tg.y_et(i, j) = y_et;
        mt.xi_x(i, j) = r.xi_x;
        mt.xi_y(i, j) = r.xi_y;
        mt.et_x(i, j) = r.et_x;
        mt.et_y(i, j) = r.et_y;
        mt.sj(i, j) = r.sj;
        mt.area(i, j) = g.dxi * g.det / r.sj;
        // angle between the mean xi edge (a, c) and the mean eta edge (b, d)
        const double a = 0.5 * dx.xi, b = 0.5 * dx.et, c = 0.5 * dy.xi, d = 0.5 * dy.et;
        mt.cos_cell(i, j) = (a * b + c * d) / (length(a, c) * length(b, d));
    });

    // Ghost ring of the Jacobian: the repeated column of a periodic channel, else the neighbour.
    const bool periodic = periodic::active(m.on, nx);
    for (int j = 1; j <= ny; ++j) {
        mt.sj(0, j) = periodic ? mt.sj(nx - 3, j) : mt.sj(1, j);
        mt.sj(nx + 1, j) = periodic ? mt.sj(4, j) : mt.sj(nx, j);
    }
    for (int i = 0; i <= nx + 1; ++i) {
        mt.sj(i, 0) = mt.sj(i, 1);
        mt.sj(i, ny + 1) = mt.sj(i, ny);
    }
}

void face_coefficients(Model& m, const CellTangents& tg) {
    const Grid& g = m.grid;
    Metrics& mt = m.met;
    const int nx = g.nx, ny = g.ny;
    const auto& x = g.x;
    const auto& y = g.y;
    const double dxi = g.dxi, det = g.det;

    // u-faces: between cells (i, j) and (i+1, j); also the face angle sin_up
    each_in(box::inner_ufaces(g), [&](int i, int j) {
        const auto [xx, xy, ex, ey] = face_gradients(mt, i, j, i + 1, j);
        mt.xi_x_up(i, j) = xx;
        mt.xi_y_up(i, j) = xy;
        mt.et_x_up(i, j) = ex;
        mt.et_y_up(i, j) = ey;
        mt.alpha[0](i, j) = xx * xx + xy * xy;
        mt.alpha[1](i, j) = xx * ex + xy * ey;

        const double x_xx = (tg.x_xi(i + 1, j) - tg.x_xi(i, j)) / dxi;
        const double y_xx = (tg.y_xi(i + 1, j) - tg.y_xi(i, j)) / dxi;
        const double x_xe = (tg.x_et(i + 1, j) - tg.x_et(i, j)) / dxi;
        const double y_xe = (tg.y_et(i + 1, j) - tg.y_et(i, j)) / dxi;
        const double x_ee = d_eta_at_u(tg.x_et, i, j, ny, det);
        const double y_ee = d_eta_at_u(tg.y_et, i, j, ny, det);
        mt.beta[0](i, j) = xx * x_xx + xy * y_xx;
        mt.beta[1](i, j) = 2.0 * (xx * x_xe + xy * y_xe);
        mt.beta[2](i, j) = xx * x_ee + xy * y_ee;
        across_jump([&](int a) { return length_along_i(mt, a, j); },
                    [&](int a) { return Grad{mt.xi_x(a, j), mt.xi_y(a, j)}; }, i, nx, xx, xy, ex, ey, dxi, false,
                    mt.beta[0](i, j), mt.beta_back[0](i, j), mt.beta[1](i, j));

        // edge of the face against the line joining the centres of its two cells
        const double gx = 0.25 * (x(i + 1, j) + x(i + 1, j - 1) - x(i - 1, j) - x(i - 1, j - 1));
        const double gy = 0.25 * (y(i + 1, j) + y(i + 1, j - 1) - y(i - 1, j) - y(i - 1, j - 1));
        const double fx = x(i, j) - x(i, j - 1);
        const double fy = y(i, j) - y(i, j - 1);
        mt.sin_up(i, j) = (gx * fy - fx * gy) / (length(gx, gy) * length(fx, fy));
    });

    // v-faces: between cells (i, j) and (i, j+1)
    each_in(box::inner_vfaces(g), [&](int i, int j) {
        const auto [xx, xy, ex, ey] = face_gradients(mt, i, j, i, j + 1);
        mt.xi_x_vp(i, j) = xx;
        mt.xi_y_vp(i, j) = xy;
        mt.et_x_vp(i, j) = ex;
        mt.et_y_vp(i, j) = ey;
        mt.alpha[2](i, j) = xx * ex + xy * ey;
        mt.alpha[3](i, j) = ex * ex + ey * ey;

        const double x_xx = d_xi_at_v(tg.x_xi, i, j, nx, dxi);
        const double y_xx = d_xi_at_v(tg.y_xi, i, j, nx, dxi);
        const double x_xe = (tg.x_xi(i, j + 1) - tg.x_xi(i, j)) / det;
        const double y_xe = (tg.y_xi(i, j + 1) - tg.y_xi(i, j)) / det;
        const double x_ee = (tg.x_et(i, j + 1) - tg.x_et(i, j)) / det;
        const double y_ee = (tg.y_et(i, j + 1) - tg.y_et(i, j)) / det;
        mt.beta[3](i, j) = ex * x_xx + ey * y_xx;
        mt.beta[4](i, j) = 2.0 * (ex * x_xe + ey * y_xe);
        mt.beta[5](i, j) = ex * x_ee + ey * y_ee;
        across_jump([&](int a) { return length_along_j(mt, i, a); },
                    [&](int a) { return Grad{mt.et_x(i, a), mt.et_y(i, a)}; }, j, ny, xx, xy, ex, ey, det, true,
                    mt.beta[5](i, j), mt.beta_back[1](i, j), mt.beta[4](i, j));
    });
}

}  // namespace

CellJump largest_cell_jump(const Model& m) {
    const Metrics& mt = m.met;
    const Field2D<int32_t>& obst = m.attr.obst;
    const int nx = m.grid.nx, ny = m.grid.ny;
    CellJump worst;
    auto take = [&](double r, bool across_j, int i, int j) {
        if (r > worst.ratio) worst = {r, across_j, i, j};
    };
    each_in_order(box::cells(m.grid), [&](int i, int j) {
        if (obst(i, j) == 1) return;
        if (i < nx && obst(i + 1, j) != 1)
            take(length_ratio(length_along_i(mt, i, j), length_along_i(mt, i + 1, j)), false, i, j);
        if (j < ny && obst(i, j + 1) != 1)
            take(length_ratio(length_along_j(mt, i, j), length_along_j(mt, i, j + 1)), true, i, j);
    });
    return worst;
}

InverseMetrics node_metrics_at(const Grid& g, int i, int j) {
    return invert(node_d_xi(g.x, i, j, g.nx, g.dxi), node_d_et(g.x, i, j, g.ny, g.det), node_d_xi(g.y, i, j, g.nx, g.dxi),
                  node_d_et(g.y, i, j, g.ny, g.det));
}

void GCOEFS(Model& m) {
    segments(m);
    const int nx = m.grid.nx, ny = m.grid.ny;
    CellTangents tg{Field2D<double>(nx, ny), Field2D<double>(nx, ny), Field2D<double>(nx, ny), Field2D<double>(nx, ny)};
    cell_metrics(m, tg);
    face_coefficients(m, tg);
}

}  // namespace rivora::geometry
