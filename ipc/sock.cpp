/*
 * Wraps Windows Sockets handles: opening, connecting with or without a time limit, binding, and
 * moving whole buffers. An open function first gets a handle from SOCK::open and then connects or
 * binds it; if that later step fails, the socket is closed again while the last Sockets error is
 * kept for the caller. The timed connect waits through waitOn, and the datagram class leaves the
 * choice between bind and connect to SOCK_Connect. The port search shares one counter across the
 * process, with no lock around it.
 */
#include "ipc/sock.h"

#include "ipc/perror.h"
#include "platform/winerr.h"

namespace {

int freePortCounter = 65535;

// Closes the socket and keeps the reason of the failure.
int closeKeepingReason(SOCK &socket) {
    // Read before the close, since closesocket can set an error of its own over it.
    int code = win::WSAGetLastError();
    socket.close();
    win::WSASetLastError(code);
    return -1;
}

}  // namespace

SOCK::SOCK(int type, int family, int protocol) : handle_(-1) {
    if (open(type, family, protocol) == -1)
        sockPerror("SOCK::SOCK");
}

// Closing on the way out must not wipe the reason of a failure that the
// owner is about to report.
SOCK::~SOCK() {
    if (handle_ != -1) {
        int code = win::WSAGetLastError();
        win::closesocket(handle_);
        win::WSASetLastError(code);
    }
}

int SOCK::open(int type, int family, int protocol) {
    if (handle_ != -1)
        close();
    // A failed call is stored as -1, so the tests of handle_ against -1 elsewhere hold.
    handle_ = win::socket(family, type, protocol);
    return handle_ == win::INVALID_SOCKET ? (handle_ = -1, -1) : 0;
}

int SOCK::close() {
    int result = win::closesocket(handle_);
    // Forgotten even when closesocket failed, so the destructor does not close the same handle a
    // second time.
    handle_ = -1;
    return result == win::SOCKET_ERROR ? -1 : 0;
}

int SOCK::setOption(int level, int option, void *value, int length) {
    return win::setsockopt(handle_, level, option, static_cast<char const *>(value), length) ==
                   win::SOCKET_ERROR
               ? -1
               : 0;
}

int SOCK::getOption(int level, int option, void *value, int *length) const {
    return win::getsockopt(handle_, level, option, static_cast<char *>(value), length) ==
                   win::SOCKET_ERROR
               ? -1
               : 0;
}

int SOCK::localAddr(Addr &address) const {
    int size = address.size();
    // getsockname is not called without storage; the error is set by hand so that the caller still
    // finds a reason behind the -1.
    if (address.rawAddr() == nullptr) {
        win::WSASetLastError(win::WSAEFAULT);
        return -1;
    }
    return win::getsockname(handle_, address.rawAddr(), &size) == win::SOCKET_ERROR ? -1 : 0;
}

SOCK_Stream::SOCK_Stream(Addr const &remote, int family, int protocol) {
    if (open(remote, family, protocol) == -1)
        sockPerror("SOCK_Stream::SOCK_Stream");
}

int SOCK_Stream::open(Addr const &remote, int family, int protocol) {
    // The class name is needed here: the open overloads of SOCK_Stream hide the one of SOCK.
    if (SOCK::open(win::WS_SOCK_STREAM, family, protocol) == -1)
        return -1;
    if (win::connect(handle_, remote.rawAddr(), remote.size()) == win::SOCKET_ERROR)
        return closeKeepingReason(*this);  // the connect's reason, not the close's
    return 0;
}

int SOCK_Stream::open(Addr const &remote, int family, int protocol, Clock_Time const &limit) {
    if (SOCK::open(win::WS_SOCK_STREAM, family, protocol) == -1)
        return -1;
    // In non-blocking mode connect returns at once with WSAEWOULDBLOCK while the attempt goes on,
    // which leaves the waiting to select and its time limit.
    win::u_long on = 1;
    if (win::ioctlsocket(handle_, win::WS_FIONBIO, &on) == win::SOCKET_ERROR)
        return closeKeepingReason(*this);
    if (win::connect(handle_, remote.rawAddr(), remote.size()) == win::SOCKET_ERROR) {
        if (win::WSAGetLastError() != win::WSAEWOULDBLOCK)
            return closeKeepingReason(*this);
        // Fixed once before the loop, so an interrupted wait does not start the limit anew: with a
        // limit of 5 seconds and an interruption after 2, the next wait gets 3.
        Clock_Time deadline = Clock_Time::now() + limit;
        for (;;) {
            Clock_Time left = deadline - Clock_Time::now();
            // A deadline already passed becomes a wait of zero, which makes select a plain poll
            // instead of handing it a negative time.
            if (left < Clock_Time::zero)
                left = Clock_Time::zero;
            int ready = waitOn(handle_, true, left);
            if (ready > 0)
                break;
            if (ready < 0)
                return closeKeepingReason(*this);
            // A 0 from waitOn may also mean an interruption, so only a wait of zero that found
            // nothing counts as the timeout; otherwise the loop computes the rest and waits again.
            if (ready == 0 && left == Clock_Time::zero) {
                win::WSASetLastError(win::WSAETIMEDOUT);
                return closeKeepingReason(*this);
            }
        }
        int error = 0;
        int length = sizeof error;
        if (getOption(win::WS_SOL_SOCKET, win::WS_SO_ERROR, &error, &length) == -1)
            return closeKeepingReason(*this);
        // getsockopt itself succeeded here, so the connect's error has to be copied to where
        // callers look for it.
        if (error != 0) {
            win::WSASetLastError(error);
            return closeKeepingReason(*this);
        }
    }
    // Also reached when connect succeeded at once. sendAll and receiveAll need the blocking mode
    // back: they would take WSAEWOULDBLOCK for a failure.
    win::u_long off = 0;
    if (win::ioctlsocket(handle_, win::WS_FIONBIO, &off) == win::SOCKET_ERROR)
        return closeKeepingReason(*this);
    return 0;
}

