/*
 * Waits in select for registered sockets, calls the handlers of those found ready, then fires the
 * due timers. runEvents goes through runOnce to waitForEvents, which gives select copies of the
 * registered sets, and on to dispatchReady, which works through those copies. handlers_ holds one
 * handler per handle, and the sets say which events it is waited on for. Signals take another
 * route: catchSignal calls their handlers from a process-wide table. A registration change during
 * a wait sets changed_, and that wait then answers -1 without dispatching.
 */
#include "ipc/reactor.h"

#include "ipc/perror.h"
#include "ipc/timerqueue.h"
#include "platform/winerr.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int SIGNAL_COUNT = 23;  // signals 1 to 22; 0 is not one

// Process-wide, shared with the catcher.
Event_Handler *volatile signalTable[SIGNAL_COUNT];
volatile std::sig_atomic_t signalArrivedFlag = 0;

extern "C" void catchSignal(int signal) {
    // Raised before the range check, so a signal without a table entry counts as an arrival too;
    // it stays 1 until clearSignalArrived.
    signalArrivedFlag = 1;
    if (signal <= 0 || signal >= SIGNAL_COUNT)
        return;
    Event_Handler *handler = signalTable[signal];
    if (handler != nullptr && handler->signalled(signal) < 0)
        signalTable[signal] = nullptr;
}

// The handle is the key and its own hash.
uint32_t hashHandle(void *const &key) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
}

}  // namespace

// The queue pointer must be null before open, which deletes the old queue first. The virtual call
// made here runs Reactor::open, not a derived class's override.
Reactor::Reactor()
    : restart_(0), waiting_(0), changed_(0), timerQueue_(nullptr), handlers_(hashHandle, 2) {
    readSet_.fd_count = writeSet_.fd_count = exceptSet_.fd_count = 0;
    if (open(256, 0) != 0)
        sockPerror("Reactor::open");
}

Reactor::~Reactor() { close(); }

int Reactor::open(int, int restart) {
    restart_ = restart;
    // Opening again discards the pending timers but leaves the registered handles alone.
    delete timerQueue_;
    timerQueue_ = new Timer_Queue;
    waiting_ = 0;
    return 0;
}

int Reactor::close() {
    // Taken first: removing changes the table under an iterator.
    std::vector<int> handles;
    DictIter<void *, Event_Handler> it(handlers_);
    for (Assoc<void *, Event_Handler> *a = it.first(); a != nullptr; a = it.next())
        handles.push_back(static_cast<int>(reinterpret_cast<intptr_t>(a->key)));
    // Handles go before the timer queue, so that a closed() callback can still cancel its timers.
    // Afterwards scheduleTimer answers -1 until open makes a new queue.
    for (int handle : handles)
        removeHandler(handle, ALL_EVENTS_MASK);
    delete timerQueue_;
    timerQueue_ = nullptr;
    return 0;
}

int Reactor::addSignalHandler(int signal, Event_Handler *handler, Event_Handler **previous) {
    if (signal < 1 || signal >= SIGNAL_COUNT)
        return -1;
    Event_Handler *old = signalTable[signal];
    // Entered before the signal is caught, so that one arriving at once finds its handler; when
    // std::signal fails the old entry goes back.
    signalTable[signal] = handler;
    if (std::signal(signal, catchSignal) == SIG_ERR) {
        signalTable[signal] = old;
        return -1;
    }
    if (previous != nullptr)
        *previous = old;
    return 0;
}

int Reactor::removeSignalHandler(int signal) {
    if (signal < 1 || signal >= SIGNAL_COUNT)
        return -1;
    signalTable[signal] = nullptr;
    std::signal(signal, SIG_DFL);
    return 0;
}

int Reactor::signalHandlerOf(int signal, Event_Handler **handler) {
    return signalHandler(signal, handler);
}

int Reactor::addHandler(Event_Handler *handler, int mask) {
    if (handler == nullptr)
        return -1;
    return addHandler(handler->handle(), handler, mask);
}

int Reactor::removeHandler(Event_Handler *handler, int mask) {
    return handler == nullptr ? -1 : removeHandler(handler->handle(), mask);
}

int Reactor::resume(Event_Handler *handler) {
    return handler == nullptr ? -1 : resume(handler->handle());
}

int Reactor::suspend(Event_Handler *handler) {
    return handler == nullptr ? -1 : suspend(handler->handle());
}

int Reactor::scheduleTimer(Event_Handler *handler, void const *arg, Clock_Time const &delay,
                           Clock_Time const &interval) {
    if (timerQueue_ == nullptr)
        return -1;
    int result = timerQueue_->schedule(handler, arg, Clock_Time::now() + delay, interval);
    // A wait in progress worked out its time-out without this timer, so it is made to end and the
    // next one takes the timer into account.
    markChanged();
    return result;
}

int Reactor::cancelTimer(Event_Handler *handler) {
    return timerQueue_ == nullptr ? 0 : timerQueue_->cancel(handler);
}

int Reactor::runEvents() { return runOnce(nullptr); }

