// TOML case descriptions: preset and [grid] options make the case, then format, [conditions],
// [hydrograph], [tributary], [mixture] and [attributes] override it. Every key is checked against
// the preset options, condition_keys.hpp and the attribute list; unknown keys and wrong types are errors.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "case/casebuild.hpp"
#include "case/river.hpp"
#include "case/toml_input.hpp"

namespace rivora::casebuild {

namespace toml_read {

// Turns TOML text into a CaseSpec, or changes one that already exists. parse produces the
// document, build creates the case from a named preset or the river builder, and apply writes the
// override tables over it; apply_overrides joins at that last step with the caller's own case. The
// toml_read helpers check types and keys and report through fail, which throws, so code after a
// failed check counts on not being reached. The order inside apply matters: the tributary takes
// its times from the finished hydrograph, and ranges overwrite what attributes filled in.
void fail(std::string_view what) { throw std::runtime_error(std::string(what)); }

// Rethrows the library's parse error as the std::runtime_error used for other input problems, with
// source naming the text and the position kept for the user.
toml::table parse(std::string_view text, std::string_view source) {
    try {
        return toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        fail(fmt::format("cannot read {}: {} (line {}, column {})", source, e.description(), e.source().begin.line,
                         e.source().begin.column));
    }
}

// The date or time answer is what remains once the other TOML value types are ruled out, so it
// must stay last.
std::string_view node_kind(const toml::node& n) {
    if (n.is_integer()) return "an integer";
    if (n.is_floating_point()) return "a real";
    if (n.is_string()) return "text";
    if (n.is_boolean()) return "true/false";
    if (n.is_array()) return "a list";
    if (n.is_table()) return "a table";
    return "a date or time";
}

// Accepts whole numbers where a real is wanted, so 2 and 2.0 both give 2.0. Text and booleans give
// nullopt, which leaves the wording of the error to the caller.
std::optional<double> number(const toml::node& n) {
    if (const auto* i = n.as_integer()) return static_cast<double>(i->get());
    if (const auto* f = n.as_floating_point()) return f->get();
    return std::nullopt;
}

std::vector<double> numbers(const toml::node& n, std::string_view where) {
    const auto* a = n.as_array();
    std::vector<double> out;
    if (a)
        for (const auto& e : *a) {
            // The loop stops at the first element that is no number, which leaves out shorter than
            // the list. For [1, 2.5, "x"] it holds 2 values against 3 elements, and the size
            // comparison below turns that into the error.
            auto v = number(e);
            if (!v) break;
            out.push_back(*v);
        }
    // One test covers three cases: not a list, a list with a foreign element, and an empty list.
    // The null test on a must come first because a->size() follows it.
    if (!a || out.size() != a->size() || out.empty())
        fail(fmt::format("{} must be a non-empty list of numbers, got {}", where, node_kind(n)));
    return out;
}

void only_keys(const toml::table& t, std::string_view where, std::initializer_list<std::string_view> allowed) {
    for (const auto& [k, v] : t) {
        bool ok = false;
        // An empty allowed list would reject any key, since ok starts false and needs one match to
        // become true.
        for (auto a : allowed) ok = ok || k.str() == a;
        if (!ok) {
            std::string names;
            for (auto a : allowed) names += fmt::format("{}{}", names.empty() ? "" : ", ", a);
            fail(fmt::format("unknown key \"{}\" in {} (allowed: {})", k.str(), where, names));
        }
    }
}

const toml::table* section(const toml::table& doc, std::string_view name) {
    const toml::node* n = doc.get(name);
    // An absent table is no error: callers take nullptr as leaving the case's present values
    // alone.
    if (!n) return nullptr;
    if (!n->is_table()) fail(fmt::format("[{}] must be a table, got {}", name, node_kind(*n)));
    return n->as_table();
}

}  // namespace toml_read

namespace {

using namespace toml_read;

// Keeps the TOML type in the Value: 3 is stored as an int64_t and 3.0 as a double. The writer
// later picks the array type from that alternative, so the two spellings are not interchangeable
// here.
Value condition_value(std::string_view key, const toml::node& n) {
    if (const auto* i = n.as_integer()) return Value{i->get()};
    if (const auto* f = n.as_floating_point()) return Value{f->get()};
    if (const auto* s = n.as_string()) return Value{s->get()};
    fail(fmt::format("condition \"{}\" must be a number or text, got {}", key, node_kind(n)));
}

// Sets attribute `name` to the TOML value n at every index `indices` calls its argument with, the value checked
// against the attribute's type; `where` starts the messages ("" or "[[ranges]] 2: ").
template <class Indices>
void set_attribute(CaseSpec& c, std::string_view name, const toml::node& n, std::string_view where, Indices&& indices) {
    // The attribute's own type decides which values are accepted. The caller supplies the loop
    // through indices, which receives a setter and calls it once per element, so the value is
    // checked once before any element changes.
    if (auto* v = c.integer_attribute(name)) {
        const auto* i = n.as_integer();
        // Strict in this direction: 1.0 is refused for an integer attribute, while a real
        // attribute takes 1 as well as 1.0.
        if (!i) fail(fmt::format("{}attribute \"{}\" is an integer attribute: value must be a whole number, got {}", where,
                                 name, node_kind(n)));
        // TOML integers have 64 bits and the array elements 32. Without this test 2147483648, one
        // above the maximum, would reach the cast and change its value.
        if (i->get() < INT32_MIN || i->get() > INT32_MAX)
            fail(fmt::format("{}attribute \"{}\" = {} does not fit in a 32-bit integer", where, name, i->get()));
        indices([&](std::size_t k) { (*v)[k] = static_cast<int32_t>(i->get()); });
    } else if (auto* r = c.real_attribute(name)) {
        // Must run before the writes below, so that the values from the description are the last
        // ones put into this array.
        if (name == "eta_kiban_cell") c.use_fixed_levels();
        const auto value = number(n);
        if (!value)
            fail(fmt::format("{}attribute \"{}\" is a real attribute: value must be a number, got {}", where, name,
                             node_kind(n)));
        indices([&](std::size_t k) { (*r)[k] = *value; });
    } else {
        std::string names;
        for (const auto& a : casefile::grid_attributes) names += fmt::format("{}{}", names.empty() ? "" : ", ", a.name);
        fail(fmt::format("{}unknown attribute \"{}\" (attributes: {})", where, name, names));
    }
}

// [[ranges]]: one attribute set to one value over a box of cells, i = [first, last] and j = [first, last] in
// the case file's numbering (cells 1..isize-1 x 1..jsize-1; nodes 1..isize x 1..jsize for "Elevation"), in
// the order given, after [attributes].
void apply_ranges(CaseSpec& c, const toml::node& n) {
    const auto* list = n.as_array();
    if (!list) fail(fmt::format("ranges must be an array of tables ([[ranges]]), got {}", node_kind(n)));
    // Counts from 1, so messages number the tables as a reader of the description would, for
    // example "[[ranges]] 2".
    int number_of = 0;
    for (const toml::node& item : *list) {
        ++number_of;
        const auto* t = item.as_table();
        const std::string where = fmt::format("[[ranges]] {}", number_of);
        if (!t) fail(fmt::format("{} must be a table, got {}", where, node_kind(item)));
        only_keys(*t, where, {"attribute", "i", "j", "value"});
        const auto* name_node = t->get("attribute");
        if (!name_node || !name_node->is_string())
            fail(fmt::format("{} needs attribute = \"<name>\" (an attribute of [attributes])", where));
        const std::string name = name_node->as_string()->get();
        const bool nodes = name == "Elevation";
        // The attribute's name selects the index space. The same choice returns in the setter loop
        // below, and the two must agree or the checked limits would not match the indices used.
        const int ni = nodes ? c.isize : c.nx(), nj = nodes ? c.jsize : c.ny();
        // Reads one axis as an inclusive pair. With count 4, [2, 4] covers 2, 3 and 4 and [3, 3] a
        // single line, while [0, 2], [3, 5] and [4, 2] are refused.
        const auto bounds = [&](const char* axis, int count) {
            const auto* r = t->get(axis) ? t->get(axis)->as_array() : nullptr;
            if (!r || r->size() != 2 || !r->get(0)->is_integer() || !r->get(1)->is_integer())
                fail(fmt::format("{} (\"{}\"): {} must be [first, last], two whole numbers", where, name, axis));
            // Kept in 64 bits until the limits are checked; after that both ends lie in 1..count
            // and fit the int casts of the return.
            const int64_t first = r->get(0)->as_integer()->get(), last = r->get(1)->as_integer()->get();
            if (first < 1 || last > count || first > last)
                fail(fmt::format("{} (\"{}\"): {} = [{}, {}] is not a range within the {} 1..{} of the grid", where,
                                 name, axis, first, last, nodes ? "nodes" : "cells", count));
            return std::pair{static_cast<int>(first), static_cast<int>(last)};
        };
        const auto [i0, i1] = bounds("i", ni);
        const auto [j0, j1] = bounds("j", nj);
        const toml::node* v = t->get("value");
        if (!v) fail(fmt::format("{} (\"{}\") needs a value", where, name));
        // Boxes may overlap. Each one writes straight into the arrays, so where two cover the same
        // cell the later table wins.
        set_attribute(c, name, *v, where + ": ", [&](auto&& set) {
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) set(nodes ? c.node(i, j) : c.cell(i, j));
        });
    }
}

// Fills the whole array of each named attribute with one value; differing values within an
// attribute come from ranges.
void apply_attributes(CaseSpec& c, const toml::table& t) {
    for (const auto& [k, n] : t) {
        const std::string_view name = k.str();
        set_attribute(c, name, n, "[attributes]: ", [&](auto&& set) {
            // Elevation has one value per node, hence the length of the coordinate array; the
            // others take the cell count from obstacle.
            const std::size_t count = name == "Elevation" ? c.x.size() : c.obstacle.size();
            for (std::size_t e = 0; e < count; ++e) set(e);
        });
    }
}

// Everything but the preset: format and the override tables, in a fixed order.
void apply(CaseSpec& c, const toml::table& doc) {
    // Changes c in place. When a later step throws, the changes of the earlier steps remain in c.
    if (const toml::node* f = doc.get("format")) {
        const auto* s = f->as_string();
        if (s && s->get() == "adf") c.format = FileFormat::adf;
        else if (s && s->get() == "hdf5") c.format = FileFormat::hdf5;
        else fail(fmt::format("\"format\" must be \"adf\" or \"hdf5\", got {}", s ? "\"" + s->get() + "\"" : node_kind(*f)));
    }
    // Conditions are set one key at a time, so keys that the table leaves out keep the value from
    // the preset.
    if (const auto* t = section(doc, "conditions"))
        for (const auto& [k, n] : *t) c.set(k.str(), condition_value(k.str(), n));
    if (const auto* t = section(doc, "hydrograph")) {
        only_keys(*t, "[hydrograph]", {"time", "discharge"});
        if (const auto* n = t->get("time")) c.time = numbers(*n, "[hydrograph] time");
        if (const auto* n = t->get("discharge")) c.discharge = numbers(*n, "[hydrograph] discharge");
        // Compared after both columns are in, so a description may replace just one. A case with 3
        // times accepts a new discharge list of 3 values without repeating the times, but not one
        // of 4.
        if (c.time.size() != c.discharge.size())
            fail(fmt::format("[hydrograph]: time has {} values, discharge {}", c.time.size(), c.discharge.size()));
    }
    if (const auto* t = section(doc, "tributary")) {
        only_keys(*t, "[tributary]", {"discharge"});
        // Creates the table if the case had none. The times stay empty here and are filled in
        // below.
        if (const auto* n = t->get("discharge")) c.tributary = Table{{}, numbers(*n, "[tributary] discharge")};
    }
    // Runs even without a [tributary] table, because a new hydrograph also affects a tributary
    // from the preset. If that has 2 rows and the hydrograph now has 4, the case is refused until
    // 4 discharges are given.
    if (c.tributary) {
        if (c.tributary->value.size() != c.time.size())
            fail(fmt::format("the tributary table has {} rows, the hydrograph {}: give [tributary] discharge with {} values",
                             c.tributary->value.size(), c.time.size(), c.time.size()));
        c.tributary->param = c.time;  // the tributary shares the hydrograph's times
    }
    if (const auto* t = section(doc, "mixture")) {
        only_keys(*t, "[mixture]", {"param", "value"});
        // Edits a copy, so a length mismatch leaves the case's mixture as it was. Starting from
        // the present table lets a description replace one column and keep the other.
        Table m = c.mixture.value_or(Table{});
        if (const auto* n = t->get("param")) m.param = numbers(*n, "[mixture] param");
        if (const auto* n = t->get("value")) m.value = numbers(*n, "[mixture] value");
        if (m.param.size() != m.value.size())
            fail(fmt::format("[mixture]: param has {} values, value {}", m.param.size(), m.value.size()));
        c.mixture = std::move(m);
    }
    if (const auto* t = section(doc, "attributes")) apply_attributes(c, *t);
    if (const toml::node* r = doc.get("ranges")) apply_ranges(c, *r);
}

CaseSpec build(const toml::table& doc, const std::filesystem::path& base_dir) {
    only_keys(doc, "the case description",
              {"preset", "format", "description", "grid", "conditions", "hydrograph", "tributary", "mixture",
               "attributes", "ranges", "river", "levees", "breach", "zones"});
    const toml::node* p = doc.get("preset");
    if (!p || !p->is_string()) fail("the case description needs preset = \"<name>\" (channel, bend, breach, confluence, graded, csv, river)");
    const std::string name = p->as_string()->get();
    // The river builder gets the whole document because it has top-level tables of its own, and it
    // is handled before the preset list is consulted.
    if (name == "river") {
        CaseSpec c = river_case(doc, base_dir);
        apply(c, doc);
        return c;
    }
    std::string names;
    // Each name is followed by a comma and a blank, so the message below can append "river"
    // directly to the list.
    for (const auto& info : preset_list()) names += fmt::format("{}, ", info.name);
    if (names.find(name + ", ") == std::string::npos)
        fail(fmt::format("unknown preset \"{}\" (presets: {}river)", name, names));
    // These keys pass the general key check above because river cases use them, so other presets
    // need this second check to avoid ignoring them silently.
    for (auto key : {"river", "levees", "breach", "zones"})
        if (doc.contains(key)) fail(fmt::format("[{}] belongs to preset = \"river\", not \"{}\"", key, name));
    Options options;
    if (const auto* grid = section(doc, "grid"))
        for (const auto& [k, n] : *grid) {
            const std::string_view key = k.str();
            // Whole numbers reach the options as doubles, so a grid option written 40 arrives as
            // 40.0.
            if (auto v = number(n)) options.set(key, *v);
            else if (n.is_array()) options.set(key, numbers(n, fmt::format("[grid] {}", key)));
            else if (const auto* s = n.as_string()) {
                std::filesystem::path value = s->get();
                // Paths in a description are relative to base_dir and not to the working
                // directory. An empty value is left empty, since joining it would yield the
                // directory itself.
                if (key == "file" && value.is_relative() && !value.empty()) value = base_dir / value;
                options.set(key, value.string());
            } else fail(fmt::format("[grid] {} must be a number, a list of numbers or text, got {}", key, node_kind(n)));
        }
    CaseSpec c = preset(name, options);
    apply(c, doc);
    return c;
}

}  // namespace

// base_dir is needed because bare text has no location against which relative file names could be
// resolved.
CaseSpec from_toml(std::string_view text, const std::filesystem::path& base_dir) {
    return build(parse(text, "the case description"), base_dir);
}

CaseSpec from_toml_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) fail(fmt::format("cannot read {}", file.string()));
    std::stringstream text;
    text << in.rdbuf();
    // For cases/a.toml the base is cases, so file = "g.csv" is read as cases/g.csv. A bare a.toml
    // has an empty parent path, and "." stands in for it.
    return build(parse(text.str(), file.string()), file.parent_path().empty() ? "." : file.parent_path());
}

void apply_overrides(CaseSpec& c, std::string_view toml_text) {
    const toml::table doc = parse(toml_text, "the overrides");
    // preset and grid are not accepted here: they shape the case while it is built, and this case
    // already exists.
    only_keys(doc, "the overrides",
              {"format", "conditions", "hydrograph", "tributary", "mixture", "attributes", "ranges"});
    apply(c, doc);
}

}  // namespace rivora::casebuild
