/*
 * Turns remote calls into bytes and their replies back into results, and reports the calls that
 * fail. A call runs through invoke, which hands the request to the installed router; the stream
 * operators then write the kind and body, and later decode the results, which sets the answered
 * mark invoke judges by. Messages gather in the request's own collector while it is installed as
 * current handler and move to the caller's handler at the end. Reply headers own one body chosen
 * by kind, and their reader accepts untrusted counts only within fixed limits. The router pointer
 * and the request id counter are shared by the whole process.
 */
#include "orb/request.h"

#include "orb/adminreq.h"
#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/memrec.h"
#include "orb/orbmsgs.h"
#include "orb/requestqueue.h"
#include "orb/stream.h"
#include "base/message.h"

#include <cstring>

namespace {

RequestRouter *currentRouter = nullptr;
uint32_t requestCounter = 1;

// The change list of an accepted reply, held to ORB_REPLY_CHANGES entries
// before anything is read and to ORB_REPLY_CHANGE_TEXT bytes of class
// texts as they arrive. Past either: ERROR 120073 with both limits, and the
// stream fails.
void readChanges(ORB_istream &in, ORB_Sequence<ObjectDelta> &changes) {
    if (!in.readable())
        return;
    int count = 0;
    in >> count;
    if (!in.good())
        return;
    // Tested before the cast below: a count of -1 would become 4294967295 there and be reported as
    // a list over the limit. A negative count fails the stream without a message of its own.
    if (count < 0) {
        in.setState(ORB_streamBase::CODING_FAILED);
        return;
    }
    ExceptionHandler *handler = ExceptionHandler::instance();
    // The limit itself still passes: 262144 changes are read, 262145 are refused before the first
    // one is decoded.
    if (static_cast<unsigned int>(count) > ORB_REPLY_CHANGES) {
        handler->raise(ERROR, ORB_MSG_CHANGES_CUT) << ORB_REPLY_CHANGES << ORB_REPLY_CHANGE_TEXT;
        in.setState(ORB_streamBase::CODING_FAILED);
        return;
    }
    // Collected apart and handed over only when every entry has arrived, so a list that breaks off
    // midway leaves the caller's sequence as it was.
    ORB_Sequence<ObjectDelta> read;
    unsigned long text = 0;
    for (int i = 0; i < count && in.good(); ++i) {
        ObjectDelta change;
        in >> change;
        if (!in.good())
            return;
        // The sum covers all entries so far and is tested before the entry is kept. With 16777210
        // bytes counted, a class text of 10 more gives 16777220, which exceeds 16777216 and ends
        // the read.
        text += change.id().className().length();
        if (text > ORB_REPLY_CHANGE_TEXT) {
            handler->raise(ERROR, ORB_MSG_CHANGES_CUT) << ORB_REPLY_CHANGES << ORB_REPLY_CHANGE_TEXT;
            in.setState(ORB_streamBase::CODING_FAILED);
            return;
        }
        read.add(change);
    }
    changes = read;
}

}  // namespace

// ---------------------------------------------------------------------------
// RequestRouter

RequestRouter::~RequestRouter() {
    // A router that goes while still installed takes itself out, so instance() answers null rather
    // than a dead object. If another has been installed since, that one stays.
    if (currentRouter == this)
        currentRouter = nullptr;
}

RequestRouter *RequestRouter::instance() { return currentRouter; }

RequestRouter *RequestRouter::setInstance(RequestRouter *router) {
    RequestRouter *previous = currentRouter;
    currentRouter = router;
    return previous;
}

// ---------------------------------------------------------------------------
// AbstractRequest

AbstractRequest::AbstractRequest(int kind) : kind_(kind), answered_(0) {}

AbstractRequest::~AbstractRequest() = default;

int AbstractRequest::prepare() { return 0; }

// Clears the collector and the answered mark, delivers, then judges the outcome. DONE from the
// router is not yet success: a rejected reply also ends the exchange, and only decoded results set
// answered_.
int AbstractRequest::invoke(int flags) {
    beginAttempt();
    // Stands when no router is installed, so that case takes the same reporting path as a failed
    // delivery.
    int status = NO_CONNECTION;
    if (RequestRouter *router = RequestRouter::instance())
        status = router->deliver(*this, flags);
    // The virtual report is used here, so a derived request can add its class, method or host to
    // the common message.
    if (status != DONE) {
        reportError(status);
        return -1;
    }
    int complete = (flags & ONE_WAY) != 0 || answered_ != 0;
    // A finished exchange without results and without any message would return -1 with no reason;
    // this supplies one.
    if (!complete && messages_.count() == 0)
        messages_.raise(ERROR, ORB_MSG_BAD_REPLY);
    // Done on success too, since a server may send messages along with good results.
    if (messages_.count() != 0)
        flushMessages();
    return complete ? 0 : -1;
}

