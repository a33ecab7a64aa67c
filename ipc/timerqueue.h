#pragma once

#include "ipc/clocktime.h"

class Event_Handler;

struct Timer_Node {
    Event_Handler *handler;  // not owned
    void const *arg;         // handed back to the handler
    Clock_Time time;         // when it fires
    Clock_Time interval;     // zero for a one-shot timer
    Timer_Node *next;
};

// Timers in time order, the next to fire at the head; a timer scheduled for
// the same time as others goes behind the head but before the others
// (A, B, C at one time end as A, C, B). Owns its nodes.
class Timer_Queue {
public:
    Timer_Queue() : head_(nullptr) {}
    Timer_Queue(Timer_Queue const &) = delete;
    Timer_Queue &operator=(Timer_Queue const &) = delete;
    virtual ~Timer_Queue();

    // A timer at the point in time; -1 when no node can be had (or for a
    // null handler), else 0.
    int schedule(Event_Handler *handler, void const *arg, Clock_Time const &time,
                 Clock_Time const &interval);
    // Removes the first timer of the handler, counted from the head; 0.
    int cancel(Event_Handler *handler);
    // Fires every timer due at now: a periodic one is first put back at
    // now + interval, a one-shot one is deleted after its call. 0.
    int expire(Clock_Time const &now);

    bool isEmpty() const { return head_ == nullptr; }
    Timer_Node const *head() const { return head_; }

private:
    void insert(Timer_Node *node);

    Timer_Node *head_;
};
