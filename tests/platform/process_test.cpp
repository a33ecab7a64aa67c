#include "platform/process.h"

#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Runs _execve in a child and answers its exit status, or -1 when it did
// not end normally; 100 + errno when _execve came back.
int statusOfChildRunning(char const *path, char const *const *argv, char const *const *envp) {
    pid_t child = fork();
    if (child == 0) {
        win::_execve(path, argv, envp);
        _exit(100 + errno);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Process, ProgramPathNamesThisTestProgram) {
    char const *path = nullptr;
    ASSERT_EQ(0, win::_get_pgmptr(&path));
    ASSERT_NE(nullptr, path);
    EXPECT_EQ('/', path[0]);
    std::string self(path);
    EXPECT_EQ("platform_tests", self.substr(self.rfind('/') + 1));
    EXPECT_EQ(1, win::_sameFile(path, "/proc/self/exe"));
    // Found once: the same storage on every call.
    char const *again = nullptr;
    ASSERT_EQ(0, win::_get_pgmptr(&again));
    EXPECT_EQ(path, again);
}

TEST(Process, ProgramPathWithoutAPlaceToPutItIsRefused) {
    errno = 0;
    EXPECT_EQ(-1, win::_get_pgmptr(nullptr));
    EXPECT_EQ(EINVAL, errno);
}

TEST(Process, ProgramRunsWithTheGivenArgumentsAndEnvironment) {
    char const *argv[] = {"sh", "-c", "test \"$0 $1 $PROCESS_TEST\" = 'zero one two' && exit 7; exit 8", "zero",
                          "one", nullptr};
    char const *envp[] = {"PROCESS_TEST=two", nullptr};
    EXPECT_EQ(7, statusOfChildRunning("/bin/sh", argv, envp));
    // Nothing of this process's own environment goes along.
    ASSERT_EQ(0, setenv("PROCESS_TEST_OWN", "here", 1));
    char const *probe[] = {"sh", "-c", "test -z \"$PROCESS_TEST_OWN\" && exit 7; exit 8", nullptr};
    char const *empty[] = {nullptr};
    EXPECT_EQ(7, statusOfChildRunning("/bin/sh", probe, empty));
    unsetenv("PROCESS_TEST_OWN");
}

TEST(Process, ProgramThatCannotRunComesBackWithErrno) {
    char const *argv[] = {"x", nullptr};
    char const *envp[] = {nullptr};
    struct {
        char const *path;
        int error;
    } cases[] = {{"/nonexistent/program", ENOENT}, {"/", EACCES}, {"/etc/hostname/x", ENOTDIR}};
    for (auto const &c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(-1, win::_execve(c.path, argv, envp));
        EXPECT_EQ(c.error, errno);
    }
    errno = 0;
    EXPECT_EQ(-1, win::_execve(nullptr, argv, envp));
    EXPECT_EQ(EINVAL, errno);
}

// The id is asked of the system once, yet a child made by fork answers its
// own, not the parent's it was copied from.
TEST(Process, ChildOfForkAnswersItsOwnId) {
    win::DWORD parent = win::GetCurrentProcessId();
    EXPECT_EQ(static_cast<win::DWORD>(getpid()), parent);
    EXPECT_EQ(parent, win::GetCurrentProcessId());
    pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0)
        _exit(win::GetCurrentProcessId() == static_cast<win::DWORD>(getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
