#pragma once

#include "base/hashtab.h"
#include "ipc/clocktime.h"
#include "ipc/eventhandler.h"
#include "platform/winsock.h"

class Timer_Queue;

// An event demultiplexer over select: handlers by socket handle, a queue of
// timers and a process-wide table of signal handlers (signals 1 to 22). It
// borrows its handlers; a handler that goes away must remove itself first.
//
// The registered sets are select's own: a count and the handles in the
// order they came. Adding does not look for the handle first (a handle
// added twice for an event is there twice) and does nothing on a full set;
// removing takes out the first occurrence.
//
// A registration change made while a wait is in progress (from a handler or
// the signal catcher) makes that wait answer -1 with the error of an
// interrupted call; the caller waits again.
class Reactor {
public:
    // An empty table, then open(256, 0); the perror line "Reactor::open"
    // when that fails.
    Reactor();
    Reactor(Reactor const &) = delete;
    Reactor &operator=(Reactor const &) = delete;
    // close(), then the table goes (never the handlers).
    virtual ~Reactor();

    // The size is not used; restart says whether a wait interrupted by a
    // signal is resumed. Makes the timer queue; 0.
    virtual int open(int size, int restart);
    // Removes every registered handle with mask 7, deletes the timers.
    virtual int close();

    // 1 to 22 only (-1 otherwise, and when the signal cannot be caught);
    // the previous handler goes to *previous when that is not null.
    virtual int addSignalHandler(int signal, Event_Handler *handler,
                                 Event_Handler **previous = nullptr);
    virtual int removeSignalHandler(int signal);
    virtual int signalHandlerOf(int signal, Event_Handler **handler);

    virtual int addHandler(Event_Handler *handler, int mask);
    virtual int removeHandler(Event_Handler *handler, int mask);
    virtual int resume(Event_Handler *handler);
    virtual int suspend(Event_Handler *handler);

    // A timer at now + delay, repeated every interval when that is above 0.
    // 0, or -1 when out of memory.
    virtual int scheduleTimer(Event_Handler *handler, void const *arg, Clock_Time const &delay,
                              Clock_Time const &interval = Clock_Time::zero);
    virtual int cancelTimer(Event_Handler *handler);

    // One wait and its dispatch, without a time limit.
    virtual int runEvents();
    // The same within the limit, which is then reduced by the time taken
    // (to zero when it is used up).
    virtual int runEvents(Clock_Time &limit);

    virtual int markChanged();

    // -1 for handle -1 (or a null handler). Enters or replaces the handle's
    // handler and adds the handle to the set of each bit of the mask.
    virtual int addHandler(int handle, Event_Handler *handler, int mask);
    // -1 without an entry. Takes the handle out of the set of each bit,
    // tells the handler closed(handle, mask), and forgets the entry when the
    // handle is then in no set.
    virtual int removeHandler(int handle, int mask);
    // -1 without an entry or when a bit of the mask is not registered.
    virtual int findHandler(int handle, int mask, Event_Handler **handler);
    // -1 outside 1 to 22.
    virtual int signalHandler(int signal, Event_Handler **handler);

    virtual int suspend(int handle);
    // Adds the handle to all three sets, whatever it was registered for.
    virtual int resume(int handle);

    // How long the next wait may block: the limit (null: without end) when
    // no timer comes sooner; zero when a timer is due. The answer points at
    // the limit or at storage of the reactor.
    virtual Clock_Time const *waitTimeout(Clock_Time const *limit);
    // Calls the handlers of the ready handles (read, write, exception),
    // then fires the due timers. 0.
    virtual int dispatchReady(win::fd_set &read, win::fd_set &write, win::fd_set &except);
    // select over the registered sets; the number of ready handles, 0 when
    // the limit passed, -1 on failure or after a registration change.
    virtual int waitForEvents(win::fd_set &read, win::fd_set &write, win::fd_set &except,
                              Clock_Time const *limit);
    // Above 0: wait again (an interrupted wait when restart is set).
    virtual int handleWaitError();
    // Removes every handle select rejects; 0.
    virtual int dropBadHandles();

    int runOnce(Clock_Time const *limit);

    win::fd_set const &readSet() const { return readSet_; }
    win::fd_set const &writeSet() const { return writeSet_; }
    win::fd_set const &exceptSet() const { return exceptSet_; }
    Timer_Queue const *timerQueue() const { return timerQueue_; }

    // Set by the signal catcher when any signal arrived.
    static int signalArrived();
    static void clearSignalArrived();

protected:
    static void *keyOf(int handle);
    static void addTo(win::fd_set &set, int handle);
    static void removeFrom(win::fd_set &set, int handle);
    static bool holds(win::fd_set const &set, int handle);
    win::fd_set *setFor(int bit);

    int restart_;
    int waiting_;
    int changed_;
    Timer_Queue *timerQueue_;  // owned
    Dictionary<void *, Event_Handler> handlers_;  // handlers borrowed
    win::fd_set readSet_;
    win::fd_set writeSet_;
    win::fd_set exceptSet_;
    Clock_Time timeoutBuffer_;
};
