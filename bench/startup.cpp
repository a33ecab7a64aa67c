// Start-up and composition figures of the built vyenv, run by hand:
//
//   vy_bench_startup [vyenv ...]
//
// Each vyenv named (the one of this build when none is) runs as a shell's
// start-up runs it, `vyenv -e`, with the 67 defaults, a 200-line site file
// and a 200-line user file. Its runs are interleaved in one go with runs of
// bare /usr/bin/env and of `env -i NAME=VALUE...`, which prints the same
// variables vyenv prints (the same work, less the files and the
// composition), so that a change of clock speed or load touches every
// program alike, and the median of each is compared. Then one vyenv
// composes 100k (and 200k) file lines, half in each file, against `sort`
// of the same lines, and starts with 40k process variables against env
// with the same.
//
// A benchmark, not a test: it prints figures and judges nothing.

#include "bench/benchfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace {

const int ROUNDS = 400;      // of each start-up program
const int BIG_ROUNDS = 5;    // of each composition program and size

using bench::median;
using bench::now;
using bench::Setup;

// Seconds from spawn to exit, standard output to /dev/null; -1 when the
// program could not run or did not end with status 0. cpu, when given,
// gets the processor seconds the program used.
double timeRun(std::vector<std::string> const &argv, char *const *envp = environ, double *cpu = nullptr) {
    bench::Run run = bench::spawnRun(argv, envp);
    if (cpu)
        *cpu = run.cpu;
    return run.seconds;
}

// Standard output of a run that ends with status 0, through a file in the
// folder; false when it does not.
bool capture(std::vector<std::string> const &argv, std::string const &folder, std::string &out) {
    std::string path = folder + "/captured";
    bool ran = bench::spawnRun(argv, environ, path.c_str()).seconds >= 0;
    out.clear();
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            out.append(buffer, n);
        std::fclose(f);
    }
    std::remove(path.c_str());
    return ran;
}

// NAME=VALUE for each line of vyenv's plain sh form, NAME='VALUE'; with
// each "'" of the value written '"'"'. Empty when the text is not of that
// form.
std::vector<std::string> assignments(std::string const &text) {
    std::vector<std::string> vars;
    size_t i = 0, n = text.size();
    while (i < n) {
        size_t eq = text.find('=', i);
        if (eq == std::string::npos)
            return {};
        std::string var = text.substr(i, eq + 1 - i);
        i = eq + 1;
        while (i < n && text[i] != ';') {
            char quote = text[i];
            size_t end = quote == '\'' || quote == '"' ? text.find(quote, i + 1) : std::string::npos;
            if (end == std::string::npos)
                return {};
            var.append(text, i + 1, end - i - 1);
            i = end + 1;
        }
        if (i + 1 >= n || text[i + 1] != '\n')
            return {};
        i += 2;
        vars.push_back(var);
    }
    return vars;
}

