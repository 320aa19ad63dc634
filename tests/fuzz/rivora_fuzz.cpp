// Mutation harness for bad case files: builds valid case files of every seed description (ADF and HDF5, fresh
// and after one run, so that old results are damaged too), breaks them in numbered, reproducible ways, and runs
// "rivora-case info", "rivora-case compare" and the solver on each within a time bound. Allowed endings: status 0,
// status 1 with a message, and for the solver status 2 (outputs the file could not take); a run still printing
// progress at the time bound is counted apart as a long run (the damage made the hydrograph longer or the step
// shorter). Anything else - a signal, a silent timeout, a sanitizer report, another status, a stop without a
// message - is a failure: the broken file and the console output are kept, with the command that repeats it.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "fuzz/mutations.hpp"

namespace fs = std::filesystem;
using namespace rivora::fuzz;

namespace {

struct Settings {
    std::string solver, case_tool, seeds, work, keep;
    int count = 100;
    uint64_t seed = 1;
    double timeout = 10.0;
    bool sanitized = false;
    std::string leaks;  // leak-report suppressions of the sanitizer build
    int only = -1;
    std::vector<std::string> kinds;
    bool messages = false;
    std::string log;  // one line per program run: case, kind, seed file, damage, outcome, stop message
};

struct Finished {
    int status = -1;   // exit status, -1 after a signal or a timeout
    int signal = 0;
    bool timed_out = false;
    bool progressing = false;  // at the time bound, the console had grown within the last quarter of it
    std::string out;   // standard output and standard error
};

// Runs a program in `folder` with standard input from /dev/null; killed (with its process group) after `timeout`.
Finished run_program(const std::vector<std::string>& args, const fs::path& folder, const Settings& s) {
    const fs::path log = folder / "console.txt";
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(folder.c_str()) != 0) _exit(120);
        const int in = open("/dev/null", O_RDONLY), out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(121);
        dup2(in, 0), dup2(out, 1), dup2(out, 2);
        setenv("OMP_NUM_THREADS", "1", 1);
        rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        if (s.sanitized) {
            setenv("ASAN_OPTIONS", "exitcode=86:allocator_may_return_null=1:max_allocation_size_mb=4096", 1);
            setenv("UBSAN_OPTIONS", "exitcode=87:halt_on_error=1:print_stacktrace=1", 1);
            if (!s.leaks.empty()) setenv("LSAN_OPTIONS", ("suppressions=" + s.leaks).c_str(), 1);
        } else {
            rlimit mem{4ul << 30, 4ul << 30};  // a damaged size must not take the machine's memory
            setrlimit(RLIMIT_AS, &mem);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(122);
    }
    Finished f;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double grown_at = 0;
    std::uintmax_t console = 0;
    int raw = 0;
    for (int poll = 0;; ++poll) {
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) break;
        if (poll % 20 == 0) {
            std::error_code ec;
            const auto size = fs::file_size(log, ec);
            if (!ec && size != console) console = size, grown_at = seconds();
        }
        if (seconds() > s.timeout) {
            kill(-pid, SIGKILL);
            waitpid(pid, &raw, 0);
            f.timed_out = true;
            f.progressing = grown_at > 0.75 * s.timeout;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!f.timed_out) {
        if (WIFEXITED(raw)) f.status = WEXITSTATUS(raw);
        if (WIFSIGNALED(raw)) f.signal = WTERMSIG(raw);
    }
    std::ifstream in(log);
    std::stringstream buf;
    buf << in.rdbuf();
    f.out = buf.str();
    return f;
}

// Lines of the console output that are not the solver's banner or blank.
std::vector<std::string> message_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        if (line == " Last updated 2015/3/31" || line == " rivora_Breach_v1.0.exe") continue;
        lines.push_back(line);
    }
    return lines;
}

bool sanitizer_report(const std::string& out) {
    return out.find("Sanitizer") != std::string::npos || out.find("runtime error:") != std::string::npos;
}

// Outcome of one program on one broken file: an allowed ending or a failure.
std::string outcome(const Finished& f, bool solver) {
    // a run that still shows progress at the bound is long (a damaged time unit or duration), not stuck
    if (f.timed_out) return f.progressing ? "T long run, progress shown" : "FAIL timeout";
    if (f.signal != 0) return fmt::format("FAIL signal {}", f.signal);
    if (sanitizer_report(f.out)) return "FAIL sanitizer";
    if (f.status == 0) return "0 ran";
    if (f.status == 1) return message_lines(f.out).empty() ? "FAIL status 1 without a message" : "1 stopped";
    if (f.status == 2 && solver) return "2 outputs missing";
    return fmt::format("FAIL status {}", f.status);
}

