/*
 * Keeps timers in a singly linked list sorted by time, so the head alone tells whether one is due.
 * insert holds that order for both schedule and expire; expire takes due nodes off the head and
 * calls their handlers.
 */
#include "ipc/timerqueue.h"

#include "ipc/eventhandler.h"

#include <new>

Timer_Queue::~Timer_Queue() {
    while (head_ != nullptr) {
        Timer_Node *node = head_;
        head_ = node->next;
        delete node;
    }
}

void Timer_Queue::insert(Timer_Node *node) {
    if (head_ == nullptr || node->time < head_->time) {
        node->next = head_;
        head_ = node;
        return;
    }
    Timer_Node *before = head_;
    while (before->next != nullptr && before->next->time < node->time)
        before = before->next;
    node->next = before->next;
    before->next = node;
}

int Timer_Queue::schedule(Event_Handler *handler, void const *arg, Clock_Time const &time,
                          Clock_Time const &interval) {
    if (handler == nullptr)
        return -1;
    Timer_Node *node = new (std::nothrow) Timer_Node{handler, arg, time, interval, nullptr};
    if (node == nullptr)
        return -1;
    insert(node);
    return 0;
}

int Timer_Queue::cancel(Event_Handler *handler) {
    // link points at the pointer that leads to the node, head_ or a next field, so removing the
    // head needs no case of its own.
    for (Timer_Node **link = &head_; *link != nullptr; link = &(*link)->next) {
        if ((*link)->handler == handler) {
            Timer_Node *node = *link;
            *link = node->next;
            delete node;
            break;
        }
    }
    return 0;
}

int Timer_Queue::expire(Clock_Time const &now) {
    while (head_ != nullptr && !(now < head_->time)) {
        Timer_Node *node = head_;
        head_ = node->next;
        // The node is read before the call: the handler may cancel it.
        Event_Handler *handler = node->handler;
        void const *arg = node->arg;
        bool again = node->interval > Clock_Time::zero;
        if (again) {
            // Counted from now, not from the old time, so missed periods fire once: due at 10,
            // interval 5, now 22 gives 27. A time after now also lets the loop end.
            node->time = now + node->interval;
            insert(node);
        }
        if (handler->timerExpired(now, arg) == -1)
            cancel(handler);
        if (!again)
            delete node;
    }
    return 0;
}
