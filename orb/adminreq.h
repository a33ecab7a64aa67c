#pragma once

#include "orb/args.h"
#include "orb/memrec.h"
#include "orb/request.h"

#include <memory>

class Addr;
class AddrDescriptor;
class ExceptionHandler;

namespace adminreq_detail {
// The one result of an image request, made before the ORB_Request part
// that points at it.
struct ImageResult {
    explicit ImageResult(PackedObject *image);
    ORB_Arg<PackedObject> result;
    ORB_AbstractArgument *list[2];
    ORB_Args args;
};
}  // namespace adminreq_detail

// Method 0, "_packObject()", of an object: its single result is the packed
// attribute image, written into the caller's PackedObject (borrowed, not
// null).
class ImageRequest : private adminreq_detail::ImageResult, public ORB_Request {
public:
    ImageRequest(OBID const &target, ORB_ClassDescriptor const &cls, PackedObject *image);
    ~ImageRequest() override;

    // The image starts empty at every attempt: a reply read in part before
    // a connection broke must not stand in front of the complete one.
    void unmarshal(ORB_istream &in) override;
    // The common report, then for status 0 and 1 120048 with the class name.
    void reportError(int status) override;
};

// Asks a remote file's server for the data socket a file then moves over.
// A server that answers a non-zero result completes the call but does not
// accept: callers test accepted().
class FileRequest : public AbstractRequest {
public:
    enum { DOWNLOAD = 0 };
    enum { UPLOAD_METHOD = 1, DOWNLOAD_METHOD = 2 };

    // Direction 0 downloads (server to client), any other uploads.
    FileRequest(OBID const &target, int direction, int mode);
    ~FileRequest() override;

    ServerConnection *connection() override;
    void marshal(ORB_ostream &out) override;
    // A result of 0 is followed by the data socket's address; another
    // result ends the inner record as far as the client cares.
    void unmarshal(ORB_istream &in) override;
    // The common report, then for status 0 and 1 120051 with the
    // direction word and the target's text.
    void reportError(int status) override;

    int accepted() const { return accepted_; }
    // The data socket from an accepting reply, or Addr::any.
    Addr const &dataAddress() const;
    OBID const &target() const { return target_; }
    int direction() const { return direction_; }
    int mode() const { return mode_; }

private:
    int method() const { return direction_ == DOWNLOAD ? DOWNLOAD_METHOD : UPLOAD_METHOD; }

    OBID target_;
    int32_t direction_;
    int32_t mode_;
    int32_t accepted_;
    std::unique_ptr<AddrDescriptor> address_;  // null until accepted
    MemRecStream inner_;
};

// A request to a server named by its server name. The body is the kind and
// one counted block of the arguments; the target is made up only to find
// the connection. Without a known server it has no connection and writes
// no body.
class NameServiceRequest : public AbstractRequest {
public:
    // The class name serves messages only; the arguments are borrowed.
    NameServiceRequest(String const &serverName, String const &className, ORB_Args &args);
    ~NameServiceRequest() override;

    ServerConnection *connection() override;
    void marshal(ORB_ostream &out) override;
    void unmarshal(ORB_istream &in) override;
    // The common report naming its own server, then for status 0 and 1
    // 120049 with the class name.
    void reportError(int status) override;

    int known() const { return known_; }
    OBID const &target() const { return target_; }
    String const &host() const { return server_.host; }

private:
    String serverName_;
    String className_;
    ORB_Args *args_;  // borrowed
    int32_t known_;
    RequestServer server_;
    OBID target_;
    MemRecStream inner_;
};

// The one road from a request to its server connection. A target whose
// proxy is known to be deleted on the server is not called at all: ERROR
// 120062 and ERROR 120015 with its text, and null. Otherwise the router's
// connection (the target's implementation picks or makes it), or null.
ServerConnection *findServerConnection(OBID const &target, uint32_t method, String const &host);
