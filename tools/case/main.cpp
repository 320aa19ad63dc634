// rivora-case: "build CASE.toml OUT.cgn [--hdf5]" writes a case file from a TOML description;
// "info FILE.cgn" lists its conditions, grid, attributes, tables and outputs; "compare A.cgn B.cgn" the
// largest relative differences of the output fields of two runs of one case; "export FILE.cgn --step K|--all
// --format csv|vtk" writes outputs for other tools; "plot FILE.cgn --step K --field NAME --png FILE" a map of one
// field, "plot FILE.cgn --series breach --png FILE" the breach record over time; "sweep BASE.toml SWEEP.toml OUTDIR"
// one case per combination of listed values, "summary OUTDIR" the table of the runs of a sweep; "map FILE.cgn
// --field F --geotiff FILE" a flood map for GIS, "map OUTDIR --field F --exceed X|--stat S --geotiff FILE" one over
// the runs of a sweep.
// Errors go to stderr with exit status 1; warnings of the case check are printed and the case is written.
#include <cstdio>
#include <exception>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "case/casebuild.hpp"
#include "core/isolated.hpp"
#include "case/export.hpp"
#include "case/map.hpp"
#include "case/plot.hpp"
#include "case/sweep.hpp"

namespace cb = rivora::casebuild;

