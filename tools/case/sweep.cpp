// Scenario sweeps: the sweep description's leaves are lists of candidate values; every combination (the first
// key varying slowest) is the base description with those values put in, built and checked like
// "rivora-case build" before anything is written. The summary reads back what each run left in its folder.
#include "case/sweep.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "case/breach_csv.hpp"
#include "case/casebuild.hpp"

namespace rivora::casebuild {

namespace {

// Being marked as never returning lets parse_file end its catch block on this call without a
// return value.
[[noreturn]] void sweep_fail(const std::string& text) { throw std::runtime_error(text); }

// Checks for a regular file first, so a missing file or a folder gets a plain message. A syntax
// error is rethrown with its line and column, so callers only have to deal with
// std::runtime_error.
toml::table parse_file(const std::filesystem::path& file) {
    if (!std::filesystem::is_regular_file(file)) sweep_fail(fmt::format("cannot read {}: no such file", file.string()));
    try {
        return toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        sweep_fail(fmt::format("cannot read {}: {} (line {}, column {})", file.string(), e.description(), e.source().begin.line,
                         e.source().begin.column));
    }
}

struct Axis {
    std::vector<std::string> path;  // table names, then the key
    // Points into the parsed sweep table and does not own it, so that table must outlive the axes.
    // In write_sweep both are locals of the same call.
    const toml::array* candidates = nullptr;
};

// Every leaf of the sweep description.
void collect(const toml::table& t, std::vector<std::string>& prefix, std::vector<Axis>& out, const std::filesystem::path& file) {
    // The prefix is one shared vector used as a stack: each key is pushed, copied into an Axis if
    // it is a leaf, and popped before the next key. It is therefore back to its earlier state when
    // a nested call returns.
    for (const auto& [k, node] : t) {
        prefix.emplace_back(k.str());
        if (const auto* sub = node.as_table()) {
            collect(*sub, prefix, out, file);
        } else if (const auto* arr = node.as_array(); arr && !arr->empty()) {
            // Only the outer list is taken as candidates, and its elements are not inspected. With
            // [[1, 2], [3, 4]] the axis has two candidates, each a list. An empty list falls
            // through to the error, so later code can divide by the list size.
            out.push_back({prefix, arr});
        } else {
            sweep_fail(fmt::format("{}: \"{}\" must list the values to try, e.g. {} = [1, 2]", file.string(),
                             fmt::join(prefix, "."), k.str()));
        }
        prefix.pop_back();
    }
}

// A value as it reads in TOML, reals in their shortest exact form ("0.1", "40.0").
std::string toml_text(const toml::node& n) {
    if (const auto* a = n.as_array()) {
        std::string out = "[";
        for (std::size_t k = 0; k < a->size(); ++k) out += (k ? ", " : "") + toml_text(*a->get(k));
        return out + "]";
    }
    if (const auto* f = n.as_floating_point()) {
        std::string t = fmt::format("{}", f->get());
        // A real such as 40.0 formats as "40", which TOML would read as an integer, so ".0" is
        // added. Text holding a point, an exponent, inf or nan already reads as a real and is left
        // alone.
        if (t.find_first_of(".eni") == std::string::npos) t += ".0";
        return t;
    }
    std::ostringstream s;
    n.visit([&](const auto& v) { s << toml::toml_formatter(v); });
    return s.str();
}

// Puts a copy of `value` at `path` of `doc`, creating tables on the way.
void put(toml::table& doc, const std::vector<std::string>& path, const toml::node& value) {
    toml::table* t = &doc;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        toml::node* n = t->get(path[k]);
        // A missing table is created empty and the walk continues inside the stored node, so a
        // sweep may set keys whose section the base lacks.
        if (!n) n = &t->insert_or_assign(path[k], toml::table{}).first->second;
        // The result is null when the base holds a plain value or a list at this name. That is
        // reported rather than overwritten.
        t = n->as_table();
        if (!t) sweep_fail(fmt::format("\"{}\" is not a table in the base description", path[k]));
    }
    // Visiting gives the node's concrete type, which insert_or_assign needs to store a copy. An
    // existing value is replaced whole: a swept list does not merge with the list in the base.
    value.visit([&](const auto& v) { t->insert_or_assign(path.back(), v); });
}

// Quotes a cell only when it needs it, doubling inner quotes. The list text [1, 2] holds a comma
// and becomes "[1, 2]", which split_csv_line turns back into one cell.
std::string csv_cell(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

std::string join_csv(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (k > 0) line += ',';
        line += csv_cell(cells[k]);
    }
    return line;
}

std::vector<std::string> split_csv_line(const std::string& line) {
    // Starting with one empty cell keeps cells.back() valid and means the result has at least one
    // element, even for an empty line. Callers rely on this when they take element 0.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char ch = line[k];
        if (quoted) {
            // Inside quotes a doubled quote stands for one character, and the extra step of k
            // skips its second half. This test must come before the closing-quote test, or "a""b"
            // would end after the a.
            if (ch == '"' && k + 1 < line.size() && line[k + 1] == '"') cells.back() += '"', ++k;
            else if (ch == '"') quoted = false;
            else cells.back() += ch;
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            cells.emplace_back();
        } else {
            cells.back() += ch;
        }
    }
    return cells;
}