void startup(std::vector<std::string> const &tools) {
    Setup setup;
    if (!setup.make("s", 200)) {
        std::fprintf(stderr, "cannot set up the files\n");
        std::exit(1);
    }
    setup.use();
    std::string listed;
    std::vector<std::string> vars;
    if (!capture({tools[0]}, setup.dir, listed) || (vars = assignments(listed)).empty()) {
        std::fprintf(stderr, "%s printed no list to compare with\n", tools[0].c_str());
        std::exit(1);
    }
    std::vector<std::string> envI = {"/usr/bin/env", "-i"};
    envI.insert(envI.end(), vars.begin(), vars.end());
    const size_t FIRST_TOOL = 2;
    std::vector<std::vector<std::string>> programs = {{"/usr/bin/env"}, envI};
    for (std::string const &tool : tools)
        programs.push_back({tool, "-e"});
    std::vector<std::vector<double>> times(programs.size()), cpus(programs.size());
    for (int round = 0; round < ROUNDS; ++round)
        for (size_t k = 0; k < programs.size(); ++k) {
            // Each round starts with another program, so that none always
            // runs straight after the benchmark's own work.
            size_t p = (k + static_cast<size_t>(round)) % programs.size();
            double cpu = 0;
            double t = timeRun(programs[p], environ, &cpu);
            if (t < 0) {
                std::fprintf(stderr, "%s failed\n", programs[p][0].c_str());
                std::exit(1);
            }
            times[p].push_back(t);
            cpus[p].push_back(cpu);
        }
    std::printf("start-up, median of %d interleaved runs (%zu variables); wall clock, then processor time:\n",
                ROUNDS, vars.size());
    std::vector<std::string> names = {"/usr/bin/env", "env -i, printing the same lines"};
    for (size_t p = FIRST_TOOL; p < programs.size(); ++p)
        names.push_back(programs[p][0] + " -e");
    double env = median(times[0]), same = median(times[1]);
    double envCpu = median(cpus[0]), sameCpu = median(cpus[1]);
    for (size_t p = 0; p < programs.size(); ++p) {
        double t = median(times[p]), c = median(cpus[p]);
        std::printf("  %-40s %7.3f ms %5.2f x env %5.2f x env -i | %7.3f ms %5.2f x env %5.2f x env -i\n",
                    names[p].c_str(), t * 1e3, t / env, t / same, c * 1e3, c / envCpu, c / sameCpu);
    }
}

void composition(std::string const &tool, int lines) {
    Setup setup;
    if (!setup.make("c", lines / 2)) {
        std::fprintf(stderr, "cannot set up the files\n");
        std::exit(1);
    }
    setup.use();
    std::vector<double> vy, sorted;
    for (int round = 0; round < BIG_ROUNDS; ++round) {
        double t = timeRun({tool, "-e"});
        double s = timeRun({"/usr/bin/sort", setup.site, setup.user});
        if (t < 0 || s < 0) {
            std::fprintf(stderr, "composition run failed\n");
            std::exit(1);
        }
        vy.push_back(t);
        sorted.push_back(s);
    }
    double t = median(vy), s = median(sorted);
    std::printf("  %6d file lines: vyenv %7.3f s, sort %7.3f s, %6.2f x sort\n", lines, t, s, t / s);
}

void processVariables(std::string const &tool, int count) {
    std::vector<std::string> texts;
    for (char **e = environ; *e != nullptr; ++e)
        texts.push_back(*e);
    for (int i = 0; i < count; ++i)
        texts.push_back("BENCH_VAR_" + std::to_string(i) + "=value " + std::to_string(i));
    std::vector<char *> envp;
    for (std::string &t : texts)
        envp.push_back(&t[0]);
    envp.push_back(nullptr);
    std::vector<double> vy, env;
    for (int round = 0; round < BIG_ROUNDS; ++round) {
        double t = timeRun({tool, "-e"}, envp.data());
        double e = timeRun({"/usr/bin/env"}, envp.data());
        if (t < 0 || e < 0) {
            std::fprintf(stderr, "process-variable run failed\n");
            std::exit(1);
        }
        vy.push_back(t);
        env.push_back(e);
    }
    double t = median(vy), e = median(env);
    std::printf("  %6d process variables: vyenv %7.3f s, env %7.3f s, %6.2f x env\n", count, t, e, t / e);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> tools;
    for (int i = 1; i < argc; ++i)
        tools.push_back(argv[i]);
    if (tools.empty())
        tools.push_back(VY_BENCH_VYENV);
    startup(tools);
    std::printf("composition (%s), median of %d runs:\n", tools[0].c_str(), BIG_ROUNDS);
    composition(tools[0], 100000);
    composition(tools[0], 200000);
    {
        Setup setup;  // the small files, so that the variables dominate
        if (!setup.make("p", 200)) {
            std::fprintf(stderr, "cannot set up the files\n");
            return 1;
        }
        setup.use();
        std::printf("process environment (%s), median of %d runs:\n", tools[0].c_str(), BIG_ROUNDS);
        processVariables(tools[0], 40000);
    }
    return 0;
}
