// Case files written by the builder, reopened through the CGNS library: base, zone, grid,
// one node per condition with the stored type of its key, the tables and every grid attribute.
// Keys: every key of condition_keys.hpp; all grid attributes; the three tables.
#include <cstdlib>

#include "case/casebuild.hpp"
#include "casebuild/probe.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
namespace cf = rivora::casefile;
using cb::testing::Probe;
using rivora::testing::TempDir;

namespace {

// The expected type follows from the key table, not from the file, so a key written with the wrong
// type shows up as a mismatch.
DataType_t stored_type(cf::KeyType t) {
    switch (t) {
        case cf::KeyType::Real: return CGNS_ENUMV(RealDouble);
        case cf::KeyType::Text: return CGNS_ENUMV(Character);
        default: return CGNS_ENUMV(Integer);  // 32-bit and 64-bit keys alike
    }
}

// Array `name` under `node`: its type, its dimensions (one unless given) and its values.
void expect_values(const Probe& p, const std::string& node, const std::string& name, DataType_t type,
                   const std::vector<double>& want, std::vector<cgsize_t> dims = {}) {
    // The trace adds the node path to each failure, as one helper serves many nodes. A failed
    // ASSERT leaves only this helper; the caller goes on with its next check.
    SCOPED_TRACE(node + "/" + name);
    const auto a = p.array(node, name);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->type, type);
    EXPECT_EQ(a->dims, dims.empty() ? std::vector<cgsize_t>{cgsize_t(want.size())} : dims);
    // Exact equality holds because 64-bit reals come back unchanged and 32-bit integers convert to
    // double without loss.
    EXPECT_EQ(a->values, want);
}

template <class T>
std::vector<double> as_double(const std::vector<T>& v) {
    // `Probe` reads numeric arrays as doubles whatever their stored type, so integer attributes
    // are widened to compare with them. The stored type is checked separately.
    return {v.begin(), v.end()};
}

