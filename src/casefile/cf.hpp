// Case-file access layer over the CGNS mid-level library: the fixed layout of one base "Ovra",
// one structured zone "OvraZone", conditions under the base, attributes under the zone, and
// one flow solution plus one solution grid per output step, with growing iteration records.
// Every operation returns 0 on success, 1 for a failure found here, else the library's code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rivora::casefile {

// The layer's state for one open case file.
struct CfLayer {
    int fn = -1;                 // file handle from cg_open
    int base = 0, zone = 0;      // 1-based CGNS indices, 0 when not found
    int isize = 0, jsize = 0;    // zone node counts from cf_get_grid_size_2d
    int count = 0;               // outputs written so far
    int room = 10;               // capacity of every list below; doubles when full
    std::vector<double> times;                    // output times
    std::vector<std::string> sol_names, grid_names;  // 32-character blank-padded node names
    std::vector<std::string> series_names;        // named base-iterative series ...
    std::vector<std::vector<double>> series;      // ... and their values, one per output
};

// Key or node name as used for lookup: trailing blanks removed, cut to 32 characters.
std::string cf_name(std::string_view key);

// One base of the file with its zones, in the order the library lists them.
struct CfBaseZones {
    std::string name;
    std::vector<std::string> zones;
};
// 1-based (base, zone) of the first base named "Ovra" holding a zone "OvraZone"; (0, 0) if none.
// A base "Ovra" without that zone is passed over.
std::pair<int, int> cf_find_case_zone(const std::vector<CfBaseZones>& bases);

int cf_init_modify(CfLayer& cf, int fn);
// Binds the layer to base "Ovra" and zone "OvraZone" of the open file without changing the file (the first
// part of cf_init_modify); status 1 if there is no such base and zone.
int cf_bind(CfLayer& cf, int fn);
int cf_init_read(CfLayer& cf, int fn);

// Scalar conditions; a value stored with another numeric width is converted.
int cf_read_integer(CfLayer& cf, std::string_view key, int32_t& value);
int cf_read_integer64(CfLayer& cf, std::string_view key, int64_t& value);
int cf_read_real(CfLayer& cf, std::string_view key, double& value);
// Text condition without trailing blanks.
int cf_read_string(CfLayer& cf, std::string_view key, std::string& value);

// Tables. The vectors take the stored length; on failure they are left unchanged.
int cf_read_functional_size(CfLayer& cf, std::string_view key, int& n);
int cf_read_functional(CfLayer& cf, std::string_view key, std::vector<double>& param, std::vector<double>& value);
int cf_read_functional_with_name(CfLayer& cf, std::string_view key, std::string_view name,
                                 std::vector<double>& data);

// Grid and attributes; arrays in case-file order (first index fastest), at their stored length.
int cf_get_grid_size_2d(CfLayer& cf, int& isize, int& jsize);
int cf_get_grid_coords_2d(CfLayer& cf, std::vector<double>& x, std::vector<double>& y);
int cf_read_grid_real_node(CfLayer& cf, std::string_view name, std::vector<double>& data);
int cf_read_grid_real_cell(CfLayer& cf, std::string_view name, std::vector<double>& data);
int cf_read_grid_integer_cell(CfLayer& cf, std::string_view name, std::vector<int32_t>& data);

// Output steps: cf_write_sol_time starts output k = count + 1; the others write into it.
int cf_write_sol_time(CfLayer& cf, double t);
int cf_write_sol_base_iterative_real(CfLayer& cf, std::string_view name, double value);
int cf_write_sol_grid_coords_2d(CfLayer& cf, const double* x, const double* y);    // isize * jsize each
int cf_write_sol_real(CfLayer& cf, std::string_view name, const double* data);     // isize * jsize
int cf_write_sol_integer(CfLayer& cf, std::string_view name, const int32_t* data);  // isize * jsize

// User data `node` under the base, emptied: removed when present, then written anew (an absent node is written).
int cf_replace_base_data(CfLayer& cf, std::string_view node);
// Real array `name` of n values into user data `node` under the base.
int cf_write_base_array(CfLayer& cf, std::string_view node, std::string_view name, const double* data, std::size_t n);

}  // namespace rivora::casefile
