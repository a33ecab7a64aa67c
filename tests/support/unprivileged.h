#pragma once

#include <cstdio>
#include <string>

#include <unistd.h>

// The tests run as root, for whom permission bits stop nothing. A test of
// a folder that cannot be written runs its case in a death-test child that
// first gives root up for the unprivileged "nobody" ids:
//     EXPECT_EXIT(runUnprivileged([&] { return check(); }),
//                 ::testing::ExitedWithCode(0), "");
// where check() answers "" when the case holds, else what went wrong (the
// text shows in the failure). A folder the child must reach needs modes
// that let others in.
namespace unprivileged {

constexpr uid_t NOBODY = 65534;

inline bool dropRoot() {
    if (::geteuid() != 0)
        return true;
    return ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0 && ::geteuid() == NOBODY;
}

}  // namespace unprivileged

// Ends a death-test child: status 0 when failure is empty, else 1 with
// the text on the error stream.
[[noreturn]] inline void exitWith(std::string const &failure) {
    if (!failure.empty())
        std::fprintf(stderr, "%s\n", failure.c_str());
    std::fflush(stderr);
    ::_exit(failure.empty() ? 0 : 1);
}

template <class Check>
[[noreturn]] void runUnprivileged(Check check) {
    exitWith(unprivileged::dropRoot() ? check() : std::string("cannot give root up"));
}
