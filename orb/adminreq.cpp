/*
 * Carries the client's image, file and name service calls from request to reply. The file and name
 * service requests get their connection from findServerConnection, which looks in the proxy table
 * before it asks the installed router. Their marshal encodes the body in inner_ and copies it out
 * as one counted block; unmarshal takes the reply through the same stream and then sets the
 * answered mark. Because inner_ serves both directions, these methods reset it for their direction
 * first and release it last. When a call did not complete, reportError adds the request's own
 * message after the common report.
 */
#include "orb/adminreq.h"

#include "orb/addrdesc.h"
#include "orb/classdesc.h"
#include "orb/objcache.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "orb/registry.h"
#include "orb/stream.h"
#include "base/exchandler.h"
#include "base/message.h"

namespace {

bool notCompleted(int status) {
    return status == AbstractRequest::NO_CONNECTION || status == AbstractRequest::NOT_SENT;
}

// The inner stream is separate from the connection's, so its failure is carried over by hand;
// otherwise code that tests just the outer stream would take the body as good.
void innerFailed(ORB_streamBase &outer) {
    ExceptionHandler::instance()->raise(ERROR, ORB_MSG_ARGUMENTS);
    outer.setState(ORB_streamBase::CODING_FAILED);
}

}  // namespace

ServerConnection *findServerConnection(OBID const &target, uint32_t method, String const &host) {
    ORB_proxy *proxy = ORB_proxyTable().find(target);
    if (proxy != nullptr && proxy->loadState() == ORB_proxy::DELETED) {
        ExceptionHandler *handler = ExceptionHandler::instance();
        handler->raise(ERROR, ORB_MSG_OBJECT_DELETED) << target.asString();
        handler->raise(ERROR, ORB_MSG_BAD_IDENTITY) << target.asString();
        return nullptr;
    }
    // Without an installed router the answer is null, the same as when no connection can be had.
    RequestRouter *router = RequestRouter::instance();
    return router != nullptr ? router->connection(target, method, host) : nullptr;
}

// ---------------------------------------------------------------------------
// ImageRequest

adminreq_detail::ImageResult::ImageResult(PackedObject *image)
    : result(ORB_AbstractArgument::RETURNED), list{&result, nullptr}, args(list, 0) {
    // The argument's constructor leaves its value null, so the image is hooked in here. The list
    // was made with flags 0, so its destructor does not delete the caller's image.
    result.value = image;
}

ImageRequest::ImageRequest(OBID const &target, ORB_ClassDescriptor const &cls, PackedObject *image)
    : ImageResult(image), ORB_Request(target, cls, 0, args) {}

ImageRequest::~ImageRequest() = default;

void ImageRequest::unmarshal(ORB_istream &in) {
    // The reset has to come before ORB_Request::unmarshal, or it would wipe the image just read.
    if (in.readable())
        result.value->reset(MemRecStream::DECODE);
    ORB_Request::unmarshal(in);
}

void ImageRequest::reportError(int status) {
    AbstractRequest::reportError(status, target().implem(), String());
    if (notCompleted(status))
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_IMAGE_FAILED) << classDescriptor().name;
}

// ---------------------------------------------------------------------------
// FileRequest

FileRequest::FileRequest(OBID const &target, int direction, int mode)
    : AbstractRequest(FILE_REQUEST),
      target_(target),
      direction_(direction),
      mode_(mode),
      accepted_(0),
      inner_(MemRecStream::ENCODE) {}

FileRequest::~FileRequest() = default;

ServerConnection *FileRequest::connection() {
    // The method number follows the direction: 0 gives 2, any other value gives 1. The same number
    // goes into the body.
    return findServerConnection(target_, static_cast<uint32_t>(method()), String());
}

void FileRequest::marshal(ORB_ostream &out) {
    if (!out.writable())
        return;
    inner_.reset(MemRecStream::ENCODE);
    inner_ << static_cast<int>(mode_);
    inner_.endRecord();
    if (inner_.good()) {
        // Written after the inner record has coded well, so a coding failure there puts no part of
        // the body on the outer stream.
        out << target_ << method();
        out.writeCountedBytes(inner_.unreadBytes(), inner_.unread());
    } else {
        innerFailed(out);
    }
    inner_.reset(MemRecStream::RELEASE);
}