int waitOn(int handle, bool output, Clock_Time const &wait) {
    win::fd_set set;
    set.fd_count = 1;
    set.fd_array[0] = handle;
    win::timeval tv = wait.asTimeval();
    int result = win::select(handle + 1, output ? nullptr : &set, output ? &set : nullptr, nullptr, &tv);
    // An interruption looks like a passed wait, so a caller that needs the full time must check
    // the clock itself.
    if (result == win::SOCKET_ERROR)
        return win::WSAGetLastError() == win::WSAEINTR ? 0 : -1;
    return result;
}

int SOCK_Stream::sendAll(void const *buffer, int count, int flags) {
    return sendAllOn(handle_, buffer, count, flags);
}

int SOCK_Stream::receiveAll(void *buffer, int count, int flags) {
    return receiveAllOn(handle_, buffer, count, flags);
}

int sendAllOn(int handle, void const *buffer, int count, int flags) {
    char const *bytes = static_cast<char const *>(buffer);
    int sent = 0;
    while (sent < count) {
        // send may take only part: of 1000 bytes with 600 taken, the next call offers the 400 from
        // offset 600.
        int n = win::send(handle, bytes + sent, count - sent, flags);
        // A blocking send moves at least one byte or fails; 0 would loop for ever.
        if (n == win::SOCKET_ERROR || n == 0)
            return -1;
        sent += n;
    }
    return sent;
}

int receiveAllOn(int handle, void *buffer, int count, int flags) {
    char *bytes = static_cast<char *>(buffer);
    int received = 0;
    while (received < count) {
        int n = win::recv(handle, bytes + received, count - received, flags);
        if (n == win::SOCKET_ERROR)
            return -1;
        // The peer has closed its side. The short count is no error here, so callers must compare
        // it with the count they asked for.
        if (n == 0)
            break;
        received += n;
    }
    return received;
}

SOCK_CODgram::SOCK_CODgram(Addr const &remote, Addr const &local, int family, int protocol)
    : SOCK(win::WS_SOCK_DGRAM, family, protocol) {
    // The base constructor cannot return a failure; a handle of -1 shows it, and its perror line
    // is already written.
    if (handle_ != -1 && SOCK_Connect::connect(*this, remote, local, family) == -1) {
        sockPerror("SOCK_CODgram");
        closeKeepingReason(*this);
    }
}

int SOCK_CODgram::open(Addr const &remote, Addr const &local, int family, int protocol) {
    if (SOCK::open(win::WS_SOCK_DGRAM, family, protocol) == -1)
        return -1;
    if (SOCK_Connect::connect(*this, remote, local, family) == -1)
        return closeKeepingReason(*this);
    return 0;
}

int SOCK_Connect::connect(SOCK &socket, Addr const &remote, Addr const &local, int family) {
    bool noRemote = &remote == &Addr::any;
    bool noLocal = &local == &Addr::any;
    // With neither address given, a family other than WS_AF_INET answers 0 and leaves the socket
    // unbound.
    if (noRemote && noLocal)
        return family == win::WS_AF_INET ? bindFreePort(socket.handle()) : 0;
    // bind comes first because connect gives an unbound socket a local address, after which it
    // could no longer be bound.
    if (!noLocal &&
        win::bind(socket.handle(), local.rawAddr(), local.size()) == win::SOCKET_ERROR)
        return -1;
    if (!noRemote &&
        win::connect(socket.handle(), remote.rawAddr(), remote.size()) == win::SOCKET_ERROR)
        return -1;
    return 0;
}

int SOCK_Connect::bindFreePort(int handle) {
    // A counter outside the search range would never come back to its
    // start: the search would not end.
    if (freePortCounter <= 1024 || freePortCounter > 65535)
        freePortCounter = 65535;
    int start = freePortCounter;
    int port = start;
    for (;;) {
        INET_Addr address(static_cast<unsigned short>(port), 0UL);
        if (win::bind(handle, address.rawAddr(), address.size()) != win::SOCKET_ERROR) {
            // Keeps the port just taken, not the one below, so the next search tries it first and
            // moves down only if it is still in use.
            freePortCounter = port;
            return 0;
        }
        if (win::WSAGetLastError() != win::WSAEADDRINUSE)
            return -1;
        // Ports run from 1025 to 65535: below 1025 comes 65535 again. Meeting start once more
        // means the 64511 ports were each tried once.
        if (--port <= 1024)
            port = 65535;
        if (port == start)
            return -1;
    }
}

int SOCK_Connect::portCounter() { return freePortCounter; }

// Takes any value; bindFreePort puts one outside its range back to 65535, for example 80.
void SOCK_Connect::setPortCounter(int port) { freePortCounter = port; }
