// Hot-start files: writing the state at the scheduled times and restoring it at set-up. After the defined
// records comes an addition (a tagged, versioned block) with the rest of the evolving state; a file without it
// is read as before.
#include "driver/hot_start.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "core/box.hpp"
#include "driver/clock.hpp"
#include "geometry/gcoefs.hpp"

namespace rivora::driver {

static_assert(std::endian::native == std::endian::little, "hot-start records are written in the machine's order");

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The record that opens the addition after the defined records: this tag and the addition's version.
constexpr char addition_tag[12] = {'r', 'i', 'v', 'o', 'r', 'a', ' ', 's', 't', 'a', 't', 'e'};
// Version 2 added the largest residue of the depth iteration, version 3 the flood statistics; a file of an
// earlier version is read without them (the flood statistics then start from the restart).
constexpr std::int32_t addition_version = 3;
constexpr std::int32_t addition_tag_bytes = sizeof addition_tag + sizeof addition_version;

[[noreturn]] void write_failed(const std::string& path, const std::string& why) {
    fatal({fmtf::ld(fmt::format("Hot-start file {} cannot be written: {}", path, why))});
}

// Byte length of a record; a record longer than its 4-byte length marker can hold cannot be written.
std::int32_t record_length(std::size_t bytes, const std::string& path) {
    if (bytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        write_failed(path, fmt::format("a record of {} bytes exceeds the largest record length", bytes));
    return static_cast<std::int32_t>(bytes);
}

class RecordWriter {
public:
    RecordWriter(std::FILE* f, const std::string& path) : f_(f), path_(path) {}

    template <class... T>
    void scalars(const T&... v) {
        frame((sizeof(T) + ...), [&] { (put(&v, sizeof(T)), ...); });
    }
    template <class T>
    void field(const Field2D<T>& a, Box r) {
        frame(r.count() * sizeof(T), [&] { rows(a, r); });
    }
    // Several fields in one record, the last index (the field) outermost.
    void fields(const std::vector<Field2D<double>>& v, Box r) {
        frame(r.count() * sizeof(double) * v.size(), [&] {
            for (const auto& a : v) rows(a, r);
        });
    }
    void check_layer_counts(const MixSize&) const {}
    bool addition_next() const { return false; }
    [[noreturn]] void fail(const std::string& why) const { write_failed(path_, why); }
    bool ok() const { return ok_; }

private:
    template <class Body>
    void frame(std::size_t bytes, Body body) {
        const std::int32_t n = record_length(bytes, path_);
        put(&n, sizeof n);
        body();
        put(&n, sizeof n);
    }
    template <class T>
    void rows(const Field2D<T>& a, Box r) {
        for (int j = r.j0; j <= r.j1; ++j) put(&a(r.i0, j), static_cast<std::size_t>(r.i1 - r.i0 + 1) * sizeof(T));
    }
    void put(const void* p, std::size_t n) {
        if (ok_ && std::fwrite(p, 1, n, f_) != n) ok_ = false;
    }
    std::FILE* f_;
    const std::string& path_;
    bool ok_ = true;
};

class RecordReader {
public:
    RecordReader(std::FILE* f, const std::string& path) : f_(f), path_(path) {}

    template <class... T>
    void scalars(T&... v) {
        frame((sizeof(T) + ...), [&] { (get(&v, sizeof(T)), ...); });
    }
    template <class T>
    void field(Field2D<T>& a, Box r) {
        frame(r.count() * sizeof(T), [&] { rows(a, r); });
    }
    void fields(std::vector<Field2D<double>>& v, Box r) {
        frame(r.count() * sizeof(double) * v.size(), [&] {
            for (auto& a : v) rows(a, r);
        });
    }
    void check_layer_counts(const MixSize& x) const {
        for (int j = 1; j <= x.nlay.ny(); ++j)
            for (int i = 1; i <= x.nlay.nx(); ++i)
                if (x.nlay(i, j) < 0 || x.nlay(i, j) > x.nm)
                    fail(fmt::format("record {} gives cell ({}, {}) {} deposited layers where this run holds 0 to {} "
                                     "(\"nm\")",
                                     record_, i, j, x.nlay(i, j), x.nm));
    }
    int record() const { return record_; }
    bool at_end() const {
        const int c = std::fgetc(f_);
        if (c == EOF) return true;
        std::ungetc(c, f_);
        return false;
    }
    // Whether the next record is the tag that opens the addition; reads nothing.
    bool addition_next() const {
        const long at = std::ftell(f_);
        std::int32_t head = 0;
        char tag[sizeof addition_tag] = {};
        const bool found = std::fread(&head, sizeof head, 1, f_) == 1 && head == addition_tag_bytes &&
                           std::fread(tag, sizeof tag, 1, f_) == 1 && std::memcmp(tag, addition_tag, sizeof tag) == 0;
        std::fseek(f_, at, SEEK_SET);
        return found;
    }
    [[noreturn]] void fail(const std::string& what) const {
        fatal({fmtf::ld(fmt::format("Hot-start file {} cannot be read: {}", path_, what))}, true);
    }

private:
    template <class Body>
    void frame(std::size_t bytes, Body body) {
        ++record_;
        std::int32_t head = 0, tail = 0;
        if (std::fread(&head, sizeof head, 1, f_) != 1)
            fail(fmt::format("the file ends before record {}", record_));
        if (static_cast<std::size_t>(head) != bytes || head < 0)
            fail(fmt::format("record {} holds {} bytes where this run expects {}", record_, head, bytes));
        body();
        if (std::fread(&tail, sizeof tail, 1, f_) != 1 || tail != head)
            fail(fmt::format("record {} is not closed by its length", record_));
    }
    template <class T>
    void rows(Field2D<T>& a, Box r) {
        for (int j = r.j0; j <= r.j1; ++j) get(&a(r.i0, j), static_cast<std::size_t>(r.i1 - r.i0 + 1) * sizeof(T));
    }
    void get(void* p, std::size_t n) {
        if (std::fread(p, 1, n, f_) != n) fail(fmt::format("the file ends inside record {}", record_));
    }
    std::FILE* f_;
    const std::string& path_;
    int record_ = 0;
};

// Records 3 onward in file order, for writing (const Model) and reading alike; the graded-bed records only
// with "j_mix" = 1, their layer counts checked before they index the layers.
template <class IO, class M>
void state_records(IO& io, M& m) {
    auto& g = m.grid;
    io.field(g.x, box::nodes(g));
    io.field(g.y, box::nodes(g));
    io.field(g.etmove, box::nodes(g));
    io.field(m.flow.hs, box::cells(g));
    io.field(m.bed.eta, box::cells(g));
    io.field(m.flow.h_old, box::cells(g));
    io.field(m.sed.c, box::cells(g));
    for (auto* f : {&m.flow.u, &m.flow.v, &m.adv.gux, &m.adv.guy, &m.adv.gvx, &m.adv.gvy, &m.adv.gcx, &m.adv.gcy})
        io.field(*f, box::whole(g));
    io.field(m.turb.snu, box::nodes(g));
    io.field(m.turb.snu_node, box::nodes(g));
    io.field(m.turb.tke, box::whole(g));
    io.field(m.turb.eps, box::whole(g));
    if (!m.on.graded_bed) return;
    if (io.addition_next()) io.fail("it holds no graded-bed records (a file of a run with \"j_mix\" = 0?)");
    auto& x = m.mix;
    io.field(x.etop, box::cells(g));
    io.fields(x.fe, box::cells(g));
    io.fields(x.ftop, box::cells(g));
    io.field(x.nlay, box::cells(g));
    io.check_layer_counts(x);
    for (int i = 1; i <= g.nx; ++i)
        for (int j = 1; j <= g.ny; ++j)
            for (int l = 1; l <= x.nlay(i, j); ++l)
                for (int k = 0; k < x.nk; ++k) io.scalars(x.layer(l, k)(i, j));
}

// The switches and sizes that decide what the addition holds and what it means, with their keys.
struct CaseMark {
    const char* key;
    std::int32_t value;
};
constexpr std::size_t case_marks = 7;
std::array<CaseMark, case_marks> case_signature(const Model& m) {
    const Conditions& c = m.cond;
    return {{{"\"j_qbs\"", c.j_qbs},
             {"\"j_qbqs\"", c.j_qbqs},
             {"\"j_mix\"", c.j_mix},
             {"\"j_bank\"", c.j_bank},
             {"\"radozuv_erosion\"", c.radozuv_erosion},
             {"the number of grain classes", m.mix.nk},
             {"\"nm\"", m.mix.nm}}};
}

// The addition after the defined records, in file order, for writing and reading alike: everything else that
// evolves during a run. The breach (trigger flag, levee-end search, volume taken by the opening, the land side's
// water balance, levee flags),
// what an output step at the restart time shows of the step before it (the v-face discharges of its last
// depth iteration in the breach record, its Shields numbers), and the run's totals (RunTotals). A new
// quantity joins at the end and raises addition_version; `version` is that of the file read or written.
template <class IO, class M>
void addition_records(IO& io, M& m, std::int32_t version) {
    auto& g = m.grid;
    auto& b = m.breach;
    auto& t = m.totals;
    io.scalars(b.kekkai_flag, b.g_last, b.dby_j, b.dby_k, b.drange_j, b.drange_k, b.tansaku_l, b.opened_volume,
               b.land_water.inflow, b.land_water.edge_outflow, b.land_water.bed_taken);
    io.field(m.attr.bank_cell, box::cells(g));
    io.field(m.flow.qv, box::whole(g));
    io.field(m.flow.tausta, box::whole(g));
    io.scalars(t.started, t.water0, t.water_in, t.water_out, t.unconverged, t.first_unconverged, t.courant,
               t.courant_time, t.courant_i, t.courant_j, t.courant_u_face, t.courant_warned, t.bed_moved, t.sed_in,
               t.sed_out, t.trigger_time, t.peak_breach_q, t.peak_breach_time, t.land_dir, t.land_volume0,
               t.breach_in, t.bank_shift_gain);
    io.field(t.eta_start, box::cells(g));
    if (version >= 2) io.scalars(t.residue, t.residue_time);
    if (version >= 3) {
        auto& s = m.flood;
        io.scalars(s.started);
        for (auto* f : {&s.max_depth, &s.max_speed, &s.max_hazard, &s.arrival}) io.field(*f, box::cells(g));
        io.field(s.duration, box::cells(g));
    }
}

void write_addition(RecordWriter& w, const Model& m) {
    char tag[sizeof addition_tag];
    std::memcpy(tag, addition_tag, sizeof tag);
    w.scalars(tag, addition_version);
    std::array<std::int32_t, case_marks> marks{};
    const auto signature = case_signature(m);
    for (std::size_t k = 0; k < case_marks; ++k) marks[k] = signature[k].value;
    w.scalars(marks);
    addition_records(w, m, addition_version);
}

// The addition of a file into `m`: its tag and version, then the case it was written for, which must be this
// one, then its records.
void read_addition(RecordReader& rd, Model& m, const std::string& path) {
    if (!rd.addition_next())
        rd.fail(fmt::format("it holds more than the {} records this run reads (a file of a graded-bed run read "
                            "with \"j_mix\" = 0?)",
                            rd.record()));
    char tag[sizeof addition_tag];
    std::int32_t version = 0;
    rd.scalars(tag, version);
    if (version < 1 || version > addition_version)
        rd.fail(fmt::format("its state addition has version {} where this run reads version {}", version,
                            addition_version));
    std::array<std::int32_t, case_marks> marks{};
    rd.scalars(marks);
    std::string differs;
    const auto signature = case_signature(m);
    for (std::size_t k = 0; k < case_marks; ++k)
        if (marks[k] != signature[k].value)
            differs += fmt::format("{}{} {} in the file, {} in this run", differs.empty() ? "" : "; ",
                                   signature[k].key, marks[k], signature[k].value);
    if (!differs.empty())
        fatal({fmtf::ld(fmt::format("Hot-start file {} holds the state of another case: {}", path, differs))}, true);
    addition_records(rd, m, version);
}

// The second time levels from the restored first ones.
void copy_time_levels(Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            m.flow.h(i, j) = m.flow.h_old(i, j);
            m.sed.c_old(i, j) = m.sed.c(i, j);
        }
    m.flow.u_old = m.flow.u;
    m.flow.v_old = m.flow.v;
    m.turb.tke_old = m.turb.tke;
    m.turb.eps_old = m.turb.eps;
}

}  // namespace