// Everything the case file must hold for c, read back through the library.
void expect_layout(const cb::CaseSpec& c, const std::filesystem::path& file) {
    // The case must be completely written and closed before this point, since the probe opens the
    // file on its own. Everything below compares it with `c`, the spec it was written from.
    Probe p(file);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.file_type(), c.format == cb::FileFormat::adf ? CG_FILE_ADF : CG_FILE_HDF5);

    int nbases = 0;
    cg_nbases(p.fn(), &nbases);
    ASSERT_EQ(nbases, 1);
    // CGNS names have at most 32 characters, plus the terminating null. The buffer is used again
    // for the zone's name below.
    char name[33];
    int cell_dim = 0, phys_dim = 0;
    cg_base_read(p.fn(), 1, name, &cell_dim, &phys_dim);
    EXPECT_STREQ(name, "Ovra");
    EXPECT_EQ(cell_dim, 2);
    EXPECT_EQ(phys_dim, 2);

    int nzones = 0;
    cg_nzones(p.fn(), 1, &nzones);
    ASSERT_EQ(nzones, 1);
    // A structured zone in two dimensions fills six entries: nodes, cells and boundary nodes, two
    // each. For 4 x 3 nodes they start 4, 3, 3, 2. Nine entries leave room for three dimensions.
    cgsize_t size[9];
    cg_zone_read(p.fn(), 1, 1, name, size);
    ZoneType_t zone_type;
    cg_zone_type(p.fn(), 1, 1, &zone_type);
    EXPECT_STREQ(name, "OvraZone");
    EXPECT_EQ(zone_type, CGNS_ENUMV(Structured));
    EXPECT_EQ(size[0], c.isize);
    EXPECT_EQ(size[1], c.jsize);
    EXPECT_EQ(size[2], c.isize - 1);
    EXPECT_EQ(size[3], c.jsize - 1);
    // The coordinates are stored as a two-dimensional array with the first index running fastest,
    // the same order as the flat vectors `c.x` and `c.y`, so both compare element by element.
    expect_values(p, "/Ovra/OvraZone/GridCoordinates", "CoordinateX", CGNS_ENUMV(RealDouble), c.x, {c.isize, c.jsize});
    expect_values(p, "/Ovra/OvraZone/GridCoordinates", "CoordinateY", CGNS_ENUMV(RealDouble), c.y, {c.isize, c.jsize});

    // Collects the expected child nodes in table order. The comparison after the loop then finds
    // missing nodes, extra ones and a changed order in one step.
    std::vector<std::string> want_nodes;
    for (const auto& k : cf::condition_keys) {
        SCOPED_TRACE(std::string(k.key));
        want_nodes.emplace_back(k.key);
        const auto a = p.array("/Ovra/CalculationConditions/" + std::string(k.key), "Value");
        // Each key of the table must be present, so this helper suits specs from which no key was
        // erased.
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->type, stored_type(k.type()));
        const cb::Value& v = c.get(k.key);
        if (k.type() == cf::KeyType::Text) {
            const std::string& text = std::get<std::string>(v);
            // An empty text is expected in the file as a single blank, so the stored array still
            // has one character.
            EXPECT_EQ(a->text, text.empty() ? " " : text);
        } else {
            ASSERT_EQ(a->values.size(), 1u);
            // The spec holds integers of both widths as `int64_t`, so one branch serves them both.
            EXPECT_EQ(a->values[0], k.type() == cf::KeyType::Real ? std::get<double>(v) : double(std::get<int64_t>(v)));
        }
    }
    // The tables come after the scalar conditions, in this order. The tributary and mixture tables
    // are expected only where the spec has them.
    want_nodes.emplace_back(cf::hydrograph_key);
    if (c.tributary) want_nodes.emplace_back(cf::tributary_key);
    if (c.mixture) want_nodes.emplace_back(cf::mixture_key);
    EXPECT_EQ(p.user_data("/Ovra/CalculationConditions"), want_nodes);

    const std::string cc = "/Ovra/CalculationConditions/";
    // The node names are written out here instead of taken from the key constants, so a changed
    // constant is noticed as well.
    expect_values(p, cc + "discharge_waterlevel", "time", CGNS_ENUMV(RealDouble), c.time);
    expect_values(p, cc + "discharge_waterlevel", "discharge", CGNS_ENUMV(RealDouble), c.discharge);
    if (c.tributary) {
        expect_values(p, cc + "discharge_t", "Param", CGNS_ENUMV(RealDouble), c.tributary->param);
        expect_values(p, cc + "discharge_t", "Value", CGNS_ENUMV(RealDouble), c.tributary->value);
    }
    if (c.mixture) {
        expect_values(p, cc + "mixfile", "Param", CGNS_ENUMV(RealDouble), c.mixture->param);
        expect_values(p, cc + "mixfile", "Value", CGNS_ENUMV(RealDouble), c.mixture->value);
    }

    const std::size_t nodes = std::size_t(c.isize) * c.jsize, cells = std::size_t(c.nx()) * c.ny();
    for (const auto& attr : cf::grid_attributes) {
        const std::string node = "/Ovra/OvraZone/GridConditions/" + std::string(attr.name);
        if (attr.kind == cf::AttrKind::CellInteger) {
            const auto& v = *c.integer_attribute(attr.name);
            // The length is checked in the spec first. Otherwise a vector of the wrong length that
            // was written as it stands would match its own copy in the file.
            ASSERT_EQ(v.size(), cells);
            // Without explicit dimensions the attribute must be a flat array, one value per cell,
            // unlike the two-dimensional coordinates.
            expect_values(p, node, "Value", CGNS_ENUMV(Integer), as_double(v));
        } else {
            const auto& v = *c.real_attribute(attr.name);
            // Only an optional attribute may be empty. A required one that is empty goes on to the
            // size check and fails there.
            if (attr.optional && v.empty()) continue;  // not written
            ASSERT_EQ(v.size(), attr.kind == cf::AttrKind::NodeReal ? nodes : cells);
            expect_values(p, node, "Value", CGNS_ENUMV(RealDouble), v);
        }
    }
}

// Both the layout test and the cgnscheck test run over this list, so a new preset has to be added
// here to be covered by them.
const char* const all_presets[] = {"channel", "bend", "breach", "confluence", "graded"};

}  // namespace

TEST(CaseLayout, EveryPresetReopensWithItsLayoutInBothFormats) {
    TempDir dir;
    for (const char* name : all_presets)
        for (auto format : {cb::FileFormat::adf, cb::FileFormat::hdf5}) {
            SCOPED_TRACE(std::string(name) + (format == cb::FileFormat::adf ? " adf" : " hdf5"));
            cb::CaseSpec c = cb::preset(name);
            c.format = format;
            // Both formats use the same file name, so the HDF5 case is written over the ADF one
            // and the file type check also shows that the old file was replaced.
            const auto file = dir / (std::string(name) + ".cgn");
            cb::write_case(c, file);
            expect_layout(c, file);
        }
}

