// Test helpers: a read-only look into a case file through the
// CGNS library itself (independent of the builder's own listing), node by node.
// Reads: whatever path and array the test names.
#pragma once

#include <cgnslib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace rivora::casebuild::testing {

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct StoredArray {
    DataType_t type;
    std::vector<cgsize_t> dims;
    std::vector<double> values;  // numeric arrays, converted
    std::string text;            // character arrays
};

class Probe {
public:
    explicit Probe(const std::filesystem::path& p) {
        if (cg_open(p.c_str(), CG_MODE_READ, &fn_) != CG_OK) fn_ = -1;
    }
    ~Probe() {
        if (fn_ >= 0) cg_close(fn_);
    }
    bool ok() const { return fn_ >= 0; }
    int fn() const { return fn_; }

    int file_type() const {
        int t = 0;
        cg_get_file_type(fn_, &t);
        return t;
    }

    // Array `name` under the node at `node_path` (for example "/Ovra/CalculationConditions/dt").
    std::optional<StoredArray> array(const std::string& node_path, const std::string& name) const {
        if (cg_gopath(fn_, node_path.c_str()) != CG_OK) return std::nullopt;
        int n = 0;
        cg_narrays(&n);
        for (int a = 1; a <= n; ++a) {
            char an[33];
            StoredArray s{};
            int ndim = 0;
            cgsize_t dims[12] = {};
            cg_array_info(a, an, &s.type, &ndim, dims);
            if (name != an) continue;
            s.dims.assign(dims, dims + ndim);
            std::size_t count = 1;
            for (auto d : s.dims) count *= static_cast<std::size_t>(d);
            if (s.type == CGNS_ENUMV(Character)) {
                s.text.assign(count, '\0');
                cg_array_read(a, s.text.data());
            } else {
                s.values.resize(count);
                cg_array_read_as(a, CGNS_ENUMV(RealDouble), s.values.data());
            }
            return s;
        }
        return std::nullopt;
    }

    // Names of the UserDefinedData_t children of the node at node_path, in stored order.
    std::vector<std::string> user_data(const std::string& node_path) const {
        std::vector<std::string> names;
        if (cg_gopath(fn_, node_path.c_str()) != CG_OK) return names;
        int n = 0;
        cg_nuser_data(&n);
        for (int k = 1; k <= n; ++k) {
            char name[33];
            cg_user_data_read(k, name);
            names.emplace_back(name);
        }
        return names;
    }

private:
    int fn_ = -1;
};

}  // namespace rivora::casebuild::testing
