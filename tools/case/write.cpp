// Writes a case in the case-file layout: base "Ovra" with "CalculationConditions" (one child per
// key holding "Value", then the tables), zone "OvraZone" with the grid and "GridConditions".
// Integer keys (32- and 64-bit) as Integer, reals as RealDouble, text as Character (empty: one blank).
#include <cgnslib.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "case/casebuild.hpp"
#include "casefile/layout.hpp"

namespace rivora::casebuild {

namespace {

// Writes one CaseSpec to a CGNS file and removes the partial file if that fails. write_case drives
// it: run checks the grid, opens the file, then writes the base, conditions, descriptors and zone
// before closing. The library keeps a current position in the file, which go and child move and
// array writes to, so the order of these calls decides where data lands. The writer holds
// references to the case and path, which must outlive it. Library failures in run become
// exceptions through ok.
class Writer {
public:
    Writer(const CaseSpec& c, const std::filesystem::path& path) : c_(c), path_(path) {}
    ~Writer() { close(); }

    // May be called repeatedly, since fn_ falls back to -1. The closing status is dropped because
    // this path serves the destructor and cleanup after an error; run closes the file itself and
    // checks the result.
    void close() {
        if (fn_ >= 0) cg_close(fn_);
        fn_ = -1;
    }
    bool opened() const { return opened_; }

    void run() {
        // Comes before opening, so a case with an unusable grid leaves a file already at this path
        // untouched.
        check_grid();
        // A library-wide setting that applies to files opened afterwards, so it has to precede
        // cg_open.
        cg_set_file_type(c_.format == FileFormat::adf ? CG_FILE_ADF : CG_FILE_HDF5);
        ok(cg_open(path_.c_str(), CG_MODE_WRITE, &fn_), "opening for writing");
        // Set after the open has succeeded; from here on write_case treats the file as its own to
        // remove.
        opened_ = true;
        const std::string base(casefile::case_base);
        // Two cell dimensions and two physical ones: a surface grid with x and y. The index stored
        // in base_ is needed by zone.
        ok(cg_base_write(fn_, base.c_str(), 2, 2, &base_), fmt::format("writing base \"{}\"", base));
        conditions();
        georeference();
        zone();
        const int status = cg_close(fn_);
        // Cleared before the status is checked, so that a failed close is not followed by a second
        // one on the same handle when ok throws.
        fn_ = -1;
        ok(status, "closing");
    }

private:
    // cg_get_error describes the library's latest error, so the status must be checked before
    // another library call is made.
    void ok(int status, std::string_view what) const {
        if (status != CG_OK)
            throw std::runtime_error(fmt::format("cannot write {}: {} failed: {}", path_.string(), what, cg_get_error()));
    }

    void go(const std::string& path) { ok(cg_gopath(fn_, path.c_str()), fmt::format("going to {}", path)); }

    template <class T>
    void array(const char* name, DataType_t type, const std::vector<T>& v) {
        // Writes one-dimensional data at the current position; callers must have entered the
        // target node with go or child first.
        const cgsize_t n = static_cast<cgsize_t>(v.size());
        ok(cg_array_write(name, type, 1, &n, v.data()), fmt::format("writing array \"{}\"", name));
    }

    // A child UserDefinedData_t under parent, entered.
    void child(const std::string& parent, std::string_view name) {
        go(parent);
        ok(cg_user_data_write(std::string(name).c_str()), fmt::format("writing node \"{}\"", name));
        go(parent + "/" + std::string(name));
    }

    void conditions() {
        const std::string cc = casefile::conditions_path(), node(casefile::conditions_node);
        go(casefile::base_path());
        ok(cg_user_data_write(node.c_str()), fmt::format("writing \"{}\"", node));
        for (const auto& key : casefile::condition_keys) {
            // Keys that the case does not hold get no node, so the file does not show a made-up
            // value for them.
            if (!c_.has(key.key)) continue;
            child(cc, key.key);
            const Value& v = c_.get(key.key);
            if (const auto* i = std::get_if<int64_t>(&v)) array("Value", CGNS_ENUMV(Integer), std::vector<int32_t>{int32_t(*i)});
            else if (const auto* d = std::get_if<double>(&v)) array("Value", CGNS_ENUMV(RealDouble), std::vector<double>{*d});
            else {
                std::string text = std::get<std::string>(v);
                if (text.empty()) text = " ";  // the library refuses zero-length arrays
                // The array has the length of the text and no terminating zero: "abc" is written
                // as 3 characters.
                array("Value", CGNS_ENUMV(Character), std::vector<char>(text.begin(), text.end()));
            }
        }
        // A case without a hydrograph gets no node for it.
        if (!c_.time.empty() || !c_.discharge.empty()) {
            child(cc, casefile::hydrograph_key);
            array("time", CGNS_ENUMV(RealDouble), c_.time);
            array("discharge", CGNS_ENUMV(RealDouble), c_.discharge);
        }
        // The pairs hold pointers to the optionals, so no table is copied; *table asks whether the
        // optional has a value.
        for (auto [key, table] : {std::pair{casefile::tributary_key, &c_.tributary}, {casefile::mixture_key, &c_.mixture}})
            if (*table) {
                child(cc, key);
                array("Param", CGNS_ENUMV(RealDouble), (*table)->param);
                array("Value", CGNS_ENUMV(RealDouble), (*table)->value);
            }
    }