namespace {

// Reports the whole list of problems the check finds before deciding, so one run shows them
// together. A single error is enough to return 1 before write_case is called. Exceptions from
// reading the TOML or writing the case are not caught here but by the command lambda in main.
int build(const std::string& toml_file, const std::string& out_file, bool hdf5) {
    cb::CaseSpec c = cb::from_toml_file(toml_file);
    // The flag can switch the format to HDF5 but never back: without it the format stays as
    // from_toml_file left it.
    if (hdf5) c.format = cb::FileFormat::hdf5;
    int errors = 0;
    for (const auto& p : cb::check(c)) {
        fmt::print(stderr, "rivora-case: {}: {}\n", p.error ? "error" : "warning", p.text);
        // A warning adds nothing to the count, so a case with three warnings and no error has
        // errors == 0 and is still written.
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

// Works in three stages: options are bound to local variables, the command line is parsed into
// them, then the lambda below runs the chosen command, here or in a child process. CLI11 keeps
// references to the bound variables, so they must stay alive and in place until parsing is over.
int main(int argc, char** argv) {
    CLI::App app{"rivora-case: writes and inspects case files"};
    // Exactly one subcommand is accepted. The chain of tests in the lambda relies on this: at most
    // one of them matches, and reaching its end means info.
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

    // CLI11 writes straight into the members of this request; a member whose option is not given
    // keeps the value it was initialised with.
    cb::ExportRequest ex;
    bool export_all = false;
    std::string export_prefix;
    auto* export_cmd = app.add_subcommand("export", "write outputs as CSV (one row per node) or VTK structured grids with a .pvd series");
    export_cmd->add_option("FILE.cgn", ex.case_file, "case file with outputs")->required();
    auto* step_opt = export_cmd->add_option("--step", ex.step, "output number K (1 = first output)")->check(CLI::PositiveNumber);
    auto* all_opt = export_cmd->add_flag("--all", export_all, "every output");
    // Exclusion works in both directions in CLI11, so one call is enough to refuse the pair. That
    // one of the two must be given is not covered by it and is tested after parsing.
    step_opt->excludes(all_opt);
    std::string export_format;
    // Because parsing lets through just these two words, the lambda can treat whatever is not vtk
    // as csv.
    export_cmd->add_option("--format", export_format, "csv or vtk")->required()->check(CLI::IsMember({"csv", "vtk"}));
    export_cmd->add_option("--output", export_prefix, "PREFIX of the files written (default: FILE without .cgn)");

    // Shared by both kinds of plot: the breach series takes the case file and PNG path from it,
    // the field map uses it whole.
    cb::FieldPlot fp;
    std::string series, record;
    auto* plot_cmd = app.add_subcommand("plot", "PNG map of one output field, or the breach record over time");
    plot_cmd->add_option("FILE.cgn", fp.case_file, "case file with outputs")->required();
    plot_cmd->add_option("--png", fp.png, "PNG file to write")->required();
    auto* plot_step = plot_cmd->add_option("--step", fp.step, "output number K (default: the last)")->check(CLI::PositiveNumber);
    auto* plot_field = plot_cmd->add_option("--field", fp.field, "output field, e.g. \"Depth(m)\"");
    plot_cmd->add_option("--min", fp.min, "lower end of the colour range");
    plot_cmd->add_option("--max", fp.max, "upper end of the colour range");
    plot_cmd->add_option("--dry", fp.dry, "draw cells whose depth is at most this many metres grey");
    auto* plot_series = plot_cmd->add_option("--series", series, "breach: the breach record as line plots")
                            ->check(CLI::IsMember({"breach"}))
                            ->excludes(plot_field)
                            ->excludes(plot_step);
    plot_cmd->add_option("--record", record, "breach record to plot (default: breach_record.csv beside FILE.cgn)")
        ->needs(plot_series);

    std::string sweep_base, sweep_list, sweep_dir;
    auto* sweep_cmd = app.add_subcommand("sweep", "write one case per combination of the values listed in SWEEP.toml");
    sweep_cmd->add_option("BASE.toml", sweep_base, "case description the cases start from")->required();
    sweep_cmd->add_option("SWEEP.toml", sweep_list, "the values to try, in the sections of a case description")->required();
    sweep_cmd->add_option("OUTDIR", sweep_dir, "new folder for the case folders")->required();
    auto* summary_cmd = app.add_subcommand("summary", "table of the runs of a sweep folder (CSV on standard output)");
    // Binds the same variable as the OUTDIR of sweep, which is harmless because one run has one
    // subcommand.
    summary_cmd->add_option("OUTDIR", sweep_dir, "sweep folder")->required();

    cb::MapRequest mr;
    auto* map_cmd = app.add_subcommand("map", "flood map of a run (or over the runs of a sweep folder) as GeoTIFF for GIS");
    map_cmd->add_option("INPUT", mr.input, "case file run by the solver, or a sweep folder")->required();
    // The name is not checked while parsing; write_map looks it up and answers an unknown one with
    // the list of known fields.
    map_cmd->add_option("--field", mr.field, "max-depth, max-speed, hazard, arrival, duration or bed-change")->required();
    map_cmd->add_option("--geotiff", mr.geotiff, "GeoTIFF file to write")->required();
    map_cmd->add_option("--png", mr.png, "also draw the map as a PNG with a colour bar");
    auto* map_crs = map_cmd->add_option("--crs", mr.crs, "coordinate reference system of the map (e.g. EPSG:32654)");
    auto* map_like = map_cmd->add_option("--like", mr.like, "take the frame and coordinate reference system of this raster");
    auto* map_res = map_cmd->add_option("--resolution", mr.resolution, "pixel size: the grid's bounding box at R map units");
    // A raster given with --like supplies both the frame and the coordinate reference system, so
    // the options that set either one separately are refused beside it.
    map_like->excludes(map_crs)->excludes(map_res);
    auto* map_exceed = map_cmd->add_option("--exceed", mr.exceed, "sweep folder: share of the scenarios above X");
    map_cmd->add_option("--stat", mr.stat, "sweep folder: min, max or mean over the scenarios")->excludes(map_exceed);

    try {
        app.parse(argc, argv);
        // Thrown inside the try block so that rules CLI11 was not told about are reported the same
        // way as its own errors.
        if (*plot_cmd && !*plot_series && !*plot_field) throw CLI::RequiredError("--field NAME or --series breach");
        // The --all flag is tested here and nowhere else: the request gets no member set for it,
        // so export_outputs simply sees a request whose step was not given.
        if (*export_cmd && !*step_opt && !export_all) throw CLI::RequiredError("--step K or --all");
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as a ParseError; exit prints it and returns 0. The other
        // parse errors have codes of their own, which are folded into 1 to keep the exit status
        // promised at the top.
        return app.exit(e) == 0 ? 0 : 1;
    }
    // Turns exceptions into a message and status 1, so it can be run directly or in a child
    // process with the same result. What it changes in a child, such as ex.prefix, does not come
    // back to this process; the message after a crash therefore uses values set by parsing.
    const auto command = [&] {
        try {
            if (*build_cmd) return build(toml_file, out_file, hdf5);
            if (*export_cmd) {
                ex.prefix = export_prefix;
                ex.format = export_format == "vtk" ? cb::ExportFormat::vtk : cb::ExportFormat::csv;
                for (const auto& file : cb::export_outputs(ex)) fmt::print("wrote {}\n", file.string());
                return 0;
            }
            // Must come before the plain plot branch, whose test is true for the series as well.
            if (*plot_cmd && *plot_series) {
                // For runs/a/case.cgn the default is runs/a/breach_record.csv. The case file
                // serves here for its folder and its name, which is passed on with the record.
                const auto file = record.empty() ? fp.case_file.parent_path() / "breach_record.csv" : std::filesystem::path(record);
                cb::plot_breach_record({file, fp.case_file.filename().string(), fp.png});
                fmt::print("wrote {}\n", fp.png.string());
                return 0;
            }
            if (*plot_cmd) {
                cb::plot_field(fp);
                fmt::print("wrote {}\n", fp.png.string());
                return 0;
            }
            if (*map_cmd) {
                for (const auto& line : cb::write_map(mr)) fmt::print("{}\n", line);
                return 0;
            }
            if (*sweep_cmd) {
                const auto sweep = cb::write_sweep(sweep_base, sweep_list, sweep_dir);
                fmt::print("wrote {} cases to {} (swept: {}); the list is {}/cases.csv\n", sweep.cases.size(), sweep_dir,
                           fmt::join(sweep.keys, ", "), sweep_dir);
                return 0;
            }
            if (*summary_cmd) {
                fmt::print("{}", cb::sweep_summary(sweep_dir));
                return 0;
            }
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
    // These two start from TOML descriptions rather than from an existing case file, so they run
    // in this process.
    if (*build_cmd || *sweep_cmd) return command();
    // A damaged case file can crash the CGNS library while it reads it: every command that reads one runs in a
    // child process, and a crash there becomes a message.
    const auto end = rivora::run_isolated(command, false);
    // Without a signal the child ended by itself: its status is the lambda's return value, and any
    // error message has already been printed there.
    if (end.signal == 0) return end.status;
    // A crash does not tell which file was being read, so compare names both of its files and
    // summary names the folder.
    const std::string files = *compare_cmd ? compare_a + " or " + compare_b
                              : *export_cmd ? ex.case_file.string()
                              : *plot_cmd   ? fp.case_file.string()
                              : *summary_cmd ? "the case files of " + sweep_dir
                              : *map_cmd     ? mr.input.string()
                                             : info_file;
    fmt::print(stderr, "rivora-case: cannot read {}: the CGNS library fails while reading it ({})\n", files,
               rivora::signal_text(end.signal));
    return 1;
}
