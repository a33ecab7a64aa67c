#include "base/messenger.h"

#include "base/message.h"

#include <cstdio>
#include <string>

namespace {

Messenger *currentMessenger = nullptr;
// Made by dispatch() when none is current; kept to the end of the process.
Messenger *defaultMessenger = nullptr;

// One write per line: the error stream is unbuffered, and a line in
// pieces could be split by another writer.
void printNumbered(char const *name, Message const &msg) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", msg.number());
    std::string line(name);
    line += " [";
    line += number;
    line += "]: ";
    line += msg.text().chars();  // as text: it ends at a NUL
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

Messenger::Messenger() { currentMessenger = this; }

Messenger::~Messenger() {
    if (currentMessenger == this)
        currentMessenger = nullptr;
    if (defaultMessenger == this)
        defaultMessenger = nullptr;
}

void Messenger::message(Message const &msg) {
    std::fputs(msg.text().chars(), stdout);
    std::fputc('\n', stdout);
}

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
