// Read-only access to the results a run appended to a case file: the output count, times and discharge
// series, the output fields of each output (as doubles, integer fields converted), the grid written with
// each output and the cell attributes. Used by compare, export and plot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rivora::casebuild {

class OutputFile {
public:
    // Opens base "Ovra", zone "OvraZone"; throws std::runtime_error for an unreadable file or another layout.
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    int isize() const { return isize_; }
    int jsize() const { return jsize_; }
    std::size_t nodes() const { return std::size_t(isize_) * std::size_t(jsize_); }
    // Outputs present: the "FlowSolution" nodes of the zone.
    int outputs() const { return solutions_; }

    // A series of "BaseIterativeData" ("TimeValues", "DischValues"); empty when absent.
    std::vector<double> series(const std::string& name) const;
    // Time of output k (1-based): "TimeValues"[k-1]; throws when the file has no time for it.
    double time(int k) const;

    struct Field {
        std::string name;
        bool integer = false;
    };
    // Fields of output k (1-based) in stored order.
    std::vector<Field> fields(int k) const;
    // Field of output k as doubles in case-file node order; empty when output k has no such field.
    std::vector<double> field(int k, const std::string& name) const;

    // Node coordinates of output k ("GridCoordinatesForSolution"k; the input grid when the output has none).
    struct Coordinates {
        std::vector<double> x, y;
    };
    Coordinates grid(int k) const;

    // A cell attribute under "GridConditions" as (isize-1) x (jsize-1) integers; empty when absent or of another
    // length.
    std::vector<int32_t> cell_attribute(const std::string& name) const;

private:
    int solution_index(int k) const;  // cg index of "FlowSolution"k (k itself when no node has that name)
    Coordinates read_grid(int g) const;

    std::string path_;
    int fn_ = -1, base_ = 0, zone_ = 0, solutions_ = 0, isize_ = 0, jsize_ = 0;
};

}  // namespace rivora::casebuild
