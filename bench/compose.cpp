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

#include "bench/benchfiles.h"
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

}  // namespace

int main() {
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
