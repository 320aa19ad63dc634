// Export of outputs: CSV (i, j, x, y, time, then every field of the output at each node, node order of
// the case file) and VTK XML structured grids in ASCII (points x, y, 0; every field as point data, the
// velocity also as the vector "Velocity"; the time as field data "TimeValue") with a .pvd collection.
// Numbers are written in their shortest exact form, so the exported values equal the stored ones.
#include "case/export.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/os.h>

#include "casefile/layout.hpp"

namespace rivora::casebuild {

using casefile::OutputFile;

namespace {

// Writes through `fill` into path + ".part", then renames it into place: a failed export leaves no half file
// under the real name.
template <class Fill>
void write_file(const std::filesystem::path& path, Fill fill) {
    // The temporary file lies in the same folder as the target, so the final rename stays within
    // one file system.
    const std::filesystem::path part = path.string() + ".part";
    // An empty parent means the current folder, which needs no check.
    if (const auto folder = path.parent_path(); !folder.empty() && !std::filesystem::is_directory(folder))
        throw std::runtime_error(fmt::format("cannot write {}: the folder {} does not exist (create it, or give "
                                             "--output a prefix in an existing folder)",
                                             path.string(), folder.string()));
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(part, std::ios::binary);
        if (!out) throw std::runtime_error(fmt::format("cannot write {}: {}", path.string(), std::strerror(errno)));
        fill(out);
        // Buffered data may fail only when it reaches the disk, so the stream is flushed before
        // its state is tested.
        out.flush();
        if (!out) {
            // Closed first, because some platforms refuse to remove an open file.
            out.close();
            std::filesystem::remove(part);
            throw std::runtime_error(fmt::format("cannot write {}", path.string()));
        }
    }
    std::filesystem::rename(part, path);
}

// Works on one input character at a time, so the ampersands of the entities it adds are not
// escaped again. Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string xml_escape(const std::string& s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

// One output held in memory. `fields` and `values` run in parallel: values[a] holds the node
// values of fields[a], and the writers depend on that pairing.
struct Output {
    int k = 0;
    double time = 0;
    OutputFile::Coordinates grid;
    std::vector<OutputFile::Field> fields;
    std::vector<std::vector<double>> values;  // per field
};

Output read_output(const OutputFile& f, int k) {
    Output o;
    o.k = k;
    o.time = f.time(k);
    o.grid = f.grid(k);
    for (const auto& field : f.fields(k)) {
        auto v = f.field(k, field.name);
        // The writers index each value array by node without a check, so an empty one has to stop
        // the export here. As the whole output is read before its file is opened, this error
        // creates no file for it.
        if (v.empty()) throw std::runtime_error(fmt::format("{}: field \"{}\" of output {} cannot be read", f.path(), field.name, k));
        o.fields.push_back(field);
        o.values.push_back(std::move(v));
    }
    return o;
}

void write_csv(std::ostream& out, const OutputFile& f, const Output& o) {
    out << "i,j,x,y,time";
    for (const auto& field : o.fields) {
        const bool quote = field.name.find_first_of(",\"") != std::string::npos;
        out << ',' << (quote ? "\"" + field.name + "\"" : field.name);
    }
    out << '\n';
    fmt::memory_buffer line;
    for (int j = 1; j <= f.jsize(); ++j)
        for (int i = 1; i <= f.isize(); ++i) {
            // The first index runs fastest. With isize = 5, node i = 2, j = 3 is at 2 * 5 + 1 =
            // 11. The cast makes the product std::size_t rather than int.
            const std::size_t n = std::size_t(j - 1) * f.isize() + (i - 1);
            // The buffer is reused from row to row, which keeps its memory instead of allocating
            // for every node.
            line.clear();
            fmt::format_to(std::back_inserter(line), "{},{},{},{},{}", i, j, o.grid.x[n], o.grid.y[n], o.time);
            for (const auto& v : o.values) fmt::format_to(std::back_inserter(line), ",{}", v[n]);
            line.push_back('\n');
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
}

// Values in lines of `per_line` (a multiple of the components, so that a point stays on one line).
void write_values(std::ostream& out, const std::vector<double>& v, bool integer, std::size_t per_line) {
    fmt::memory_buffer b;
    for (std::size_t n = 0; n < v.size(); ++n) {
        // Integer fields are also held as doubles. The cast makes their text plain whole numbers,
        // as the Int32 type declared for them in the VTK file requires.
        if (integer)
            fmt::format_to(std::back_inserter(b), "{}", static_cast<long long>(v[n]));
        else
            fmt::format_to(std::back_inserter(b), "{}", v[n]);
        // A line ends after every per_line values and after the last one. Ten values at 8 per line
        // give a line of 8 and a line of 2; an empty array writes nothing.
        b.push_back(n + 1 == v.size() || n % per_line == per_line - 1 ? '\n' : ' ');
    }
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
}

void write_vts(std::ostream& out, const OutputFile& f, const Output& o) {
    // VTK extents are inclusive point indices counted from 0, so 5 x 3 nodes give "0 4 0 2 0 0".
    // VTK also expects the first index to run fastest, as the case file does, so the arrays are
    // written without reordering.
    const std::string extent = fmt::format("0 {} 0 {} 0 0", f.isize() - 1, f.jsize() - 1);
    out << "<?xml version=\"1.0\"?>\n"
        << "<VTKFile type=\"StructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
        << "  <StructuredGrid WholeExtent=\"" << extent << "\">\n"
        << "    <FieldData>\n"
        << "      <DataArray type=\"Float64\" Name=\"TimeValue\" NumberOfTuples=\"1\" format=\"ascii\">"
        << fmt::format("{}", o.time) << "</DataArray>\n"
        << "    </FieldData>\n"
        << "    <Piece Extent=\"" << extent << "\">\n"
        << "      <Points>\n        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n";
    std::vector<double> xyz;
    xyz.reserve(3 * f.nodes());
    for (std::size_t n = 0; n < f.nodes(); ++n) xyz.insert(xyz.end(), {o.grid.x[n], o.grid.y[n], 0.0});
    write_values(out, xyz, false, 3);
    out << "        </DataArray>\n      </Points>\n      <PointData>\n";
    // -1 means not found. The positions are remembered during the loop because the vector can be
    // built only after both components have been seen.
    int vx = -1, vy = -1;
    for (std::size_t a = 0; a < o.fields.size(); ++a) {
        const auto& field = o.fields[a];
        if (field.name == "VelocityX") vx = static_cast<int>(a);
        if (field.name == "VelocityY") vy = static_cast<int>(a);
        out << "        <DataArray type=\"" << (field.integer ? "Int32" : "Float64") << "\" Name=\"" << xml_escape(field.name)
            << "\" format=\"ascii\">\n";
        write_values(out, o.values[a], field.integer, 8);
        out << "        </DataArray>\n";
    }
    // With just one component present, no vector is written and that component remains as a scalar
    // array. The third component is 0, as the grid is flat.
    if (vx >= 0 && vy >= 0) {
        std::vector<double> vel;
        vel.reserve(3 * f.nodes());
        for (std::size_t n = 0; n < f.nodes(); ++n) vel.insert(vel.end(), {o.values[vx][n], o.values[vy][n], 0.0});
        out << "        <DataArray type=\"Float64\" Name=\"Velocity\" NumberOfComponents=\"3\" format=\"ascii\">\n";
        write_values(out, vel, false, 3);
        out << "        </DataArray>\n";
    }
    out << "      </PointData>\n    </Piece>\n  </StructuredGrid>\n</VTKFile>\n";
}

}  // namespace

std::vector<std::filesystem::path> export_outputs(const ExportRequest& req) {
    const OutputFile f(req.case_file);
    const int n = f.outputs();
    if (n == 0) throw std::runtime_error(fmt::format("{} holds no outputs: run the solver on it first", f.path()));
    // Step 0 stands for all outputs; other values have to be in 1..n.
    if (req.step != 0 && (req.step < 1 || req.step > n))
        throw std::runtime_error(fmt::format("{} has no output {}: it holds outputs 1 to {}", f.path(), req.step, n));
    std::filesystem::path prefix = req.prefix;
    // A case file "river.dat" gives the prefix "river" in the same folder.
    if (prefix.empty()) prefix = std::filesystem::path(req.case_file).replace_extension();
    // Zero padding keeps the files in order when sorted by name: 12 outputs give _001 to _012, and
    // 1000 outputs give _0001 onwards. The width comes from the total count, so exporting a single
    // step yields the same name as exporting all of them.
    const int width = std::max<int>(3, static_cast<int>(fmt::format("{}", n).size()));
    const char* ext = req.format == ExportFormat::csv ? "csv" : "vts";

    std::vector<std::filesystem::path> written;
    std::vector<std::pair<double, std::string>> series;
    // A single step makes both bounds equal, so the loop runs once. Outputs are handled one at a
    // time, which limits memory to one output; files already finished stay in place if a later one
    // fails.
    for (int k = req.step == 0 ? 1 : req.step; k <= (req.step == 0 ? n : req.step); ++k) {
        const Output o = read_output(f, k);
        const std::filesystem::path file = fmt::format("{}_{:0{}}.{}", prefix.string(), k, width, ext);
        write_file(file, [&](std::ostream& out) {
            if (req.format == ExportFormat::csv)
                write_csv(out, f, o);
            else
                write_vts(out, f, o);
        });
        written.push_back(file);
        // Just the file name is kept, because the collection refers to files relative to its own
        // folder, and it shares the prefix and thus the folder with them.
        series.emplace_back(o.time, file.filename().string());
    }
    if (req.format == ExportFormat::vtk) {
        // The ending is appended rather than substituted, so a prefix such as "run1.5" becomes
        // "run1.5.pvd" and keeps its ".5".
        const std::filesystem::path pvd = prefix.string() + ".pvd";
        // Written last, so the collection names only files that are already in place. It is made
        // for a single step too, and then has one entry.
        write_file(pvd, [&](std::ostream& out) {
            out << "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"0.1\">\n  <Collection>\n";
            for (const auto& [t, name] : series)
                out << fmt::format("    <DataSet timestep=\"{}\" part=\"0\" file=\"{}\"/>\n", t, xml_escape(name));
            out << "  </Collection>\n</VTKFile>\n";
        });
        written.push_back(pvd);
    }
    return written;
}

}  // namespace rivora::casebuild
