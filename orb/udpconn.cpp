#include "orb/udpconn.h"

#include "ipc/addr.h"
#include "ipc/scheduler.h"
#include "orb/implementation.h"
#include "orb/orbmsgs.h"
#include "orb/request.h"
#include "orb/requestqueue.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "platform/winerr.h"
#include "platform/winsock.h"

#include <cstdint>

namespace {

int streamFailed(ORB_streamBase const &stream) {
    return (stream.state() & (ORB_streamBase::CODING_FAILED | ORB_streamBase::TRANSPORT_FAILED)) != 0;
}

// The message-list offset word that starts every reply datagram.
const int OFFSET_WORD = 4;

}  // namespace

udp_ServerConnection::udp_ServerConnection(Implementation *implementation, INET_Addr const &address, int family,
                                           int protocol)
    : ServerConnection(implementation),
      failed_(0),
      interval_(10, 0),
      out_(DATAGRAM),
      length_(0),
      carried_(0),
      in_(DATAGRAM),
      received_(0) {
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

int udp_ServerConnection::encode(PendingRequest &pending, int withDeltas) {
    ExceptionHandler *handler = ExceptionHandler::instance();
    int before = static_cast<int>(handler->count());
    // The record with the first count deltas; its length, or -1 when it
    // does not fit. A failed try leaves no message behind.
    auto attempt = [&](int count) {
        ORB_Sequence<ObjectDelta> some;
        for (int i = 0; i < count; ++i)
            some.add(deltas_.at(i));
        FixedMemStream stream(out_.data(), DATAGRAM, FixedMemStream::ENCODE);
        ORB_writeRequestRecord(stream, pending.id(), auth_, some, *pending.request());
        handler->discardFrom(before);
        return streamFailed(stream) ? -1 : static_cast<int>(stream.position());
    };
    int total = withDeltas ? deltas_.length() : 0;
    int length = attempt(total);
    carried_ = total;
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
            carried_ = best;
        }
    }
    if (length < 0) {
        carried_ = 0;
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

int udp_ServerConnection::exchange(PendingRequest *pending) { return exchangeOver(*this, *pending); }

int udp_ServerConnection::sendDatagram() {
    // The same bytes each time: a resend is the same datagram.
    if (win::send(handle_, out_.data(), length_, 0) != length_) {
        ExceptionHandler::instance()->add(Message::systemError());
        error_ = SEND_FAILED;
    }
    return error_;
}

int udp_ServerConnection::sendRequest(PendingRequest &pending, int resend) {
    // Encoded completely before anything goes: a request that does not
    // encode is never sent in part. A resend after a rejection carries no
    // deltas: those still queued wait for the next request.
    length_ = encode(pending, !resend);
    if (length_ < 0) {
        error_ = SEND_FAILED;
        return error_;
    }
    bool const oneWay = (pending.flags() & PendingRequest::ONE_WAY) != 0;
    if (sendDatagram() != NO_ERROR)
        return error_;
    if (oneWay) {
        dropCarried(carried_);
        pending.setStatus(PendingRequest::DONE);
        return NO_ERROR;
    }
    // Read once for the whole exchange; a one-way request waits for
    // nothing and reads no setting.
    limit_ = Implementation::timeoutOf(implementation_);
    pending.setStatus(PendingRequest::SENT);
    waited_ = Clock_Time(0, 0);
    started_ = Clock_Time::now();
    return NO_ERROR;
}

int udp_ServerConnection::readHeader(ReplyHeader &header) {
    static ORB_Scheduler fallback;
    ORB_Scheduler *scheduler = ORB_Scheduler::current() != nullptr ? ORB_Scheduler::current() : &fallback;
    // Only quiet waits count towards the time-out; outOfTime bounds the rest.
    for (;;) {
        int result = scheduler->waitForInput(handle_, interval_);
        if (result < 0) {
            ExceptionHandler *handler = ExceptionHandler::instance();
            handler->add(Message::systemError());
            handler->raise(ERROR, ORB_MSG_DATA_CONNECTION);
            error_ = READ_FAILED;
            return READ_ENDED;
        }
        if (result > 0)
            break;
        waited_ += interval_;
        if (waited_ >= limit_) {
            error_ = NO_REPLY_IN_TIME;
            return READ_ENDED;
        }
        if (sendDatagram() != NO_ERROR)
            return READ_ENDED;
    }
    for (;;) {
        received_ = win::recv(handle_, in_.data(), DATAGRAM, 0);
        if (received_ >= 0 || win::WSAGetLastError() != win::WSAEINTR)
            break;
    }
    if (received_ < 0) {
        received_ = 0;
        ExceptionHandler *handler = ExceptionHandler::instance();
        handler->add(Message::systemError());
        handler->raise(ERROR, ORB_MSG_DATA_CONNECTION);
        error_ = READ_FAILED;
        return READ_ENDED;
    }
    // Only the bytes of this datagram are read, never what an earlier one
    // left in the buffer.
    header.clear();
    reply_.reset();
    ExceptionHandler *handler = ExceptionHandler::instance();
    int before = static_cast<int>(handler->count());
    if (received_ >= OFFSET_WORD) {
        reply_.reset(new FixedMemStream(in_.data() + OFFSET_WORD, static_cast<unsigned int>(received_ - OFFSET_WORD),
                                        FixedMemStream::DECODE));
        *reply_ >> header;
        if (!streamFailed(*reply_))
            return HEADER_READ;
    }
    // A datagram that does not read is told at once, with what its reading
    // said (a limit it broke, say); the current handler is left alone.
    for (int i = before; i < static_cast<int>(handler->count()); ++i)
        handler->at(i)->report();
    handler->discardFrom(before);
    Message(WARNING, ORB_MSG_BAD_HEADER).report();
    return NOT_A_REPLY;
}

int udp_ServerConnection::outOfTime() {
    // Past the time-out, and at least one whole wait, by the clock.
    Clock_Time bound = limit_ > interval_ ? limit_ : interval_;
    return Clock_Time::now() - started_ >= bound;
}

ORB_istream *udp_ServerConnection::listStream() {
    FixedMemStream word(in_.data(), static_cast<unsigned int>(received_), FixedMemStream::DECODE);
    uint32_t offset = 0;
    word >> offset;
    uint32_t room = static_cast<uint32_t>(received_ - OFFSET_WORD);
    if (!word.good() || offset > room) {
        // An offset outside the datagram: the server's list is lost, the
        // call itself stands.
        Message(WARNING, ORB_MSG_BAD_HEADER).report();
        return nullptr;
    }
    list_.reset(new FixedMemStream(in_.data() + OFFSET_WORD + offset, room - offset, FixedMemStream::DECODE));
    return list_.get();
}
