#include "orb/serverconn.h"

#include "ipc/addr.h"
#include "ipc/scheduler.h"
#include "orb/adminreq.h"
#include "orb/implementation.h"
#include "orb/object.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "orb/request.h"
#include "orb/requestqueue.h"
#include "orb/udpconn.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "platform/winerr.h"
#include "platform/winsock.h"

#include <cstring>

namespace {

const int32_t RECORD_TAG = 101;

String serverName(Implementation const *implementation) {
    return implementation != nullptr ? implementation->name() : String();
}

}  // namespace

// ---------------------------------------------------------------------------
// ServerConnection

ServerConnection::ServerConnection(Implementation *implementation)
    : error_(NO_ERROR), outOfStep_(0), busy_(0), implementation_(implementation) {}

ServerConnection::~ServerConnection() {
    IdentSetIter<ORB_proxy> each = proxies();
    for (ORB_proxy *proxy = each.first(); proxy != nullptr; proxy = each.next())
        proxy->setLoadState(ORB_proxy::NOT_LOADED);
    if (implementation_ != nullptr && implementation_->remoteImp() != nullptr)
        implementation_->remoteImp()->connectionClosed(this);
}

void ServerConnection::proxyReleased(ORB_object const &object) {
    deltas_.add(ObjectDelta(object.isNil() ? OBID() : object.proxy()->identity(), ObjectDelta::RELEASED));
}

void ServerConnection::applyDeltas(ORB_Sequence<ObjectDelta> const &deltas) {
    ExceptionHandler *handler = ExceptionHandler::instance();
    for (int i = 0; i < deltas.length(); ++i) {
        ObjectDelta const &delta = deltas.at(i);
        if (delta.id().isNil())
            continue;
        if (delta.kind() != ObjectDelta::CHANGED && delta.kind() != ObjectDelta::DELETED)
            continue;
        int before = static_cast<int>(handler->count());
        ORB_object object(delta.id());
        if (object.isNil()) {
            // A class this program does not know is none of its business.
            handler->discardFrom(before);
            continue;
        }
        ORB_proxy *proxy = object.proxy();
        if (proxy->loadState() == ORB_proxy::ASK_STATE)
            proxy->setLoadState(proxy->_state());
        if (delta.kind() == ObjectDelta::CHANGED)
            proxy->setLoadState(ORB_proxy::NOT_LOADED);
        else
            proxy->_invalidate();
    }
}

