// The rivora-case program: "build" on every example and on bad descriptions (message on stderr,
// status 1), "--hdf5", and "info" listing conditions in order, attributes, tables and outputs.
// Keys: all keys of condition_keys.hpp (listing order); "TimeValues", "DischValues".
#include <sys/wait.h>

#include <cstdlib>

#include <fmt/format.h>

#include "case/casebuild.hpp"
#include "casebuild/probe.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
using cb::testing::Probe;
using cb::testing::read_text;
using rivora::testing::TempDir;

namespace {

// Result of one run: both output streams in full, and the exit status, or -1 when the command did
// not exit normally.
struct ToolRun {
    int status;
    std::string out, err;
};

// Runs the program through the shell with its streams redirected into files in dir, then reads
// them back. A second run in the same folder overwrites these files. The arguments are pasted in
// unquoted, so paths must not contain blanks or shell characters.
ToolRun rivora_case(const TempDir& dir, const std::string& args) {
    const auto out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string cmd = std::string(RIVORA_CASE_EXE) + " " + args + " > " + out.string() + " 2> " + err.string();
    const int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code; WEXITSTATUS extracts the code and is
    // only meaningful when WIFEXITED holds.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_text(out), read_text(err)};
}

// Two output steps as the solver appends them: iteration records and two flow solutions.
void add_two_outputs(const std::filesystem::path& file) {
    int fn = 0, sol = 0;
    // A failed ASSERT_EQ leaves only this helper, which must return void for it; the calling test
    // goes on.
    ASSERT_EQ(cg_open(file.c_str(), CG_MODE_MODIFY, &fn), CG_OK);
    const double times[] = {0.0, 60.0}, disch[] = {10.0, 30.0};
    // The array length has to match the 2 steps declared in cg_biter_write.
    const cgsize_t n = 2;
    ASSERT_EQ(cg_biter_write(fn, 1, "BaseIterativeData", 2), CG_OK);
    // cg_array_write stores at the current position, so the move into the iteration node must come
    // before both arrays.
    ASSERT_EQ(cg_goto(fn, 1, "BaseIterativeData_t", 1, "end"), CG_OK);
    ASSERT_EQ(cg_array_write("TimeValues", CGNS_ENUMV(RealDouble), 1, &n, times), CG_OK);
    ASSERT_EQ(cg_array_write("DischValues", CGNS_ENUMV(RealDouble), 1, &n, disch), CG_OK);
    ASSERT_EQ(cg_sol_write(fn, 1, 1, "FlowSolution1", CGNS_ENUMV(Vertex), &sol), CG_OK);
    ASSERT_EQ(cg_sol_write(fn, 1, 1, "FlowSolution2", CGNS_ENUMV(Vertex), &sol), CG_OK);
    // Closing completes the file before the program under test opens it.
    cg_close(fn);
}

}  // namespace

TEST(RivoraCase, EveryExampleBuilds) {
    TempDir dir;
    const std::filesystem::path examples = std::filesystem::path(RIVORA_SOURCE_DIR) / "examples";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".toml") continue;
        ++count;
        const auto file = dir / (entry.path().stem().string() + ".cgn");
        const ToolRun r = rivora_case(dir, "build " + entry.path().string() + " " + file.string());
        EXPECT_EQ(r.status, 0) << entry.path() << "\n" << r.err;
        // Nothing at all may appear on stderr, so an example that builds with a mere message also
        // fails.
        EXPECT_EQ(r.err, "") << entry.path();
        Probe p(file);
        EXPECT_TRUE(p.ok()) << entry.path();
        EXPECT_TRUE(p.array("/Ovra/CalculationConditions/dt", "Value").has_value()) << entry.path();
    }
    EXPECT_TRUE(std::filesystem::exists(examples / "demo.toml"));
    // Without this count, a folder with no descriptions would pass the loop unnoticed.
    EXPECT_GT(count, 0);
}

// One description without a "format" key is built twice; only the flag differs, so ADF is shown to
// be the default and HDF5 the effect of "--hdf5".
TEST(RivoraCase, Hdf5FlagChoosesTheStorage) {
    TempDir dir;
    std::ofstream(dir / "c.toml") << "preset = \"channel\"\n[grid]\nnx = 6\nny = 3\n";
    ASSERT_EQ(rivora_case(dir, "build " + (dir / "c.toml").string() + " " + (dir / "h.cgn").string() + " --hdf5").status, 0);
    ASSERT_EQ(rivora_case(dir, "build " + (dir / "c.toml").string() + " " + (dir / "a.cgn").string()).status, 0);
    EXPECT_EQ(Probe(dir / "h.cgn").file_type(), CG_FILE_HDF5);
    EXPECT_EQ(Probe(dir / "a.cgn").file_type(), CG_FILE_ADF);
}

