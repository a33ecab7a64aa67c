#pragma once

// What the model's tests against the repository test server share: the
// server with a client carried to it by the real request queue over TCP,
// identities in both forms, and images written with the tests' own XDR.

#include "model/model.h"
#include "orb/obid.h"
#include "orb/objcache.h"
#include "orb/proxy.h"
#include "orb/registry.h"
#include "tests/model/kinds.h"
#include "tests/orb/loopconn.h"
#include "tests/support/handler.h"
#include "tests/support/repopeer.h"
#include "tests/support/xdrbytes.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace repo {

uint32_t const REPOSITORY = 0x00070001u;  // the implementation word of the repository server

// A new identity of the class on the test server; serials never repeat in
// one process, so no test meets a proxy another one left behind.
inline peer::WireObid fresh(char const *className) {
    static uint32_t serial = 0;
    peer::WireObid w;
    w.serial = 0x00330000u + ++serial;
    w.host = 0x7f000001u;
    w.time = 0x5f500000u;
    w.className = className;
    w.implementation = REPOSITORY;
    return w;
}

inline OBID obid(peer::WireObid const &w) {
    return OBID(w.serial, w.host, w.time, w.className.c_str(), w.implementation, w.extra);
}

// The root's section: the object's name and its corporate, a bare identity.
inline peer::Section rootSection(char const *name, peer::WireObid const &corporate = peer::WireObid()) {
    return {"RepositoryObject", xdrText(name) + corporate.bytes()};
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

// The repository server and a client that reaches it.
class RepoTest : public HandlerTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.ok()); }

    // A stored test object and a handle on it, not loaded yet.
    Kinds stored(peer::WireObid const &w, KindsFields const &f = KindsFields()) {
        server.put(w, kindsImage(w.className.c_str(), f));
        return Kinds(obid(w));
    }
    // The one call of the class and index the server has seen since the
    // count given; fails the test when there is not exactly one more.
    peer::OrbRequest lastCall(size_t before) {
        std::vector<peer::OrbRequest> all = server.calls();
        EXPECT_EQ(before + 1, all.size());
        return all.empty() ? peer::OrbRequest() : all.back();
    }

    peer::RepoPeer server;
    LoopbackRouter router{server.orb(), loopServer(REPOSITORY, "repository", "tcp")};
};

}  // namespace repo
