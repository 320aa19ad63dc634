// Damaged case files: a file whose damage crashes the CGNS library itself while it parses the file stops the run
// with a message and stays byte for byte as it was, and "rivora-case info" says it cannot read it; a missing
// coordinate array stops the run with the library's reason.
#include <cgns_io.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::testing::run_command;
using rivora::testing::run_solver;
using rivora::testing::TempDir;

namespace {

std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stores a zone type of `length` characters: the library copies it into a fixed buffer while it opens the file,
// and the C library's overflow check ends the process.
void overlong_zone_type(const std::string& file, cgsize_t length) {
    int cg = 0;
    double root = 0, id = 0;
    ASSERT_EQ(cgio_open_file(file.c_str(), CGIO_MODE_MODIFY, CGIO_FILE_NONE, &cg), 0);
    cgio_get_root_id(cg, &root);
    ASSERT_EQ(cgio_get_node_id(cg, root, "/Ovra/OvraZone/ZoneType", &id), 0);
    const std::string text(static_cast<std::size_t>(length), 'S');
    ASSERT_EQ(cgio_set_dimensions(cg, id, "C1", 1, &length), 0);
    ASSERT_EQ(cgio_write_all_data(cg, id, text.data()), 0);
    cgio_close_file(cg);
}

// Deletes the child `name` of the node at path `parent`.
void delete_node(const std::string& file, const std::string& parent, const std::string& name) {
    int cg = 0;
    double root = 0, pid = 0, id = 0;
    ASSERT_EQ(cgio_open_file(file.c_str(), CGIO_MODE_MODIFY, CGIO_FILE_NONE, &cg), 0);
    cgio_get_root_id(cg, &root);
    ASSERT_EQ(cgio_get_node_id(cg, root, parent.c_str(), &pid), 0);
    ASSERT_EQ(cgio_get_node_id(cg, pid, name.c_str(), &id), 0);
    ASSERT_EQ(cgio_delete_node(cg, pid, id), 0);
    cgio_close_file(cg);
}

}  // namespace

TEST(BadFiles, MissingCoordinateStopsWithTheLibrarysReason) {
    TempDir dir;
    const std::string file = dir.file("case.cgn");
    casebuild::write_case(rivora::testing::short_case("channel", 4.0, 2.0), file);
    delete_node(file, "/Ovra/OvraZone/GridCoordinates", "CoordinateY");
    const auto run = run_solver(file, dir.path().string());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(" Grid coordinates \"CoordinateX\" and \"CoordinateY\" cannot be read from " + file + ": "),
              std::string::npos)
        << run.out;
}

TEST(BadFiles, FileThatCrashesTheLibraryStopsTheRunAndStaysUnchanged) {
    for (auto format : {casebuild::FileFormat::adf, casebuild::FileFormat::hdf5}) {
        TempDir dir;
        auto c = rivora::testing::short_case("channel", 4.0, 2.0);
        c.format = format;
        const std::string file = dir.file("case.cgn");
        casebuild::write_case(c, file);
        overlong_zone_type(file, 10007);
        const std::string before = bytes_of(file);

        const auto run = run_solver(file, dir.path().string());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(" Case file " + file + " is damaged: the CGNS library fails while reading it ("),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("); the file has not been changed"), std::string::npos) << run.out;
        EXPECT_EQ(bytes_of(file), before);

        const auto info = run_command(RIVORA_CASE_EXE " info '" + file + "'", dir.path().string());
        EXPECT_EQ(info.status, 1) << info.out;
        EXPECT_NE(info.out.find("rivora-case: cannot read " + file + ": the CGNS library fails while reading it"),
                  std::string::npos)
            << info.out;
    }
}