TEST(CaseLayout, SetValuesAndTextAreStoredAsGiven) {
    TempDir dir;
    auto c = cb::preset("channel", cb::Options{}.set("nx", 4).set("ny", 3));
    c.set("dt", 0.5);
    c.set("tsRate_j", 25);  // a 64-bit key, stored as a 32-bit integer
    c.set("tmp_pass", "run_a/");
    c.set("tmp_readfile", "");
    cb::write_case(c, dir / "c.cgn");
    expect_layout(c, dir / "c.cgn");
    Probe p(dir / "c.cgn");
    // `expect_layout` compares the file with the spec, so a `set` that had no effect would pass
    // it. These literal values close that gap.
    EXPECT_EQ(p.array("/Ovra/CalculationConditions/dt", "Value")->values, std::vector<double>{0.5});
    EXPECT_EQ(p.array("/Ovra/CalculationConditions/tmp_pass", "Value")->text, "run_a/");
    EXPECT_EQ(p.array("/Ovra/CalculationConditions/tmp_readfile", "Value")->text, " ");
}

TEST(CaseLayout, ErasedKeysAndEmptyAttributesAreLeftOut) {
    TempDir dir;
    auto c = cb::preset("channel", cb::Options{}.set("nx", 4).set("ny", 3));
    c.erase("dt");
    // `DryCond` is an optional attribute, so emptying its vector must leave out the node instead
    // of storing an empty array.
    c.dry_cond.clear();
    cb::write_case(c, dir / "c.cgn");
    Probe p(dir / "c.cgn");
    EXPECT_FALSE(p.array("/Ovra/CalculationConditions/dt", "Value").has_value());
    // The neighbouring nodes must still be there. This also proves that the file opened, because
    // the probe returns nothing for a file it could not open, which would satisfy the negative
    // checks on its own.
    EXPECT_TRUE(p.array("/Ovra/CalculationConditions/tuk", "Value").has_value());
    EXPECT_FALSE(p.array("/Ovra/OvraZone/GridConditions/DryCond", "Value").has_value());
    EXPECT_TRUE(p.array("/Ovra/OvraZone/GridConditions/Qin_cell", "Value").has_value());
}

TEST(CaseLayout, WriteFailuresThrowWithTheFileName) {
    TempDir dir;
    auto c = cb::preset("channel", cb::Options{}.set("nx", 4).set("ny", 3));
    const auto missing_dir = dir / "no/such/folder/c.cgn";
    try {
        cb::write_case(c, missing_dir);
        // Reached only if `write_case` returned. The builder is expected not to create missing
        // folders.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing_dir.string()), std::string::npos) << e.what();
    }
    // One x coordinate fewer than there are nodes. The spec no longer fits its own grid size, and
    // the write has to fail without leaving a partial file behind.
    c.x.pop_back();
    EXPECT_THROW(cb::write_case(c, dir / "short.cgn"), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "short.cgn"));
}

TEST(CaseLayout, CgnscheckReportsNoErrors) {
    const char* checker = "/usr/bin/cgnscheck";
    // The skip ends the test here, so machines without the tool report it as skipped rather than
    // failed.
    if (!std::filesystem::exists(checker)) GTEST_SKIP() << "cgnscheck is not installed";
    TempDir dir;
    for (const char* name : all_presets)
        for (auto format : {cb::FileFormat::adf, cb::FileFormat::hdf5}) {
            cb::CaseSpec c = cb::preset(name);
            c.format = format;
            const auto file = dir / (std::string(name) + ".cgn");
            const auto log = dir / (std::string(name) + ".log");
            cb::write_case(c, file);
            // The redirection of the error stream comes after that of the output, so both end up
            // in the log.
            const std::string cmd = std::string(checker) + " " + file.string() + " > " + log.string() + " 2>&1";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
            const std::string out = cb::testing::read_text(log);
            // This line shows that the checker got to its end; without it, an early stop could
            // pass as a log free of errors. Warnings are accepted, as only the word ERROR is
            // searched for below.
            EXPECT_NE(out.find("checking complete"), std::string::npos) << name << "\n" << out;
            EXPECT_EQ(out.find("ERROR"), std::string::npos) << name << "\n" << out;
        }
}
