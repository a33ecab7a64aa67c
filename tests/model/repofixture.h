#pragma once

// What the model's tests against the repository test server share: the
// server with a client carried to it by the real request queue over TCP,
// identities in both forms, the base sections of images written with the
// tests' own XDR, and the runners of tables of calls: the request each
// sends, what a failed call answers, and the nil handles refused before
// anything is sent.

#include "model/model.h"
#include "orb/obid.h"
#include "orb/memrec.h"
#include "orb/objcache.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "orb/registry.h"
#include "tests/model/kinds.h"
#include "tests/support/handler.h"
#include "tests/support/loopconn.h"
#include "tests/support/repoids.h"
#include "tests/support/repopeer.h"
#include "tests/support/wire.h"
#include "tests/support/xdrbytes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace repo {

using peer::Section;
using peer::WireObid;
using ::operator+;  // the bytes' own, beside the sections' below

using peer::REPOSITORY;

// A new identity of the class on the test server.
inline peer::WireObid fresh(char const *className) { return peer::freshObject(className); }

inline OBID obid(peer::WireObid const &w) {
    return OBID(w.serial, w.host, w.time, w.className.c_str(), w.implementation, w.extra);
}

// An enumerator from its number, as the tables pass them.
template <class E>
E as(int value) {
    return static_cast<E>(value);
}

// A handle's identity, nil for an empty handle.
template <class Handle>
OBID idOf(Handle const &h) {
    return h.isNil() ? OBID() : h->identity();
}

// Handles as a request sends them and an image holds them.
inline Bytes ids(std::vector<WireObid> const &list) { return peer::bareHandles(list); }

// A sequence of texts as it travels, and as a call takes it.
inline Bytes texts(std::vector<std::string> const &list) {
    std::vector<Bytes> elements;
    for (std::string const &t : list)
        elements.push_back(xdrText(t));
    return peer::xdrSequence(elements);
}
inline ORB_Sequence<String> textsOf(std::vector<std::string> const &list) {
    ORB_Sequence<String> s;
    for (std::string const &t : list)
        s.add(String(t.c_str()));
    return s;
}

// The sections of a base followed by more.
inline std::vector<Section> with(std::vector<Section> a, std::vector<Section> const &more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
}
inline std::vector<Section> operator+(std::vector<Section> a, std::vector<Section> const &b) {
    return with(std::move(a), b);
}

// The root's section: the object's name and its corporate, a bare identity.
inline peer::Section rootSection(char const *name, peer::WireObid const &corporate = peer::WireObid()) {
    return {"RepositoryObject", xdrText(name) + corporate.bytes()};
}

// The sections every class below the root begins with; the controlled
// part is an access map, an int and a security level.
inline std::vector<Section> propertyChain(char const *name, WireObid const &corporate = WireObid()) {
    return {rootSection(name, corporate), {"PropertyObject", {}}};
}
inline Section controlledSection(uint32_t map, int32_t flags, WireObid const &level) {
    return {"Controlled", words({map}) + xdrInt(flags) + level.bytes()};
}
inline std::vector<Section> controlledChain(char const *name, uint32_t map = 0, int32_t flags = 0,
                                            WireObid const &level = WireObid(),
                                            WireObid const &corporate = WireObid()) {
    return propertyChain(name, corporate) + std::vector<Section>{controlledSection(map, flags, level)};
}
inline std::vector<Section> objectChain(char const *name, uint32_t map = 0, int32_t flags = 0,
                                        WireObid const &level = WireObid(), WireObid const &corporate = WireObid()) {
    return controlledChain(name, map, flags, level, corporate) + std::vector<Section>{{"ControlledObject", {}}};
}
// ControlledList: an int, its owner, its elements.
inline Section listSection(int32_t kind, WireObid const &owner, std::vector<WireObid> const &elements) {
    return {"ControlledList", xdrInt(kind) + owner.bytes() + ids(elements)};
}
inline std::vector<Section> listChain(char const *name, int32_t kind = 0, WireObid const &owner = WireObid(),
                                      std::vector<WireObid> const &elements = {}) {
    return objectChain(name) + std::vector<Section>{listSection(kind, owner, elements)};
}
// A version numbered "1.2", made at 100, changed at 200, frozen at 300.
inline Bytes versionFields(int32_t status, WireObid const &versionable, WireObid const &author,
                           WireObid const &predecessor) {
    return xdrText("1.2") + xdrText("label") + xdrInt(status) + xdrText("comment") + peer::xdrDate(100) +
           peer::xdrDate(200) + peer::xdrDate(300) + versionable.bytes() + author.bytes() + predecessor.bytes();
}

