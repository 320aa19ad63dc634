// rivora-case: "build CASE.toml OUT.cgn [--hdf5]" writes a case file from a TOML description;
// "info FILE.cgn" lists its conditions, grid, attributes, tables and outputs; "compare A.cgn B.cgn" the
// largest relative differences of the output fields of two runs of one case.
// Errors go to stderr with exit status 1; warnings of the case check are printed and the case is written.
#include <cstdio>
#include <exception>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "case/casebuild.hpp"
#include "core/isolated.hpp"

namespace cb = rivora::casebuild;

namespace {

int build(const std::string& toml_file, const std::string& out_file, bool hdf5) {
    cb::CaseSpec c = cb::from_toml_file(toml_file);
    if (hdf5) c.format = cb::FileFormat::hdf5;
    int errors = 0;
    for (const auto& p : cb::check(c)) {
        fmt::print(stderr, "rivora-case: {}: {}\n", p.error ? "error" : "warning", p.text);
        errors += p.error;
    }
    if (errors > 0) {
        fmt::print(stderr, "rivora-case: {} not written ({} error{})\n", out_file, errors, errors > 1 ? "s" : "");
        return 1;
    }
    cb::write_case(c, out_file);
    fmt::print("wrote {}: {} x {} nodes, {} hydrograph rows, {}\n", out_file, c.isize, c.jsize, c.time.size(),
               c.format == cb::FileFormat::adf ? "ADF" : "HDF5");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"rivora-case: writes and inspects case files"};
    app.require_subcommand(1);
    std::string toml_file, out_file, info_file, compare_a, compare_b;
    bool hdf5 = false;
    auto* build_cmd = app.add_subcommand("build", "write a case file from a TOML case description");
    build_cmd->add_option("CASE.toml", toml_file, "case description (docs/case-builder.md)")->required();
    build_cmd->add_option("OUT.cgn", out_file, "case file to write")->required();
    build_cmd->add_flag("--hdf5", hdf5, "write HDF5 storage instead of ADF");
    auto* info_cmd = app.add_subcommand("info", "list the conditions, grid, attributes, tables and outputs of a case file");
    info_cmd->add_option("FILE.cgn", info_file, "case file to list")->required();
    auto* compare_cmd = app.add_subcommand("compare", "largest relative differences of the output fields of two case files");
    compare_cmd->add_option("A.cgn", compare_a, "case file with outputs")->required();
    compare_cmd->add_option("B.cgn", compare_b, "case file with outputs of the same grid")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 1;
    }
    const auto command = [&] {
        try {
            if (*build_cmd) return build(toml_file, out_file, hdf5);
            if (*compare_cmd) {
                fmt::print("{}", cb::describe_comparison(cb::compare_outputs(compare_a, compare_b)));
                return 0;
            }
            fmt::print("{}", cb::describe_case(info_file));
            return 0;
        } catch (const std::exception& e) {
            fmt::print(stderr, "rivora-case: {}\n", e.what());
            return 1;
        }
    };
    if (*build_cmd) return command();
    // A damaged file can crash the CGNS library while it reads it: info and compare read in a child process.
    const auto end = rivora::run_isolated(command, false);
    if (end.signal == 0) return end.status;
    fmt::print(stderr, "rivora-case: cannot read {}: the CGNS library fails while reading {} ({})\n",
               *compare_cmd ? compare_a + " or " + compare_b : info_file, *compare_cmd ? "them" : "it",
               rivora::signal_text(end.signal));
    return 1;
}
