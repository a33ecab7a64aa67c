#include "platform/process.h"

#include "platform/winerr.h"

#include <cerrno>
#include <string>
#include <vector>

#include <unistd.h>

namespace win {
namespace {

// A program's path is a few hundred bytes at most in practice; the limit
// stops a runaway answer from growing the buffer without end.
constexpr size_t PROGRAM_PATH_LIMIT = 1u << 16;

// The path, or errno's value when it cannot be read.
int readProgramPath(std::string &path) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return errno;
        // A full buffer may hold a cut name: readlink does not say.
        if (static_cast<size_t>(length) < buffer.size()) {
            path.assign(buffer.data(), static_cast<size_t>(length));
            return 0;
        }
        if (buffer.size() >= PROGRAM_PATH_LIMIT)
            return ENAMETOOLONG;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

int _get_pgmptr(char const **path) {
    static std::string program;
    static bool found = false;
    if (path == nullptr)
        return failRuntime(EINVAL);
    *path = nullptr;
    if (!found) {
        int error = readProgramPath(program);
        if (error != 0)
            return failRuntime(error);
        found = true;
    }
    *path = program.c_str();
    return 0;
}

int _execve(char const *path, char const *const *argv, char const *const *envp) {
    if (path == nullptr || argv == nullptr || envp == nullptr)
        return failRuntime(EINVAL);
    // execve takes the arrays as writable for old C's sake; it changes
    // nothing in them.
    execve(path, const_cast<char *const *>(argv), const_cast<char *const *>(envp));
    return failRuntime(errno);
}

}  // namespace win
