#include "orb/requestqueue.h"

#include "orb/orbmsgs.h"
#include "orb/request.h"
#include "orb/serverconn.h"
#include "base/exchandler.h"
#include "base/message.h"

// ---------------------------------------------------------------------------
// PendingRequest

PendingRequest::PendingRequest(AbstractRequest *request, ServerConnection *connection, int flags)
    : flags_(static_cast<uint32_t>(flags)),
      status_(MADE),
      retries_(2),
      id_(AbstractRequest::nextRequestId()),
      request_(request),
      connection_(connection) {}

PendingRequest::~PendingRequest() = default;

int PendingRequest::retry() {
    if (retries_-- < 0)
        return 0;
    flags_ |= REFILL;
    return 1;
}

// ---------------------------------------------------------------------------
// RequestQueue

RequestQueue::RequestQueue() = default;

RequestQueue::~RequestQueue() = default;

int RequestQueue::invoke(AbstractRequest *request, int flags) {
    if (request == nullptr || request->prepare() == -1)
        return AbstractRequest::NOT_SENT;
    ExceptionHandler *current = ExceptionHandler::instance();
    ExceptionHandler before(*current);
    for (int attempt = 0; attempt < 3; ++attempt) {
        *current = before;
        request->beginAttempt();
        ServerConnection *connection = request->connection();
        if (connection == nullptr)
            return AbstractRequest::NO_CONNECTION;
        PendingRequest pending(request, connection, flags);
        int error = connection->exchange(&pending);
        if (error == ServerConnection::NO_REPLY_IN_TIME) {
            // A stream that timed out in the middle of what the server sent
            // cannot carry another request.
            if (connection->outOfStep() && !connection->busy())
                delete connection;
            return AbstractRequest::TIMED_OUT;
        }
        if (error == ServerConnection::BROKEN && connection->busy()) {
            // A call made while an enclosing call's results decode on this
            // connection: that exchange is still using it, and its own
            // queue drops it when it returns.
            connection->setOutOfStep();
            return AbstractRequest::BROKEN;
        }
        if (error == ServerConnection::BROKEN) {
            // The destructor tells the implementation, which forgets the
            // connection; the next attempt's connection() makes a new one.
            // When the break came after the reply header, the server may
            // run the call a second time.
            delete connection;
            continue;
        }
        // Records out of step cannot carry another request; the call itself
        // is not sent again, as it may well have run. A connection an
        // enclosing exchange still uses is dropped when that one returns.
        if (connection->outOfStep() && !connection->busy())
            delete connection;
        return pending.status();
    }
    return AbstractRequest::BROKEN;
}

int RequestQueue::send(AbstractRequest *, int, int) { return unsupported(SEND_HALF); }

int RequestQueue::receive(AbstractRequest *, int) { return unsupported(RECEIVE_HALF); }

int RequestQueue::unsupported(int half) {
    // The source name and line that the message has always named.
    ExceptionHandler::instance()->raise(INTERNAL, ORB_MSG_NOT_SUPPORTED)
        << "requestque" << (half == SEND_HALF ? 130 : 144);
    return -1;
}

void RequestQueue::queue(std::unique_ptr<PendingRequest> pending) {
    if (pending != nullptr)
        pending_.push_back(std::move(pending));
}

void RequestQueue::remove(PendingRequest *pending) {
    for (auto each = pending_.begin(); each != pending_.end(); ++each)
        if (each->get() == pending) {
            pending_.erase(each);
            return;
        }
}

PendingRequest *RequestQueue::findByRequest(AbstractRequest const *request) const {
    for (auto const &each : pending_)
        if (each->request() == request)
            return each.get();
    return nullptr;
}

PendingRequest *RequestQueue::findById(uint32_t id) const {
    for (auto const &each : pending_)
        if (each->id() == id)
            return each.get();
    return nullptr;
}

PendingRequest *RequestQueue::findByConnection(ServerConnection const *connection) const {
    for (auto const &each : pending_)
        if (each->connection() == connection &&
            (each->status() == PendingRequest::MADE || (each->flags() & PendingRequest::REFILL) != 0))
            return each.get();
    return nullptr;
}

PendingRequest *RequestQueue::findFinished() const {
    for (auto const &each : pending_)
        if (each->status() == PendingRequest::DONE || each->status() == AbstractRequest::BROKEN)
            return each.get();
    return nullptr;
}
