// Micro-benchmark support: a case of bench/cases/ set up and run in-process for a number of steps with
// the solver's own time loop, so that a kernel can be timed on a realistic state. Standard output (the
// console lines) is silenced meanwhile; the case file lives in a temporary folder removed afterwards.
#pragma once

#include <cgnslib.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "case/casebuild.hpp"
#include "driver/run.hpp"

namespace rivora::bench {

// The solver state after `steps` time steps of the case described by bench/cases/<name>.toml.
inline std::unique_ptr<driver::Run> prepared_run(const std::string& name, int steps) {
    const auto cwd = std::filesystem::current_path();
    std::string dir = (std::filesystem::temp_directory_path() / "rivora-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("cannot create a folder like " + dir);
    auto r = std::make_unique<driver::Run>();
    r->file_name = dir + "/case.cgn";
    casebuild::write_case(casebuild::from_toml_file(std::string(RIVORA_SOURCE_DIR) + "/bench/cases/" + name + ".toml"),
                          r->file_name);

    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    std::filesystem::current_path(dir);  // monitor files go here
    driver::open_run(*r);
    for (int s = 0; s < steps; ++s) driver::step(*r);
    cg_close(r->cf.fn);
    r->cf.fn = -1;
    r->monitors = {};
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
    return r;
}

}  // namespace rivora::bench
