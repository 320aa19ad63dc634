// Bedload of a uniform sediment and the bed it moves: cell rates from the Shields number, contravariant face
// fluxes along the near-bed velocity with a downslope correction, and the Exner update of the bed and depth.
// Keys: "j_bedload", "snst", "spec", "tantc", "j_bank", "bheight", "jrep", "j_conf", "dt" (the bank margins and
// the porosity come from Sediment).
#pragma once

#include <cmath>

#include "core/constants.hpp"
#include "core/model.hpp"
#include "sediment/setting.hpp"

namespace rivora::sediment {

// Below these a cell is still (speed, m/s) and a face carries nothing (Shields number) or has no direction (m/s).
inline constexpr double still_speed = 1e-8;
inline constexpr double no_shear = 1e-5;
inline constexpr double no_speed = 1e-5;

// Bedload rate per unit width (m2/s) at Shields number tau of a grain of critical Shields number tsc;
// sgd3 = sqrt(s g d^3). Formula 0: 8 (tau - tsc)^1.5 sgd3; 1: 17 tau^1.5 (1 - tsc/tau)(1 - sqrt(tsc/tau)) sgd3.
inline double bedload_rate(BedloadFormula formula, double tau, double tsc, double sgd3) {
    if (tau <= tsc) return 0.0;
    if (formula == BedloadFormula::meyer_peter_mueller) return 8.0 * std::pow(tau - tsc, 1.5) * sgd3;
    const double r = tsc / tau;
    return 17.0 * std::pow(tau, 1.5) * (1.0 - r) * (1.0 - std::sqrt(r)) * sgd3;
}

// Share of its outgoing bedload that a cell over a bed that must not erode lets out (a fixed bed, a levee):
// its cover above the initial bed over two grain diameters, none below cover_floor grains, all from two on.
inline double cover_factor(double cover, double d) {
    if (!(cover < 2.0 * d)) return 1.0;
    return cover < constants::cover_floor * d ? 0.0 : cover / (2.0 * d);
}

// A face flux leaves the cell on its low side when positive, the one on its high side when negative: it is scaled
// by the share (cover_factor) of the cell it leaves.
inline void limit_leaving(double& flux, double low_share, double high_share) {
    if (flux > 0.0) flux *= low_share;
    if (flux < 0.0) flux *= high_share;
}

// Contravariant flux through a face: rate q, along-face direction cosine `dir`, slope coefficient gam over the
// square root of the face Shields number times the slope term, face metric `metric`, bank factor hb.
inline double face_flux(double q, double metric, double dir, double gam, double tau, double slope, double hb) {
    return q * metric * (dir - gam / std::sqrt(tau) * slope) * hb;
}

// The bed of a cell moves to z under its water level h, all of it (no sediment is lost): the level stays and
// the depth changes by the bed change, down to hmin; a deposit that would come within hmin of the surface
// lifts the level with it (depth hmin).
inline void move_bed_under_surface(double& h, double hmin, double z, double& eta, double& hs) {
    eta = z;
    if (h - z <= hmin) {
        hs = hmin;
        h = z + hmin;
    } else {
        hs = h - z;
    }
}

// Bed change of cell (i, j) in one step from the contravariant fluxes qx at u-faces and qe at v-faces:
// -dt sj pf times their divergence, the face Jacobians the means of the two cells' sj (pf = 1/(1 - porosity)).
inline double exner_change(const Field2D<double>& qx, const Field2D<double>& qe, const Field2D<double>& sj, int i, int j,
                           double dt, double dxi, double det, double pf) {
    const double div = (2 / dxi) * (qx(i, j) / (sj(i + 1, j) + sj(i, j)) - qx(i - 1, j) / (sj(i - 1, j) + sj(i, j))) +
                       (2 / det) * (qe(i, j) / (sj(i, j + 1) + sj(i, j)) - qe(i, j - 1) / (sj(i, j - 1) + sj(i, j)));
    return -dt * sj(i, j) * pf * div;
}

// The bank faces of section i carry bedload: banks erode ("j_bank" not 0) and i lies inside the erosion margins.
inline bool bank_faces_erode(const Switches& on, const Grid& grid, const Sediment& s, int i) {
    return on.eroding_banks() && s.i_erosion_start < i && i < grid.nx - s.i_erosion_end;
}

// Transverse bed gradient per unit eta at u-face (i, j); one-sided at the bank rows, 0 where a bank cell has
// reached the bank top of its side.
double transverse_gradient(const Grid& grid, const Sections& sec, const Bed& bed, int i, int j);

// Cell rates, near-bed velocity and face fluxes qbxi, qbet with the dry, obstacle, fixed-bed and end-face rules.
void QBCAL(const Setting& in, const Flow& f, const Bed& bed, Sediment& s);

// Exner update: dzb from the flux divergence over 1 - porosity, end rows, then eta and hs (h unchanged unless
// a deposit reaches within hmin of it).
void ETACAL(const Setting& in, Sediment& s, Bed& bed, Flow& f);
// The same with the exchange with the suspension added to the change: less dt (qsu - wf cb) / (1 - porosity),
// from the pick-up rate qsu and the near-bed concentration cb of the step; a fixed-bed cell erodes no further
// than its initial bed (deposits on it stay).
void ETACAL_S(const Setting& in, Sediment& s, Bed& bed, Flow& f);

// The end rows of a per-cell bed change: periodic copy, or the first row fixed and the last copying the one
// before; the channel cells at a side tributary's inflow edge are fixed as well.
void end_rows(const Setting& in, Field2D<double>& dz);
// The non-periodic end rows alone: rows 0 and 1 keep their bed, row nx copies row nx - 1.
void fixed_end_rows(int nx, int ny, Field2D<double>& dz);
// The same for the cells of line j only.
inline void fixed_end_rows_at(int nx, int j, Field2D<double>& dz) {
    dz(0, j) = dz(1, j) = 0.0;  // the first cell row keeps its bed
    dz(nx, j) = dz(nx - 1, j);
}
// The channel cells just inside a side tributary's inflow edge keep their bed ("j_conf" = 2 or 3).
void fix_inflow_edge(const Switches& on, const Confluence& conf, Field2D<double>& dz);
// The same for the cells of line j only.
void fix_inflow_edge_at(const Switches& on, const Confluence& conf, int j, Field2D<double>& dz);

}  // namespace rivora::sediment