ResumePoint resume_point(int stored_step, double stored_dt, double dt) {
    const double time = step_time(stored_step - 1, stored_dt);
    // the division alone may fall an ulp short of a whole number of steps
    const double n = time / dt, nearest = std::nearbyint(n);
    const bool on_grid = std::abs(n - nearest) <= 1e-9 * std::max(1.0, nearest);
    const double steps = on_grid ? nearest : std::floor(n);
    if (!(steps >= 0.0 && steps < std::numeric_limits<int>::max() - 2)) return {-1, time};
    const int step = static_cast<int>(steps);
    // on the grid the time is the one the loop gives the step after them, to the bit
    return {step, on_grid ? step_time(step, dt) : time};
}

int next_hot_start_slot(const Conditions& c, double time) {
    int next = 0;
    for (int slot = 0; slot < std::min(c.n_tempfile, 9); ++slot)
        if (c.outtime_tmp[slot] < time) next = slot + 1;
    return next;
}

std::string hot_start_file_name(const std::string& tmp_pass, int slot) {
    const auto end = tmp_pass.find_last_not_of(' ');
    std::string name = tmp_pass.substr(0, end == std::string::npos ? 0 : end + 1);
    name += fmt::format("tmp{}.d", slot);
    return name.substr(0, 250);
}

