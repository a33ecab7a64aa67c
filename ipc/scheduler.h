#pragma once

#include "ipc/reactor.h"

// The ORB's reactor. The server connections use only waitForInput, through
// the current scheduler, which the ORB administration makes and deletes.
class ORB_Scheduler : public Reactor {
public:
    ORB_Scheduler() {}

    // Waits until the handle is readable or the limit has passed: above 0
    // readable, 0 the limit passed, -1 when select fails for another reason
    // than an interrupted call, or is interrupted more than a hundred times
    // in a row (a handle select keeps rejecting must not make it spin).
    virtual int waitForInput(int handle, Clock_Time const &limit);

    // The process's current scheduler, or null; not owned here.
    static ORB_Scheduler *current();
    static void setCurrent(ORB_Scheduler *scheduler);
};
