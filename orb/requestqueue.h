#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class AbstractRequest;
class ServerConnection;

// One attempt at delivering a request: the connection's exchange works on
// it and leaves its status. It lives on the queue's stack for that attempt.
class PendingRequest {
public:
    enum {
        ONE_WAY = 0x10,  // no reply awaited
        REFILL = 0x200,  // fill the credentials afresh before the next send
    };
    // The status the exchange leaves.
    enum { MADE = 0, SENDING = 1, SENT = 2, HANDLING = 3, DONE = 4 };

    // Status 0, two credential retries, and the next id of the process-wide
    // counter (AbstractRequest::nextRequestId), which the requests made
    // while this one's reply is handled share.
    PendingRequest(AbstractRequest *request, ServerConnection *connection, int flags);
    ~PendingRequest();

    // Takes one retry: 1 and REFILL set three times from a fresh pending
    // request, then 0. A rejected request thus goes four times at most.
    int retry();

    uint32_t flags() const { return flags_; }
    int status() const { return status_; }
    void setStatus(int status) { status_ = status; }
    uint32_t id() const { return id_; }
    AbstractRequest *request() const { return request_; }
    ServerConnection *connection() const { return connection_; }

private:
    PendingRequest(PendingRequest const &) = delete;
    PendingRequest &operator=(PendingRequest const &) = delete;

    uint32_t flags_;
    int32_t status_;
    int32_t retries_;
    uint32_t id_;
    AbstractRequest *request_;      // borrowed
    ServerConnection *connection_;  // borrowed
};

// Turns a request into delivery attempts over its server connection.
// Delivery is synchronous and keeps no state between calls, so a request
// whose reply handling makes requests of its own (address look-ups, image
// fetches) may come back in while it is under way.
class RequestQueue {
public:
    RequestQueue();
    virtual ~RequestQueue();

    // Up to three attempts; an attempt whose connection broke destroys that
    // connection and goes again, on a new one and under a new id. Before
    // every attempt the current handler is set back to what it held at the
    // start and the request's collector is emptied, so nothing of a failed
    // attempt tells on a later one. Answers AbstractRequest::Status: 1 when
    // prepare() refuses; 0 without a connection; 5 after a time-out; 6
    // after three broken connections (the third attempt's messages kept);
    // else the pending request's status (4 when completed).
    int invoke(AbstractRequest *request, int flags);

    // The asynchronous halves are not supported: INTERNAL 120017 and -1.
    int send(AbstractRequest *request, int flags, int mode);
    int receive(AbstractRequest *request, int flags);
    // What every unsupported half answers, the request's and the queue's:
    // INTERNAL 120017 naming the half's place ("requestque" and its line),
    // and -1.
    enum { SEND_HALF = 0, RECEIVE_HALF = 1 };
    static int unsupported(int half);

    // The pending list belongs to the asynchronous halves; synchronous
    // delivery keeps its attempts on its own stack, so the list stays
    // empty unless something is queued here. The queue owns what it holds.
    void queue(std::unique_ptr<PendingRequest> pending);
    // Takes a pending request out of the list and deletes it.
    void remove(PendingRequest *pending);
    // The first match, or null.
    PendingRequest *findByRequest(AbstractRequest const *request) const;
    PendingRequest *findById(uint32_t id) const;
    // Among those not sent yet (status 0) or waiting for fresh credentials.
    PendingRequest *findByConnection(ServerConnection const *connection) const;
    // The first whose exchange ended.
    PendingRequest *findFinished() const;

private:
    RequestQueue(RequestQueue const &) = delete;
    RequestQueue &operator=(RequestQueue const &) = delete;

    std::vector<std::unique_ptr<PendingRequest>> pending_;
};
