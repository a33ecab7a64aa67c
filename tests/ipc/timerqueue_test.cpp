/*
 * Checks the order in which a Timer_Queue keeps its timers and what expiry and cancelling do to
 * them. Times are passed in as plain values, so no test sleeps or reads a clock. Each Recorder
 * writes to a log shared by its test, which shows who was called and with what argument, while
 * order() reads the queue's list from the head.
 */
#include "ipc/timerqueue.h"

#include "ipc/eventhandler.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Notes its name and the argument at each expiry; answers the given value.
class Recorder : public Event_Handler {
public:
    Recorder(std::string name, std::vector<std::string> *log, int answer = 0)
        : name_(std::move(name)), log_(log), answer_(answer) {}
    int timerExpired(Clock_Time const &, void const *arg) override {
        // The argument is read as a C string, and null adds nothing: timer A scheduled with "1"
        // logs "A1".
        log_->push_back(name_ + (arg ? static_cast<char const *>(arg) : ""));
        return answer_;
    }

private:
    std::string name_;
    std::vector<std::string> *log_;
    int answer_;
};

// Collects handler addresses, so two timers of one handler show up as the same entry twice.
std::vector<Event_Handler *> order(Timer_Queue const &q) {
    std::vector<Event_Handler *> result;
    for (Timer_Node const *n = q.head(); n; n = n->next)
        result.push_back(n->handler);
    return result;
}

}  // namespace

TEST(Timer_Queue, SameTimeGoesBehindTheHead) {
    std::vector<std::string> log;
    Recorder a("A", &log), b("B", &log), c("C", &log);
    Timer_Queue q;
    Clock_Time t(100, 0);
    q.schedule(&a, nullptr, t, Clock_Time::zero);
    q.schedule(&b, nullptr, t, Clock_Time::zero);
    q.schedule(&c, nullptr, t, Clock_Time::zero);
    // Equal times are not first come, first served: B goes behind A, then C also goes directly
    // behind A and so ahead of B.
    EXPECT_EQ((std::vector<Event_Handler *>{&a, &c, &b}), order(q));
}

TEST(Timer_Queue, KeepsTimeOrder) {
    std::vector<std::string> log;
    Recorder a("A", &log), b("B", &log), c("C", &log), d("D", &log);
    Timer_Queue q;
    q.schedule(&a, nullptr, Clock_Time(5, 0), Clock_Time::zero);
    q.schedule(&b, nullptr, Clock_Time(3, 0), Clock_Time::zero);  // earlier: new head
    q.schedule(&c, nullptr, Clock_Time(9, 0), Clock_Time::zero);
    q.schedule(&d, nullptr, Clock_Time(4, 0), Clock_Time::zero);
    // The 4 s timer arrives last and is put between 3 and 5, giving 3, 4, 5, 9.
    EXPECT_EQ((std::vector<Event_Handler *>{&b, &d, &a, &c}), order(q));
    EXPECT_EQ(-1, q.schedule(nullptr, nullptr, Clock_Time(1, 0), Clock_Time::zero));
}

TEST(Timer_Queue, ExpireFiresDueTimersOnly) {
    std::vector<std::string> log;
    Recorder a("A", &log), b("B", &log);
    Timer_Queue q;
    q.schedule(&a, "1", Clock_Time(10, 0), Clock_Time::zero);
    q.schedule(&b, "2", Clock_Time(20, 0), Clock_Time::zero);
    q.expire(Clock_Time(10, 0));  // due at exactly its time
    EXPECT_EQ((std::vector<std::string>{"A1"}), log);
    EXPECT_EQ((std::vector<Event_Handler *>{&b}), order(q));  // one-shot A is gone
}

TEST(Timer_Queue, PeriodicTimerIsRearmedFromNow) {
    std::vector<std::string> log;
    Recorder a("A", &log);
    Timer_Queue q;
    q.schedule(&a, nullptr, Clock_Time(10, 0), Clock_Time(0, 500000));
    q.expire(Clock_Time(12, 0));
    ASSERT_NE(nullptr, q.head());
    // Counted from the time passed to expire, 12 + 0.5, not from the due time 10 + 0.5. The
    // periods missed in between are not made up: the log holds one entry for this call and one for
    // the next.
    EXPECT_EQ(Clock_Time(12, 500000), q.head()->time);
    q.expire(Clock_Time(12, 500000));
    EXPECT_EQ(2u, log.size());
}

TEST(Timer_Queue, PeriodicTimerAnsweringMinusOneIsCancelled) {
    std::vector<std::string> log;
    Recorder quitter("Q", &log, -1);
    Timer_Queue q;
    q.schedule(&quitter, nullptr, Clock_Time(1, 0), Clock_Time(1, 0));
    q.expire(Clock_Time(1, 0));
    EXPECT_EQ(1u, log.size());
    // The interval of 1 s would have put the timer back at 2 s; the answer -1 prevents that.
    EXPECT_TRUE(q.isEmpty());
}

TEST(Timer_Queue, CancelRemovesFirstTimerOfHandlerOnly) {
    std::vector<std::string> log;
    Recorder a("A", &log), b("B", &log);
    Timer_Queue q;
    q.schedule(&a, nullptr, Clock_Time(1, 0), Clock_Time::zero);
    q.schedule(&b, nullptr, Clock_Time(2, 0), Clock_Time::zero);
    q.schedule(&a, nullptr, Clock_Time(3, 0), Clock_Time::zero);
    EXPECT_EQ(0, q.cancel(&a));
    // A had timers at 1 s and 3 s; only the earlier one goes, so dropping a handler altogether
    // takes one cancel for each of its timers.
    EXPECT_EQ((std::vector<Event_Handler *>{&b, &a}), order(q));
    Recorder stranger("S", &log);
    EXPECT_EQ(0, q.cancel(&stranger));  // no timer of its own: nothing goes
    EXPECT_EQ(2u, order(q).size());
}
