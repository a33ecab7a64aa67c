#pragma once

// What the benchmarks share: clocks, medians, and an installation folder
// with a site file and a user file of generated variables.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

inline double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of processor time the calling thread has used, in the kernel too:
// what a piece of work costs itself, without its waits for another thread.
inline double threadCpuNow() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The same for every thread of the process together.
inline double processCpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A child's run: seconds from spawn to exit, the processor seconds it used
// (in the kernel too: on a loaded machine the wall clock also counts the
// waits for a processor) and its peak resident memory in bytes; seconds
// -1 when it could not run or did not end with status 0. Standard output
// goes to the file `out` (created or emptied), standard error to `err`
// when given, else it stays the benchmark's.
struct Run {
    double seconds = -1;
    double cpu = 0;
    double peak = 0;
};

inline Run spawnRun(std::vector<std::string> const &argv, char *const *envp = environ,
                    char const *out = "/dev/null", char const *err = nullptr) {
    std::vector<char *> args;
    for (std::string const &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err)
        posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY, 0);
    Run run;
    double start = now();
    pid_t pid;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    double elapsed = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.seconds = elapsed;
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.peak = double(usage.ru_maxrss) * 1024;
    return run;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A variable of the suite's own (any case of "VY_...", or the user file's
// name), which would steer where a run's requests go or what it reads.
inline bool isSuiteVariable(std::string const &name) {
    std::string upper = name;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.compare(0, 3, "VY_") == 0 || upper == "VEYRAUSERENV";
}

// The process environment without the user's suite variables, for the
// programs a benchmark starts.
inline void clearProcessSuiteVariables() {
    std::vector<std::string> names;
    for (char **e = ::environ; *e != nullptr; ++e) {
        std::string name(*e);
        name = name.substr(0, name.find('='));
        if (isSuiteVariable(name)) names.push_back(name);
    }
    for (std::string const &name : names)
        unsetenv(name.c_str());
}

inline bool writeLines(std::string const &path, std::string const &prefix, int count) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    // Names spread like real ones: no two share a long common tail.
    for (int i = 0; i < count; ++i)
        std::fprintf(f, "Vy_%s_%d = value of %s number %d;RW\n", prefix.c_str(), (i * 7919) % count,
                     prefix.c_str(), i);
    return std::fclose(f) == 0;
}

// A folder laid out as an installation: etc/vyenv is the site file, user.txt
// the user file, each of the given number of lines; use() names them to
// the process through VY_HOME and VeyraUserEnv. Removed at the end.
struct Setup {
    std::string dir, site, user;
    bool make(std::string const &tag, int lines) {
        char name[] = "/tmp/vybench.XXXXXX";
        if (!mkdtemp(name))
            return false;
        dir = name;
        site = dir + "/etc/vyenv";
        user = dir + "/user.txt";
        return mkdir((dir + "/etc").c_str(), 0755) == 0 && writeLines(site, tag + "site", lines) &&
               writeLines(user, tag + "user", lines);
    }
    void use() const {
        setenv("VY_HOME", dir.c_str(), 1);
        setenv("VeyraUserEnv", user.c_str(), 1);
    }
    ~Setup() {
        if (dir.empty())
            return;
        std::remove(site.c_str());
        std::remove(user.c_str());
        rmdir((dir + "/etc").c_str());
        rmdir(dir.c_str());
    }
};

}  // namespace bench
