// vyenv: the suite's environment as shell assignments. This program runs
// at the start of every shell, so it holds only what the plain road needs,
// the environment read from local files; a run with -u, which opens the
// ORB and reads the user's work context from the repository, is handed to
// the companion vyenvu in the same folder, which holds all of that.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/process.h"
#include "tool/command.h"
#include "tool/writer.h"

namespace {

char const COMPANION[] = "vyenvu";

// The companion's path: beside this program's own file as the kernel
// names it, never looked up through PATH, which belongs to whoever starts
// the tool. Empty, with errno, when the file's name cannot be read.
std::string companionPath() {
    char const *program = nullptr;
    if (win::_get_pgmptr(&program) != 0)
        return std::string();
    std::string self(program);
    size_t slash = self.rfind('/');
    if (slash == std::string::npos) {
        errno = ENOENT;
        return std::string();
    }
    return self.substr(0, slash + 1) + COMPANION;
}

// Runs the companion in this process with the command line and the
// environment this program was started with; returns only when it could
// not, after saying so.
int handToCompanion(char **argv, char **envp) {
    std::string path = companionPath();
    if (!path.empty()) win::_execve(path.c_str(), argv, envp);
    int error = errno;
    std::fprintf(stderr, "vyenv: cannot run %s for -u: %s\n", path.empty() ? COMPANION : path.c_str(),
                 std::strerror(error));
    return -1;
}

}  // namespace

int main(int argc, char **argv, char **envp) {
    platform::mapLargeBlocksApart();
    ToolRun run;
    // The command line and the environment as they came, for the
    // companion: the switches below take words out of argv, and composing
    // the environment sets and clears process variables.
    std::vector<char *> startArgs(argv, argv + argc + 1);
    size_t envCount = 0;
    while (envp[envCount] != nullptr) ++envCount;
    std::vector<char *> startEnv(envp, envp + envCount + 1);

    ToolOptions options;
    if (run.scan(argc, argv, options) != 0) return 1;
    // The command line is sound: the companion scans it again, finds the
    // same, and goes on to the ORB.
    if (options.useOrb) return handToCompanion(startArgs.data(), startEnv.data());

    DescriptorWriter out(1);
    if (printToolEnvironment(out, options.printer) != 0) return -1;
    return finishToolOutput(out);
}
