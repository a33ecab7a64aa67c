#pragma once

class Clock_Time;

// Event masks of the reactor.
enum EventMask { READ_MASK = 1, WRITE_MASK = 2, EXCEPT_MASK = 4, ALL_EVENTS_MASK = 7 };

// What the reactor calls back. Every operation answers -1 unless a derived
// class says otherwise. For the three readiness calls an answer above 0 asks
// to be called again at once, 0 means done, below 0 asks the reactor to
// remove the registration for that event.
class Event_Handler {
public:
    virtual ~Event_Handler();

    // The socket handle served.
    virtual int handle() const;
    virtual int inputReady(int handle);
    virtual int outputReady(int handle);
    virtual int exceptionReady(int handle);
    // A timer fired; -1 cancels this handler's first timer.
    virtual int timerExpired(Clock_Time const &now, void const *arg);
    // Registrations for the events of mask were removed.
    virtual int closed(int handle, int mask);
    // A signal arrived (called from the signal catcher); below 0 clears the
    // handler's entry in the signal table.
    virtual int signalled(int signal);
};
