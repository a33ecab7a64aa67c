#include "base/exchandler.h"

#include <cstdio>
#include <string>

namespace {

ExceptionHandler *currentHandler = nullptr;
// Made by instance() when no handler is current and kept to the end of the
// process; instance() goes back to it after the current handler is gone.
ExceptionHandler *defaultHandler = nullptr;

}  // namespace

ExceptionHandler::ExceptionHandler() : mark_(0) {}

ExceptionHandler::ExceptionHandler(ExceptionHandler const &other) : CList<Message>(), mark_(0) {
    append(other);
    mark_ = other.mark_;
}

ExceptionHandler &ExceptionHandler::operator=(ExceptionHandler const &other) {
    // clear() first would let go of messages that only the other one, being
    // this very handler, still meant to share.
    if (this == &other)
        return *this;
    clear();
    append(other);
    mark_ = other.mark_;
    return *this;
}

ExceptionHandler::~ExceptionHandler() {
    ExceptionHandler::clear();
    // A handler installed by a program dies with its scope; the pointer to
    // it must not outlive it, or the next raise writes into freed memory.
    if (currentHandler == this)
        currentHandler = nullptr;
    if (defaultHandler == this)
        defaultHandler = nullptr;
}

// Each line goes out in one write to the unbuffered error stream, so that
// another writer cannot split it.
void ExceptionHandler::print() {
    std::string line;
    for (int i = int(count()) - 1; i >= 0; --i) {
        Message const *message = at(i);
        line.clear();
        if (message->severity() != MESSAGE) {
            char number[16];
            std::snprintf(number, sizeof number, "%06d", message->number());
            line += severityName(message->severity());
            line += " [";
            line += number;
            line += "]: ";
        }
        line += message->text().chars();  // as text: it ends at a NUL
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    std::fflush(stderr);
}

Message &ExceptionHandler::raise(int severity, int number) {
    return add(Message(severity, number));
}

Message &ExceptionHandler::raise(int severity, char const *text) {
    return add(Message(severity, text));
}

Message &ExceptionHandler::add(Message const &message) {
    Message *clone = message.clone();
    ++clone->shareCount_;
    CList<Message>::append(clone);
    return *clone;
}

void ExceptionHandler::remove(Message *message) {
    int index = indexOf(message);
    if (index >= 0)
        removeAt(index);
}

void ExceptionHandler::removeAt(int index) {
    if (index < 0 || index >= int(count()))
        return;
    Message *message = at(index);
    CList<Message>::removeAt(index);
    release(message);
}

void ExceptionHandler::clear() {
    for (int i = int(count()) - 1; i >= 0; --i)
        removeAt(i);
    mark_ = 0;
}

void ExceptionHandler::discardFrom(int from) {
    if (from == -1)
        from = mark_;
    if (from < 0)
        from = 0;
    for (int i = int(count()) - 1; i >= from; --i)
        removeAt(i);
}

int ExceptionHandler::contains(int number, int from) const {
    if (from < 0)
        from = 0;
    for (int i = from; i < int(count()); ++i) {
        if (at(i)->number() == number)
            return 1;
    }
    return 0;
}

void ExceptionHandler::append(ExceptionHandler const &other) {
    // Sharing a handler's messages with itself would hold each one twice.
    if (this == &other)
        return;
    for (unsigned int i = 0; i < other.count(); ++i) {
        Message *message = other.at(int(i));
        ++message->shareCount_;
        CList<Message>::append(message);
    }
}

void ExceptionHandler::release(Message *message) {
    if (--message->shareCount_ <= 0)
        delete message;
}

ExceptionHandler *ExceptionHandler::instance() {
    if (!currentHandler) {
        if (!defaultHandler)
            defaultHandler = new ExceptionHandler;
        currentHandler = defaultHandler;
    }
    return currentHandler;
}

ExceptionHandler *ExceptionHandler::setInstance(ExceptionHandler *handler) {
    ExceptionHandler *previous = currentHandler;
    currentHandler = handler;
    return previous;
}
