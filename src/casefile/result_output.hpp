// Result output: one output step appended to the case file (time, "DischValues", the grid of the moment and
// eleven node fields in the case file's frame and datum), and the flood statistics of the run.
#pragma once

#include <string_view>

#include "casefile/cf.hpp"
#include "core/model.hpp"

namespace rivora::casefile {

// Two node fields in the model's layout and one of levee flags, kept between outputs: an output forms its fields
// in them one or two at a time and writes them from there, so it holds two node fields of reals, not one per
// field. A field is written from the front of its own storage, its nodes moved there in case-file order and
// back (a packed array writes several times faster than one read from a larger layout).
struct OutputBuffers {
    Field2D<double> a, b;
    Field2D<int32_t> bank;
};

// One output step, k = (outputs so far) + 1 at `time` with the step's main discharge q, written field by field
// in the fixed order. The driver forms the flow's node fields in a() (and b()) between the calls:
//   OutputStep out(cf, buf, m, time, q);   // time, discharge, grid of the moment
//   node velocities into a(), b();  out.velocities();
//   node depth into a();            out.depth_and_bed();
//   node vorticity into a();        out.vorticity();
//   out.sediment_and_levee();
// The bed at the nodes (eta_node) must be fresh, and so must the node concentration with suspended load and the
// node mean diameter on a graded bed. Every write is attempted; status() is 0 or the first failed status of the
// case-file layer (the library's message is its last error).
class OutputStep {
public:
    OutputStep(CfLayer& cf, OutputBuffers& buf, const Model& m, double time, double q);
    Field2D<double>& a() { return buf_.a; }
    Field2D<double>& b() { return buf_.b; }
    void velocities();           // "VelocityX" from a(), "VelocityY" from b()
    void depth_and_bed();        // "Depth(m)" from a(); "Elevation(m)", "WaterSurfaceElevation(m)",
                                 // "ElevationChange(m)"
    void vorticity();            // "Vorticity(s-1)" from a()
    void sediment_and_levee();   // "MeanDiameter(mm)", "SuspendedSedimentConcentration", "Sheilds Number",
                                 // "BankCell"
    int status() const { return status_; }

private:
    void keep(int s) {
        if (status_ == 0) status_ = s;
    }
    void write(std::string_view name, Field2D<double>& f);  // node field f, left as it was
    template <class F>
    void field_of(std::string_view name, Field2D<double>& into, const F& value);  // into = value(i, j), written

    CfLayer& cf_;
    OutputBuffers& buf_;
    const Model& m_;
    int status_ = 0;
};

// Writes the flood statistics of the model at `time` under the base ("FloodMaps"), over those of an earlier
// output: per cell in case-file order the largest depth, speed and depth x speed, the arrival (-1: never wet), the
// wet duration and the bed change since the start; the wet threshold and the time. Returns 0 or the first failed
// status.
int write_flood_maps(CfLayer& cf, OutputBuffers& buf, const Model& m, double time);

}  // namespace rivora::casefile