std::string lower(std::string s) {
    // The unsigned char parameter matters: passing a negative char to std::tolower is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The numbers after position `from` of a line: the first one, and the first one followed by '%'.
std::pair<std::string, std::string> numbers_after(const std::string& line, std::size_t from) {
    std::string first, percent;
    const char* text = line.c_str();
    for (std::size_t k = from; k < line.size(); ++k) {
        // A sign or point starts a number only when a digit follows directly, so dashes and full
        // stops in prose are passed over.
        const bool sign = (line[k] == '-' || line[k] == '+' || line[k] == '.') && k + 1 < line.size() &&
                          std::isdigit(static_cast<unsigned char>(line[k + 1]));
        if (!sign && !std::isdigit(static_cast<unsigned char>(line[k]))) continue;
        char* end = nullptr;
        std::strtod(text + k, &end);
        const std::string number(text + k, static_cast<std::size_t>(end - (text + k)));
        const char* after = end;
        while (*after == ' ') ++after;
        if (first.empty()) first = number;
        if (*after == '%' && percent.empty()) percent = number;
        // Resumes on the last character of the number, since the loop adds one. For "imbalance
        // 12.5 m3 = 0.03 %" the first number is 12.5, the 3 of m3 changes nothing, and 0.03
        // becomes the percentage.
        k = static_cast<std::size_t>(end - text) - 1;
    }
    return {first, percent};
}

// What the console log of a run says: the water-budget imbalance in % (after a line that mentions the water
// budget, the first line that mentions the imbalance, before any sediment budget: its number followed by '%',
// else its first number after the word) and the time at which the breach opened ("breach: opened at T s").
struct LogFacts {
    // Both are kept as the text printed in the log, and stay empty when the log is missing or does
    // not mention them.
    std::string imbalance, opened;
};
LogFacts read_log(const std::filesystem::path& log) {
    std::ifstream in(log);
    LogFacts f;
    bool budget = false, done = false;
    for (std::string line; std::getline(in, line);) {
        const std::string l = lower(line);
        // Lowercasing works byte by byte and keeps the length, so a position found in l is valid
        // in line too. Only the first opening with a number is kept.
        if (const auto at = l.find("breach: opened at"); at != std::string::npos && f.opened.empty())
            f.opened = numbers_after(line, at).first;
        // Uses budget as earlier lines left it, so this runs before the update below. A sediment
        // budget ahead of the water budget does not end the search; one after it does.
        if (l.find("sediment budget") != std::string::npos) done = done || budget;
        budget = budget || l.find("water budget") != std::string::npos;
        const auto at = l.find("imbalance");
        if (!budget || done || at == std::string::npos) continue;
        const auto [first, percent] = numbers_after(line, at);
        f.imbalance = percent.empty() ? first : percent;
        done = true;
    }
    return f;
}

}  // namespace

