#pragma once

#include "ipc/sock.h"
#include "orb/serverconn.h"
#include "ipc/clocktime.h"

class INET_Addr;

// A connection over a connected datagram socket: each request is one
// datagram of at most DATAGRAM bytes, each reply one datagram (the
// message-list offset word, the reply header and its body, the server's
// message list). A lost datagram is made good by sending the same bytes
// again after each quiet wait until the implementation's time-out is used
// up; datagrams that are not the awaited reply start a new wait without a
// resend, but once the time-out has passed by the clock such a datagram
// ends the exchange as one without a reply in time.
class udp_ServerConnection : public ServerConnection, public SOCK_CODgram {
public:
    enum { DATAGRAM = 4096 };

    // On failure the system error, FATAL 120057 with the port and ERROR
    // 120013 are on the current handler and failed() answers 1; the
    // implementation then discards the connection.
    udp_ServerConnection(Implementation *implementation, INET_Addr const &address, int family, int protocol);
    ~udp_ServerConnection() override;

    int exchange(PendingRequest *pending) override;

    int failed() const { return failed_; }
    // How long one wait for a reply lasts before the datagram goes again
    // (10 seconds); tests shorten it.
    void setResendInterval(Clock_Time const &interval) { interval_ = interval; }

private:
    int exchangeOnce(PendingRequest *pending);
    // The request record into out, with as many leading pending deltas as
    // fit (none without withDeltas), their count in carried; the length, or
    // -1 (120035 raised) when not even the request fits.
    int encode(PendingRequest &pending, char *out, int withDeltas, int &carried);
    // Drops the first count pending deltas: they went with a request.
    void dropCarried(int count);

    int failed_;
    Clock_Time interval_;
};
