// Listing of a case file opened read-only: every condition of condition_keys.hpp in reading order
// with its stored value, the grid size, each grid attribute with its kind, length and range, the
// tables with their rows, and the outputs present ("FlowSolution" nodes, "TimeValues", "DischValues").
#include <cgnslib.h>

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "case/casebuild.hpp"
#include "casefile/layout.hpp"

namespace rivora::casebuild {

namespace {

// Builds a text listing in one pass over an open CGNS file: run() calls the section methods in
// order and each appends its lines to out_. header() comes first because it stores the grid size
// that attributes() checks lengths against. Lookups go through arrays(), which makes a node the
// library's current one and describes its arrays as ArrayInfo; value_text() and read_real() then
// read from that node, so they must run before the next move. Missing nodes and unreadable values
// become text in the listing and do not end it.
struct ArrayInfo {
    std::string name;
    DataType_t type = CGNS_ENUMV(DataTypeNull);
    std::size_t count = 0;
    // The CGNS array number, counted from 1; it means something only while the node it was listed
    // from is current.
    int index = 0;
};

std::string_view type_text(DataType_t t) {
    switch (t) {
        case CGNS_ENUMV(Integer): return "Integer";
        case CGNS_ENUMV(LongInteger): return "LongInteger";
        case CGNS_ENUMV(RealSingle): return "RealSingle";
        case CGNS_ENUMV(RealDouble): return "RealDouble";
        case CGNS_ENUMV(Character): return "Character";
        default: return "other";
    }
}

class Reader {
public:
    explicit Reader(const std::filesystem::path& path)
        : file_(path, casefile::OutputFile::Needs::base), fn_(file_.handle()) {}

    // Moves the text out at the end, so a Reader serves for one run.
    std::string run() {
        header();
        conditions();
        tables();
        attributes();
        outputs();
        return std::move(out_);
    }

private:
    template <class... A>
    void line(fmt::format_string<A...> f, A&&... a) {
        out_ += fmt::format(f, std::forward<A>(a)...);
        out_ += '\n';
    }

    // Arrays of the node at path; empty when the node does not exist.
    std::optional<std::vector<ArrayInfo>> arrays(const std::string& path) {
        // The position set here persists after the return, and the later reads rely on it. No
        // value means no such node; an empty list means a node without arrays.
        if (cg_gopath(fn_, path.c_str()) != CG_OK) return std::nullopt;
        int n = 0;
        cg_narrays(&n);
        std::vector<ArrayInfo> out;
        for (int a = 1; a <= n; ++a) {
            // CGNS names have at most 32 characters, plus the terminating null.
            char name[33];
            DataType_t type;
            int ndim = 0;
            cgsize_t dims[12] = {};
            // A skipped array leaves a gap, which is why the number a is stored with each entry
            // and not derived from its position in the list.
            if (cg_array_info(a, name, &type, &ndim, dims) != CG_OK) continue;
            std::size_t count = 1;
            for (int d = 0; d < ndim; ++d) count *= static_cast<std::size_t>(dims[d]);
            out.push_back({name, type, count, a});
        }
        return out;
    }

    // Values of array a of the node last visited by arrays().
    std::vector<double> read_real(const ArrayInfo& a) {
        // The library converts integers and single precision to double. A failed read gives an
        // empty vector, which callers must test before using an element.
        std::vector<double> v(a.count);
        if (cg_array_read_as(a.index, CGNS_ENUMV(RealDouble), v.data()) != CG_OK) v.clear();
        return v;
    }

    std::string value_text(const ArrayInfo& a) {
        std::string text;
        if (a.type == CGNS_ENUMV(Character)) {
            // Stored text has a fixed length and no terminating null, so the buffer takes exactly
            // count characters.
            std::string s(a.count, ' ');
            if (cg_array_read(a.index, s.data()) != CG_OK) return "(unreadable)";
            // For an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so
            // everything is erased.
            s.erase(s.find_last_not_of(' ') + 1);
            return format_value(Value{s});
        }
        if (a.type == CGNS_ENUMV(Integer) || a.type == CGNS_ENUMV(LongInteger)) {
            // Integers are read as 64-bit and not through read_real(), since a double is exact
            // only up to 2^53.
            std::vector<int64_t> v(a.count);
            if (cg_array_read_as(a.index, CGNS_ENUMV(LongInteger), v.data()) != CG_OK || v.empty()) return "(unreadable)";
            text = format_value(Value{v[0]});
        } else {
            const auto v = read_real(a);
            if (v.empty()) return "(unreadable)";
            text = format_value(Value{v[0]});
        }
        if (a.count > 1) text += fmt::format(" (first of {} values)", a.count);
        return text;
    }

    void header() {
        int type = 0;
        cg_get_file_type(fn_, &type);
        line("file        {} ({})", file_.path(), type == CG_FILE_HDF5 ? "HDF5" : "ADF");
        // Returning here leaves isize_ and jsize_ at 0; attributes() makes the same test and does
        // not use them then.
        if (!file_.has_zone()) {
            line("grid        no zone \"{}\"", casefile::case_zone);
            return;
        }
        isize_ = file_.isize();
        jsize_ = file_.jsize();
        // Cells lie between nodes, one fewer each way: 101 x 51 nodes make 100 x 50 cells.
        line("grid        {} x {} nodes, {} x {} cells", isize_, jsize_, isize_ - 1, jsize_ - 1);
    }