int AbstractRequest::send(int) { return RequestQueue::unsupported(RequestQueue::SEND_HALF); }

int AbstractRequest::receive(int) { return RequestQueue::unsupported(RequestQueue::RECEIVE_HALF); }

// The caller must keep the returned handler and put it back after the reply is handled; until then
// everything raised goes into this request's collector.
ExceptionHandler *AbstractRequest::installHandler() { return ExceptionHandler::setInstance(&messages_); }

void AbstractRequest::flushMessages() {
    // While the collector is itself current its messages are already where
    // the caller looks; emptying it would lose them.
    ExceptionHandler *current = ExceptionHandler::instance();
    if (current == &messages_)
        return;
    current->append(messages_);
    messages_.clear();
}

void AbstractRequest::beginAttempt() {
    messages_.clear();
    answered_ = 0;
}

void AbstractRequest::reportError(int status, RequestServer const *server, String const &host) {
    ExceptionHandler *handler = ExceptionHandler::instance();
    if (status == NO_CONNECTION) {
        handler->raise(ERROR, ORB_MSG_NO_CONNECTION);
        return;
    }
    int number = 0;
    // HANDLING, DONE and unknown values leave through the default before any message is raised.
    switch (status) {
    case NOT_SENT: number = ORB_MSG_NOT_SENT; break;
    case NO_REPLY: number = ORB_MSG_NO_REPLY; break;
    case TIMED_OUT: number = ORB_MSG_TIMED_OUT; break;
    case BROKEN: number = ORB_MSG_BROKEN; break;
    default: return;
    }
    // Every status but 0 comes from a connection, and so from a server; a
    // caller without one still gets the message, with empty names.
    static RequestServer const unknown;
    if (server == nullptr)
        server = &unknown;
    Message &message = handler->raise(ERROR, number);
    // The host given by the caller wins over the server's own. For a call bound to host "a" on a
    // server registered for "b", the message names "a"; with an empty host it names "b".
    message << server->name << (host.length() != 0 ? host : server->host);
    if (status == TIMED_OUT)
        message << server->timeoutMs;
}

// The looked-up server is a local copy that lives just long enough for the report. Status 0 skips
// the lookup because its message takes no arguments.
void AbstractRequest::reportError(int status, uint32_t implem, String const &host) {
    RequestServer server;
    RequestServer const *known = nullptr;
    RequestRouter *router = RequestRouter::instance();
    if (status != NO_CONNECTION && router != nullptr && router->serverById(implem, server) == 0)
        known = &server;
    reportError(status, known, host);
}

// Answers the value before the increment, so the first id is 1. The unsigned counter wraps, so
// 4294967295 is followed by 0.
uint32_t AbstractRequest::nextRequestId() { return requestCounter++; }

ORB_ostream &operator<<(ORB_ostream &out, AbstractRequest &request) {
    if (out.writable()) {
        out << request.kind();
        request.marshal(out);
    }
    return out;
}

// Unlike the writer there is no kind here: the reply header has identified the request by its id,
// and the results start directly.
ORB_istream &operator>>(ORB_istream &in, AbstractRequest &request) {
    if (in.readable())
        request.unmarshal(in);
    return in;
}

// ---------------------------------------------------------------------------
// ORB_Request

ORB_Request::ORB_Request(OBID const &target, ORB_ClassDescriptor const &cls, int method, ORB_Args &args)
    : AbstractRequest(METHOD_CALL),
      target_(&target),
      class_(&cls),
      method_(nullptr),
      args_(&args),
      buffer_(new MemRecStream(MemRecStream::ENCODE)) {
    // A table of 3 methods admits 0 to 2. Otherwise method_ stays null, which connection, marshal
    // and signature each test before using the entry.
    if (method >= 0 && method < cls.methodCount && cls.methods != nullptr)
        method_ = &cls.methods[method];
    else
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NO_METHOD) << method << cls.name;
}

ORB_Request::~ORB_Request() = default;

int ORB_Request::prepare() { return 0; }

ServerConnection *ORB_Request::connection() {
    return method_ != nullptr ? findServerConnection(*target_, method_->index, String()) : nullptr;
}