// The image of a proxy, unpacked straight from bytes; answers whether
// the image stayed good.
inline bool unpackInto(ORB_proxy &proxy, std::vector<Section> const &sections) {
    DecodeStream in(peer::packedImage(sections));
    PackedObject image(PackedObject::DECODE);
    in >> image;
    proxy._unpackObject(image);
    return image.good();
}

// A corporate's image in the client's reading order: the chain up to the
// shared controlled part once, then each level base and its own section.
// Handles other than the corporate's own are nil; texts are empty but for
// the name, locations ".".
inline std::vector<peer::Section> corporateImage(char const *name, peer::WireObid const &self) {
    peer::WireObid const nil;
    Bytes const empty = xdrText("");
    Bytes const here = xdrText(".");
    return {rootSection(name, self),
            {"PropertyObject", {}},
            {"Controlled", words({0}) + xdrInt(0) + nil.bytes()},
            {"ControlledObject", {}},
            {"CustomLevel", nil.bytes()},
            {"CustomLevelVersion", nil.bytes() + nil.bytes()},
            {"SecurityLevel", nil.bytes()},
            {"Corporate", xdrText(name) + empty + empty + here + empty + empty + empty + here + empty + nil.bytes()}};
}

// The fields of the test class's own section, in unpack order.
struct KindsFields {
    std::string label = "label";
    int32_t count = 0;
    int32_t mode = 0;
    peer::WireObid partner;
    std::vector<peer::WireObid> peers;
    int32_t stamp = 0;
    std::string release;
};

inline peer::Section kindsSection(KindsFields const &f) {
    return {"Kinds", xdrText(f.label) + xdrInt(f.count) + xdrInt(f.mode) + f.partner.bytes() +
                         peer::bareHandles(f.peers) + peer::xdrDate(f.stamp) + xdrText(f.release)};
}

inline std::vector<peer::Section> kindsImage(char const *name, KindsFields const &f = KindsFields(),
                                             peer::WireObid const &corporate = peer::WireObid()) {
    return {rootSection(name, corporate), kindsSection(f)};
}

// The root's cached name through any handle, in one place.
template <class Handle>
String nameOf(Handle const &object) {
    return object->objectName();
}

// Whether a proxy for the identity is in the ORB's table.
inline bool inTable(peer::WireObid const &w) { return ORB_proxyTable().find(obid(w)) != nullptr; }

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

// A class's packed image as the server stores it, and the checks of the
// accessors on the object's identity.
struct Image {
    char const *cls;
    std::vector<Section> sections;
    std::function<void(OBID const &)> check;
};

// A call and a label, for the runners that judge every call alike.
using Check = std::pair<char const *, std::function<void()>>;

// What the server answers to refuse a call: a message of the severity
// and no results.
inline peer::Action refusal(int severity = ERROR) {
    peer::Action refused = peer::Action::accept(Bytes());
    refused.messages = {{severity, 112001, "refused by the server"}};
    return refused;
}

