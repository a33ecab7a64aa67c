#include "orb/serverconn.h"

#include "ipc/addr.h"
#include "ipc/scheduler.h"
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
        message << serverName() << info->text;
        message.report();
    }
    return 0;
}

String ServerConnection::serverName() const {
    return implementation_ != nullptr ? implementation_->name() : String();
}

// ---------------------------------------------------------------------------
// tcp_ServerConnection

tcp_ServerConnection::tcp_ServerConnection(Implementation *implementation, INET_Addr const &address, int family,
                                           int protocol)
    : ServerConnection(implementation),
      stream_(this, readSocket, writeSocket),
      inRecord_(1),  // a new record stream holds an empty record to leave first
      bounded_(0) {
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

int tcp_ServerConnection::exchange(PendingRequest *pending) { return exchangeOver(*this, *pending); }

int tcp_ServerConnection::sendRequest(PendingRequest &pending, int) {
    out_.clear();
    stream_.clearState();
    stream_.startEncoding();
    ORB_writeRequestRecord(stream_, pending.id(), auth_, deltas_, *pending.request());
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
    if (error_ != NO_ERROR)
        return error_;
    pending.setStatus(PendingRequest::SENT);
    clearDeltas();
    if ((pending.flags() & PendingRequest::ONE_WAY) != 0) {
        pending.setStatus(PendingRequest::DONE);
        return NO_ERROR;
    }
    started_ = Clock_Time::now();
    limit_ = Implementation::timeoutOf(implementation_);
    stream_.startDecoding();
    return NO_ERROR;
}

int tcp_ServerConnection::finishRecord() {
    stream_.clearState();
    if (!inRecord_)
        return 1;
    // What is skipped is not the reply: it is held to the clock.
    bounded_ = 1;
    int skipped = stream_.skipRecord();
    bounded_ = 0;
    if (!skipped) {
        // Short of a break, where the next record starts is no longer known.
        if (error_ != BROKEN)
            outOfStep_ = 1;
        return 0;
    }
    inRecord_ = 0;
    return 1;
}

int tcp_ServerConnection::readHeader(ReplyHeader &header) {
    if (!finishRecord() || error_ != NO_ERROR)
        return READ_ENDED;
    inRecord_ = 1;
    stream_ >> header;
    if (error_ != NO_ERROR) {
        if (error_ != BROKEN)
            outOfStep_ = 1;
        return READ_ENDED;
    }
    if ((stream_.state() & (ORB_streamBase::CODING_FAILED | ORB_streamBase::TRANSPORT_FAILED)) != 0) {
        // Whatever follows is no longer known to belong to this call: it
        // fails with its messages kept, and the connection goes.
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_BAD_HEADER);
        outOfStep_ = 1;
        error_ = READ_FAILED;
        return READ_ENDED;
    }
    return HEADER_READ;
}

int tcp_ServerConnection::pastBound() const {
    return Clock_Time::now() - started_ >= limit_;
}

int tcp_ServerConnection::outOfTime() {
    if (!pastBound())
        return 0;
    // The record read last is not finished: the stream is out of step.
    outOfStep_ = 1;
    return 1;
}

ORB_istream *tcp_ServerConnection::listStream() {
    // The rest of the reply record is skipped, then the list record begins.
    if (!finishRecord())
        return nullptr;
    inRecord_ = 1;
    return &stream_;
}

void tcp_ServerConnection::endReply() {
    // The stream is left at a record boundary, so that nothing of this
    // reply, however long it goes on, is left for the next request.
    finishRecord();
}

int tcp_ServerConnection::waitForReply() {
    static ORB_Scheduler fallback;
    ORB_Scheduler *scheduler = ORB_Scheduler::current() != nullptr ? ORB_Scheduler::current() : &fallback;
    int waited = 0;
    for (;;) {
        int result = scheduler->waitForInput(handle_, limit_);
        if (result > 0) {
            if (waited) {
                // A server quiet for a whole time-out is slow, not hostile:
                // what it sends now has the server's time afresh.
                started_ = Clock_Time::now();
                Message message(MESSAGE, ORB_MSG_REPLY_RECEIVED);
                message << serverName();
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
        message << serverName();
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
    if (connection->bounded_ && connection->pastBound()) {
        connection->error_ = NO_REPLY_IN_TIME;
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
