#pragma once

#include "base/exchandler.h"
#include "base/string.h"
#include "orb/clientauth.h"
#include "orb/obid.h"
#include "orb/sequence.h"

#include <cstdint>
#include <memory>

class MemRecStream;
class ORB_Args;
class ORB_istream;
class ORB_ostream;
class ServerConnection;
struct ORB_ClassDescriptor;
struct ORB_MethodEntry;
class AbstractRequest;

// What a report of a failed call says about the server: the name, host and
// time-out of its implementation, and the implementation's id (the word an
// identity carries). The administration fills it; requests keep no pointer
// into its tables.
struct RequestServer {
    uint32_t id = 0;
    String name;
    String host;
    long timeoutMs = 0;  // seconds * 1000 + microseconds / 1000
};

// The administration as requests see it: the request queue that delivers
// them, the connection a request goes by, and the implementations named in
// reports. Requests never reach the administration's tables themselves, so
// they can be built and tested before the queue and the connections exist.
// With no router installed a request has no connection: invoke() ends with
// status 0 and message 120020.
class RequestRouter {
public:
    virtual ~RequestRouter();

    // Delivers the request with the delivery flags and answers its status
    // (AbstractRequest::Status). The queue empties the request's collector
    // before every attempt (AbstractRequest::beginAttempt).
    virtual int deliver(AbstractRequest &request, int flags) = 0;
    // The server connection for a call of the method on the target (an
    // empty host: wherever the target lives), or null after its messages:
    // the target's implementation, held or made from the broker's
    // descriptor, picks or makes it. Asked through findServerConnection.
    virtual ServerConnection *connection(OBID const &target, uint32_t method, String const &host) = 0;
    // The implementation of that id as held (nobody is asked), or of that
    // server name as the broker knows it: 0 with server filled, or -1 when
    // there is none (by name, with the broker's messages).
    virtual int serverById(uint32_t id, RequestServer &server) = 0;
    virtual int serverByName(String const &name, RequestServer &server) = 0;

    // The router in use, or null; setInstance answers the previous one.
    // Borrowed: whoever installs one removes it before it goes.
    static RequestRouter *instance();
    static RequestRouter *setInstance(RequestRouter *router);
};

// One remote call in flight. The body starts with the kind; a derived
// class writes the rest and reads the results. The message collector owns
// what arises while a reply is handled, the server's own messages too.
class AbstractRequest {
public:
    enum { METHOD_CALL = 1, FILE_REQUEST = 2, NAME_SERVICE = 3 };
    // The queue's answers.
    enum Status {
        NO_CONNECTION = 0,
        NOT_SENT = 1,
        NO_REPLY = 2,
        HANDLING = 3,
        DONE = 4,
        TIMED_OUT = 5,
        BROKEN = 6,
    };
    enum { ONE_WAY = 0x10 };

    explicit AbstractRequest(int kind);
    virtual ~AbstractRequest();

    // 0 when the request may go, -1 when not (status 1 without sending).
    virtual int prepare();
    virtual ServerConnection *connection() = 0;
    // The body after the kind. A request whose encoding fails writes none
    // of its body and sets CODING_FAILED on the stream, so that no part of
    // it is ever sent.
    virtual void marshal(ORB_ostream &out) = 0;
    // The results of an accepted reply; a failure raises 120018 and sets
    // CODING_FAILED. Only a complete decoding marks the request answered.
    virtual void unmarshal(ORB_istream &in) = 0;
    virtual void reportError(int status) = 0;

    // Delivers the request through the router and waits for the reply
    // (flags 0, or ONE_WAY). 0 when the call completed and its results were
    // read (or, one-way, it was sent); otherwise -1 with the reasons in the
    // current handler. A reply that was rejected, whose verifier was
    // refused or whose results did not decode is such a failure, not a
    // success with messages beside it.
    int invoke(int flags);
    // The asynchronous halves are not supported: INTERNAL 120017 and -1.
    int send(int flags);
    int receive(int flags);

    // The collector becomes the current handler; answers the one before.
    ExceptionHandler *installHandler();
    // Shares every collected message with the current handler and empties
    // the collector; nothing while the collector is itself current.
    void flushMessages();
    // Before each attempt: the messages and results of an earlier attempt
    // must not tell on this one.
    void beginAttempt();

    // Reports a final status: 0 gives 120020; 1, 2, 5 and 6 give 120054,
    // 120055, 120014 and 120061 naming the server (null only for status 0)
    // and host, or the server's own host when host is empty. 3 and 4 and
    // any status outside the table report nothing.
    static void reportError(int status, RequestServer const *server, String const &host);
    // The same report with the server of an implementation word (an
    // identity's implem()) as the router holds it, none for status 0 or
    // when the router knows no such server.
    static void reportError(int status, uint32_t implem, String const &host);

    // Request ids for the whole process, from 1: the calls a request makes
    // while its reply is handled (look-ups, image fetches) draw from the
    // same counter, so no two requests in flight share an id.
    static uint32_t nextRequestId();

    int kind() const { return kind_; }
    ExceptionHandler &messages() { return messages_; }
    ExceptionHandler const &messages() const { return messages_; }
    // 1 once a reply's results were read completely in this attempt.
    int answered() const { return answered_; }

protected:
    void setAnswered(int answered) { answered_ = answered; }

private:
    AbstractRequest(AbstractRequest const &) = delete;
    AbstractRequest &operator=(AbstractRequest const &) = delete;

    int32_t kind_;
    ExceptionHandler messages_;
    int32_t answered_;
};