// Works in two phases. Every combination is first built and checked in memory, and only then is
// the folder created and filled, so a bad combination stops the sweep before anything reaches the
// disk. The vectors texts, specs and s.cases run in parallel: index n is the same case in all
// three.
Sweep write_sweep(const std::filesystem::path& base_file, const std::filesystem::path& sweep_file,
                  const std::filesystem::path& outdir) {
    const toml::table base = parse_file(base_file), sweep = parse_file(sweep_file);
    std::vector<Axis> axes;
    std::vector<std::string> prefix;
    collect(sweep, prefix, axes, sweep_file);
    // toml++ keeps keys sorted: put the axes back in the order of the file
    std::stable_sort(axes.begin(), axes.end(), [](const Axis& a, const Axis& b) {
        const auto &pa = a.candidates->source().begin, &pb = b.candidates->source().begin;
        // Comparing columns as well keeps the order of keys that share a line, as in an inline
        // table.
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    if (axes.empty()) sweep_fail(fmt::format("{} lists no values to sweep", sweep_file.string()));
    std::size_t total = 1;
    for (const auto& a : axes) {
        total *= a.candidates->size();
        // Checked after each factor rather than at the end, so the product stops growing early.
        // Exactly 10000 cases are still accepted.
        if (total > 10000) sweep_fail(fmt::format("{} makes more than 10000 cases", sweep_file.string()));
    }
    if (std::filesystem::exists(outdir) &&
        (!std::filesystem::is_directory(outdir) || !std::filesystem::is_empty(outdir)))
        sweep_fail(fmt::format("{} already exists and is not an empty folder: give a new folder for the sweep", outdir.string()));

    Sweep s;
    for (const auto& a : axes) s.keys.push_back(fmt::format("{}", fmt::join(a.path, ".")));
    // Pads to at least three digits and to more when the total needs them, so names sort in case
    // order: 12 cases start at case_001, 1000 cases at case_0001.
    const int width = std::max<int>(3, static_cast<int>(fmt::format("{}", total).size()));
    std::vector<std::string> texts;
    std::vector<CaseSpec> specs;
    for (std::size_t n = 0; n < total; ++n) {
        // Each case starts from a fresh copy of the base, so no value carries over from the
        // previous combination.
        toml::table doc = base;
        SweepCase c{fmt::format("case_{:0{}}", n + 1, width), {}};
        std::size_t rest = n;
        std::vector<std::size_t> pick(axes.size());
        // Reads n as a number whose digits have the list sizes as bases, last axis first. With
        // sizes 2 and 3, n = 4 gives 4 % 3 = 1 for the last axis, then rest 1 and 1 % 2 = 1 for
        // the first: the second value of both.
        for (std::size_t a = axes.size(); a-- > 0;) {
            pick[a] = rest % axes[a].candidates->size();
            rest /= axes[a].candidates->size();
        }
        for (std::size_t a = 0; a < axes.size(); ++a) {
            const toml::node& value = *axes[a].candidates->get(pick[a]);
            put(doc, axes[a].path, value);
            c.values.push_back(toml_text(value));
        }
        std::ostringstream text;
        text << "# " << c.name << " of the sweep " << sweep_file.filename().string() << " over "
             << base_file.filename().string() << "\n";
        for (std::size_t a = 0; a < axes.size(); ++a) text << "# " << s.keys[a] << " = " << c.values[a] << "\n";
        text << doc << "\n";
        const std::string what = [&] {
            std::string w;
            for (std::size_t a = 0; a < axes.size(); ++a) w += fmt::format("{}{} = {}", a ? ", " : "", s.keys[a], c.values[a]);
            return w;
        }();
        try {
            // Builds from the very text later saved as case.toml, so what was checked is what is
            // written. A base file given by bare name has an empty parent path, hence the ".".
            CaseSpec spec = from_toml(text.str(), base_file.parent_path().empty() ? "." : base_file.parent_path());
            for (const auto& p : check(spec))
                if (p.error) sweep_fail(p.text);
            specs.push_back(std::move(spec));
        } catch (const std::exception& e) {
            sweep_fail(fmt::format("{} ({}): {}", c.name, what, e.what()));
        }
        texts.push_back(text.str());
        s.cases.push_back(std::move(c));
    }

    std::filesystem::create_directories(outdir);
    std::string table = "case";
    for (const auto& k : s.keys) table += ',' + csv_cell(k);
    table += "\n";
    for (std::size_t n = 0; n < s.cases.size(); ++n) {
        const auto dir = outdir / s.cases[n].name;
        std::filesystem::create_directory(dir);
        std::ofstream toml_out(dir / "case.toml");
        // Flushing inside the test brings out write errors, such as a full disk, that would
        // otherwise go unnoticed when the stream closes.
        if (!(toml_out << texts[n]).flush()) sweep_fail(fmt::format("cannot write {}", (dir / "case.toml").string()));
        write_case(specs[n], dir / "case.cgn");
        table += s.cases[n].name;
        for (const auto& v : s.cases[n].values) table += ',' + csv_cell(v);
        table += "\n";
    }
    // Written last, so sweep_cases and sweep_summary, which both start from this table, find none
    // until every case is in place.
    std::ofstream out(outdir / "cases.csv");
    out << table;
    if (!out.flush()) sweep_fail(fmt::format("cannot write {}", (outdir / "cases.csv").string()));
    return s;
}

std::string run_status(const std::filesystem::path& case_dir) {
    std::ifstream st(case_dir / "exit_status");
    if (!st) return "not run";
    // Stays -1 when the file is empty, which then reads as "failed -1" rather than as success.
    int code = -1;
    st >> code;
    // 2: the run reached its end but some output steps could not be written to the case file
    return code == 0 ? "ok" : code == 2 ? "outputs missing" : fmt::format("failed {}", code);
}

std::vector<std::string> sweep_cases(const std::filesystem::path& outdir) {
    std::ifstream in(outdir / "cases.csv");
    if (!in) sweep_fail(fmt::format("cannot read {}: not a sweep folder", (outdir / "cases.csv").string()));
    std::vector<std::string> names;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
        if (!line.empty()) names.push_back(split_csv_line(line)[0]);
    return names;
}

// Works at any stage of the sweep: a case without a status file, log or breach record still gets
// its row, with "not run" or empty cells where nothing was found.
std::string sweep_summary(const std::filesystem::path& outdir) {
    std::ifstream in(outdir / "cases.csv");
    if (!in) sweep_fail(fmt::format("cannot read {}: not a sweep folder", (outdir / "cases.csv").string()));
    std::string line;
    std::getline(in, line);
    const auto header = split_csv_line(line);
    std::string out;
    out += join_csv(header);
    // These five names must stay in the order in which the row is formatted at the end of the
    // loop.
    out += ",status,breach_time_s,peak_breach_discharge_m3s,flooded_volume_m3,imbalance_pct\n";
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto cells = split_csv_line(line);
        const auto dir = outdir / cells[0];
        out += join_csv(cells);
        std::string status = run_status(dir);
        const LogFacts log = read_log(dir / "run.log");
        // The log's time takes precedence; the breach record only fills it in when the log gave
        // none.
        std::string breach_time = log.opened, peak, flooded;
        if (std::filesystem::exists(dir / "breach_record.csv")) {
            try {
                const auto rows = read_breach_record(dir / "breach_record.csv");
                // Both maxima start from zero, so a record with only negative discharges reports a
                // peak of 0.
                double q = 0, v = 0;
                for (const auto& r : rows) {
                    if (breach_time.empty() && r.breached_cells > 0) breach_time = fmt::format("{:g}", r.time);
                    q = std::max(q, r.discharge);
                    v = std::max(v, r.land_volume);
                }
                // Set only after all rows are read: a record without rows, or one that throws,
                // leaves both cells empty instead of showing a misleading 0. The format keeps six
                // significant digits, so 12345.678 prints as 12345.7.
                if (!rows.empty()) peak = fmt::format("{:g}", q), flooded = fmt::format("{:g}", v);
            } catch (const std::exception&) {
                status += " (unreadable breach record)";
            }
        }
        out += fmt::format(",{},{},{},{},{}\n", csv_cell(status), breach_time, peak, flooded, log.imbalance);
    }
    return out;
}

}  // namespace rivora::casebuild
