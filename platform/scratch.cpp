#include "platform/scratch.h"

#include "platform/path.h"
#include "platform/winerr.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <unistd.h>

namespace win {
namespace {

struct Slot {
    volatile sig_atomic_t used;  // set after the name is written, cleared first
    char name[SCRATCH_PATH];
};

Slot slots[SCRATCH_FILES];
bool installed = false;
int const SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void removeAndEnd(int signal) {
    int saved = errno;
    for (Slot &slot : slots)
        if (slot.used)
            unlink(slot.name);
    // The default action again, then the same signal: it is blocked while
    // this handler runs and ends the process as soon as the handler returns.
    struct sigaction plain;
    std::memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    raise(signal);
    errno = saved;
}

void install() {
    installed = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &removeAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : SIGNALS)
        sigaddset(&action.sa_mask, signal);  // one clean-up at a time
    for (int signal : SIGNALS) {
        struct sigaction old;
        if (sigaction(signal, nullptr, &old) != 0)
            continue;
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
            sigaction(signal, &action, nullptr);
    }
}

}  // namespace

int _holdScratchFile(char const *path) {
    if (!path)
        return failRuntime(EINVAL);
    std::string native = platform::nativePath(path);
    if (native.size() >= static_cast<size_t>(SCRATCH_PATH))
        return failRuntime(ENAMETOOLONG);
    if (!installed)
        install();
    for (Slot &slot : slots)
        if (!slot.used) {
            std::memcpy(slot.name, native.c_str(), native.size() + 1);
            // The handler may run between any two statements: the name is
            // whole before the slot says so.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            slot.used = 1;
            return 0;
        }
    return failRuntime(ENOSPC);
}

void _releaseScratchFile(char const *path) {
    if (!path)
        return;
    std::string native = platform::nativePath(path);
    for (Slot &slot : slots)
        if (slot.used && native == slot.name)
            slot.used = 0;
}

}  // namespace win