// The kind, then the body; nothing unless the stream is writable. Writing
// uses the request's own buffers, so the request is not const.
ORB_ostream &operator<<(ORB_ostream &out, AbstractRequest &request);
// The results; nothing unless the stream is readable.
ORB_istream &operator>>(ORB_istream &in, AbstractRequest &request);

// The call of a method of a remote object. Target, class and arguments
// are the caller's and must outlive the request.
class ORB_Request : public AbstractRequest {
public:
    // The method is the position in the class's table; the entry there
    // gives the id that travels. A position outside the table raises ERROR
    // 120043 now, and the request then fails to encode.
    ORB_Request(OBID const &target, ORB_ClassDescriptor const &cls, int method, ORB_Args &args);
    ~ORB_Request() override;

    int prepare() override;
    ServerConnection *connection() override;
    void marshal(ORB_ostream &out) override;
    void unmarshal(ORB_istream &in) override;
    // The common report, then for status 0 and 1 120046 with the class
    // name and the method's signature.
    void reportError(int status) override;

    OBID const &target() const { return *target_; }
    ORB_ClassDescriptor const &classDescriptor() const { return *class_; }
    // Null when the method was outside the table.
    ORB_MethodEntry const *method() const { return method_; }

protected:
    // The signature for messages; "?" without an entry.
    char const *signature() const;

private:
    OBID const *target_;               // borrowed
    ORB_ClassDescriptor const *class_;  // borrowed
    ORB_MethodEntry const *method_;    // borrowed, in class_'s table; null when outside
    ORB_Args *args_;                   // borrowed
    // Empty outside marshal and unmarshal. Made anew when it carried
    // objects: a request written again sends handles as bare identities.
    std::unique_ptr<MemRecStream> buffer_;
};

// A method call for the server on a named host.
class ORB_HostSpecificRequest : public ORB_Request {
public:
    ORB_HostSpecificRequest(OBID const &target, String const &host, ORB_ClassDescriptor const &cls,
                            int method, ORB_Args &args);
    ~ORB_HostSpecificRequest() override;

    ServerConnection *connection() override;
    // The common report with this host, then for status 0 and 1 120047
    // with class name, signature and host.
    void reportError(int status) override;

    String const &host() const { return host_; }

private:
    String host_;
};

// The body of a call that was executed. The verifier's body belongs to
// the reply; the result bytes are only filled by a process that answers.
struct AcceptedReply {
    AcceptedReply() : status(0), resultLength(0), results(nullptr) {}
    ~AcceptedReply() { delete[] results; }

    int32_t status;  // 1 when executed
    opaque_auth verifier;
    ORB_Sequence<ObjectDelta> deltas;
    uint32_t resultLength;
    char *results;  // new[]'d, owned; null without results

private:
    AcceptedReply(AcceptedReply const &) = delete;
    AcceptedReply &operator=(AcceptedReply const &) = delete;
};

// Why a call was refused; the detail counts only for reason 1.
struct RejectedReply {
    int32_t reason = 0;
    int32_t detail = 7;
};

// A text for the user; the client then goes on waiting.
struct InfoReply {
    String text;
};

// The start of every reply: which request it answers, and one of three
// bodies.
class ReplyHeader {
public:
    enum { ACCEPTED = 0, REJECTED = 1, INFO = 2 };

    // Id 0, a rejection {0, 7}.
    ReplyHeader();
    // Id and kind; an accepted body keeps status and a copy of the
    // verifier's bytes, but no deltas and no results.
    ReplyHeader(ReplyHeader const &other);
    ReplyHeader &operator=(ReplyHeader const &) = delete;
    ~ReplyHeader();

    // Releases the body, verifier bytes included; the body is null.
    void clear();
    // Accepted with status 1; the verifier's body moves into the reply.
    void setAccepted(opaque_auth &verifier);
    void setRejected(int reason, int detail);
    void setInfo(String const &text);

    // 1 for an accepted body with status 1.
    int accepted() const;
    // Raises why the reply was not accepted (ERROR, no argument).
    void reportRejection() const;

    uint32_t replyId() const { return replyId_; }
    void setReplyId(uint32_t id) { replyId_ = id; }
    int kind() const { return kind_; }
    // The body of the kind, or null when the header holds another kind or
    // no body.
    AcceptedReply *acceptedBody() const { return kind_ == ACCEPTED ? accepted_ : nullptr; }
    RejectedReply const *rejection() const { return kind_ == REJECTED ? rejected_ : nullptr; }
    InfoReply const *info() const { return kind_ == INFO ? info_ : nullptr; }

    friend ORB_istream &operator>>(ORB_istream &in, ReplyHeader &header);

private:
    uint32_t replyId_;
    int32_t kind_;
    // One of them, by kind_, or none; owned.
    AcceptedReply *accepted_;
    RejectedReply *rejected_;
    InfoReply *info_;
};

// The change list of an accepted reply is held to this many changes and
// this many bytes of class texts in all (each text alone may have 16 MB):
// no real reply comes near either, and what is kept stays well below the
// results block's 64 MB.
const unsigned int ORB_REPLY_CHANGES = 1u << 18;
const unsigned int ORB_REPLY_CHANGE_TEXT = 16u << 20;

// Reply id, kind, body. The reader clears the header first; a failed read
// of id or kind stores nothing, a kind other than 0 to 2 or a rejection
// reason other than 0 and 1 sets CODING_FAILED and leaves no body; a change
// list past the limits above raises ERROR 120073 and sets CODING_FAILED.
// Results that follow an accepted body are the request's to read.
ORB_istream &operator>>(ORB_istream &in, ReplyHeader &header);
ORB_ostream &operator<<(ORB_ostream &out, ReplyHeader const &header);
