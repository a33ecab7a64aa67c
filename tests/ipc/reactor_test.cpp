/*
 * Drives a Reactor through registration, waiting, dispatch and closing, and an ORB_Scheduler
 * through waits for input on one socket. The reactor calls a ScriptedHandler for input, timers,
 * signals and closing, and the tests read its counters and its list of closed calls afterwards.
 * What the handler answers to inputReady steers the reactor's next step. Registered handlers are
 * declared before their reactor, because it may still call closed() while it is destroyed. The
 * signal flag and the current scheduler are static, so tests that change them put them back.
 */
#include "ipc/reactor.h"

#include "ipc/scheduler.h"
#include "ipc/timerqueue.h"
#include "platform/winerr.h"
#include "tests/support/loopback_peer.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Answers the scripted values in turn (then 0) and notes every call.
class ScriptedHandler : public Event_Handler {
public:
    explicit ScriptedHandler(int handle, std::vector<int> answers = {})
        : handle_(handle), answers_(std::move(answers)) {}
    int handle() const override { return handle_; }
    int inputReady(int h) override {
        ++inputCalls;
        char buf[64];
        // With answers {1, 1, 0} the first two calls leave the byte unread and the third takes it.
        // Adding to next_ instead of subtracting from size() keeps an empty script from wrapping
        // around, so such a handler drains on every call.
        if (next_ + 1 >= answers_.size())  // drain on the last call only
            win::recv(h, buf, sizeof buf, 0);
        return next_ < answers_.size() ? answers_[next_++] : 0;
    }
    int closed(int h, int mask) override {
        closedCalls.push_back({h, mask});
        return 0;
    }
    int timerExpired(Clock_Time const &, void const *) override {
        ++timerCalls;
        return 0;
    }
    int signalled(int) override {
        ++signals;
        if (onSignal)
            onSignal();
        return 0;
    }

    int inputCalls = 0;
    int timerCalls = 0;
    int signals = 0;
    std::vector<std::pair<int, int>> closedCalls;
    // Runs inside signalled(), which lets a test change the reactor in the middle of its wait.
    std::function<void()> onSignal;

private:
    int handle_;
    std::vector<int> answers_;
    size_t next_ = 0;
};

// Tells when a wait has begun: waitTimeout is asked once the reactor is
// marked as waiting, just before select.
class WatchedReactor : public Reactor {
public:
    Clock_Time const *waitTimeout(Clock_Time const *limit) override {
        waiting = true;
        return Reactor::waitTimeout(limit);
    }
    // Atomic because another thread polls it while the reactor's thread sets it.
    std::atomic<bool> waiting{false};
};

long msSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
}

}  // namespace

TEST(Reactor, RegistrationFillsTheSetsByMask) {
    // No wait takes place here, so 40 need not be an open socket.
    ScriptedHandler h(40);
    Reactor r;
    EXPECT_EQ(0, r.addHandler(&h, READ_MASK | EXCEPT_MASK));
    EXPECT_EQ(1u, r.readSet().fd_count);
    EXPECT_EQ(0u, r.writeSet().fd_count);
    EXPECT_EQ(1u, r.exceptSet().fd_count);
    Event_Handler *found = nullptr;
    EXPECT_EQ(0, r.findHandler(40, READ_MASK, &found));
    EXPECT_EQ(&h, found);
    // A handle must be in all the sets the mask names: 40 is in the read and except sets, but not
    // in the write set.
    EXPECT_EQ(-1, r.findHandler(40, READ_MASK | WRITE_MASK, &found));
    EXPECT_EQ(-1, r.findHandler(41, READ_MASK, &found));

    EXPECT_EQ(0, r.removeHandler(40, READ_MASK));
    EXPECT_EQ(0, r.findHandler(40, EXCEPT_MASK, nullptr));  // still there for exceptions
    EXPECT_EQ(0, r.removeHandler(40, EXCEPT_MASK));
    EXPECT_EQ(-1, r.findHandler(40, 0, nullptr));  // in no set: the entry went
    EXPECT_EQ((std::vector<std::pair<int, int>>{{40, 1}, {40, 4}}), h.closedCalls);

    ScriptedHandler none(-1);
    EXPECT_EQ(-1, r.addHandler(&none, READ_MASK));
    EXPECT_EQ(-1, r.removeHandler(41, ALL_EVENTS_MASK));
    EXPECT_EQ(-1, r.suspend(41));
    EXPECT_EQ(-1, r.resume(41));
}

TEST(Reactor, SuspendAndResumeUseAllThreeSets) {
    ScriptedHandler h(30);  // outlives the reactor, which tells it closed at the end
    Reactor r;
    r.addHandler(&h, READ_MASK);
    EXPECT_EQ(0, r.suspend(&h));
    EXPECT_EQ(0u, r.readSet().fd_count);
    // Mask 0 asks for no set at all, only whether the handle has an entry.
    EXPECT_EQ(0, r.findHandler(30, 0, nullptr));  // still known
    EXPECT_EQ(0, r.resume(&h));
    EXPECT_EQ(1u, r.readSet().fd_count);
    EXPECT_EQ(1u, r.writeSet().fd_count);  // whatever it was registered for
    EXPECT_EQ(1u, r.exceptSet().fd_count);
}