// The arguments are encoded into the private buffer first and reach the stream only as one counted
// block after target, method id and class key. Arguments that fail to encode therefore leave none
// of the body on the stream, just its failed state.
void ORB_Request::marshal(ORB_ostream &out) {
    if (!out.writable())
        return;
    // The flag cannot be lowered on a stream, so a buffer that carried
    // objects in an earlier attempt gives way to a fresh one.
    if (buffer_->carriesObjects())
        buffer_.reset(new MemRecStream(MemRecStream::ENCODE));
    buffer_->reset(MemRecStream::ENCODE);
    // Failing the buffer up front steers a request without a method into the error branch, so
    // method_->index below is never read through null.
    if (method_ == nullptr)
        buffer_->setState(ORB_streamBase::CODING_FAILED);
    args_->marshal(*buffer_, ORB_AbstractArgument::SENT);
    buffer_->endRecord();
    if (buffer_->good()) {
        out << *target_ << static_cast<unsigned int>(method_->index) << String(class_->key);
        out.writeCountedBytes(buffer_->unreadBytes(), buffer_->unread());
    } else {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_ARGUMENTS);
        out.setState(ORB_streamBase::CODING_FAILED);
    }
    // Runs after success and failure alike, so the buffer is released before the reply is decoded
    // into it.
    buffer_->reset(MemRecStream::RELEASE);
}

void ORB_Request::unmarshal(ORB_istream &in) {
    if (!in.readable())
        return;
    // Raised for the results, and it stays raised; marshal looks at this flag to decide whether a
    // repeated send needs a new buffer.
    buffer_->carryObjects(1);
    buffer_->reset(MemRecStream::DECODE);
    // Each step runs only if the one before answered 0, so arguments are not decoded from a block
    // that could not be fetched or positioned.
    if (buffer_->readFrom(in) == 0 && buffer_->skipRecord() == 0)
        args_->unmarshal(*buffer_, ORB_AbstractArgument::RETURNED);
    // Both streams count: the buffer shows whether the arguments decoded, the incoming one whether
    // the block arrived. A failure in either withdraws the answered mark, and invoke then returns
    // -1.
    if (buffer_->good() && in.good()) {
        setAnswered(1);
    } else {
        setAnswered(0);
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_ARGUMENTS);
        in.setState(ORB_streamBase::CODING_FAILED);
    }
    buffer_->reset(MemRecStream::RELEASE);
}

char const *ORB_Request::signature() const {
    return method_ != nullptr && method_->signature != nullptr ? method_->signature : "?";
}

void ORB_Request::reportError(int status) {
    AbstractRequest::reportError(status, target_->implem(), String());
    if (status == NO_CONNECTION || status == NOT_SENT)
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_CALL_FAILED) << class_->name << signature();
}

// ---------------------------------------------------------------------------
// ORB_HostSpecificRequest

ORB_HostSpecificRequest::ORB_HostSpecificRequest(OBID const &target, String const &host,
                                                 ORB_ClassDescriptor const &cls, int method, ORB_Args &args)
    : ORB_Request(target, cls, method, args), host_(host) {}

ORB_HostSpecificRequest::~ORB_HostSpecificRequest() = default;

ServerConnection *ORB_HostSpecificRequest::connection() {
    return method() != nullptr ? findServerConnection(target(), method()->index, host_) : nullptr;
}

// Overridden because the base version passes an empty host, which would make the report name the
// server's registered host instead of the one this call was bound to.
void ORB_HostSpecificRequest::reportError(int status) {
    AbstractRequest::reportError(status, target().implem(), host_);
    if (status == NO_CONNECTION || status == NOT_SENT)
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_HOST_CALL_FAILED)
            << classDescriptor().name << signature() << host_;
}

// ---------------------------------------------------------------------------
// ReplyHeader

ReplyHeader::ReplyHeader()
    : replyId_(0), kind_(REJECTED), accepted_(nullptr), rejected_(new RejectedReply), info_(nullptr) {}

// Starts with all three bodies null and then builds its own, so that the two headers can be
// destroyed independently.
ReplyHeader::ReplyHeader(ReplyHeader const &other)
    : replyId_(other.replyId_), kind_(other.kind_), accepted_(nullptr), rejected_(nullptr), info_(nullptr) {
    if (other.accepted_ != nullptr) {
        accepted_ = new AcceptedReply;
        accepted_->status = other.accepted_->status;
        opaque_auth const &from = other.accepted_->verifier;
        accepted_->verifier.flavour = from.flavour;
        // Each reply owns its verifier bytes: shared ones would be freed twice.
        if (from.body != nullptr && from.length != 0) {
            accepted_->verifier.body = new char[from.length];
            std::memcpy(accepted_->verifier.body, from.body, from.length);
            accepted_->verifier.length = from.length;
        }
    }
    if (other.rejected_ != nullptr)
        rejected_ = new RejectedReply(*other.rejected_);
    if (other.info_ != nullptr)
        info_ = new InfoReply(*other.info_);
}

ReplyHeader::~ReplyHeader() { clear(); }

// Nulling the pointers makes a repeated call and the later destructor harmless. The kind stays, so
// a cleared header may still say ACCEPTED, which is why accepted() also tests the pointer.
void ReplyHeader::clear() {
    delete accepted_;
    delete rejected_;
    delete info_;
    accepted_ = nullptr;
    rejected_ = nullptr;
    info_ = nullptr;
}

