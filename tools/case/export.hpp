// Export of the outputs of a case file for other tools: CSV with one row per node, or VTK XML structured
// grids (one .vts per output) with a .pvd time series. Every output field is written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rivora::casebuild {

enum class ExportFormat { csv, vtk };

struct ExportRequest {
    std::filesystem::path case_file;
    int step = 0;  // output number 1..N; 0: every output
    ExportFormat format = ExportFormat::csv;
    // Files are named PREFIX_K.csv / PREFIX_K.vts (K zero-padded) and PREFIX.pvd; empty: the case file's
    // path without its extension.
    std::filesystem::path prefix;
};

// Writes the files (each under a temporary name, renamed when complete) and returns their paths. Throws
// std::runtime_error for an unreadable case file, a case file without outputs, an output number outside
// 1..N or a file that cannot be written.
std::vector<std::filesystem::path> export_outputs(const ExportRequest& request);

}  // namespace rivora::casebuild
