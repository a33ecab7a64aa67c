// Start-up and composition figures of the built vyenv, run by hand:
//
//   vy_bench_startup [vyenv ...]
//
// Each vyenv named (the one of this build when none is) runs as a shell's
// start-up runs it, `vyenv -e`, with the 67 defaults, a 200-line site file
// and a 200-line user file. Its runs are interleaved with runs of
// /usr/bin/env in one go, so that a change of clock speed or load touches
// every program alike, and the median of each is compared. Then one vyenv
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

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const int ROUNDS = 400;      // of each start-up program
const int BIG_ROUNDS = 5;    // of each composition program and size

using bench::median;
using bench::now;
using bench::Setup;

// Seconds from spawn to exit, standard output to /dev/null; -1 when the
// program could not run or did not end with status 0.
double timeRun(std::vector<std::string> const &argv, char *const *envp = environ) {
    std::vector<char *> args;
    for (std::string const &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    double start = now();
    pid_t pid;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    double elapsed = now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

void startup(std::vector<std::string> const &tools) {
    Setup setup;
    if (!setup.make("s", 200)) {
        std::fprintf(stderr, "cannot set up the files\n");
        std::exit(1);
    }
    setup.use();
    std::vector<std::vector<std::string>> programs = {{"/usr/bin/env"}};
    for (std::string const &tool : tools)
        programs.push_back({tool, "-e"});
    std::vector<std::vector<double>> times(programs.size());
    for (int round = 0; round < ROUNDS; ++round)
        for (size_t k = 0; k < programs.size(); ++k) {
            // Each round starts with another program, so that none always
            // runs straight after the benchmark's own work.
            size_t p = (k + static_cast<size_t>(round)) % programs.size();
            double t = timeRun(programs[p]);
            if (t < 0) {
                std::fprintf(stderr, "%s failed\n", programs[p][0].c_str());
                std::exit(1);
            }
            times[p].push_back(t);
        }
    double env = median(times[0]);
    std::printf("start-up, median of %d interleaved runs:\n", ROUNDS);
    std::printf("  %-40s %8.3f ms\n", "/usr/bin/env", env * 1e3);
    for (size_t p = 1; p < programs.size(); ++p) {
        double t = median(times[p]);
        std::printf("  %-40s %8.3f ms  %5.2f x env\n", programs[p][0].c_str(), t * 1e3, t / env);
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
