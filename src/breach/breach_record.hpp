// Breach record: at each output step, how far the levee band has opened and how much water has crossed
// it: the band's cells that have left the levee, the length of levee cut through its whole thickness,
// the discharge through the breached cells to the land side, the water standing on the land side, and the
// water that has come onto the land side and left it over the grid edge since the start.
// Reads "dt" (and the levee flags, the designated cell, depths, fluxes and the grid).
#pragma once

#include <string>
#include <vector>

#include "breach/inputs.hpp"

namespace rivora::breach {

// The levee band as drawn in the case file: per column i the rows lo(i)..hi(i) of the run of levee cells
// nearest to the designated cell's row (0 where the column has no levee cell), and the side of the band on
// which the land lies: away from the designated cell, which stands on the river side of the band or in it.
// Cells of the band that are not levee cells now count as breached.
struct LeveeBand {
    std::vector<int> lo, hi;  // index i = 0..nx+1
    int land_dir = 0;         // +1: land at higher j than the band; -1: at lower j; 0: no band
    // Row of the band's cell next to the land in column i.
    int land_edge(int i) const { return land_dir > 0 ? hi[i] : lo[i]; }
};

// Band of the levee flags `levee` (1 = levee cell; the case file's "Bank_cell"). When the designated cell's
// row cannot tell the side (the middle row of an odd band) the side holding more water next to the band in
// that column now is the river side.
LeveeBand levee_band(const Grid& grid, const Attributes& attr, const Flow& flow, const Field2D<int32_t>& levee);

// The land side: the cells beyond the band whose level the continuity step computes (not the last cell
// column, not an open side cell, not an obstacle).
bool on_land_side(const Grid& grid, const Attributes& attr, const LeveeBand& band, int i, int j);

// A face of a land-side cell towards a cell that is not on the land side: `edge` when that cell has no computed
// level (the last cell column, an open side cell, an obstacle, the ghost ring: water through it has left the
// computation), else a face towards the rest of the computed grid (the band, mostly). `sign` is +1 when a
// positive flux enters the land side, -1 when it leaves.
struct LandFace {
    int i, j;
    bool u_face;
    int sign;
    bool edge;
};
// The faces of the land side, found once for a band.
std::vector<LandFace> land_faces(const Grid& grid, const Attributes& attr, const LeveeBand& band);
// Net discharge onto the land side from the rest of the computed grid, and net discharge off it over the grid
// edge, m3/s, from the fluxes of the last depth iteration.
struct LandFlow {
    double inflow = 0, edge_outflow = 0;
};
LandFlow land_flow(const Grid& grid, const Flow& flow, const std::vector<LandFace>& faces);
// Adds one step ("dt") of the land side's flow to the running totals.
void add_land_flow(const Grid& grid, const Flow& flow, const Conditions& cond, const std::vector<LandFace>& faces,
                   LandWater& totals);
// The cells of the land side in row order, found once for a band.
std::vector<Cell> land_cells(const Grid& grid, const Attributes& attr, const LeveeBand& band);
// Water held by the land-side cells, m3 (the full depth: what the continuity step and the bed updates change).
double land_water_held(const Flow& flow, const Metrics& met, const std::vector<Cell>& cells);

struct BreachRecord {
    double time = 0;       // s
    int breached_cells = 0;  // cells of the band no longer levee cells
    double width = 0;      // m, along the levee: columns whose band cells have all left the levee
    double opening_width = 0;  // m, along the levee: columns with any band cell that has left the levee
    double discharge = 0;  // m3/s through the land-side faces of breached band cells, positive toward land
    double land_volume = 0;  // m3 of water above the minimum depth on the land side
    LandWater totals;        // m3 onto the land side, off it over the grid edge, taken by the bed updates
};

// Discharge through the land-side faces of the breached band cells, m3/s (the record's discharge), from the
// fluxes of the last depth iteration: a walk along the band only.
double breach_discharge(const Grid& grid, const Attributes& attr, const Flow& flow, const LeveeBand& band);

// The record of the current state at `time` (s): the grid and the cell areas, the levee flags, the depths and
// fluxes of the last depth iteration (the step that ended at this time, 0 before the first step), the minimum
// depth, and the running totals of the land side (`Breach::land_water`).
BreachRecord breach_record(const Inputs& in, double time, const LandWater& totals, const LeveeBand& band);
// The same for the model's state now, with its running totals: the driver's form.
inline BreachRecord breach_record(const Model& m, const LeveeBand& band) {
    return breach_record(inputs(m), m.clock.time, m.breach.land_water, band);
}

// Header and one row of "breach_record.csv". Between two records the land volume changes by the inflow minus
// the edge outflow minus the water the bed updates took, to the round-off of the continuity step.
inline constexpr const char* breach_record_header =
    "time_s,breached_cells,breach_width_m,breach_discharge_m3s,land_volume_m3,land_inflow_m3,land_edge_outflow_m3,"
    "land_bed_taken_m3,opening_width_m";
std::string breach_record_row(const BreachRecord& r);

}  // namespace rivora::breach