// The old body is deleted first, so the verifier passed in must not be the one inside this
// header's own body.
void ReplyHeader::setAccepted(opaque_auth &verifier) {
    clear();
    kind_ = ACCEPTED;
    accepted_ = new AcceptedReply;
    accepted_->status = 1;
    accepted_->verifier.flavour = verifier.flavour;
    verifier.moveBodyTo(accepted_->verifier);
}

void ReplyHeader::setRejected(int reason, int detail) {
    clear();
    kind_ = REJECTED;
    rejected_ = new RejectedReply;
    rejected_->reason = reason;
    rejected_->detail = detail;
}

void ReplyHeader::setInfo(String const &text) {
    clear();
    kind_ = INFO;
    info_ = new InfoReply;
    info_->text = text;
}

int ReplyHeader::accepted() const { return kind_ == ACCEPTED && accepted_ != nullptr && accepted_->status == 1; }

// Raises into the current handler; during an exchange that is the request's collector, from which
// invoke passes the reason on. An accepted reply with a status other than 1 counts as not
// accepted, and a kind that is neither accepted nor rejected as a bad reply.
void ReplyHeader::reportRejection() const {
    int number = ORB_MSG_BAD_REPLY;
    if (kind_ == ACCEPTED) {
        if (accepted())
            return;
        number = ORB_MSG_NOT_ACCEPTED;
    } else if (kind_ == REJECTED) {
        number = ORB_MSG_REFUSED;
        // Only reason 1 consults the detail: reason 1 with detail 2 gives refused credentials, and
        // with detail 7 the general authentication failure, while reason 0 stays a plain refusal.
        if (rejected_ != nullptr && rejected_->reason == 1) {
            switch (rejected_->detail) {
            case 1: number = ORB_MSG_BAD_CREDENTIALS; break;
            case 2: number = ORB_MSG_CREDENTIALS_REFUSED; break;
            case 3: number = ORB_MSG_BAD_VERIFIER; break;
            case 4: number = ORB_MSG_VERIFIER_REFUSED; break;
            case 5: number = ORB_MSG_TOO_WEAK; break;
            default: number = ORB_MSG_AUTH_FAILED; break;
            }
        }
    }
    ExceptionHandler::instance()->raise(ERROR, number);
}

ORB_istream &operator>>(ORB_istream &in, ReplyHeader &header) {
    if (!in.readable())
        return in;
    header.clear();
    uint32_t id = 0;
    int kind = 0;
    in >> id >> kind;
    if (!in.good())
        return in;
    header.replyId_ = id;
    header.kind_ = kind;
    switch (kind) {
    case ReplyHeader::ACCEPTED: {
        AcceptedReply *body = new AcceptedReply;
        // Attached before anything is read into it, so the header frees the body even when the
        // read fails halfway.
        header.accepted_ = body;
        int status = 0;
        in >> status >> body->verifier;
        readChanges(in, body->deltas);
        // The status is stored last. If the verifier or the change list failed, it remains 0 and
        // accepted() answers 0, even though the peer sent 1.
        if (in.good())
            body->status = status;
        break;
    }
    case ReplyHeader::REJECTED: {
        RejectedReply *body = new RejectedReply;
        header.rejected_ = body;
        in >> body->reason;
        // The detail travels only with reason 1; for reason 0 the next bytes are not part of the
        // header, and the detail keeps its initial 7.
        if (in.good() && body->reason == 1)
            in >> body->detail;
        else if (in.good() && body->reason != 0)
            in.setState(ORB_streamBase::CODING_FAILED);
        break;
    }
    case ReplyHeader::INFO:
        header.info_ = new InfoReply;
        in >> header.info_->text;
        break;
    default:
        in.setState(ORB_streamBase::CODING_FAILED);
        break;
    }
    return in;
}

ORB_ostream &operator<<(ORB_ostream &out, ReplyHeader const &header) {
    if (!out.writable())
        return out;
    out << static_cast<unsigned int>(header.replyId()) << header.kind();
    if (AcceptedReply const *body = header.acceptedBody()) {
        out << body->status << body->verifier << body->deltas;
        // Without results nothing follows the changes, not even a zero count.
        if (body->results != nullptr)
            out.writeCountedBytes(body->results, body->resultLength);
    } else if (RejectedReply const *body = header.rejection()) {
        out << body->reason;
        if (body->reason == 1)
            out << body->detail;
        else if (body->reason != 0)
            out.setState(ORB_streamBase::CODING_FAILED);
    } else if (InfoReply const *body = header.info()) {
        out << body->text;
    } else {
        // Reached when the kind has no matching body, as after clear(). Id and kind are already
        // written by then, so the failed state is what marks the record as unusable.
        out.setState(ORB_streamBase::CODING_FAILED);
    }
    return out;
}
