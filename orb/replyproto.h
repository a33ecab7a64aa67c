#pragma once

#include "orb/sequence.h"

#include <cstdint>

class AbstractRequest;
class ClientAuth;
class ExceptionHandler;
class ObjectDelta;
class ORB_istream;
class ORB_ostream;
class PendingRequest;
class ReplyHeader;

// What a transport adds to the reply protocol: its framing, its waiting
// and its resending. The protocol itself (the reply picked by id, the
// information replies shown, a rejection sent again, the verifier, the
// changes, the results, the server's message list) is written once, in
// ServerConnection::exchangeOver, and asks the transport through these.
class ReplyTransport {
public:
    // What readHeader found.
    enum {
        HEADER_READ = 0,  // a reply header, to be judged by the protocol
        NOT_A_REPLY = 1,  // a unit that holds no readable header (reported); the wait goes on
        READ_ENDED = 2,   // the exchange ends with the connection's error
    };

    virtual ~ReplyTransport();

    // Encodes the request record completely and sends it, with the pending
    // changes unless resend is set; the pending request's status becomes
    // 2, or 4 for a one-way request. Answers the connection's error.
    virtual int sendRequest(PendingRequest &pending, int resend) = 0;
    // Waits for the next reply unit and reads its header.
    virtual int readHeader(ReplyHeader &header) = 0;
    // 1 once the traffic that was not the reply has had the time the
    // server is given (over a stream, a whole wait in silence starts that
    // time afresh).
    virtual int outOfTime() = 0;
    // The awaited reply came: the changes it carried may go.
    virtual void replyArrived() {}
    // Where the results of the accepted reply begin.
    virtual ORB_istream &resultsStream() = 0;
    // Where the server's message list begins, or null when it cannot be
    // reached (the reason reported by the transport).
    virtual ORB_istream *listStream() = 0;
    // After the list: whatever is left of the reply goes.
    virtual void endReply() {}

    // Differences that show outside. An information reply of any id is
    // shown over a datagram, over a stream only with the awaited id; the
    // server's list joins the caller's handler over a datagram, the
    // request's collector over a stream.
    virtual int showsAnyInfo() const = 0;
    virtual int listJoinsCaller() const = 0;
};

// Information texts shown for one call; the rest are counted silently,
// after one MESSAGE 120075 saying so: a server that keeps informing cannot
// fill the error stream.
const int ORB_INFO_SHOWN = 8;

// The request record: tag 101, the request id, credentials, verifier, the
// changes given, then the request.
void ORB_writeRequestRecord(ORB_ostream &out, uint32_t id, ClientAuth const &auth,
                            ORB_Sequence<ObjectDelta> const &deltas, AbstractRequest &request);