// The stop message with numbers and paths replaced, so that like messages count together.
std::string message_shape(const std::string& out) {
    const auto lines = message_lines(out);
    std::string text;
    for (std::size_t k = lines.size() >= 3 ? lines.size() - 3 : 0; k < lines.size(); ++k)
        text += (text.empty() ? "" : " | ") + lines[k];
    text = std::regex_replace(text, std::regex("/[^ ]*\\.cgn"), "FILE");
    text = std::regex_replace(text, std::regex("[-+]?[0-9][0-9.eE+-]*"), "#");
    return text.substr(0, 220);
}

struct Seed {
    std::string name;  // "channel-adf", "channel-hdf5-results"
    fs::path file;
    bool results;
};

std::vector<Seed> build_seeds(const Settings& s, const fs::path& dir) {
    std::vector<fs::path> descriptions;
    for (const auto& e : fs::directory_iterator(s.seeds))
        if (e.path().extension() == ".toml") descriptions.push_back(e.path());
    std::sort(descriptions.begin(), descriptions.end());
    std::vector<Seed> seeds;
    for (const auto& d : descriptions)
        for (const char* format : {"adf", "hdf5"})
            for (bool results : {false, true}) {
                const std::string name =
                    fmt::format("{}-{}{}", d.stem().string(), format, results ? "-results" : "");
                const fs::path file = dir / (name + ".cgn");
                std::vector<std::string> args = {s.case_tool, "build", d.string(), file.string()};
                if (std::string_view(format) == "hdf5") args.push_back("--hdf5");
                Settings patient = s;
                patient.timeout = 300;
                if (const auto b = run_program(args, dir, patient); b.status != 0)
                    throw std::runtime_error("cannot build " + name + ":\n" + b.out);
                if (results)
                    if (const auto r = run_program({s.solver, file.string()}, dir, patient); r.status != 0)
                        throw std::runtime_error("the solver does not run " + name + ":\n" + r.out);
                seeds.push_back({name, file, results});
            }
    if (seeds.empty()) throw std::runtime_error("no seed descriptions (*.toml) in " + s.seeds);
    return seeds;
}

