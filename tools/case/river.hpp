// Cases from terrain and lines (preset = "river"): a curvilinear grid along a river centreline with node
// elevations from a terrain raster, levee bands fitted to levee lines, a breach at a chainage, and zones of cell
// attributes from polygons or rasters. The description's tables: [river], [[levees]], [breach], [[zones]].
#pragma once

#include <filesystem>

#include <toml++/toml.h>

#include "case/casebuild.hpp"

namespace rivora::casebuild {

// Builds the case of a description with preset = "river" (the override tables are applied by the caller).
// File names are relative to base_dir. Errors throw std::runtime_error naming the input and the fix.
CaseSpec river_case(const toml::table& doc, const std::filesystem::path& base_dir);

}  // namespace rivora::casebuild
