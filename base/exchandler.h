#pragma once

#include "base/clist.h"
#include "base/message.h"

// The collector of numbered messages. Failures anywhere in the system are
// raised on the current handler, which callers inspect (count, contains,
// mark) and print when they choose:
//     int mark = handler->count();
//     ... ; if (handler->count() > mark) handler->print();
// The list holds shared messages in order of arrival, the newest last.
// A handler counts itself in each message's share count, so a message
// appended to several handlers lives until the last of them lets it go.
class ExceptionHandler : public CList<Message> {
public:
    ExceptionHandler();
    // Shares every message of the other handler and takes its mark.
    ExceptionHandler(ExceptionHandler const &other);
    // clear(), then the other's messages shared, then its mark.
    ExceptionHandler &operator=(ExceptionHandler const &other);
    // Lets every message go. When this was the current handler, instance()
    // no longer hands it out.
    virtual ~ExceptionHandler();

    // Every message on the error stream, the newest first; the messages
    // stay in the handler.
    virtual void print();
    // Build the message and add it; the caller appends the arguments to the
    // result, which belongs to the handler.
    virtual Message &raise(int severity, int number);
    virtual Message &raise(int severity, char const *text);
    // Appends a clone of the message; returns the clone.
    virtual Message &add(Message const &message);
    // Takes the message out and lets it go; nothing when it is not held here.
    virtual void remove(Message *message);
    // The same for the message at index; nothing for an index outside.
    virtual void removeAt(int index);
    // Everything out; the mark goes back to 0.
    virtual void clear();

    // Drops the messages from index from on; -1 means from the mark.
    void discardFrom(int from = -1);
    // 1 when a message of that number lies at an index of at least from.
    int contains(int number, int from = 0) const;
    // Shares every message of the other handler.
    void append(ExceptionHandler const &other);

    // The mark remembers a count, so that failures after it can be dropped
    // with discardFrom(-1).
    void setMark() { mark_ = static_cast<int>(count()); }
    void setMark(int mark) { mark_ = mark; }
    int mark() const { return mark_; }
    // Whether a message arrived after the count taken before a step: the
    // way to ask whether the step failed, since some steps move the mark.
    bool arrivedSince(unsigned int count) const { return this->count() > count; }

    // The current handler; when there is none, the process's default
    // handler (made on first need, kept to the end) becomes current.
    static ExceptionHandler *instance();
    // Makes handler current and returns the previous one (which may be
    // null); nothing is copied or deleted.
    static ExceptionHandler *setInstance(ExceptionHandler *handler);

private:
    void release(Message *message);

    int32_t mark_;
};
