#pragma once

#include "ipc/addr.h"
#include "ipc/clocktime.h"

// Sockets as plain handles (-1: none). Every operation answers -1 on
// failure and leaves the reason in the last Windows Sockets error; the
// constructors also write a perror line ("SOCK::SOCK" ...). A SOCK owns its
// handle: it is not copied, and a socket still open when the object goes is
// closed then.
class SOCK {
public:
    SOCK() : handle_(-1) {}
    // type (1 stream, 2 datagram), family, protocol: open(); on failure the
    // perror line "SOCK::SOCK".
    SOCK(int type, int family, int protocol);
    SOCK(SOCK const &) = delete;
    SOCK &operator=(SOCK const &) = delete;
    virtual ~SOCK();

    // A new socket; -1 (handle -1) when it cannot be made, else 0. A socket
    // held before is closed first.
    int open(int type, int family, int protocol);
    // Closes and forgets the handle; -1 when closing failed.
    int close();

    int handle() const { return handle_; }
    // Takes the handle over as it is; the one held before is not closed.
    void setHandle(int handle) { handle_ = handle; }

    int setOption(int level, int option, void *value, int length);
    int getOption(int level, int option, void *value, int *length) const;
    // The local address into the Addr's raw storage, within its size.
    int localAddr(Addr &address) const;

protected:
    int handle_;
};

// A connected stream socket.
class SOCK_Stream : public SOCK {
public:
    SOCK_Stream() {}
    // open(); on failure the perror line "SOCK_Stream::SOCK_Stream".
    SOCK_Stream(Addr const &remote, int family, int protocol);

    // A stream socket connected (blocking) to the address. When the connect
    // fails the socket is closed again: -1 and handle -1.
    int open(Addr const &remote, int family, int protocol);
    // The same, but the connect is given the limit and no more: one that
    // has not completed by then fails with the Sockets error 10060 (timed
    // out). A host that drops the connect silently would otherwise hold the
    // caller for as long as the system keeps trying. The socket blocks
    // again once connected.
    int open(Addr const &remote, int family, int protocol, Clock_Time const &limit);

    // Sends until every byte is gone: the count (0 for a count of 0 or
    // less), or -1 as soon as one send fails.
    int sendAll(void const *buffer, int count, int flags);
    // Receives until the count is reached: the count, the bytes received
    // so far when the peer closes first, or -1 as soon as one receive fails.
    int receiveAll(void *buffer, int count, int flags);
};

// A datagram socket connected to its peer (connect only fixes the peer).
class SOCK_CODgram : public SOCK {
public:
    SOCK_CODgram() {}
    // A datagram socket ("SOCK::SOCK" when it cannot be made), then
    // SOCK_Connect::connect ("SOCK_CODgram" when that fails).
    SOCK_CODgram(Addr const &remote, Addr const &local, int family, int protocol);

    // -1 when the socket cannot be made, else the result of the connect
    // step; a socket whose connect step failed is closed again (handle -1).
    int open(Addr const &remote, Addr const &local, int family, int protocol);
};

// Binding and connecting by which addresses are Addr::any (by identity):
// both: bind to a free port (family 2 only); only the local one: connect;
// only the remote one: bind; neither: bind, then connect.
class SOCK_Connect {
public:
    static int connect(SOCK &socket, Addr const &remote, Addr const &local, int family);

    // Binds to IP's any-address at the first free port counting down from
    // the process-wide counter (below 1025 it wraps to 65535); the counter
    // keeps the port found. -1 when every port is in use or a bind fails
    // otherwise.
    static int bindFreePort(int handle);

    static int portCounter();
    static void setPortCounter(int port);
};

// Waits until the handle can be read (or, with `output`, written) or the
// wait has passed: above 0 ready, 0 not yet (the wait passed, or a signal
// cut it short), -1 when select fails.
int waitOn(int handle, bool output, Clock_Time const &wait);

// The two loops of SOCK_Stream on a bare handle.
int sendAllOn(int handle, void const *buffer, int count, int flags);
int receiveAllOn(int handle, void *buffer, int count, int flags);
