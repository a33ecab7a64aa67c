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

#include <string>

namespace {

// The common report with the server of the target's implementation word,
// none for status 0.
void reportWithServer(int status, uint32_t implem) {
    RequestServer server;
    RequestServer const *known = nullptr;
    RequestRouter *router = RequestRouter::instance();
    if (status != AbstractRequest::NO_CONNECTION && router != nullptr && router->serverById(implem, server) == 0)
        known = &server;
    AbstractRequest::reportError(status, known, String());
}

bool notCompleted(int status) {
    return status == AbstractRequest::NO_CONNECTION || status == AbstractRequest::NOT_SENT;
}

void innerFailed(ORB_streamBase &outer) {
    ExceptionHandler::instance()->raise(ERROR, ORB_MSG_ARGUMENTS);
    outer.setState(ORB_streamBase::CODING_FAILED);
}

// A text that came filled in: every "%" doubled, so the template keeps it
// as it stands instead of taking it for a placeholder.
MessageTemplate literalText(String const &text) {
    char const *p = text;
    std::string escaped;
    for (unsigned int i = 0; i < text.length(); ++i) {
        escaped += p[i];
        if (p[i] == '%')
            escaped += '%';
    }
    return MessageTemplate(escaped.c_str());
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
    RequestRouter *router = RequestRouter::instance();
    return router != nullptr ? router->connection(target, method, host) : nullptr;
}

// ---------------------------------------------------------------------------
// ImageRequest

adminreq_detail::ImageResult::ImageResult(PackedObject *image)
    : result(ORB_AbstractArgument::RETURNED), list{&result, nullptr}, args(list, 0) {
    result.value = image;
}

ImageRequest::ImageRequest(OBID const &target, ORB_ClassDescriptor const &cls, PackedObject *image)
    : ImageResult(image), ORB_Request(target, cls, 0, args) {}

ImageRequest::~ImageRequest() = default;

void ImageRequest::unmarshal(ORB_istream &in) {
    if (in.readable())
        result.value->reset(MemRecStream::DECODE);
    ORB_Request::unmarshal(in);
}

void ImageRequest::reportError(int status) {
    reportCommon(status, String());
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
    return findServerConnection(target_, static_cast<uint32_t>(method()), String());
}

void FileRequest::marshal(ORB_ostream &out) {
    if (!out.writable())
        return;
    inner_.reset(MemRecStream::ENCODE);
    inner_ << static_cast<int>(mode_);
    inner_.endRecord();
    if (inner_.good()) {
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
    accepted_ = 0;
    address_.reset();
    std::unique_ptr<AddrDescriptor> address(new AddrDescriptor);
    int result = -1;
    inner_.reset(MemRecStream::DECODE);
    if (inner_.readFrom(in) == 0 && inner_.skipRecord() == 0) {
        inner_ >> result;
        // A refusal need not name an address; only an accepting one is read.
        if (inner_.good() && result == 0)
            inner_ >> *address;
    }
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

Addr const &FileRequest::dataAddress() const { return address_ ? address_->inetAddr() : Addr::any; }

void FileRequest::reportError(int status) {
    reportWithServer(status, target_.implem());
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
        target_ = OBID::generate("NameRequest", server_.id, 0);
    } else {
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
    RequestServer asked;
    RequestRouter *router = RequestRouter::instance();
    if (known_ && router != nullptr && router->serverById(server_.id, asked) == 0)
        now = asked;
    AbstractRequest::reportError(status, known_ && status != NO_CONNECTION ? &now : nullptr, String());
    if (notCompleted(status))
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NAME_SERVICE_FAILED) << className_;
}

// ---------------------------------------------------------------------------
// Message lists

ORB_ostream &operator<<(ORB_ostream &out, ExceptionHandler const &handler) {
    if (!out.writable())
        return out;
    int count = static_cast<int>(handler.count());
    out << count;
    for (int i = 0; i < count && out.good(); ++i) {
        Message const *message = handler.at(i);
        out << static_cast<int>(message->severity()) << static_cast<int>(message->number()) << message->text();
    }
    return out;
}

ORB_istream &operator>>(ORB_istream &in, ExceptionHandler &handler) {
    if (!in.readable())
        return in;
    handler.clear();
    int count = 0;
    in >> count;
    // Nothing is allocated for the count: a message is added only once its
    // three items have arrived, so an inflated count costs nothing. What is
    // kept is held to ORB_LIST_MESSAGES messages and ORB_LIST_TEXT bytes of
    // text: a peer that keeps sending messages cannot fill our memory.
    unsigned int kept = 0;
    for (int i = 0; i < count && in.good(); ++i) {
        int severity = 0;
        int number = 0;
        String text;
        in >> severity >> number >> text;
        if (!in.good())
            break;
        if (i >= static_cast<int>(ORB_LIST_MESSAGES) || text.length() > ORB_LIST_TEXT - kept) {
            // The rest stays unread: a record stream finds the next record
            // by skipping, and a datagram ends anyway.
            handler.raise(WARNING, ORB_MSG_LIST_CUT) << i;
            break;
        }
        kept += text.length();
        // A severity we do not know counts as an error, as it prints.
        if (severity < MESSAGE || severity > FATAL)
            severity = ERROR;
        handler.add(Message(severity, number, literalText(text)));
    }
    return in;
}
