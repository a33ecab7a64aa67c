#include "ipc/session.h"

#include "base/exchandler.h"
#include "base/message.h"
#include "platform/winerr.h"

WinsockSession::~WinsockSession() {
    if (started_)
        win::WSACleanup();
}

int WinsockSession::startup() {
    if (started_)
        return 0;
    int code = win::WSAStartup(win::MAKEWORD(1, 1), &data_);
    if (code == 0 && data_.wVersion == win::MAKEWORD(1, 1)) {
        started_ = 1;
        return 0;
    }
    if (code == 0) {
        win::WSACleanup();
        code = win::WSAVERNOTSUPPORTED;
    }
    // WSAStartup answers its code instead of leaving it behind; the system
    // error message reads it from the last Sockets error, and only when no
    // Win32 error is there before it.
    win::WSASetLastError(code);
    win::SetLastError(0);
    ExceptionHandler::instance()->add(Message::systemError());
    return -1;
}