void hot_start_write(const Model& m, const std::string& path) {
    const std::string part = path + ".part";
    {
        File f(std::fopen(part.c_str(), "wb"), &std::fclose);
        if (!f) write_failed(path, std::strerror(errno));
        RecordWriter w(f.get(), path);
        const std::int32_t step = m.clock.step, nx = m.grid.nx, ny = m.grid.ny;
        w.scalars(m.clock.time, step, m.cond.dt);
        w.scalars(nx, ny);
        state_records(w, m);
        write_addition(w, m);
        const bool flushed = w.ok() && std::fflush(f.get()) == 0 && fsync(fileno(f.get())) == 0;
        const int err = errno;
        if (std::fclose(f.release()) != 0 || !flushed) {
            std::remove(part.c_str());
            write_failed(path, std::strerror(flushed ? errno : err));
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        const int err = errno;
        std::remove(part.c_str());
        write_failed(path, std::strerror(err));
    }
}

void write_hot_start_when_due(Model& m) {
    const Conditions& c = m.cond;
    Clock& clk = m.clock;
    if (!m.on.write_hot_start || clk.hs_next > std::min(c.n_tempfile, 9)) return;
    if (!(clk.time > c.outtime_tmp[clk.hs_next])) return;
    hot_start_write(m, hot_start_file_name(c.tmp_pass, clk.hs_next));
    ++clk.hs_next;
}

void hot_start_read(Model& m) {
    const std::string& path = m.cond.tmp_readfile;
    File f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) fatal({fmtf::ld("Input file error!"), fmtf::ld("Temporary file for Hot Start does not exist")}, true);
    RecordReader rd(f.get(), path);

    double stored_time = 0, stored_dt = 0;
    std::int32_t stored_step = 0, nx = 0, ny = 0;
    rd.scalars(stored_time, stored_step, stored_dt);
    if (stored_step < 1 || !(stored_dt > 0.0) || !std::isfinite(stored_dt))
        rd.fail(fmt::format("record 1 holds step {} and time step {} s", stored_step, stored_dt));
    rd.scalars(nx, ny);
    if (nx != m.grid.nx || ny != m.grid.ny)
        fatal({fmtf::ld("Number of grid is different between grid file and temporary file!")}, true);
    state_records(rd, m);
    const bool addition = !rd.at_end();
    if (addition) {
        read_addition(rd, m, path);
        if (!rd.at_end()) rd.fail(fmt::format("it holds more than the {} records this run reads", rd.record()));
    } else if (m.on.breach_model) {
        fmt::print("{}\n", fmtf::ld(fmt::format("Hot-start file {} holds no breach state (a file of an older "
                                                "version): the levee flags are those of the case file, the trigger "
                                                "waits again, and the run summary counts from the restart",
                                                path)));
    }

    Clock& clk = m.clock;
    const ResumePoint at = resume_point(stored_step, stored_dt, m.cond.dt);
    if (at.step < 0)
        rd.fail(fmt::format("its time {} s needs more steps of \"dt\" = {} s than a run can count",
                            step_time(stored_step - 1, stored_dt), m.cond.dt));
    clk.step = at.step;
    clk.time = at.time;
    copy_time_levels(m);
    geometry::GCOEFS(m);
    clk.hs_next = next_hot_start_slot(m.cond, clk.time);
}

}  // namespace rivora::driver
