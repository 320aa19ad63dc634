// Grid, cell attributes and tables of the case file: read into case-file-ordered temporaries at
// start-up, then copied into the model at set-up (0-based nodes, internal origin, conversions,
// designated cell, obstacle nodes, hydrograph, grain-size table, Manning roughness fields).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "casefile/cf.hpp"
#include "core/model.hpp"

namespace rivora::casefile {

// The case file's grid and attributes as stored: node arrays isize*jsize, cell arrays
// (isize-1)*(jsize-1), first index fastest.
struct GridInput {
    int isize = 0, jsize = 0;
    std::vector<double> x, y, elevation;
    std::vector<int32_t> obstacle, fix_movable, bank_cell, dist_type, qin_cell, dry_cond, kekkai_cell, shitei_cell;
    std::vector<double> vegetation, roughness_cell;
    std::vector<double> eta_kiban_cell;  // optional: empty when the case file has none
};

// Reads size, coordinates and every attribute; stops naming what is missing or has a wrong length.
GridInput read_grid_input(CfLayer& cf, const std::string& file_name);

// Node coordinates and elevations into the model, moved to the internal origin.
void copy_grid(Model& m, const GridInput& in);
// Cell attributes into the model (the non-erodible level per cell less the datum, where given); locates the
// single designated cell.
void copy_attributes(Model& m, const GridInput& in);
// obst_node = 1 at the four corners of every obstacle cell.
void mark_obstacle_nodes(Model& m);
// Hydrograph (and tributary) table, times in seconds from the first row.
void read_hydrograph(CfLayer& cf, Model& m, const std::string& file_name);
// Grain-size table "mixfile" (graded beds only).
void read_mixture(CfLayer& cf, Model& m, const std::string& file_name);
// Manning n at cells (ghosts i = 0 or j = 0 keep n_bed), u-faces and v-faces.
void fill_roughness(Model& m, const GridInput& in);

}  // namespace rivora::casefile
