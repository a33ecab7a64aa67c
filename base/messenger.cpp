#include "base/messenger.h"

#include "base/message.h"

#include <iostream>

namespace {

Messenger *currentMessenger = nullptr;
// Made by dispatch() when none is current; kept to the end of the process.
Messenger *defaultMessenger = nullptr;

void printNumbered(char const *name, Message const &msg) {
    std::cerr << name << " [" << msg.number() << "]: " << msg.text() << '\n' << std::flush;
}

}  // namespace

Messenger::Messenger() { currentMessenger = this; }

Messenger::~Messenger() {
    if (currentMessenger == this)
        currentMessenger = nullptr;
    if (defaultMessenger == this)
        defaultMessenger = nullptr;
}

void Messenger::message(Message const &msg) { std::cout << msg.text() << '\n'; }

void Messenger::warning(Message const &msg) { printNumbered("WARNING", msg); }

void Messenger::error(Message const &msg) { printNumbered("ERROR", msg); }

void Messenger::fatal(Message const &msg) { printNumbered("FATAL", msg); }

void Messenger::dispatch(Message const &msg) {
    if (!currentMessenger) {
        if (defaultMessenger)
            currentMessenger = defaultMessenger;
        else
            defaultMessenger = new Messenger;
    }
    switch (msg.severity()) {
    case MESSAGE: currentMessenger->message(msg); break;
    case WARNING: currentMessenger->warning(msg); break;
    case FATAL: currentMessenger->fatal(msg); break;
    default: currentMessenger->error(msg); break;
    }
}

Messenger *Messenger::current() { return currentMessenger; }