void FileRequest::unmarshal(ORB_istream &in) {
    if (!in.readable())
        return;
    // Forgets an earlier attempt, so a failed or refusing reply cannot leave accepted() true
    // beside an old address.
    accepted_ = 0;
    address_.reset();
    std::unique_ptr<AddrDescriptor> address(new AddrDescriptor);
    // Stands as a refusal until the reply gives a number, so a path that skips the read cannot
    // pass for acceptance.
    int result = -1;
    inner_.reset(MemRecStream::DECODE);
    if (inner_.readFrom(in) == 0 && inner_.skipRecord() == 0) {
        inner_ >> result;
        // A refusal need not name an address; only an accepting one is read.
        if (inner_.good() && result == 0)
            inner_ >> *address;
    }
    // Result 5 gives answered 1 and accepted 0. Result 0 followed by an address that fails to
    // decode gives 0 for both, and the half-read address is dropped with the local pointer.
    if (inner_.good() && in.good()) {
        setAnswered(1);
        if (result == 0) {
            accepted_ = 1;
            address_ = std::move(address);
        }
    } else {
        setAnswered(0);
        innerFailed(in);
    }
    inner_.reset(MemRecStream::RELEASE);
}

// The reference can point into address_, so it holds only until the next unmarshal or the end of
// the request.
Addr const &FileRequest::dataAddress() const { return address_ ? address_->inetAddr() : Addr::any; }

void FileRequest::reportError(int status) {
    AbstractRequest::reportError(status, target_.implem(), String());
    if (notCompleted(status)) {
        Message word(MESSAGE, direction_ == DOWNLOAD ? ORB_MSG_DOWNLOAD_WORD : ORB_MSG_UPLOAD_WORD);
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_FILE_FAILED) << word.text() << target_.asString();
    }
}

// ---------------------------------------------------------------------------
// NameServiceRequest

NameServiceRequest::NameServiceRequest(String const &serverName, String const &className, ORB_Args &args)
    : AbstractRequest(NAME_SERVICE),
      serverName_(serverName),
      className_(className),
      args_(&args),
      known_(0),
      inner_(MemRecStream::ENCODE) {
    RequestRouter *router = RequestRouter::instance();
    if (router != nullptr && router->serverByName(serverName, server_) == 0) {
        known_ = 1;
        // The server's id goes into the made-up identity so that the router can pick the
        // connection by target.
        target_ = OBID::generate("NameRequest", server_.id, 0);
    } else {
        // Clears whatever a failed lookup wrote, so host() does not name a server that was not
        // found.
        server_ = RequestServer();
    }
}

NameServiceRequest::~NameServiceRequest() = default;

ServerConnection *NameServiceRequest::connection() {
    return known_ ? findServerConnection(target_, 0, server_.host) : nullptr;
}

void NameServiceRequest::marshal(ORB_ostream &out) {
    if (!known_ || !out.writable())
        return;
    inner_.reset(MemRecStream::ENCODE);
    args_->marshal(inner_, ORB_AbstractArgument::SENT);
    inner_.endRecord();
    if (inner_.good())
        out.writeCountedBytes(inner_.unreadBytes(), inner_.unread());
    else
        innerFailed(out);
    inner_.reset(MemRecStream::RELEASE);
}

void NameServiceRequest::unmarshal(ORB_istream &in) {
    if (!known_ || !in.readable())
        return;
    inner_.reset(MemRecStream::DECODE);
    // Values land in the caller's objects as they are read, so a reply that fails midway can leave
    // the earlier ones changed.
    if (inner_.readFrom(in) == 0 && inner_.skipRecord() == 0)
        args_->unmarshal(inner_, ORB_AbstractArgument::RETURNED);
    if (inner_.good() && in.good()) {
        setAnswered(1);
    } else {
        setAnswered(0);
        innerFailed(in);
    }
    inner_.reset(MemRecStream::RELEASE);
}

void NameServiceRequest::reportError(int status) {
    // The server as it stands now (its time-out may have changed since the
    // request was made), or as it was when the administration forgets it.
    RequestServer now = server_;
    // A separate object takes the lookup, so a failed one cannot spoil the copy kept from
    // construction.
    RequestServer asked;
    RequestRouter *router = RequestRouter::instance();
    if (known_ && router != nullptr && router->serverById(server_.id, asked) == 0)
        now = asked;
    AbstractRequest::reportError(status, known_ && status != NO_CONNECTION ? &now : nullptr, String());
    if (notCompleted(status))
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NAME_SERVICE_FAILED) << className_;
}
