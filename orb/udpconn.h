#pragma once

#include "ipc/sock.h"
#include "orb/serverconn.h"
#include "ipc/clocktime.h"

#include <memory>
#include <vector>

class INET_Addr;

// A connection over a connected datagram socket: each request is one
// datagram of at most DATAGRAM bytes, each reply one datagram (the
// message-list offset word, the reply header and its body, the server's
// message list). A lost datagram is made good by sending the same bytes
// again after each quiet wait until the implementation's time-out is used
// up; datagrams that are not the awaited reply start a new wait without a
// resend, but once the time-out (at least one whole wait) has passed by the
// clock such a datagram ends the exchange as one without a reply in time.
class udp_ServerConnection : public ServerConnection, public SOCK_CODgram, private ReplyTransport {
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
    // The request record into out_, with as many leading pending deltas as
    // fit (none without withDeltas), their count in carried_; the length,
    // or -1 (120035 raised) when not even the request fits.
    int encode(PendingRequest &pending, int withDeltas);
    // Drops the first count pending deltas: they went with a request.
    void dropCarried(int count);
    // Sends the encoded datagram; 0, or SEND_FAILED after the system error.
    int sendDatagram();

    int sendRequest(PendingRequest &pending, int resend) override;
    int readHeader(ReplyHeader &header) override;
    int outOfTime() override;
    void replyArrived() override { dropCarried(carried_); }
    ORB_istream &resultsStream() override { return *reply_; }
    ORB_istream *listStream() override;
    int showsAnyInfo() const override { return 1; }
    int listJoinsCaller() const override { return 1; }

    int failed_;
    Clock_Time interval_;
    // The exchange under way; a call made while its results decode runs
    // after the reply was taken apart, so these serve it too.
    std::vector<char> out_;  // the request datagram
    int length_;             // its length
    int carried_;            // the pending deltas it carries
    std::vector<char> in_;   // the datagram received last
    int received_;           // its length
    std::unique_ptr<FixedMemStream> reply_;  // over in_ after the offset word
    std::unique_ptr<FixedMemStream> list_;   // over in_ at the message list
    Clock_Time started_;     // when the request went first
    Clock_Time waited_;      // the quiet waits so far
    Clock_Time limit_;       // the implementation's time-out, read once per request
};
