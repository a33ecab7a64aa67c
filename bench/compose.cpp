// The composition's own figures, run by hand:
//
//   vy_bench_compose [vyenv]
//
// Heap calls per variable while the process-wide environment is made (the
// copy of the process environment, the 67 defaults, a 200-line site file and a 200-line user file), and the time
// of composing 100k and 200k file lines in the process, without starting
// or printing anything. Every malloc, calloc and realloc is counted,
// operator new's included, by taking the C library's allocator over.
//
// Then the whole of plain `vyenv -e` (the one of this build unless another
// is named) at 100k, 200k and 400k variables, half in each file, values of
// about 45 bytes, against `LC_ALL=C sort --parallel=1` of the same two
// files: the median time of each (runs interleaved) as a ratio, and each
// program's peak resident memory against the bytes of the two files.
//
// A benchmark, not a test: it prints figures and judges nothing.

#include "bench/benchfiles.h"
#include "environ/environ.h"
#include "environ/ubenv.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *memory, size_t size);
void __libc_free(void *memory);
}

namespace {
unsigned long heapCalls = 0;
}

extern "C" {
void *malloc(size_t size) {
    ++heapCalls;
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
    ++heapCalls;
    return __libc_calloc(count, size);
}
void *realloc(void *memory, size_t size) {
    ++heapCalls;
    return __libc_realloc(memory, size);
}
void free(void *memory) { __libc_free(memory); }
}

namespace {

using bench::now;
using bench::Setup;

void composition(int lines) {
    Setup setup;
    if (!setup.make("", lines / 2)) {
        std::fprintf(stderr, "cannot set up the files\n");
        std::exit(1);
    }
    setup.use();
    Environ::discardCopy();  // set behind the copy's back: made again
    std::vector<double> times;
    unsigned int count = 0;
    for (int round = 0; round < 5; ++round) {
        VyUBEnvironment environment;
        double start = now();
        environment.load();
        times.push_back(now() - start);
        count = environment.count();
    }
    std::sort(times.begin(), times.end());
    std::printf("  %6d file lines (%u variables): %.3f s\n", lines, count, times[2]);
}

// A child's run with some entries of the environment replaced: an extra
// entry takes the place of the process's own of that name, since a
// program takes the first of two.
bench::Run spawnRun(std::vector<std::string> const &argv, std::vector<std::string> const &extraEnv = {}) {
    std::vector<std::string> texts;
    for (char **e = environ; *e != nullptr; ++e) {
        std::string text(*e);
        bool replaced = false;
        for (std::string const &x : extraEnv)
            replaced = replaced || text.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced)
            texts.push_back(text);
    }
    for (std::string const &e : extraEnv)
        texts.push_back(e);
    std::vector<char *> envp;
    for (std::string &t : texts)
        envp.push_back(&t[0]);
    envp.push_back(nullptr);
    return bench::spawnRun(argv, envp.data());
}

// count lines of distinct names and values of about 45 bytes.
bool writeWideLines(std::string const &path, char const *tag, int count) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    for (int i = 0; i < count; ++i)
        std::fprintf(f, "Vy_%s_%d = /opt/suite/%s/value-%07d/of/the/setting;RW\n", tag,
                     (i * 7919) % count, tag, i);
    return std::fclose(f) == 0;
}

double fileBytes(std::string const &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

void againstSort(std::string const &tool, int variables) {
    Setup setup;
    if (!setup.make("", 0) || !writeWideLines(setup.site, "site", variables / 2) ||
        !writeWideLines(setup.user, "user", variables - variables / 2)) {
        std::fprintf(stderr, "cannot set up the files\n");
        std::exit(1);
    }
    double input = fileBytes(setup.site) + fileBytes(setup.user);
    setup.use();
    std::vector<double> vyTimes, sortTimes, vyPeaks, sortPeaks;
    for (int round = 0; round < 5; ++round) {
        bench::Run vy = spawnRun({tool, "-e"});
        bench::Run sorted = spawnRun({"/usr/bin/sort", "--parallel=1", setup.site, setup.user}, {"LC_ALL=C"});
        if (vy.seconds < 0 || sorted.seconds < 0) {
            std::fprintf(stderr, "composition run failed\n");
            std::exit(1);
        }
        vyTimes.push_back(vy.seconds);
        sortTimes.push_back(sorted.seconds);
        vyPeaks.push_back(vy.peak);
        sortPeaks.push_back(sorted.peak);
    }
    double t = bench::median(vyTimes), s = bench::median(sortTimes);
    double vp = bench::median(vyPeaks), sp = bench::median(sortPeaks);
    std::printf("  %6d variables (%5.1f MB): vyenv %6.3f s, sort %6.3f s, %5.2f x sort;"
                " peak vyenv %5.2f x input, sort %5.2f x input\n",
                variables, input / 1e6, t, s, t / s, vp / input, sp / input);
}

}  // namespace

int main(int argc, char **argv) {
    bench::clearProcessSuiteVariables();
    // First, while this process is small: a child's peak memory starts at
    // its parent's when it is started.
    std::string tool = argc > 1 ? argv[1] : VY_BENCH_VYENV;
    std::printf("plain %s -e against LC_ALL=C sort --parallel=1, medians of 5 interleaved runs:\n",
                tool.c_str());
    for (int variables : {100000, 200000, 400000})
        againstSort(tool, variables);
    {
        Setup setup;
        if (!setup.make("", 200)) {
            std::fprintf(stderr, "cannot set up the files\n");
            return 1;
        }
        setup.use();
        // Set behind the copy's back, so that start-up makes it again.
        Environ::discardCopy();
        unsigned long before = heapCalls;
        VyUBEnvironment *environment = VyUBEnvironment::instance();
        unsigned long calls = heapCalls - before;
        std::printf("start-up composition: %lu heap calls for %u variables, %.1f per variable\n", calls,
                    environment->count(), double(calls) / environment->count());
    }
    std::printf("composition in the process, median of 5:\n");
    composition(100000);
    composition(200000);
    return 0;
}
