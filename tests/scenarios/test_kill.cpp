// Runs killed at random moments, many of them during output steps: the case file must still open, its input
// groups must hold their original values, and every output step it records must be readable.
#include <gtest/gtest.h>
#include <cgns_io.h>
#include <cgnslib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::testing::read_field;
using rivora::testing::read_output_grid;
using rivora::testing::TempDir;

namespace {

// Names, labels, types, dimensions and data of the node at `path` and everything under it, children by name.
std::string dump(int cgio, double id) {
    char name[CGIO_MAX_NAME_LENGTH + 1] = {}, label[CGIO_MAX_LABEL_LENGTH + 1] = {}, type[CGIO_MAX_DATATYPE_LENGTH + 1] = {};
    cgio_get_name(cgio, id, name);
    cgio_get_label(cgio, id, label);
    cgio_get_data_type(cgio, id, type);
    int ndims = 0;
    cgsize_t dims[CGIO_MAX_DIMENSIONS] = {};
    cgio_get_dimensions(cgio, id, &ndims, dims);
    std::string out = std::string(name) + "|" + label + "|" + type;
    cglong_t bytes = 0;
    if (std::string(type) != "MT" && cgio_get_data_size(cgio, id, &bytes) == CG_OK && bytes > 0) {
        std::string data(static_cast<std::size_t>(bytes), '\0');
        if (cgio_read_all_data_type(cgio, id, type, data.data()) == CG_OK) out += "|" + data;
    }
    int n = 0;
    cgio_number_children(cgio, id, &n);
    std::vector<double> ids(static_cast<std::size_t>(n));
    int got = 0;
    if (n > 0) cgio_children_ids(cgio, id, 1, n, &got, ids.data());
    std::vector<std::string> children;
    for (int k = 0; k < got; ++k) children.push_back(dump(cgio, ids[k]));
    std::sort(children.begin(), children.end());
    for (const auto& c : children) out += "{" + c + "}";
    return out;
}

// The input groups of a case file, or an empty string when it does not open.
std::string inputs(const std::string& file) {
    int fn = 0, cgio = 0;
    if (cg_open(file.c_str(), CG_MODE_READ, &fn) != CG_OK) return {};
    cg_get_cgio(fn, &cgio);
    double root = 0, id = 0;
    cgio_get_root_id(cgio, &root);
    std::string all;
    for (const char* path : {"/Ovra/CalculationConditions", "/Ovra/OvraZone/GridConditions",
                             "/Ovra/OvraZone/GridCoordinates"})
        all += cgio_get_node_id(cgio, root, path, &id) == CG_OK ? dump(cgio, id) : std::string("missing ") + path;
    cg_close(fn);
    return all;
}

// Starts the solver on `file` in `folder` with its standard output on a pipe.
pid_t start_solver(const std::string& file, const std::string& folder, int& out_fd) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("OMP_NUM_THREADS", "1", 1);
        execl(RIVORA_BREACH_EXE, RIVORA_BREACH_EXE, file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    out_fd = fds[0];
    return pid;
}

// The demonstration's breach reach cut to 20 x 11 cells, its flood squeezed into 20 s with an output every 5
// steps: 41 outputs. An output step costs about the same on any small grid (the file is flushed to the disk),
// so the case is as short as leaves room for kills before, during and after many of them.
constexpr const char* killed_case = R"(
preset = "breach"
format = "adf"
[grid]
nx = 20
length = 100.0
channel_ny = 4
channel_width = 8.0
levee_ny = 3
levee_width = 6.0
levee_height = 2.0
floodplain_ny = 4
floodplain_width = 8.0
floodplain_height = 0.6
slope = 0.002
breach_nx = 3
trigger_height = 0.1
discharge = 4.0
peak_discharge = 24.0
rise_time = 2.5
duration = 20.0
[conditions]
dt = 0.1
tuk = 0.5
ster = 0.0
alphaSta = 40.0
)";
constexpr std::size_t killed_case_outputs = 41;

}  // namespace

TEST(Kill, ACaseFileKilledAtAnyMomentKeepsItsInputsAndEveryOutputItRecords) {
    const auto c = casebuild::from_toml(killed_case);
    TempDir dir;
    const auto pristine = dir.file("pristine.cgn"), file = dir.file("case.cgn");
    casebuild::write_case(c, pristine);
    const std::string original = inputs(pristine);
    ASSERT_FALSE(original.empty());

    std::mt19937 random(20261215);
    int killed = 0, with_outputs = 0;
    for (int trial = 0; trial < 20; ++trial) {
        std::filesystem::copy_file(pristine, file, std::filesystem::copy_options::overwrite_existing);
        int out = -1;
        const pid_t pid = start_solver(file, dir.path().string(), out);
        ASSERT_GT(pid, 0);
        // wait for a random number of output lines (two banner lines, then one per output), then a random
        // moment of up to 3 ms (an output step takes at least that long), then kill
        const int lines = std::uniform_int_distribution<int>(0, 36)(random);
        int seen = 0;
        char ch = 0;
        while (seen < lines && read(out, &ch, 1) == 1)
            if (ch == '\n') ++seen;
        usleep(std::uniform_int_distribution<int>(0, 3000)(random));
        killed += kill(pid, SIGKILL) == 0;
        int status = 0;
        waitpid(pid, &status, 0);
        close(out);

        ASSERT_EQ(inputs(file), original) << "trial " << trial << ": the input groups changed or do not open";
        const auto recorded = rivora::testing::read_outputs(file);
        with_outputs += !recorded.times.empty();
        for (std::size_t k = 1; k <= recorded.times.size(); ++k) {
            EXPECT_NO_THROW(read_output_grid(file, static_cast<int>(k))) << "trial " << trial << " output " << k;
            for (const char* f : {"Depth(m)", "VelocityX", "ElevationChange(m)"})
                EXPECT_NO_THROW(read_field(file, static_cast<int>(k), f)) << "trial " << trial << " output " << k;
        }
    }
    EXPECT_GE(killed, 15);       // most runs were still going when killed
    EXPECT_GE(with_outputs, 10);  // and had published outputs

    // the next run on the killed case file replaces the working copy left behind and ends normally
    const auto rerun = rivora::testing::run_solver(file, dir.path().string());
    EXPECT_EQ(rerun.status, 0) << rerun.out;
    EXPECT_EQ(inputs(file), original);
    EXPECT_EQ(rivora::testing::read_outputs(file).times.size(), killed_case_outputs);
    EXPECT_FALSE(std::filesystem::exists(file + ".rivora-work"));
}

TEST(Kill, ASecondRunOnACaseFileThatIsBeingComputedStopsAndLeavesItAlone) {
    TempDir dir;
    const auto file = dir.file("case.cgn");
    casebuild::write_case(casebuild::from_toml_file(RIVORA_SOURCE_DIR "/examples/demo.toml"), file);
    int out = -1;
    const pid_t pid = start_solver(file, dir.path().string(), out);
    ASSERT_GT(pid, 0);
    char ch = 0;
    for (int seen = 0; seen < 4 && read(out, &ch, 1) == 1;) seen += ch == '\n';  // banner and two outputs
    const auto second = rivora::testing::run_solver(file, dir.path().string());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find("is being computed by another run"), std::string::npos) << second.out;
    EXPECT_TRUE(std::filesystem::exists(file + ".rivora-work")) << "the first run's working copy is left to it";
}
