// Grain classes of a graded bed from the grain-size table "mixfile": class diameters (geometric means of the
// bounding table diameters), initial fractions (shares of the percentage finer), d90 as the exchange-layer
// thickness and the mean diameter of the mixture. Keys: "mixfile", "e_d", "nm".
#pragma once

#include <string>
#include <vector>

#include "core/model.hpp"

namespace rivora::mixsize {

struct GrainClasses {
    std::vector<double> dk, pk0;  // per class k = 0..nk-1 (table rows k and k+1): diameter (m), initial fraction
    double e_m = 0;               // d90 of the table in metres (0 when no interval brackets 90 % finer)
    double dm0 = 0;               // mean diameter of the initial mixture, m
};

// Classes of a table of diameters d_mm (mm, increasing) and percentages finer p (rows 0..nk). d90 is interpolated
// on the logarithm of the diameter in the last interval that brackets 90 %; intervals of no rise are skipped.
// The fractions are the shares of the percentage rise divided by their sum, so they sum to 1.
GrainClasses MIXCLASS(const std::vector<double>& d_mm, const std::vector<double>& p);

// Stops the run unless the table and the layer keys make a usable column: positive increasing diameters,
// percentages finer within 0..100 that never fall and rise somewhere, a row pair bracketing 90 % finer,
// "e_d" > 0 and "nm" >= 1.
void check_mixture(const std::vector<double>& d_mm, const std::vector<double>& p, double e_d, int nm,
                   const std::string& file);

// Set-up of a graded bed once the table is read: the checks above, the class and layer fields, the classes.
void setup_classes(const Grid& grid, const Conditions& cond, MixSize& mix, const std::string& file);

}  // namespace rivora::mixsize