TEST(Reactor, CloseRemovesEveryHandle) {
    ScriptedHandler a(20), b(21);
    {
        Reactor r;
        r.addHandler(&a, READ_MASK);
        r.addHandler(&b, WRITE_MASK);
        EXPECT_EQ(0, r.close());
        EXPECT_EQ(0u, r.readSet().fd_count + r.writeSet().fd_count);
        EXPECT_EQ(nullptr, r.timerQueue());
        EXPECT_EQ(-1, r.scheduleTimer(&a, nullptr, Clock_Time(1, 0)));
    }
    EXPECT_EQ((std::vector<std::pair<int, int>>{{20, 7}}), a.closedCalls);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{21, 7}}), b.closedCalls);
}

TEST(Reactor, InputHandlerIsCalledAgainWhileItAnswersAboveZero) {
    peer::Pair pair;
    // A single byte is sent, yet the answers 1, 1, 0 bring three calls within one runEvents: above
    // zero asks for another call, zero ends the round and keeps the registration.
    ScriptedHandler h(pair.a, {1, 1, 0});
    Reactor r;
    r.addHandler(&h, READ_MASK);
    pair.sendB("x");
    Clock_Time limit(2, 0);
    EXPECT_EQ(0, r.runEvents(limit));
    EXPECT_EQ(3, h.inputCalls);
    EXPECT_EQ(0, r.findHandler(pair.a, READ_MASK, nullptr));  // still registered
    EXPECT_LE(limit, Clock_Time(2, 0));  // less the time taken (to the millisecond)
}

TEST(Reactor, InputHandlerAnsweringMinusOneLosesItsRegistration) {
    peer::Pair pair;
    ScriptedHandler h(pair.a, {-1});
    Reactor r;
    r.addHandler(&h, READ_MASK);
    pair.sendB("x");
    // Without a limit this could block for good; the byte sent beforehand makes the socket
    // readable at once.
    EXPECT_EQ(0, r.runEvents());
    EXPECT_EQ(1, h.inputCalls);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{pair.a, 1}}), h.closedCalls);
    EXPECT_EQ(-1, r.findHandler(pair.a, 0, nullptr));
}

TEST(Reactor, WaitTimeoutFollowsTheNextTimer) {
    ScriptedHandler h(-1);
    Reactor r;
    EXPECT_EQ(nullptr, r.waitTimeout(nullptr));  // no timers, no limit: block
    Clock_Time five(5, 0), one(1, 0);
    // Comparing addresses shows that the caller's own limit comes back when no timer is nearer,
    // not a copy of it.
    EXPECT_EQ(&five, r.waitTimeout(&five));

    r.scheduleTimer(&h, nullptr, Clock_Time(2, 0));
    Clock_Time const *wait = r.waitTimeout(&five);
    ASSERT_NE(nullptr, wait);
    EXPECT_LE(*wait, Clock_Time(2, 0));
    // The timer is 2 s away, nearer than the 5 s limit, so the time left to it is the answer. The
    // lower bound allows 100 ms to pass between scheduling and asking.
    EXPECT_GT(*wait, Clock_Time(1, 900000));
    EXPECT_EQ(&one, r.waitTimeout(&one));
    EXPECT_NE(nullptr, r.waitTimeout(nullptr));

    Reactor due;
    due.scheduleTimer(&h, nullptr, Clock_Time(0, 0));
    // A timer already due must not let the wait block at all.
    EXPECT_EQ(Clock_Time::zero, *due.waitTimeout(&five));
}

TEST(Reactor, TimersFireFromTheWait) {
    ScriptedHandler h(-1);
    Reactor r;
    r.scheduleTimer(&h, nullptr, Clock_Time(0, 50000));
    auto start = std::chrono::steady_clock::now();
    Clock_Time limit(2, 0);
    EXPECT_EQ(0, r.runEvents(limit));
    EXPECT_EQ(1, h.timerCalls);
    // Slightly under the 50 ms asked for, since Clock_Time::now() counts whole milliseconds. The
    // upper bound lies below the 2 s limit, so it was the timer that ended the wait.
    EXPECT_GE(msSince(start), 45);
    EXPECT_LT(msSince(start), 1500);
    EXPECT_TRUE(r.timerQueue()->isEmpty());
    r.scheduleTimer(&h, nullptr, Clock_Time(10, 0));
    r.cancelTimer(&h);
    EXPECT_TRUE(r.timerQueue()->isEmpty());
}