    // Descriptors under the base: the coordinate reference system and the terrain's frame, when known.
    void georeference() {
        for (auto [name, text] : {std::pair{casefile::crs_descriptor, &c_.crs}, {casefile::map_frame_descriptor, &c_.map_frame}})
            if (!text->empty()) {
                // The position must return to the base on each pass, because the conditions
                // written earlier left it deeper in the tree.
                go(casefile::base_path());
                ok(cg_descriptor_write(std::string(name).c_str(), text->c_str()), fmt::format("writing \"{}\"", name));
            }
    }

    void check_grid() const {
        // Negative sizes are raised to 0 before the conversion to unsigned, where they would
        // become huge. The product is formed in size_t: 4 x 3 nodes need 12 values in x and in y.
        const std::size_t nodes = std::size_t(std::max(c_.isize, 0)) * std::max(c_.jsize, 0);
        if (c_.isize < 2 || c_.jsize < 2 || c_.x.size() != nodes || c_.y.size() != nodes)
            throw std::runtime_error(fmt::format(
                "cannot write {}: a grid of {} x {} nodes (at least 2 x 2) needs {} coordinates, got {} x and {} y",
                path_.string(), c_.isize, c_.jsize, nodes, c_.x.size(), c_.y.size()));
    }

    void zone() {
        // Node counts, then cell counts, then zeros for the boundary nodes, which structured zones
        // do not use. A grid of 4 x 3 nodes gives {4, 3, 3, 2, 0, 0}.
        cgsize_t size[6] = {c_.isize, c_.jsize, c_.isize - 1, c_.jsize - 1, 0, 0};
        int zone = 0, coord = 0;
        const std::string name(casefile::case_zone), node(casefile::attributes_node);
        ok(cg_zone_write(fn_, base_, name.c_str(), size, CGNS_ENUMV(Structured), &zone),
           fmt::format("writing zone \"{}\"", name));
        // The library reads as many values as size declares from a bare pointer, so this relies on
        // check_grid having matched the vector lengths.
        ok(cg_coord_write(fn_, base_, zone, CGNS_ENUMV(RealDouble), "CoordinateX", c_.x.data(), &coord), "writing CoordinateX");
        ok(cg_coord_write(fn_, base_, zone, CGNS_ENUMV(RealDouble), "CoordinateY", c_.y.data(), &coord), "writing CoordinateY");
        const std::string gc = casefile::attributes_path();
        go(casefile::zone_path());
        ok(cg_user_data_write(node.c_str()), fmt::format("writing \"{}\"", node));
        for (const auto& a : casefile::grid_attributes) {
            // Looks the name up as real first, then as integer; an attribute with an empty array
            // is left out of the file.
            if (const auto* v = c_.real_attribute(a.name); v && !v->empty()) {
                child(gc, a.name);
                array("Value", CGNS_ENUMV(RealDouble), *v);
            } else if (const auto* w = c_.integer_attribute(a.name); w && !w->empty()) {
                child(gc, a.name);
                array("Value", CGNS_ENUMV(Integer), *w);
            }
        }
    }

    const CaseSpec& c_;
    const std::filesystem::path& path_;
    int fn_ = -1, base_ = 0;
    // Stays true after closing, unlike fn_, so cleanup can still tell that the file had been
    // opened.
    bool opened_ = false;
};

}  // namespace

void write_case(const CaseSpec& c, const std::filesystem::path& path) {
    Writer w(c, path);
    try {
        w.run();
    } catch (...) {
        if (w.opened()) {  // never remove a file this call did not create
            // Closed before removal, since some platforms refuse to delete an open file.
            w.close();
            // The error_code form keeps a failed removal from throwing and replacing the error
            // that is rethrown below.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        throw;
    }
}

}  // namespace rivora::casebuild