int Reactor::runEvents(Clock_Time &limit) {
    Clock_Time start = Clock_Time::now();
    int result = runOnce(&limit);
    Clock_Time taken = Clock_Time::now() - start;
    // The time counts whether or not runOnce succeeded. A limit of (2, 0) with (0, 500000) taken
    // leaves (1, 500000); an overrun leaves zero, not a negative duration.
    limit = taken < limit ? limit - taken : Clock_Time::zero;
    return result;
}

int Reactor::markChanged() {
    // Handlers called from runOnce's dispatch find waiting_ back at 0: their changes need no mark,
    // as the next wait copies the sets afresh.
    if (waiting_ == 1)
        changed_ = 1;
    return 0;
}

// Widened to pointer size first, so that close and dropBadHandles get the same int back from the
// key.
void *Reactor::keyOf(int handle) { return reinterpret_cast<void *>(static_cast<intptr_t>(handle)); }

win::fd_set *Reactor::setFor(int bit) {
    switch (bit) {
    case READ_MASK: return &readSet_;
    case WRITE_MASK: return &writeSet_;
    case EXCEPT_MASK: return &exceptSet_;
    default: return nullptr;
    }
}

void Reactor::addTo(win::fd_set &set, int handle) {
    if (set.fd_count < static_cast<win::u_int>(win::WS_FD_SETSIZE))
        set.fd_array[set.fd_count++] = handle;
}

void Reactor::removeFrom(win::fd_set &set, int handle) {
    for (win::u_int i = 0; i < set.fd_count; ++i) {
        if (set.fd_array[i] == handle) {
            // The tail moves down one place, which keeps the order: taking 8 out of {5, 8, 9}
            // finds i = 1, moves one entry and leaves {5, 9}.
            std::memmove(&set.fd_array[i], &set.fd_array[i + 1],
                         (set.fd_count - i - 1) * sizeof set.fd_array[0]);
            --set.fd_count;
            return;
        }
    }
}

bool Reactor::holds(win::fd_set const &set, int handle) {
    for (win::u_int i = 0; i < set.fd_count; ++i)
        if (set.fd_array[i] == handle)
            return true;
    return false;
}

int Reactor::addHandler(int handle, Event_Handler *handler, int mask) {
    if (handle == -1 || handler == nullptr)
        return -1;
    // One entry serves all events of a handle: registering a second handler for writing also hands
    // it the reads set up for the first.
    handlers_.put(keyOf(handle), handler);
    for (int bit = READ_MASK; bit <= EXCEPT_MASK; bit <<= 1)
        if (mask & bit)
            addTo(*setFor(bit), handle);
    return markChanged();
}

int Reactor::removeHandler(int handle, int mask) {
    Event_Handler *handler = handlers_.find(keyOf(handle));
    if (handler == nullptr)
        return -1;
    for (int bit = READ_MASK; bit <= EXCEPT_MASK; bit <<= 1)
        if (mask & bit)
            removeFrom(*setFor(bit), handle);
    handler->closed(handle, mask);  // it may delete itself: only the key is used after
    // Looked at after closed(), so a registration that closed() makes anew keeps its entry. A
    // handle registered once with mask 3 and removed for READ_MASK also keeps it, for writing.
    if (!holds(readSet_, handle) && !holds(writeSet_, handle) && !holds(exceptSet_, handle))
        handlers_.remove(keyOf(handle));
    return markChanged();
}

int Reactor::findHandler(int handle, int mask, Event_Handler **handler) {
    Event_Handler *found = handlers_.find(keyOf(handle));
    if (found == nullptr)
        return -1;
    // Every event bit asked for must be registered: mask 3 fails for a handle in the read set
    // alone, while mask 0 asks only for an entry.
    for (int bit = READ_MASK; bit <= EXCEPT_MASK; bit <<= 1)
        if ((mask & bit) && !holds(*setFor(bit), handle))
            return -1;
    if (handler != nullptr)
        *handler = found;
    return 0;
}

int Reactor::signalHandler(int signal, Event_Handler **handler) {
    if (signal < 1 || signal >= SIGNAL_COUNT)
        return -1;
    if (handler != nullptr)
        *handler = signalTable[signal];
    return 0;
}

int Reactor::suspend(int handle) {
    if (!handlers_.contains(keyOf(handle)))
        return -1;
    // The entry in handlers_ stays, which is what lets resume accept the handle later; closed() is
    // not called.
    removeFrom(readSet_, handle);
    removeFrom(writeSet_, handle);
    removeFrom(exceptSet_, handle);
    return 0;
}

int Reactor::resume(int handle) {
    if (!handlers_.contains(keyOf(handle)))
        return -1;
    addTo(readSet_, handle);
    addTo(writeSet_, handle);
    addTo(exceptSet_, handle);
    return 0;
}

int Reactor::runOnce(Clock_Time const *limit) {
    win::fd_set read, write, except;
    read.fd_count = write.fd_count = except.fd_count = 0;
    // On failure the timers are not fired either, even those already due; they are left for a
    // later call.
    if (waitForEvents(read, write, except, limit) < 0)
        return -1;
    dispatchReady(read, write, except);
    return 0;
}

