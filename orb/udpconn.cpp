#include "orb/udpconn.h"

#include "ipc/addr.h"
#include "ipc/scheduler.h"
#include "orb/adminreq.h"
#include "orb/implementation.h"
#include "orb/orbmsgs.h"
#include "orb/request.h"
#include "orb/requestqueue.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "platform/winerr.h"
#include "platform/winsock.h"

#include <cstdint>
#include <vector>

namespace {

const int32_t RECORD_TAG = 101;
const int OFFSET_WORD = 4;

int streamFailed(ORB_streamBase const &stream) {
    return (stream.state() & (ORB_streamBase::CODING_FAILED | ORB_streamBase::TRANSPORT_FAILED)) != 0;
}

}  // namespace

udp_ServerConnection::udp_ServerConnection(Implementation *implementation, INET_Addr const &address, int family,
                                           int protocol)
    : ServerConnection(implementation), failed_(0), interval_(10, 0) {
    if (SOCK_CODgram::open(address, Addr::any, family, protocol) == -1) {
        ExceptionHandler *handler = ExceptionHandler::instance();
        handler->add(Message::systemError());
        handler->raise(FATAL, ORB_MSG_DATAGRAM_SOCKET) << address.port();
        handler->raise(ERROR, ORB_MSG_DATA_CONNECTION);
        failed_ = 1;
    }
}

udp_ServerConnection::~udp_ServerConnection() {
    if (handle_ != -1)
        close();
}

