// The tool's command line: the environment switches taken out first
// (setting variables through the environment singleton) and then again, as
// ORB start-up does; then the option letters as the tool scans them, and
// once more with letters that take an argument. Words are cut at NUL bytes.
#include "environ/envargs.h"
#include "environ/environ.h"
#include "environ/ubenv.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/support/handler.h"
#include "tool/getopt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

typedef std::map<std::string, std::string> Variables;

Variables processVariables() {
    Variables result;
    for (char const *const *entry = Environ::copy(); entry != nullptr && *entry != nullptr; ++entry) {
        char const *equals = std::strchr(*entry, '=');
        if (equals != nullptr)
            result[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
    }
    return result;
}

// The process environment as it was before the first run: every switch
// reaches it through the user part, and the next run must start where this
// one did.
Variables &baseline() {
    static Variables variables;
    return variables;
}

void restoreProcess() {
    Variables now = processVariables();
    for (auto const &v : now)
        if (baseline().count(v.first) == 0)
            Environ::unset(v.first.c_str());
    for (auto const &v : baseline()) {
        auto found = now.find(v.first);
        if (found == now.end() || found->second != v.second)
            Environ::set(v.first.c_str(), v.second.c_str());
    }
}

void scan(std::vector<char *> &argv, int argc, char const *letters) {
    OptionScanner scanner;
    int steps = 0;
    while (scanner.next(argc, argv.data(), letters) != -1 && ++steps < 100000) {
        if (scanner.index() < 0 || scanner.index() > argc) {
            std::fprintf(stderr, "toolargs: scan stands at %d of %d\n", scanner.index(), argc);
            std::abort();
        }
        if (char const *argument = scanner.argument())
            (void)std::strlen(argument);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::setUpProcess(true);
    baseline() = processVariables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    HandlerGuard guard;
    std::vector<std::string> words = fuzz::commandWords("vyenv", data, size);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    int const given = argc;
    for (int i = 0; i < argc; ++i)
        (void)isShellName(argv[static_cast<size_t>(i)]);

    applyEnvironmentArguments(argc, argv.data());
    if (argc < 1 || argc > given) {
        std::fprintf(stderr, "toolargs: %d words left of %d\n", argc, given);
        std::abort();
    }
    argv[static_cast<size_t>(argc)] = nullptr;

    // ORB start-up applies the switches again to the compacted vector:
    // nothing may be taken out twice.
    std::vector<char *> kept(argv.begin(), argv.begin() + argc);
    int again = argc;
    applyEnvironmentArguments(again, argv.data());
    if (again != argc || !std::equal(kept.begin(), kept.end(), argv.begin())) {
        std::fprintf(stderr, "toolargs: a second application took out more (%d words of %d)\n", again, argc);
        std::abort();
    }

    std::vector<char *> other(argv);
    scan(argv, argc, "echu");
    scan(other, argc, "a:bc:");

    // Composed afresh by the next run, from the process environment as it
    // was before this one.
    delete VyUBEnvironment::setInstance(nullptr);
    restoreProcess();
    return 0;
}