Clock_Time const *Reactor::waitTimeout(Clock_Time const *limit) {
    if (timerQueue_ == nullptr || timerQueue_->isEmpty())
        return limit;
    Clock_Time now = Clock_Time::now();
    Clock_Time const &next = timerQueue_->head()->time;
    if (now < next) {
        // With a limit of (5, 0) and a timer 2 seconds away the answer is this buffer, holding (2,
        // 0); with the timer 7 seconds away it is the limit. The next call may overwrite the
        // buffer.
        timeoutBuffer_ = next - now;
        if (limit != nullptr && !(timeoutBuffer_ < *limit))
            return limit;
        return &timeoutBuffer_;
    }
    return &Clock_Time::zero;
}

int Reactor::waitForEvents(win::fd_set &read, win::fd_set &write, win::fd_set &except,
                           Clock_Time const *limit) {
    // Cleared before waiting_ is raised: the other way round, a change made by the signal catcher
    // between the two lines would be wiped out.
    changed_ = 0;
    waiting_ = 1;
    int result;
    do {
        // select overwrites the sets it is given with the ready handles, so each round needs new
        // copies.
        read = readSet_;
        write = writeSet_;
        except = exceptSet_;
        Clock_Time const *wait = waitTimeout(limit);
        win::timeval tv;
        if (wait != nullptr)
            tv = wait->asTimeval();
        // Windows Sockets ignores the first argument; a null time-out blocks until something
        // happens.
        result = win::select(0, &read, &write, &except, wait ? &tv : nullptr);
    } while (result == -1 && handleWaitError() > 0);
    waiting_ = 0;
    // A change outweighs a good result: handles found ready are not reported now, and the next
    // wait asks select about them again. The code goes to both errno and the Sockets error, so
    // either place tells the caller.
    if (changed_) {
        errno = EINTR;
        win::WSASetLastError(win::WSAEINTR);
        return -1;
    }
    return result;
}

// select leaves its reason in the last Sockets error, not in errno.
int Reactor::handleWaitError() {
    int code = win::WSAGetLastError();
    if (code == win::WSAEINTR)
        return restart_;
    // dropBadHandles answers 0, so the wait is not repeated here. A handle it removes sets
    // changed_, though, and waitForEvents then reports an interrupted call.
    if (code == win::WSAEBADF || code == win::WSAENOTSOCK)
        return dropBadHandles();
    return -1;
}

int Reactor::dropBadHandles() {
    std::vector<int> handles;
    DictIter<void *, Event_Handler> it(handlers_);
    for (Assoc<void *, Event_Handler> *a = it.first(); a != nullptr; a = it.next())
        if (a->value != nullptr)
            handles.push_back(static_cast<int>(reinterpret_cast<intptr_t>(a->key)));
    // select fails for the whole set without naming the bad handle, so each one is probed alone,
    // with a zero time-out to keep the probe from blocking. The handles were collected first
    // because removal changes the table.
    for (int handle : handles) {
        win::fd_set probe;
        probe.fd_count = 1;
        probe.fd_array[0] = handle;
        win::timeval none{0, 0};
        if (win::select(handle + 1, &probe, nullptr, nullptr, &none) == -1)
            removeHandler(handle, ALL_EVENTS_MASK);
    }
    return 0;
}

int Reactor::dispatchReady(win::fd_set &read, win::fd_set &write, win::fd_set &except) {
    struct Pass {
        win::fd_set *set;
        int mask;
        int (Event_Handler::*call)(int);
    } const passes[] = {{&read, READ_MASK, &Event_Handler::inputReady},
                        {&write, WRITE_MASK, &Event_Handler::outputReady},
                        {&except, EXCEPT_MASK, &Event_Handler::exceptionReady}};
    for (Pass const &pass : passes) {
        // Each round serves the first handle and then takes it out of the copy, which is what ends
        // the loop. A handle whose entry an earlier callback removed is passed over.
        while (pass.set->fd_count > 0) {
            int handle = pass.set->fd_array[0];
            Event_Handler *handler = handlers_.find(keyOf(handle));
            if (handler != nullptr) {
                int answer;
                // Looked up again after each call: a handler may have
                // removed itself (and be gone) while answering above 0.
                do
                    answer = (handler->*pass.call)(handle);
                while (answer > 0 && handlers_.find(keyOf(handle)) == handler);
                // Only this pass's event is given up: a handler that refuses input keeps its
                // registration for output.
                if (answer < 0)
                    removeHandler(handle, pass.mask);
            }
            removeFrom(*pass.set, handle);
        }
    }
    // Tested here because a callback may have closed the reactor. The clock is read after the
    // callbacks, so timers that came due while they ran are included.
    if (timerQueue_ != nullptr && !timerQueue_->isEmpty())
        timerQueue_->expire(Clock_Time::now());
    return 0;
}

int Reactor::signalArrived() { return signalArrivedFlag; }

void Reactor::clearSignalArrived() { signalArrivedFlag = 0; }