TEST(RivoraCase, InfoListsConditionsAttributesTablesAndOutputs) {
    TempDir dir;
    auto c = cb::preset("breach");
    // An empty text must stay visible in the listing, as a pair of quotes.
    c.set("tmp_pass", "");
    cb::write_case(c, dir / "b.cgn");
    add_two_outputs(dir / "b.cgn");
    const ToolRun r = rivora_case(dir, "info " + (dir / "b.cgn").string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& out = r.out;
    std::size_t at = 0;
    for (const auto& k : rivora::casefile::condition_keys) {  // every key, in reading order, with its value
        // The key is padded to 18 characters, so "dt" is followed by 16 blanks and the separating
        // one. The newlines at both ends force a match of the whole line.
        const std::string line = fmt::format("\n  {:<18} {}\n", k.key, cb::format_value(c.get(k.key)));
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order:" << line << out;
        // The next search starts at the beginning of this match, because the newline ending this
        // line is also the first character of the next text. Starting here also enforces the
        // order.
        at = found;
    }
    // The counts follow from the breach grid: 61 x 25 = 1525 nodes and 60 x 24 = 1440 cells. The
    // three counts of 2 come from add_two_outputs.
    for (const char* text : {"grid        61 x 25 nodes, 60 x 24 cells", "tmp_pass           \"\"",
                             "discharge_waterlevel   3 rows (time, discharge)", "discharge_t            absent",
                             "Shitei_cell      cell integer  1440 values  min 0  max 1",
                             "Elevation        node real     1525 values", "FlowSolution nodes     2",
                             "TimeValues             2", "DischValues            2", "FloodMaps              none"})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

TEST(RivoraCase, ErrorsGoToStderrWithStatusOne) {
    TempDir dir;
    struct Bad {
        std::string toml;
        std::string args;  // after "build CASE.toml" unless it starts with '!'
        const char* message;
    };
    // Shared by the rows and tested for absence after each, so a failed build must not leave a
    // file behind.
    const std::string out = (dir / "out.cgn").string();
    // The rows cover unknown names, a wrong type, broken syntax, a value refused by the check, a
    // target folder that does not exist, missing input files and missing arguments.
    const Bad bad[] = {
        {"preset = \"delta\"", out, "unknown preset \"delta\""},
        {"preset = \"channel\"\n[conditions]\nspeed = 1", out, "unknown condition key \"speed\""},
        {"preset = \"channel\"\n[conditions]\nlmax = 2.5", out, "condition \"lmax\" is an integer"},
        {"preset = \"channel\"\n[conditions]\nlmax = ", out, "cannot read"},
        {"preset = \"channel\"\n[attributes]\nroughness_cell = 0.0", out, "must be positive"},
        {"preset = \"channel\"", (dir / "no/folder/out.cgn").string(), "cannot write"},
        {"", "!build " + (dir / "missing.toml").string() + " " + out, "cannot read"},
        {"", "!info " + (dir / "missing.cgn").string(), "cannot read"},
        {"", "!build", "required"},
    };
    for (const auto& b : bad) {
        // Opening the stream empties the file, so nothing of the previous row remains. Rows
        // starting with '!' do not use it.
        std::ofstream(dir / "case.toml") << b.toml;
        const std::string args =
            b.args[0] == '!' ? b.args.substr(1) : "build " + (dir / "case.toml").string() + " " + b.args;
        const ToolRun r = rivora_case(dir, args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << args << "\nstderr: " << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << args;
    }
}

// Keeps the guide in step with the code: each condition default and each preset option must appear
// there with its present value.
TEST(RivoraCase, GuideListsEveryDefault) {
    const std::string doc = read_text(std::filesystem::path(RIVORA_SOURCE_DIR) / "docs/case-builder.md");
    for (const auto& [key, value] : cb::condition_defaults()) {
        const std::string row = fmt::format("| \"{}\" |", key);
        const std::size_t at = doc.find(row);
        ASSERT_NE(at, std::string::npos) << key;
        // Only the rest of this row is searched. If no newline follows, the length is larger than
        // what is left and substr stops at the end.
        const std::string line = doc.substr(at, doc.find('\n', at) - at);
        // The bars on both sides make the value fill a whole table cell, so a default of 1 is not
        // satisfied by 10.
        EXPECT_NE(line.find(fmt::format("| {} |", cb::format_value(value))), std::string::npos) << line;
    }
    for (const auto& p : cb::preset_list()) {
        const std::size_t section = doc.find(fmt::format("\n### {}\n", p.name));
        ASSERT_NE(section, std::string::npos) << p.name;
        for (const auto& o : p.options) {
            std::string fallback;
            // A fallback is either a number or a text. Options of kind number or numbers are
            // printed like condition values; for other kinds the double is cut to an integer, so
            // 10.0 is looked up as "10".
            if (const auto* d = std::get_if<double>(&o.fallback))
                fallback = o.kind == cb::OptionKind::number || o.kind == cb::OptionKind::numbers
                               ? cb::format_value(cb::Value{*d})
                               : fmt::format("{}", static_cast<int>(*d));
            else fallback = cb::format_value(cb::Value{std::get<std::string>(o.fallback)});
            const std::string row = fmt::format("| `{}` | {} |", o.name, fallback);
            const std::size_t at = doc.find(row, section);
            // The row must lie before the next heading, or a like-named option of a later preset
            // could satisfy it. In the last section next is npos, which is larger than any
            // position found.
            const std::size_t next = doc.find("\n### ", section + 1);
            EXPECT_TRUE(at != std::string::npos && at < next) << p.name << ": " << row;
        }
    }
}