int udp_ServerConnection::encode(PendingRequest &pending, char *out, int withDeltas, int &carried) {
    ExceptionHandler *handler = ExceptionHandler::instance();
    int before = static_cast<int>(handler->count());
    // The record with the first count deltas; its length, or -1 when it
    // does not fit. A failed try leaves no message behind.
    auto attempt = [&](int count) {
        ORB_Sequence<ObjectDelta> some;
        for (int i = 0; i < count; ++i)
            some.add(deltas_.at(i));
        FixedMemStream stream(out, DATAGRAM, FixedMemStream::ENCODE);
        stream << RECORD_TAG << static_cast<unsigned int>(pending.id()) << auth_.credentials() << auth_.verifier()
               << some << *pending.request();
        handler->discardFrom(before);
        return streamFailed(stream) ? -1 : static_cast<int>(stream.position());
    };
    int total = withDeltas ? deltas_.length() : 0;
    int length = attempt(total);
    carried = total;
    if (length < 0 && total > 0) {
        // The largest leading run of deltas that fits goes; the rest wait
        // for the next request, so a long queue never keeps every later
        // request from being sent.
        int low = 0, high = total - 1, best = -1;
        while (low <= high) {
            int middle = low + (high - low) / 2;
            if (attempt(middle) >= 0) {
                best = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        if (best >= 0) {
            length = attempt(best);
            carried = best;
        }
    }
    if (length < 0) {
        carried = 0;
        handler->raise(ERROR, ORB_MSG_MARSHAL);
    }
    return length;
}

void udp_ServerConnection::dropCarried(int count) {
    if (count <= 0)
        return;
    ORB_Sequence<ObjectDelta> rest;
    for (int i = count; i < deltas_.length(); ++i)
        rest.add(deltas_.at(i));
    deltas_ = rest;
}

int udp_ServerConnection::exchange(PendingRequest *pending) {
    ++busy_;
    int error = exchangeOnce(pending);
    --busy_;
    return error;
}

int udp_ServerConnection::exchangeOnce(PendingRequest *pending) {
    static ORB_Scheduler fallback;
    AbstractRequest *request = pending->request();
    // Both buffers are this exchange's own: a request made while the
    // results decode may use this connection too.
    std::vector<char> out(DATAGRAM);
    std::vector<char> in(DATAGRAM);
    int received = 0;
    ExceptionHandler *previous = nullptr;
    ReplyHeader header;
    int resend = 0;
    for (;;) {
        if ((pending->flags() & PendingRequest::REFILL) != 0)
            auth_.refill();
        pending->setStatus(PendingRequest::SENDING);
        error_ = NO_ERROR;
        if (!auth_.ready() && auth_.refill() != 0) {
            error_ = SEND_FAILED;
            return error_;
        }
        // Encoded completely before anything goes: a request that does not
        // encode is never sent in part.
        int carried = 0;
        // A resend after a rejection carries no deltas: those still queued wait
        // for the next request.
        int length = encode(*pending, out.data(), !resend, carried);
        if (length < 0) {
            error_ = SEND_FAILED;
            return error_;
        }
        ORB_Scheduler *scheduler = ORB_Scheduler::current() != nullptr ? ORB_Scheduler::current() : &fallback;
        Clock_Time waited(0, 0);
        // Only quiet waits are counted; the clock bounds the rest (below).
        Clock_Time started = Clock_Time::now();
        // Read once for the whole exchange; a one-way request waits for
        // nothing and reads no setting.
        bool const oneWay = (pending->flags() & PendingRequest::ONE_WAY) != 0;
        Clock_Time const limit = oneWay ? Implementation::defaultTimeout() : Implementation::timeoutOf(implementation_);
        int sendNeeded = 1;
        for (;;) {
            if (sendNeeded) {
                // The same bytes each time: a resend is the same datagram.
                if (win::send(handle_, out.data(), length, 0) != length) {
                    ExceptionHandler::instance()->add(Message::systemError());
                    error_ = SEND_FAILED;
                    return error_;
                }
                if (oneWay) {
                    dropCarried(carried);
                    pending->setStatus(PendingRequest::DONE);
                    return NO_ERROR;
                }
                pending->setStatus(PendingRequest::SENT);
            }
            int result = scheduler->waitForInput(handle_, interval_);
            if (result < 0) {
                ExceptionHandler *handler = ExceptionHandler::instance();
                handler->add(Message::systemError());
                handler->raise(ERROR, ORB_MSG_DATA_CONNECTION);
                error_ = READ_FAILED;
                return error_;
            }
            if (result == 0) {
                waited += interval_;
                if (waited >= limit) {
                    error_ = NO_REPLY_IN_TIME;
                    return error_;
                }
                sendNeeded = 1;
                continue;
            }
            sendNeeded = 0;
            for (;;) {
                received = win::recv(handle_, in.data(), DATAGRAM, 0);
                if (received >= 0 || win::WSAGetLastError() != win::WSAEINTR)
                    break;
            }
            if (received < 0) {
                ExceptionHandler *handler = ExceptionHandler::instance();
                handler->add(Message::systemError());
                handler->raise(ERROR, ORB_MSG_DATA_CONNECTION);
                error_ = READ_FAILED;
                return error_;
            }
            // Only the bytes of this datagram are read, never what an
            // earlier one left in the buffer.
            header.clear();
            int readable = received >= OFFSET_WORD;
            if (readable) {
                FixedMemStream reply(in.data() + OFFSET_WORD, static_cast<unsigned int>(received - OFFSET_WORD),
                                     FixedMemStream::DECODE);
                reply >> header;
                readable = !streamFailed(reply);
            }
            int theReply = 0;
            if (!readable)
                Message(WARNING, ORB_MSG_BAD_HEADER).report();
            else if (header.kind() == ReplyHeader::INFO)
                showInfo(header);
            else
                theReply = header.replyId() == pending->id();
            if (!theReply) {
                // Such a datagram starts a new wait and counts for nothing,
                // so a peer that keeps sending anything but the reply would
                // hold the call for ever: past the time-out (and at least one
                // whole wait) by the clock, the call has had no reply in time.
                Clock_Time bound = limit > interval_ ? limit : interval_;
                if (Clock_Time::now() - started >= bound) {
                    error_ = NO_REPLY_IN_TIME;
                    return error_;
                }
                continue;
            }
            dropCarried(carried);
            break;
        }
        pending->setStatus(PendingRequest::HANDLING);
        previous = request->installHandler();
        if (!header.accepted() && pending->retry() != 0) {
            // Sent again under the same id with fresh credentials.
            ExceptionHandler::setInstance(previous);
            resend = 1;
            continue;
        }
        break;
    }
    if (!header.accepted()) {
        header.reportRejection();
    } else if (AcceptedReply *body = header.acceptedBody()) {
        if (auth_.acceptVerifier(body->verifier) == ClientAuth::VERIFIER_ACCEPTED) {
            // Decoded afresh from this datagram's bytes up to the results.
            FixedMemStream reply(in.data() + OFFSET_WORD, static_cast<unsigned int>(received - OFFSET_WORD),
                                 FixedMemStream::DECODE);
            ReplyHeader again;
            reply >> again;
            applyDeltas(body->deltas);
            // A request made while the results decode may run an exchange of
            // its own on this connection: this call's error is kept apart.
            int error = error_;
            reply >> *request;
            if (reply.state() != 0) {
                ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
                error = READ_FAILED;
            }
            error_ = error;
        }
    }
    ExceptionHandler::setInstance(previous);
    uint32_t offset = (static_cast<uint32_t>(static_cast<unsigned char>(in[0])) << 24) |
                      (static_cast<uint32_t>(static_cast<unsigned char>(in[1])) << 16) |
                      (static_cast<uint32_t>(static_cast<unsigned char>(in[2])) << 8) |
                      static_cast<uint32_t>(static_cast<unsigned char>(in[3]));
    uint32_t room = static_cast<uint32_t>(received - OFFSET_WORD);
    if (offset <= room) {
        ExceptionHandler list;
        FixedMemStream listStream(in.data() + OFFSET_WORD + offset, room - offset, FixedMemStream::DECODE);
        listStream >> list;
        ExceptionHandler::instance()->append(list);
    } else {
        // An offset outside the datagram: the server's list is lost, the
        // call itself stands.
        Message(WARNING, ORB_MSG_BAD_HEADER).report();
    }
    pending->setStatus(PendingRequest::DONE);
    return error_;
}
