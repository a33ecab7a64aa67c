#pragma once

// What the tests of the property, controlled, security, link and version
// classes and of the levels above them share: the repository test server
// with a client carried to it over TCP, identities in both forms, the base
// sections of an image written with the tests' own XDR, and one runner for
// a table of calls.

#include "model/model.h"
#include "orb/memrec.h"
#include "orb/obid.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "tests/orb/loopconn.h"
#include "tests/orb/wire.h"
#include "tests/support/handler.h"
#include "tests/support/repopeer.h"
#include "tests/support/xdrbytes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace m13 {

using peer::Section;
using peer::WireObid;

uint32_t const REPOSITORY = 0x00070001u;

// A new identity of the class; serials never repeat in one process, so no
// test meets a proxy another one left behind.
inline WireObid fresh(char const *className) {
    static uint32_t serial = 0;
    WireObid w;
    w.serial = 0x00130000u + ++serial;
    w.host = 0x7f000001u;
    w.time = 0x5f600000u;
    w.className = className;
    w.implementation = REPOSITORY;
    return w;
}

inline OBID obid(WireObid const &w) {
    return OBID(w.serial, w.host, w.time, w.className.c_str(), w.implementation, w.extra);
}

inline Bytes ids(std::vector<WireObid> const &list) { return peer::bareHandles(list); }

// The sections every class below the root begins with.
inline Section rootSection(char const *name, WireObid const &corporate = WireObid()) {
    return {"RepositoryObject", xdrText(name) + corporate.bytes()};
}
inline std::vector<Section> propertyChain(char const *name, WireObid const &corporate = WireObid()) {
    return {rootSection(name, corporate), {"PropertyObject", {}}};
}
// Controlled: an access map, an int, a security level.
inline std::vector<Section> controlledChain(char const *name, uint32_t map = 0, int32_t flags = 0,
                                            WireObid const &level = WireObid()) {
    std::vector<Section> s = propertyChain(name);
    s.push_back({"Controlled", words({map}) + xdrInt(flags) + level.bytes()});
    return s;
}
inline std::vector<Section> objectChain(char const *name, uint32_t map = 0, int32_t flags = 0,
                                        WireObid const &level = WireObid()) {
    std::vector<Section> s = controlledChain(name, map, flags, level);
    s.push_back({"ControlledObject", {}});
    return s;
}
// ControlledList: an int, its owner, its elements.
inline std::vector<Section> listChain(char const *name, int32_t kind = 0, WireObid const &owner = WireObid(),
                                      std::vector<WireObid> const &elements = {}) {
    std::vector<Section> s = objectChain(name);
    s.push_back({"ControlledList", xdrInt(kind) + owner.bytes() + ids(elements)});
    return s;
}
inline std::vector<Section> operator+(std::vector<Section> a, std::vector<Section> const &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The image of a proxy, unpacked straight from bytes; answers whether
// the image stayed good.
inline bool unpackInto(ORB_proxy &proxy, std::vector<Section> const &sections) {
    std::vector<std::pair<std::string, Bytes>> parts;
    for (Section const &s : sections)
        parts.emplace_back(s.className, s.fields);
    DecodeStream in(peer::packedImage(parts));
    PackedObject image(PackedObject::DECODE);
    in >> image;
    proxy._unpackObject(image);
    return image.good();
}

// One remote call of a table: what goes out (class, index, target,
// argument bytes) and what the server answers; call makes it through a
// handle and checks what it returned.
struct Call {
    char const *name;
    char const *className;
    uint32_t method;
    WireObid target;
    Bytes arguments;
    Bytes reply;
    std::function<void()> call;
};

class RepoTest : public HandlerTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.ok()); }

    // Each call goes out once, exactly as its row says, and comes back
    // without a message.
    void runCalls(std::vector<Call> const &calls) {
        for (Call const &c : calls) {
            SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.method) + " " + c.name);
            handler().clear();
            Bytes const reply = c.reply;
            server.on(c.className, c.method, [reply](peer::OrbRequest const &) { return reply; });
            size_t const before = server.calls().size();
            c.call();
            std::vector<peer::OrbRequest> const all = server.calls();
            ASSERT_EQ(before + 1, all.size());
            peer::OrbRequest const &r = all.back();
            EXPECT_TRUE(r.decoded);
            EXPECT_EQ(c.className, r.className);
            EXPECT_EQ(c.method, r.method);
            EXPECT_EQ(c.target, r.target);
            EXPECT_EQ(c.arguments, r.argumentData());
            EXPECT_EQ(std::vector<int>(), numbers());
        }
    }

    // Each call goes out under the class and index given, to the target.
    struct Route {
        char const *name;
        std::function<void()> call;
        char const *className;
        uint32_t method;
        WireObid target;
    };
    void runRoutes(std::vector<Route> const &routes) {
        for (Route const &r : routes) {
            SCOPED_TRACE(r.name);
            size_t const before = server.calls().size();
            r.call();
            std::vector<peer::OrbRequest> const all = server.calls();
            ASSERT_EQ(before + 1, all.size());
            EXPECT_EQ(r.className, all.back().className);
            EXPECT_EQ(r.method, all.back().method);
            EXPECT_EQ(r.target, all.back().target);
        }
    }

    // Each check fails its call, with no server to reach and with the
    // server refusing it, and sees the failure value.
    void runFailures(std::vector<std::pair<char const *, std::function<void()>>> const &checks) {
        peer::Action refused = peer::Action::accept(Bytes());
        refused.messages = {{3, 112001, "refused by the server"}};
        for (bool reachable : {false, true}) {
            SCOPED_TRACE(reachable ? "refused" : "no server");
            LoopbackRouter unreachable(server.orb(), loopServer(REPOSITORY, "repository", "tcp"));
            unreachable.limit = 0;
            std::unique_ptr<LoopbackRouter> reach;
            if (reachable)
                reach.reset(new LoopbackRouter(server.orb(), loopServer(REPOSITORY, "repository", "tcp")));
            for (auto const &c : checks) {
                SCOPED_TRACE(c.first);
                handler().clear();
                if (reachable)
                    server.orb().script({refused});
                c.second();
                EXPECT_LT(0, messageCount());
            }
        }
    }

    // A handle parameter that must not be nil stops the call before it is
    // sent: 120038 naming the parameter; the check sees the failure value.
    void runNilRefusals(std::vector<std::pair<char const *, std::function<void()>>> const &checks) {
        for (auto const &c : checks) {
            SCOPED_TRACE(c.first);
            handler().clear();
            size_t const before = server.orb().requests().size();
            c.second();
            ASSERT_LE(1, messageCount());
            EXPECT_EQ(ORB_MSG_NIL_ARGUMENT, numbers()[0]);
            EXPECT_NE(std::string::npos,
                      std::string(messageText(0).chars()).find(std::string("'") + c.first + "'"));
            EXPECT_EQ(before, server.orb().requests().size());
        }
    }

    peer::RepoPeer server;
    LoopbackRouter router{server.orb(), loopServer(REPOSITORY, "repository", "tcp")};
};

}  // namespace m13
