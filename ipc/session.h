#pragma once

#include "platform/winsock.h"

// The process's use of Windows Sockets: started once (version 1.1 exactly)
// and ended by the destructor when it was started. The tool keeps one
// static instance.
class WinsockSession {
public:
    WinsockSession() : started_(0) {}
    WinsockSession(WinsockSession const &) = delete;
    WinsockSession &operator=(WinsockSession const &) = delete;
    ~WinsockSession();

    // 0 when the library grants version 1.1; otherwise the system error is
    // added to the current ExceptionHandler and the answer is -1 (a library
    // that granted another version is released again at once). A second
    // call on a started session answers 0.
    int startup();

    int started() const { return started_; }
    win::WSADATA const &data() const { return data_; }

private:
    win::WSADATA data_;
    int started_;
};
