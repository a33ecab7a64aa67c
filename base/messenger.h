#pragma once

class Message;

// The printer of single messages (Message::report). The newest Messenger
// is current; a program replaces the printing by deriving from it.
class Messenger {
public:
    // Makes the new object the current messenger.
    Messenger();
    Messenger(Messenger const &) = delete;
    Messenger &operator=(Messenger const &) = delete;
    // When it is current there is no current messenger any more.
    virtual ~Messenger();

    // The text on standard output.
    virtual void message(Message const &msg);
    // "WARNING [", "ERROR [" or "FATAL [", the number in plain decimal,
    // "]: " and the text on the error stream.
    virtual void warning(Message const &msg);
    virtual void error(Message const &msg);
    virtual void fatal(Message const &msg);

    // Prints through the current messenger (the default one when none is
    // current): MESSAGE, WARNING and FATAL to their own operation, every
    // other severity to error().
    static void dispatch(Message const &msg);
    // The current messenger, or null.
    static Messenger *current();
};
