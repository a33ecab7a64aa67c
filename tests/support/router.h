#pragma once

#include "orb/obid.h"
#include "orb/request.h"
#include "tests/support/wire.h"
#include "tests/support/xdrbytes.h"

#include <functional>
#include <string>
#include <vector>

// The queue and administration as a test scripts them, installed for the
// router's lifetime: deliver runs the given exchange and answers its
// status; without one it asks the request for its connection when
// lookUpConnection is set (as the queue would) and answers status. Every
// connection asked for is noted with describe's text.
class ScriptedRouter : public RequestRouter {
public:
    ScriptedRouter() : previous_(RequestRouter::setInstance(this)) {}
    ~ScriptedRouter() override { RequestRouter::setInstance(previous_); }

    int deliver(AbstractRequest &request, int flags) override {
        flags_ = flags;
        if (exchange)
            return exchange(request);
        if (lookUpConnection)
            request.connection();
        return status;
    }
    ServerConnection *connection(OBID const &target, uint32_t method, String const &host) override {
        asked.push_back(describe(target, method, host));
        return nullptr;
    }
    int serverById(uint32_t id, RequestServer &out) override {
        if (id != server.id)
            return -1;
        out = server;
        return 0;
    }
    int serverByName(String const &name, RequestServer &out) override {
        if (name != server.name)
            return -1;
        out = server;
        return 0;
    }

    std::function<int(AbstractRequest &)> exchange;
    bool lookUpConnection = false;
    int status = AbstractRequest::NO_CONNECTION;
    std::function<std::string(OBID const &, uint32_t, String const &)> describe =
        [](OBID const &target, uint32_t method, String const &host) {
            return std::string(target.asString()) + " " + std::to_string(method) + " " +
                   static_cast<char const *>(host);
        };
    RequestServer server;
    std::vector<std::string> asked;
    int flags_ = -1;

private:
    RequestRouter *previous_;
};

// An identity as it travels: serial, host, time, class name, implementation
// and extra word.
inline Bytes obidBytes(OBID const &id) {
    return words({id.serial(), id.host(), id.time()}) + xdrText(id.className()) + words({id.implem(), id.extra()});
}

// What the request's stream form writes, and the stream's state after it.
inline Bytes encoded(AbstractRequest &request, uint32_t *state = nullptr) {
    EncodeStream out;
    out << request;
    if (state != nullptr)
        *state = out.state();
    return out.bytes();
}
