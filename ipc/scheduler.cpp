/*
 * Waits for input on one handle with select, and keeps the process-wide pointer to the scheduler
 * in use, which is null until setCurrent is called.
 */
#include "ipc/scheduler.h"

#include "platform/winerr.h"

namespace {
ORB_Scheduler *currentScheduler = nullptr;
constexpr int MAX_INTERRUPTIONS = 100;
}  // namespace

int ORB_Scheduler::waitForInput(int handle, Clock_Time const &limit) {
    win::timeval wait = limit.asTimeval();
    for (int tries = 0;; ++tries) {
        win::fd_set read;
        read.fd_count = 1;
        read.fd_array[0] = handle;
        win::timeval tv = wait;  // a copy for each call, as select may change it
        int result = win::select(handle + 1, &read, nullptr, nullptr, &tv);
        if (result != -1)
            return result;
        // tries is 0 on the first call, so interruptions 1 to 100 are retried and the 101st gives
        // up.
        if (win::WSAGetLastError() != win::WSAEINTR || tries >= MAX_INTERRUPTIONS)
            return -1;
    }
}

ORB_Scheduler *ORB_Scheduler::current() { return currentScheduler; }

void ORB_Scheduler::setCurrent(ORB_Scheduler *scheduler) { currentScheduler = scheduler; }