int run(const Settings& s) {
    std::vector<Kind> kinds;
    for (const auto& k : s.kinds) {
        Kind kind;
        if (!kind_from_name(k, kind)) throw std::runtime_error("unknown mutation kind " + k);
        kinds.push_back(kind);
    }
    if (kinds.empty()) kinds.assign(std::begin(all_kinds), std::end(all_kinds));

    const fs::path work = fs::absolute(s.work);
    fs::remove_all(work);
    fs::create_directories(work / "seeds");
    const auto seeds = build_seeds(s, work / "seeds");
    if (!s.keep.empty()) fs::create_directories(s.keep);

    // tallies: [program][kind][outcome] and [program][message shape]
    std::map<std::string, std::map<std::string, std::map<std::string, int>>> tally;
    std::map<std::string, std::map<std::string, int>> shapes;
    int failures = 0, made = 0;
    std::ofstream log;
    if (!s.log.empty()) log.open(s.log);
    const int first = s.only >= 0 ? s.only : 0, last = s.only >= 0 ? s.only + 1 : s.count;
    for (int k = first; k < last; ++k) {
        const Kind kind = kinds[static_cast<std::size_t>(k) % kinds.size()];
        const Seed& seed = seeds[(static_cast<std::size_t>(k) / kinds.size()) % seeds.size()];
        Rng rng(s.seed * 1'000'003ull + static_cast<uint64_t>(k));
        const fs::path dir = work / "run";
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path broken = dir / "case.cgn";
        fs::copy_file(seed.file, broken);
        std::string what;
        try {
            what = mutate(kind, broken.string(), rng);
        } catch (const std::exception& e) {
            tally["(mutation)"][std::string(kind_name(kind))]["not made"]++;
            continue;
        }
        ++made;
        fs::copy_file(broken, dir / "broken.cgn");  // the solver changes the file it runs on

        struct Program { std::string name; std::vector<std::string> args; bool solver; };
        std::vector<Program> programs = {{"rivora-case info", {s.case_tool, "info", broken.string()}, false}};
        if (seed.results)
            programs.push_back({"rivora-case compare", {s.case_tool, "compare", broken.string(), seed.file.string()}, false});
        programs.push_back({"rivora_breach", {s.solver, broken.string()}, true});
        for (const auto& p : programs) {
            const Finished f = run_program(p.args, dir, s);
            const std::string o = outcome(f, p.solver);
            tally[p.name][std::string(kind_name(kind))][o]++;
            if (f.status == 1) shapes[p.name][message_shape(f.out)]++;
            if (log.is_open())
                log << fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\n", k, kind_name(kind), seed.name, what, p.name, o,
                                   f.status == 1 ? message_shape(f.out) : "");
            if (!o.starts_with("FAIL")) continue;
            ++failures;
            fmt::print("case {} ({}, {}): {}: {}\n  {}\n", k, kind_name(kind), seed.name, p.name, o, what);
            if (!s.keep.empty()) {
                const std::string stem = fmt::format("case{}-{}-{}", k, kind_name(kind), seed.name);
                fs::copy_file(dir / "broken.cgn", fs::path(s.keep) / (stem + ".cgn"), fs::copy_options::overwrite_existing);
                std::ofstream(fs::path(s.keep) / (stem + ".txt"))
                    << p.name << " on " << what << "\nrepeat: --seed " << s.seed << " --only " << k << "\n\n" << f.out;
            }
            fs::copy_file(dir / "broken.cgn", broken, fs::copy_options::overwrite_existing);
        }
    }

    fmt::print("{} broken files from {} seeds (seed {}), time bound {} s{}\n", made, seeds.size(), s.seed, s.timeout,
               s.sanitized ? ", sanitizer build" : "");
    for (const auto& [program, kinds_of] : tally) {
        fmt::print("\n{}\n", program);
        std::map<std::string, int> total;
        for (const auto& [kind, outcomes] : kinds_of) {
            std::string line;
            for (const auto& [o, n] : outcomes) {
                line += fmt::format("  {}: {}", o, n);
                total[o] += n;
            }
            fmt::print("  {:<13}{}\n", kind, line);
        }
        std::string line;
        for (const auto& [o, n] : total) line += fmt::format("  {}: {}", o, n);
        fmt::print("  {:<13}{}\n", "all", line);
    }
    if (s.messages)
        for (const auto& [program, counted] : shapes) {
            fmt::print("\nstop messages of {} ({} kinds)\n", program, counted.size());
            std::vector<std::pair<int, std::string>> sorted;
            for (const auto& [m, n] : counted) sorted.emplace_back(n, m);
            std::sort(sorted.rbegin(), sorted.rend());
            for (const auto& [n, m] : sorted) fmt::print("{:6}  {}\n", n, m);
        }
    fmt::print("\n{} failures\n", failures);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"rivora-fuzz: runs the solver and the case tool on broken case files"};
    Settings s;
    app.add_option("--solver", s.solver, "solver program")->required();
    app.add_option("--case-tool", s.case_tool, "rivora-case program")->required();
    app.add_option("--seeds", s.seeds, "folder of seed case descriptions (*.toml)")->required();
    app.add_option("--work", s.work, "scratch folder (emptied first)")->required();
    app.add_option("--keep", s.keep, "folder for the broken files that fail, with their console output");
    app.add_option("--count", s.count, "number of broken files");
    app.add_option("--seed", s.seed, "random seed");
    app.add_option("--timeout", s.timeout, "time bound of one program run (s)");
    app.add_option("--only", s.only, "run only the broken file of this number");
    app.add_option("--kinds", s.kinds, "mutation kinds (default: all)")->delimiter(',');
    app.add_flag("--sanitized", s.sanitized, "programs built with the address and undefined-behaviour sanitizers");
    app.add_option("--leak-suppressions", s.leaks, "leak reports to ignore in the sanitizer build (libraries' own)");
    app.add_flag("--messages", s.messages, "list the stop messages seen, by count");
    app.add_option("--log", s.log, "file for one line per program run (case, kind, seed, damage, outcome, message)");
    CLI11_PARSE(app, argc, argv);
    for (auto* path : {&s.solver, &s.case_tool, &s.seeds, &s.keep, &s.leaks, &s.log})  // the programs run in other folders
        if (!path->empty()) *path = fs::absolute(*path).string();
    try {
        return run(s);
    } catch (const std::exception& e) {
        fmt::print(stderr, "rivora-fuzz: {}\n", e.what());
        return 2;
    }
}
