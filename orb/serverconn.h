#pragma once

#include "ipc/clocktime.h"
#include "ipc/sock.h"
#include "orb/clientauth.h"
#include "orb/obid.h"
#include "orb/replyproto.h"
#include "orb/sequence.h"
#include "orb/stream.h"
#include "orb/subscriber.h"

#include <cstdint>
#include <vector>

class Addr;
class ExceptionHandler;
class INET_Addr;
class Implementation;
class PendingRequest;
class ReplyHeader;

// The client's channel to one server process. The implementation that
// stands for the server makes it and keeps it; the request queue hands it
// one pending request at a time. Besides carrying requests it keeps the
// credentials, the deltas to piggy-back on the next request, and the
// proxies whose state came through it, which lose that state when it goes.
class ServerConnection : public Subscriber {
public:
    // The result of an exchange.
    enum {
        NO_ERROR = 0,
        NO_REPLY_IN_TIME = 1,  // datagrams only
        READ_FAILED = 2,       // reading or decoding the reply failed
        SEND_FAILED = 3,       // encoding the request failed; nothing was sent
        BROKEN = 4,            // a send or receive failed, or the server closed
    };

    // Credentials of this host and user at once. The implementation is
    // borrowed and may be null (a connection made by hand).
    explicit ServerConnection(Implementation *implementation);
    // Marks every registered proxy not loaded and tells the implementation,
    // which forgets this connection.
    ~ServerConnection() override;

    void registerProxy(ORB_object const &object) { subscribe(object); }
    // The next request tells the server that the client let the object go.
    void proxyReleased(ORB_object const &object) override;
    void clearDeltas() { deltas_.clear(); }
    // The deltas of an accepted reply: 3 marks the proxy not loaded, 4
    // deleted on the server, the others change nothing. A delta for the
    // nil identity, or for one whose proxy cannot be made, is skipped
    // without a word: it says nothing about this call.
    void applyDeltas(ORB_Sequence<ObjectDelta> const &deltas);
    // MESSAGE 120036 at once with the server's name and the text, as it
    // came; 0: the exchange goes on waiting.
    int showInfo(ReplyHeader const &header);

    // Performs one request; answers the error above and leaves the pending
    // request's status. 0 also for a call whose reply was rejected or whose
    // results did not decode: the request's collector tells.
    virtual int exchange(PendingRequest *pending) = 0;

    // 1 when the connection cannot carry another request although the
    // exchange did not break it (its records are out of step): whoever
    // holds it destroys it.
    int outOfStep() const { return outOfStep_; }
    void setOutOfStep() { outOfStep_ = 1; }
    // 1 while an exchange runs on the connection: a call made from within
    // it (while its results decode) must leave the connection to it.
    int busy() const { return busy_ != 0; }

    int error() const { return error_; }
    ClientAuth &credentials() { return auth_; }
    ORB_Sequence<ObjectDelta> const &pendingDeltas() const { return deltas_; }
    Implementation *implementation() const { return implementation_; }

protected:
    // The one reply protocol over the transport's framing and waiting;
    // answers the error above, the pending request's status left as the
    // exchange ended. A call made from within it (while its results decode)
    // finds the connection busy.
    int exchangeOver(ReplyTransport &transport, PendingRequest &pending);
    // The implementation's name for messages; empty without one.
    String serverName() const;

    int error_;
    int outOfStep_;
    int busy_;  // exchanges under way on the connection
    ClientAuth auth_;
    Implementation *implementation_;  // borrowed; null when made by hand
    ORB_Sequence<ObjectDelta> deltas_;

private:
    int replyProtocol(ReplyTransport &transport, PendingRequest &pending);
    // The seen-th information reply of the call: shown while fewer than
    // ORB_INFO_SHOWN were, then once MESSAGE 120075, then nothing.
    void showLimitedInfo(ReplyHeader const &header, int seen);
};

// A connection over a TCP stream: each request is one record-marked record,
// written to the socket in one piece once it is encoded completely; a reply
// is one record, and after an accepted reply or a rejection the client
// reports, a record with the server's message list follows. Waiting for a
// quiet server has no limit: each time-out of the implementation only
// reports 120058, and the reply after one reports 120059. Traffic that is
// not the reply (other ids, information replies, records skipped, bytes
// after the reply) is held to the implementation's time-out by the clock,
// as over a datagram, counted from the send or from the first input after
// a whole wait in silence: past it the exchange has had no reply in time,
// and the connection, out of step, goes.
//
// (The datagram connection, udp_ServerConnection, is its sibling.)
class tcp_ServerConnection : public ServerConnection, public SOCK_Stream, private ReplyTransport {
public:
    // Connects to the address within the implementation's time-out (60
    // seconds without one). On failure (10060 when the time ran out) the
    // system error and ERROR 120013 are on the current handler and failed()
    // answers 1; the implementation then discards the connection.
    tcp_ServerConnection(Implementation *implementation, INET_Addr const &address, int family, int protocol);
    ~tcp_ServerConnection() override;

    int exchange(PendingRequest *pending) override;

    int failed() const { return (stream_.state() & ORB_streamBase::TRANSPORT_FAILED) != 0 && handle_ == -1; }
    ORB_iostream &stream() { return stream_; }

private:
    static int readSocket(void *self, void *to, int wanted);
    static int writeSocket(void *self, void *from, int count);
    // Waits for input without limit; -1 when the wait itself failed.
    int waitForReply();
    // Moves past what is left of the record last read from, held to the
    // clock; 0 when that failed (the connection then out of step).
    int finishRecord();
    // The clock bound on what is not the reply, as outOfTime says.
    int pastBound() const;

    int sendRequest(PendingRequest &pending, int resend) override;
    int readHeader(ReplyHeader &header) override;
    int outOfTime() override;
    ORB_istream &resultsStream() override { return stream_; }
    ORB_istream *listStream() override;
    void endReply() override;
    int showsAnyInfo() const override { return 0; }
    int listJoinsCaller() const override { return 0; }

    ORB_RecordStream stream_;
    std::vector<char> out_;  // the record being encoded, with its marks
    int inRecord_;           // 1 when a record was read from and not left yet
    int bounded_;            // 1 while reads are held to the clock
    Clock_Time started_;     // when the request went, or input came after a silent wait
    Clock_Time limit_;       // the implementation's time-out, read once per request
};

// A new connection of the protocol to the address, for the administration's
// ImplementationSupport::makeConnection. Over "tcp" a tcp_ServerConnection,
// over "udp" a udp_ServerConnection, also when it failed to connect or
// open: its messages are on the current handler and the caller, which
// counts them, destroys it. Null, without a word, for an address without a
// socket address and for any other protocol.
ServerConnection *ORB_makeServerConnection(Implementation *implementation, String const &protocol,
                                           Addr const &address);
