#include "orb/replyproto.h"

#include "orb/clientauth.h"
#include "orb/orbmsgs.h"
#include "orb/request.h"
#include "orb/requestqueue.h"
#include "orb/serverconn.h"
#include "orb/stream.h"
#include "orb/typestream.h"
#include "base/exchandler.h"
#include "base/message.h"

#include <vector>

namespace {

const int32_t RECORD_TAG = 101;

}  // namespace

ReplyTransport::~ReplyTransport() = default;

void ORB_writeRequestRecord(ORB_ostream &out, uint32_t id, ClientAuth const &auth,
                            ORB_Sequence<ObjectDelta> const &deltas, AbstractRequest &request) {
    out << RECORD_TAG << static_cast<unsigned int>(id) << auth.credentials() << auth.verifier() << deltas
        << request;
}

int ServerConnection::exchangeOver(ReplyTransport &transport, PendingRequest &pending) {
    ++busy_;
    int error = replyProtocol(transport, pending);
    --busy_;
    return error;
}

int ServerConnection::replyProtocol(ReplyTransport &transport, PendingRequest &pending) {
    AbstractRequest *request = pending.request();
    ReplyHeader header;
    ExceptionHandler *previous = nullptr;
    int resend = 0;
    int infoSeen = 0;
    for (;;) {
        if ((pending.flags() & PendingRequest::REFILL) != 0)
            auth_.refill();
        error_ = NO_ERROR;
        pending.setStatus(PendingRequest::SENDING);
        if (!auth_.ready() && auth_.refill() != 0) {
            // No credentials, no request: the reason is on the handler.
            error_ = SEND_FAILED;
            return error_;
        }
        if (transport.sendRequest(pending, resend) != NO_ERROR)
            return error_;
        if ((pending.flags() & PendingRequest::ONE_WAY) != 0)
            return NO_ERROR;
        for (;;) {
            int unit = transport.readHeader(header);
            if (unit == ReplyTransport::READ_ENDED)
                return error_;
            int theReply = 0;
            if (unit == ReplyTransport::HEADER_READ) {
                int ours = header.replyId() == pending.id();
                if (header.kind() != ReplyHeader::INFO)
                    theReply = ours;
                else if (ours || transport.showsAnyInfo())
                    showLimitedInfo(header, infoSeen++);
            }
            if (theReply)
                break;
            // Whatever is not the reply counts for nothing, so a peer that
            // keeps sending it would hold the call for ever: once it has had
            // the server's time, the call has had no reply in time.
            if (transport.outOfTime()) {
                error_ = NO_REPLY_IN_TIME;
                return error_;
            }
        }
        transport.replyArrived();
        pending.setStatus(PendingRequest::HANDLING);
        previous = request->installHandler();
        if (header.accepted())
            break;
        if (pending.retry() == 0) {
            header.reportRejection();
            break;
        }
        // Sent again under the same id with fresh credentials; the server
        // sends no message list for a rejection it expects to see resent.
        ExceptionHandler::setInstance(previous);
        resend = 1;
    }
    // The results are taken off the transport, with the message list after
    // them, before the request decodes them: decoding may make requests of
    // its own (image fetches), and those may need this very connection.
    std::vector<char> results;
    int haveResults = 0;
    if (AcceptedReply *body = header.acceptedBody()) {
        if (header.accepted() && auth_.acceptVerifier(body->verifier) == ClientAuth::VERIFIER_ACCEPTED) {
            applyDeltas(body->deltas);
            // Taken off the transport as they came, so that they decode from
            // memory after the transport has gone on.
            haveResults = ORB_keepCounted(transport.resultsStream(), results, ORB_MAX_COUNTED);
            if (!haveResults && error_ == NO_ERROR) {
                ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
                error_ = READ_FAILED;
            }
        }
    }
    ExceptionHandler list;
    if (error_ != BROKEN) {
        if (ORB_istream *in = transport.listStream()) {
            *in >> list;
            // A list that ends short of its count (a huge count with nothing
            // behind it, say) loses the server's messages: the call stands,
            // but the user hears of it at once.
            if ((in->state() & ORB_streamBase::TRANSPORT_FAILED) == 0 &&
                (in->state() & ORB_streamBase::CODING_FAILED) != 0) {
                Message warning(WARNING, ORB_MSG_LIST_UNREAD);
                warning << serverName();
                warning.report();
            }
            if (error_ == NO_ERROR)
                transport.endReply();
        }
    }
    int error = error_;
    if (haveResults && error == NO_ERROR) {
        FixedMemStream in(results.data(), static_cast<unsigned int>(results.size()), FixedMemStream::DECODE);
        in >> *request;
        if (in.state() != 0) {
            ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
            error = READ_FAILED;
        }
    }
    if (transport.listJoinsCaller()) {
        ExceptionHandler::setInstance(previous);
        ExceptionHandler::instance()->append(list);
    } else {
        ExceptionHandler::instance()->append(list);
        ExceptionHandler::setInstance(previous);
    }
    // A request made while the results decoded may have used this
    // connection: this call's error is its own.
    error_ = error;
    pending.setStatus(PendingRequest::DONE);
    return error_;
}

void ServerConnection::showLimitedInfo(ReplyHeader const &header, int seen) {
    if (seen < ORB_INFO_SHOWN) {
        showInfo(header);
    } else if (seen == ORB_INFO_SHOWN) {
        Message message(MESSAGE, ORB_MSG_INFO_HELD);
        message << serverName();
        message.report();
    }
}