// The repository server and a client that reaches it.
class RepoTest : public HandlerTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.ok()); }

    // The one request since the count given went out under the class and
    // index to the target, with the argument bytes when they are given.
    void expectSent(size_t before, char const *className, uint32_t method, WireObid const &target,
                    Bytes const *arguments = nullptr) {
        std::vector<peer::OrbRequest> const all = server.calls();
        ASSERT_EQ(before + 1, all.size());
        peer::OrbRequest const &r = all.back();
        EXPECT_EQ(className, r.className);
        EXPECT_EQ(method, r.method);
        EXPECT_EQ(target, r.target);
        if (arguments != nullptr) {
            EXPECT_TRUE(r.decoded);
            EXPECT_EQ(*arguments, r.argumentData());
        }
    }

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
            expectSent(before, c.className, c.method, c.target, &c.arguments);
            EXPECT_EQ(std::vector<int>(), numbers());
        }
    }

    // Each call, made through a base's handle on a derived object, goes
    // out under the class and index given, to the target, with the
    // argument bytes when they are given.
    struct Through {
        char const *name;
        std::function<void()> call;
        WireObid target;
        char const *cls;
        uint32_t method;
        std::optional<Bytes> arguments = std::nullopt;
    };
    void runThrough(std::vector<Through> const &calls) {
        for (Through const &c : calls) {
            SCOPED_TRACE(std::string(c.name) + " (" + c.target.className + " as " + c.cls + " " +
                         std::to_string(c.method) + ")");
            size_t const before = server.calls().size();
            c.call();
            expectSent(before, c.cls, c.method, c.target, c.arguments ? &*c.arguments : nullptr);
        }
    }

    // Each image, stored under a new identity, loaded by its checks with
    // one fetch and no message.
    void loadImages(std::vector<Image> const &images) {
        for (Image const &image : images) {
            SCOPED_TRACE(image.cls);
            handler().clear();
            WireObid const w = fresh(image.cls);
            server.put(w, image.sections);
            image.check(obid(w));
            EXPECT_EQ(1u, server.fetches(w));
            EXPECT_EQ(0, messageCount());
        }
    }

    // Each check with no server to reach, then with the server refusing
    // every call (a message of the severity and no results): the check
    // asserts the failure value, and a message must be on the handler.
    void underFailures(std::vector<Check> const &checks, int severity = ERROR) {
        for (bool reachable : {false, true}) {
            SCOPED_TRACE(reachable ? "refused" : "no server");
            LoopbackRouter unreachable(server.orb(), loopServer(REPOSITORY, "repository", "tcp"));
            unreachable.limit = 0;
            std::unique_ptr<LoopbackRouter> reach;
            if (reachable)
                reach.reset(new LoopbackRouter(server.orb(), loopServer(REPOSITORY, "repository", "tcp")));
            for (Check const &c : checks) {
                SCOPED_TRACE(c.first);
                handler().clear();
                if (reachable)
                    server.orb().script({refusal(severity)});
                c.second();
                EXPECT_LT(0, messageCount());
            }
        }
    }

    // A handle parameter that must not be nil stops the call before it is
    // sent: 120038 naming the parameter first; the call sees the failure
    // value.
    void expectRefusedNil(char const *what, std::function<void()> const &call, char const *parameter) {
        SCOPED_TRACE(what);
        handler().clear();
        size_t const before = server.orb().requests().size();
        call();
        EXPECT_EQ(before, server.orb().requests().size());
        ASSERT_LE(1, messageCount());
        EXPECT_EQ(ORB_MSG_NIL_ARGUMENT, numbers()[0]);
        EXPECT_NE(std::string::npos, std::string(messageText(0).chars()).find(std::string("'") + parameter + "'"))
            << messageText(0).chars();
    }
    // A call with a nil handle for the parameter, and its label when the
    // parameter's name alone does not tell the rows apart.
    struct Nil {
        char const *parameter;
        std::function<void()> call;
        char const *name = nullptr;
    };
    void runRefusedNils(std::vector<Nil> const &cases) {
        for (Nil const &c : cases)
            expectRefusedNil(c.name != nullptr ? c.name : c.parameter, c.call, c.parameter);
    }

    // A hand-written half without the client layer: 120071 naming it, and
    // nothing sent, also where it took a remote method's slot (so the
    // base's stub in that slot is not what runs).
    void expectNotAvailable(char const *operation, std::function<void()> const &call) {
        SCOPED_TRACE(operation);
        handler().clear();
        size_t const before = server.orb().requests().size();
        call();
        ASSERT_EQ(std::vector<int>{ORB_MSG_NOT_AVAILABLE}, numbers());
        EXPECT_NE(std::string::npos, std::string(messageText(0).chars()).find(operation));
        EXPECT_EQ(before, server.orb().requests().size());
    }
    void runNotAvailable(std::vector<Check> const &cases) {
        for (Check const &c : cases)
            expectNotAvailable(c.first, c.second);
    }

    // A stored test object and a handle on it, not loaded yet.
    Kinds stored(peer::WireObid const &w, KindsFields const &f = KindsFields()) {
        server.put(w, kindsImage(w.className.c_str(), f));
        return Kinds(obid(w));
    }
    // The one call the server has seen since the count given; fails the
    // test, and answers a default request, when there is not exactly one
    // more.
    peer::OrbRequest lastCall(size_t before) {
        std::vector<peer::OrbRequest> all = server.calls();
        EXPECT_EQ(before + 1, all.size());
        return all.size() == before + 1 ? all.back() : peer::OrbRequest();
    }

    peer::RepoPeer server;
    LoopbackRouter router{server.orb(), loopServer(REPOSITORY, "repository", "tcp")};
};

}  // namespace repo