TEST(Reactor, SelectRejectingAHandleDropsItsRegistration) {
    int fd;
    {
        peer::Pair pair;
        fd = pair.a;
    }  // closed: select rejects it now
    ScriptedHandler h(fd);
    Reactor r;
    r.addHandler(&h, READ_MASK);
    Clock_Time limit(1, 0);
    EXPECT_EQ(-1, r.runEvents(limit));
    // The wait itself fails, but the dead handle is taken out of all sets; left in, it would make
    // the next select fail too.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{fd, 7}}), h.closedCalls);
    EXPECT_EQ(-1, r.findHandler(fd, 0, nullptr));
}

TEST(Reactor, SignalTableHoldsSignalsOneToTwentyTwo) {
    Reactor r;
    Event_Handler *out = nullptr;
    EXPECT_EQ(-1, r.signalHandler(0, &out));
    EXPECT_EQ(-1, r.signalHandler(23, &out));
    // Success with no handler installed: the answer tells whether the number is in range, not
    // whether the signal is caught.
    EXPECT_EQ(0, r.signalHandler(22, &out));
    EXPECT_EQ(-1, r.addSignalHandler(23, nullptr));
}

// A registration change made by the signal catcher during the wait ends
// that wait with an interrupted call.
TEST(Reactor, ChangeDuringWaitAnswersInterrupted) {
    peer::Pair pair;
    ScriptedHandler watcher(pair.a);
    ScriptedHandler onSignal(-1);
    WatchedReactor r;
    onSignal.onSignal = [&] { r.addHandler(&watcher, READ_MASK); };
    // Starts out non-null so that the null found afterwards proves the call wrote to it.
    Event_Handler *previous = &watcher;
    ASSERT_EQ(0, r.addSignalHandler(SIGUSR1, &onSignal, &previous));
    EXPECT_EQ(nullptr, previous);
    Reactor::clearSignalArrived();
    // The signal is aimed at this thread, because it is the one whose select has to be
    // interrupted.
    pthread_t self = pthread_self();
    std::thread kicker([self, &r] {
        // Sent once the wait is under way, however slowly this host runs.
        for (int i = 0; i < 400 && !r.waiting; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The flag is set just before select, so a short pause lets the thread get into it. At
        // about 2 s of polling plus 50 ms, the signal is still sent before the 3 s limit in the
        // usual case.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(self, SIGUSR1);
    });
    Clock_Time limit(3, 0);
    errno = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, r.runEvents(limit));
    kicker.join();
    EXPECT_EQ(EINTR, errno);
    // Below the 3 s limit, so the wait ended by the signal and not by running out.
    EXPECT_LT(msSince(start), 2500);
    EXPECT_EQ(1, onSignal.signals);
    EXPECT_EQ(1, Reactor::signalArrived());
    EXPECT_EQ(0, r.findHandler(pair.a, READ_MASK, nullptr));
    EXPECT_EQ(0, r.removeSignalHandler(SIGUSR1));
    Reactor::clearSignalArrived();
}

TEST(ORB_Scheduler, WaitForInputAnswersReadyOrTimeOut) {
    ORB_Scheduler scheduler;
    peer::TcpPeer late(peer::TcpPeer::sendAfter(200, "r"));
    win::SOCKET s = win::socket(win::WS_AF_INET, win::WS_SOCK_STREAM, 0);
    win::sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = win::WS_AF_INET;
    // The parentheses around the name keep a function-like macro of that name from being expanded
    // here.
    a.sin_port = (win::htons)(late.port());
    a.sin_addr.s_addr = (win::htonl)(win::WS_INADDR_LOOPBACK);
    ASSERT_EQ(0, win::connect(s, reinterpret_cast<win::sockaddr *>(&a), sizeof a));

    auto start = std::chrono::steady_clock::now();
    // The peer sends after 200 ms: a 50 ms wait runs out with 0, while the 3 s wait below sees the
    // byte arrive and answers 1.
    EXPECT_EQ(0, scheduler.waitForInput(s, Clock_Time(0, 50000)));  // silent so far
    EXPECT_GE(msSince(start), 45);
    EXPECT_EQ(1, scheduler.waitForInput(s, Clock_Time(3, 0)));
    EXPECT_LT(msSince(start), 2500);
    win::closesocket(s);

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, scheduler.waitForInput(s, Clock_Time(3, 0)));  // closed: fails at once
    EXPECT_LT(msSince(start), 500);
    EXPECT_EQ(-1, scheduler.waitForInput(-1, Clock_Time(3, 0)));
}

TEST(ORB_Scheduler, CurrentSchedulerIsSetByItsOwner) {
    EXPECT_EQ(nullptr, ORB_Scheduler::current());
    ORB_Scheduler scheduler;
    ORB_Scheduler::setCurrent(&scheduler);
    EXPECT_EQ(&scheduler, ORB_Scheduler::current());
    // Reset while the scheduler still exists: the pointer outlasts this test, and the check at its
    // top relies on finding null.
    ORB_Scheduler::setCurrent(nullptr);
}
