// The whole reading of a case file: base and zone, grid and attributes, conditions, then the tables, each with
// the checks of the run. Reads: everything the run reads from the case file.
#include "casefile/case_reading.hpp"

#include <fmt/format.h>

#include "casefile/cf.hpp"
#include "casefile/condition_reader.hpp"
#include "casefile/grid_input.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"

namespace rivora::casefile {

void read_whole_case(int fn, const std::string& file_name) {
    CfLayer cf;
    if (cf_bind(cf, fn) != 0)
        fatal({fmtf::ld(fmt::format("Case file {} has no base \"Ovra\" with zone \"OvraZone\"", file_name))});
    const GridInput input = read_grid_input(cf, file_name);
    Model m;
    m.cond = read_conditions(cf, file_name, input.isize - 1, input.jsize - 1);
    read_hydrograph(cf, m, file_name);
    if (m.cond.j_mix == 1) read_mixture(cf, m, file_name);
}

}  // namespace rivora::casefile