int ServerConnection::showInfo(ReplyHeader const &header) {
    if (InfoReply const *info = header.info()) {
        Message message(MESSAGE, ORB_MSG_INFO);
        message << serverName(implementation_) << info->text;
        message.report();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// tcp_ServerConnection

tcp_ServerConnection::tcp_ServerConnection(Implementation *implementation, INET_Addr const &address, int family,
                                           int protocol)
    : ServerConnection(implementation), stream_(this, readSocket, writeSocket) {
    // The connect is held to the time-out like every other wait: a host
    // that drops it silently fails the call instead of holding it for the
    // system's minutes of retries.
    Clock_Time limit = Implementation::timeoutOf(implementation);
    if (SOCK_Stream::open(address, family, protocol, limit) == -1) {
        ExceptionHandler *handler = ExceptionHandler::instance();
        handler->add(Message::systemError());
        handler->raise(ERROR, ORB_MSG_DATA_CONNECTION);
        stream_.setState(ORB_streamBase::TRANSPORT_FAILED);
    }
}

tcp_ServerConnection::~tcp_ServerConnection() {
    close();
}

int tcp_ServerConnection::sendRecord(PendingRequest &pending) {
    out_.clear();
    stream_.clearState();
    stream_.startEncoding();
    if (!auth_.ready() && auth_.refill() != 0) {
        // No credentials, no request: the reason is on the handler.
        error_ = SEND_FAILED;
        return error_;
    }
    stream_ << RECORD_TAG << static_cast<unsigned int>(pending.id()) << auth_.credentials() << auth_.verifier()
            << deltas_ << *pending.request();
    int encoded = (stream_.state() & (ORB_streamBase::CODING_FAILED | ORB_streamBase::TRANSPORT_FAILED)) == 0;
    if (!encoded && error_ == NO_ERROR) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
        error_ = SEND_FAILED;
    }
    // The marks go into out_ too; a record that did not encode completely
    // is dropped here, so no part of it ever reaches the server.
    stream_.endRecord(true);
    if (error_ != NO_ERROR) {
        out_.clear();
        return error_;
    }
    int count = static_cast<int>(out_.size());
    if (sendAll(out_.data(), count, 0) != count) {
        ExceptionHandler::instance()->add(Message::systemError());
        stream_.setState(ORB_streamBase::TRANSPORT_FAILED);
        error_ = BROKEN;
    }
    out_.clear();
    return error_;
}

void tcp_ServerConnection::readMessageList(ExceptionHandler &list) {
    stream_.clearState();
    if (stream_.skipRecord())
        stream_ >> list;
}

int tcp_ServerConnection::exchange(PendingRequest *pending) {
    ++busy_;
    int error = exchangeOnce(pending);
    --busy_;
    return error;
}

int tcp_ServerConnection::exchangeOnce(PendingRequest *pending) {
    AbstractRequest *request = pending->request();
    ReplyHeader header;
    ExceptionHandler *previous = nullptr;
    for (;;) {
        if ((pending->flags() & PendingRequest::REFILL) != 0)
            auth_.refill();
        error_ = NO_ERROR;
        pending->setStatus(PendingRequest::SENDING);
        if (sendRecord(*pending) != NO_ERROR)
            return error_;
        pending->setStatus(PendingRequest::SENT);
        clearDeltas();
        if ((pending->flags() & PendingRequest::ONE_WAY) != 0) {
            pending->setStatus(PendingRequest::DONE);
            return NO_ERROR;
        }
        stream_.startDecoding();
        for (;;) {
            stream_.clearState();
            if (!stream_.skipRecord() || error_ != NO_ERROR) {
                // Short of a break, where the next record starts is no
                // longer known.
                if (error_ != BROKEN)
                    outOfStep_ = 1;
                return error_;
            }
            stream_ >> header;
            if (error_ != NO_ERROR) {
                if (error_ != BROKEN)
                    outOfStep_ = 1;
                return error_;
            }
            if ((stream_.state() & (ORB_streamBase::CODING_FAILED | ORB_streamBase::TRANSPORT_FAILED)) != 0) {
                // Whatever follows is no longer known to belong to this call:
                // it fails with its messages kept, and the connection goes.
                ExceptionHandler::instance()->raise(ERROR, ORB_MSG_BAD_HEADER);
                outOfStep_ = 1;
                error_ = READ_FAILED;
                return error_;
            }
            if (header.replyId() != pending->id())
                continue;
            if (header.kind() == ReplyHeader::INFO) {
                showInfo(header);
                continue;
            }
            break;
        }
        pending->setStatus(PendingRequest::HANDLING);
        previous = request->installHandler();
        if (header.accepted())
            break;
        if (pending->retry() == 0) {
            header.reportRejection();
            break;
        }
        // Sent again under the same id with fresh credentials; the server
        // sends no message list for a rejection it expects to see resent.
        ExceptionHandler::setInstance(previous);
    }
    // The results are taken off the wire as they came, with the message
    // list after them, before the request decodes them: decoding may make
    // requests of its own (image fetches), and those may need this very
    // connection, which must then stand at a record boundary.
    std::vector<char> results;
    int haveResults = 0;
    if (AcceptedReply *body = header.acceptedBody()) {
        if (header.accepted() && auth_.acceptVerifier(body->verifier) == ClientAuth::VERIFIER_ACCEPTED) {
            applyDeltas(body->deltas);
            void *bytes = nullptr;
            unsigned int length = 0;
            stream_.readCountedBytes(&bytes, &length, ORB_MAX_COUNTED);
            if (stream_.good()) {
                results.resize(4 + ((length + 3u) & ~3u), 0);
                for (int i = 0; i < 4; ++i)
                    results[static_cast<size_t>(i)] = static_cast<char>((length >> (24 - 8 * i)) & 0xff);
                if (length != 0)
                    std::memcpy(results.data() + 4, bytes, length);
                haveResults = 1;
            } else if (error_ == NO_ERROR) {
                ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
                error_ = READ_FAILED;
            }
            delete[] static_cast<char *>(bytes);
        }
    }
    ExceptionHandler list;
    if (error_ != BROKEN)
        readMessageList(list);
    int error = error_;
    if (haveResults) {
        FixedMemStream in(results.data(), static_cast<unsigned int>(results.size()), FixedMemStream::DECODE);
        in >> *request;
        if (error == NO_ERROR && in.state() != 0) {
            ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
            error = READ_FAILED;
        }
    }
    ExceptionHandler::instance()->append(list);
    // A request made while decoding may have used this connection.
    error_ = error;
    pending->setStatus(PendingRequest::DONE);
    ExceptionHandler::setInstance(previous);
    return error_;
}

int tcp_ServerConnection::waitForReply() {
    static ORB_Scheduler fallback;
    ORB_Scheduler *scheduler = ORB_Scheduler::current() != nullptr ? ORB_Scheduler::current() : &fallback;
    int waited = 0;
    for (;;) {
        Clock_Time limit = Implementation::timeoutOf(implementation_);
        int result = scheduler->waitForInput(handle_, limit);
        if (result > 0) {
            if (waited) {
                Message message(MESSAGE, ORB_MSG_REPLY_RECEIVED);
                message << serverName(implementation_);
                message.report();
            }
            return 0;
        }
        if (result < 0) {
            ExceptionHandler *handler = ExceptionHandler::instance();
            handler->add(Message::systemError());
            handler->raise(ERROR, ORB_MSG_DATA_CONNECTION);
            error_ = READ_FAILED;
            return -1;
        }
        // Over a stream the server may take as long as it needs: say so
        // and go on waiting.
        Message message(MESSAGE, ORB_MSG_STILL_WAITING);
        message << serverName(implementation_);
        message.report();
        waited = 1;
    }
}

int tcp_ServerConnection::readSocket(void *self, void *to, int wanted) {
    tcp_ServerConnection *connection = static_cast<tcp_ServerConnection *>(self);
    if (wanted <= 0)
        return 0;
    if (connection->waitForReply() != 0) {
        connection->stream_.setState(ORB_streamBase::TRANSPORT_FAILED);
        return -1;
    }
    int n = win::recv(connection->handle_, static_cast<char *>(to), wanted, 0);
    if (n > 0)
        return n;
    if (n == 0)
        win::WSASetLastError(win::WSAECONNRESET);  // the server closed the connection
    ExceptionHandler::instance()->add(Message::systemError());
    connection->error_ = BROKEN;
    connection->stream_.setState(ORB_streamBase::TRANSPORT_FAILED);
    return -1;
}

int tcp_ServerConnection::writeSocket(void *self, void *from, int count) {
    tcp_ServerConnection *connection = static_cast<tcp_ServerConnection *>(self);
    if (count < 0)
        return -1;
    char const *bytes = static_cast<char const *>(from);
    connection->out_.insert(connection->out_.end(), bytes, bytes + count);
    return count;
}

ServerConnection *ORB_makeServerConnection(Implementation *implementation, String const &protocol,
                                           Addr const &address) {
    if (address.rawAddr() == nullptr)
        return nullptr;
    if (protocol == "tcp") {
        INET_Addr inet(address.rawAddr(), address.size());
        return new tcp_ServerConnection(implementation, inet, inet.family(), 0);
    }
    if (protocol == "udp") {
        INET_Addr inet(address.rawAddr(), address.size());
        return new udp_ServerConnection(implementation, inet, inet.family(), 0);
    }
    return nullptr;
}