    void conditions() {
        const std::string cc = casefile::conditions_path();
        line("conditions  (in reading order)");
        for (const auto& key : casefile::condition_keys) {
            // `list` is const so that find_if gives the same const_iterator type as the other
            // branch of the conditional.
            const auto list = arrays(cc + "/" + std::string(key.key));
            auto it = list ? std::find_if(list->begin(), list->end(), [](const ArrayInfo& a) { return a.name == "Value"; })
                           : std::vector<ArrayInfo>::const_iterator{};
            // The missing node is tested first, because the default iterator it leaves must not be
            // compared with one of a list.
            if (!list || it == list->end()) {
                line("  {:<18} (missing)", key.key);
                continue;
            }
            const bool text = key.type() == casefile::KeyType::Text, real = key.type() == casefile::KeyType::Real;
            // The stored type must match exactly: an integer key held as LongInteger still shows
            // its value, with the stored type added.
            const bool expected = text ? it->type == CGNS_ENUMV(Character)
                                       : real ? it->type == CGNS_ENUMV(RealDouble) : it->type == CGNS_ENUMV(Integer);
            line("  {:<18} {}{}", key.key, value_text(*it),
                 expected ? "" : fmt::format("  (stored as {})", type_text(it->type)));
        }
        // Nodes under "CalculationConditions" that are neither keys nor tables.
        std::vector<std::string> others;
        // The loop above moved the current node to the individual keys, so the parent has to be
        // visited again before its children are counted.
        if (cg_gopath(fn_, cc.c_str()) == CG_OK) {
            int n = 0;
            cg_nuser_data(&n);
            for (int k = 1; k <= n; ++k) {
                char name[33];
                if (cg_user_data_read(k, name) != CG_OK) continue;
                const std::string_view s = name;
                if (key_index(s) < 0 && s != casefile::hydrograph_key && s != casefile::tributary_key &&
                    s != casefile::mixture_key)
                    others.emplace_back(s);
            }
        }
        if (!others.empty()) line("  other nodes: {}", fmt::join(others, ", "));
    }

    void tables() {
        const std::string cc = casefile::conditions_path();
        line("tables");
        for (auto key : {casefile::hydrograph_key, casefile::tributary_key, casefile::mixture_key}) {
            const auto list = arrays(cc + "/" + std::string(key));
            if (!list || list->empty()) {
                line("  {:<22} absent", key);
                continue;
            }
            std::vector<std::string> names;
            for (const auto& a : *list) names.push_back(a.name);
            // The row count is the length of the table's first array; the names in parentheses are
            // its columns in file order.
            line("  {:<22} {} rows ({})", key, list->front().count, fmt::join(names, ", "));
        }
    }

    void attributes() {
        if (!file_.has_zone()) return;
        const std::string gc = casefile::attributes_path();
        line("attributes");
        for (const auto& attr : casefile::grid_attributes) {
            const auto list = arrays(gc + "/" + std::string(attr.name));
            auto it = list ? std::find_if(list->begin(), list->end(), [](const ArrayInfo& a) { return a.name == "Value"; })
                           : std::vector<ArrayInfo>::const_iterator{};
            const bool node = attr.kind == casefile::AttrKind::NodeReal;
            const std::string kind = fmt::format("{} {}", node ? "node" : "cell",
                                                 attr.kind == casefile::AttrKind::CellInteger ? "integer" : "real");
            if (!list || it == list->end()) {
                line("  {:<16} {:<13} {}", attr.name, kind, attr.optional ? "(absent: the condition stands for it)" : "(missing)");
                continue;
            }
            // For 101 x 51 nodes this is 5151 values for a node attribute and 5000 for a cell
            // attribute. Widening the first factor keeps the product from overflowing int.
            const std::size_t expected = node ? std::size_t(isize_) * jsize_ : std::size_t(isize_ - 1) * (jsize_ - 1);
            const auto v = read_real(*it);
            // min_element on an empty range gives its end, which must not be dereferenced; an
            // attribute that could not be read therefore shows 0 for both limits.
            const auto [lo, hi] = v.empty() ? std::pair{0.0, 0.0}
                                            : std::pair{*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
            line("  {:<16} {:<13} {} values{}  min {:.6g}  max {:.6g}  ({})", attr.name, kind, it->count,
                 it->count == expected ? "" : fmt::format(" (expected {})", expected), lo, hi, type_text(it->type));
        }
    }

    void outputs() {
        line("outputs");
        line("  FlowSolution nodes     {}", file_.outputs());
        // One grid is taken off the count, and max holds the result at 0 for a file that has none.
        line("  solution grids         {}", std::max(file_.grids() - 1, 0));
        line("  TimeValues             {}", file_.series_length(std::string(casefile::time_series)));
        line("  DischValues            {}", file_.series_length("DischValues"));
        const auto to = file_.flood_map(casefile::flood_time), wet = file_.flood_map(casefile::flood_wet_depth);
        // Both values must be present, one each; with only one of them the listing says none.
        if (to.size() == 1 && wet.size() == 1)
            line("  FloodMaps              to {:.3f} s, wet above {:g} m (rivora-case map)", to[0], wet[0]);
        else
            line("  FloodMaps              none");
    }

    // Declared before fn_, as members are initialised in this order and fn_ takes its handle from
    // the opened file.
    casefile::OutputFile file_;
    int fn_ = -1, isize_ = 0, jsize_ = 0;
    std::string out_;
};

}  // namespace

std::string describe_case(const std::filesystem::path& path) { return Reader(path).run(); }

}  // namespace rivora::casebuild
