#pragma once

#include "ipc/addr.h"
#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/implementation.h"
#include "orb/orbmsgs.h"
#include "orb/request.h"
#include "orb/requestqueue.h"
#include "orb/serverconn.h"
#include "orb/udpconn.h"
#include "tests/support/orbpeer.h"

#include <functional>

// A call carried end to end: the real request queue and a real connection
// of the descriptor's protocol to a loopback responder, with just enough of
// an administration around them.

// A server of the id and name on a fixed host, over the protocol.
inline ImpDescriptor loopServer(uint32_t id, char const *name, char const *protocol) {
    ImpDescriptor d;
    d.id = id;
    d.name = name;
    d.host = "localhost";
    d.protocol = protocol;
    d.flags = ImpDescriptor::HOST_FIXED;
    return d;
}

class LoopbackRouter;

// The server's implementation: one connection, made by the router.
class LoopbackImp : public RemoteImp {
public:
    LoopbackImp(ImpDescriptor const &server, LoopbackRouter &router) : RemoteImp(server), router_(router) {}
    void registerProxy(ORB_proxy *) override {}
    inline void connectionClosed(ServerConnection *connection) override;
    ServerConnection *connection(OBID const &, methId_t, String const &) override { return nullptr; }

private:
    LoopbackRouter &router_;
};

// The administration as far as these calls need it: the real queue, and a
// connection to the responder made on first need and again after the
// queue destroyed one; onMade sees each new connection.
class LoopbackRouter : public RequestRouter {
public:
    LoopbackRouter(peer::OrbPeer const &peer, ImpDescriptor const &server,
                   std::function<void(ServerConnection &)> onMade = {})
        : peer_(peer), protocol_(server.protocol), onMade_(std::move(onMade)), imp_(server, *this),
          previous_(RequestRouter::setInstance(this)) {}
    ~LoopbackRouter() override {
        delete connection_;
        RequestRouter::setInstance(previous_);
    }

    int deliver(AbstractRequest &request, int flags) override { return queue_.invoke(&request, flags); }
    ServerConnection *connection(OBID const &, uint32_t, String const &) override {
        if (connection_ == nullptr && limit >= 0 && made_ >= limit) {
            ExceptionHandler::instance()->raise(ERROR, ORB_MSG_UNKNOWN_IMPLEMENTATION);
            return nullptr;
        }
        if (connection_ == nullptr) {
            // As an implementation does: a connection that reported
            // anything while it was made is no use.
            ExceptionHandler *handler = ExceptionHandler::instance();
            unsigned int before = handler->count();
            ServerConnection *made =
                ORB_makeServerConnection(&imp_, protocol_, INET_Addr(peer_.port(), peer_.ip().c_str()));
            if (made == nullptr || handler->count() != before) {
                delete made;
                return nullptr;
            }
            if (onMade_)
                onMade_(*made);
            connection_ = made;
            ++made_;
        }
        return connection_;
    }
    int serverById(uint32_t id, RequestServer &server) override {
        if (id != imp_.id())
            return -1;
        server.id = imp_.id();
        server.name = imp_.name();
        server.host = imp_.host();
        return 0;
    }
    int serverByName(String const &, RequestServer &) override { return -1; }

    void forget(ServerConnection *connection) {
        if (connection == connection_)
            connection_ = nullptr;
    }
    ServerConnection *current() const { return connection_; }
    int made() const { return made_; }

    int limit = -1;  // connections it makes at most (-1: any number)

private:
    peer::OrbPeer const &peer_;
    String protocol_;
    std::function<void(ServerConnection &)> onMade_;
    LoopbackImp imp_;
    RequestQueue queue_;
    ServerConnection *connection_ = nullptr;  // owned; the queue may destroy it
    int made_ = 0;
    RequestRouter *previous_;
};

void LoopbackImp::connectionClosed(ServerConnection *connection) { router_.forget(connection); }

// For a router's onMade: a datagram connection's quiet waits made short, so
// that a resend comes quickly; any other connection stays as made.
inline void quickResends(ServerConnection &made) {
    if (udp_ServerConnection *udp = dynamic_cast<udp_ServerConnection *>(&made))
        udp->setResendInterval(Clock_Time(0, 40000));
}

// resize(640, "wide") answering an int, on the target of the class.
struct ResizeCallOn {
    int width = 640;
    String label{"wide"};
    int result = -7;
    ORB_Arg<int> resultArg{ORB_AbstractArgument::RETURNED};
    ORB_Arg<int> widthArg{ORB_AbstractArgument::SENT};
    ORB_Arg<String> labelArg{ORB_AbstractArgument::SENT};
    ORB_AbstractArgument *list[4] = {&resultArg, &widthArg, &labelArg, nullptr};
    ORB_Args args{list, 0};
    ORB_Request request;

    ResizeCallOn(OBID const &target, ORB_ClassDescriptor const &cls) : request(target, cls, 1, args) {
        resultArg.value = &result;
        widthArg.value = &width;
        labelArg.value = &label;
    }
};
