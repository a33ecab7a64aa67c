// The composition's own figures, run by hand:
//
//   vy_bench_compose
//
// Heap calls per variable while the process-wide environment is made (the
// copy of the process environment, the 67 defaults, a 200-line site file and a 200-line user file), and the time
// of composing 100k and 200k file lines in the process, without starting
// or printing anything. Every malloc, calloc and realloc is counted,
// operator new's included, by taking the C library's allocator over.
//
// A benchmark, not a test: it prints figures and judges nothing.

#include "environ/environ.h"
#include "environ/ubenv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool writeLines(std::string const &path, char const *prefix, int count) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    for (int i = 0; i < count; ++i)
        std::fprintf(f, "Vy_%s_%d = value of %s number %d;RW\n", prefix, (i * 7919) % count, prefix, i);
    return std::fclose(f) == 0;
}

// An installation folder with its site file and a user file, named to the
// process as vyenv finds them; removed at the end.
struct Setup {
    std::string dir, site, user;
    bool make(int lines) {
        char name[] = "/tmp/vybench.XXXXXX";
        if (!mkdtemp(name))
            return false;
        dir = name;
        site = dir + "/etc/vyenv";
        user = dir + "/user.txt";
        if (mkdir((dir + "/etc").c_str(), 0755) != 0 || !writeLines(site, "site", lines) ||
            !writeLines(user, "user", lines))
            return false;
        // Set behind the copy's back, so that start-up makes it again.
        setenv("VY_HOME", dir.c_str(), 1);
        setenv("VeyraUserEnv", user.c_str(), 1);
        Environ::discardCopy();
        return true;
    }
    ~Setup() {
        std::remove(site.c_str());
        std::remove(user.c_str());
        rmdir((dir + "/etc").c_str());
        rmdir(dir.c_str());
    }
};

void composition(int lines) {
    Setup setup;
    if (!setup.make(lines / 2)) {
        std::fprintf(stderr, "cannot set up the files\n");
        std::exit(1);
    }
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

}  // namespace

int main() {
    {
        Setup setup;
        if (!setup.make(200)) {
            std::fprintf(stderr, "cannot set up the files\n");
            return 1;
        }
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
