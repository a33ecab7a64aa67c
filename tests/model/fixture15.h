#pragma once

// What the tests of the system contents' classes share: the repository
// test server with a client carried to it over TCP, identities in both
// forms, the base sections of the packed images written with the tests'
// own XDR, and one runner for tables of remote calls.

#include "model/model.h"
#include "orb/obid.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "orb/registry.h"
#include "tests/orb/loopconn.h"
#include "tests/support/handler.h"
#include "tests/support/repopeer.h"
#include "tests/support/xdrbytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace sys15 {

using peer::Section;
using peer::WireObid;
using ::operator+;  // the bytes' own, beside the sections' below

uint32_t const REPOSITORY = 0x00070001u;

// A new identity of the class; serials never repeat in one process, so no
// test meets a proxy that another one left behind.
inline WireObid fresh(char const *className) {
    static uint32_t serial = 0;
    WireObid w;
    w.serial = 0x00150000u + ++serial;
    w.host = 0x7f000001u;
    w.time = 0x5f600000u;
    w.className = className;
    w.implementation = REPOSITORY;
    return w;
}

inline OBID obid(WireObid const &w) {
    return OBID(w.serial, w.host, w.time, w.className.c_str(), w.implementation, w.extra);
}

// An object in both forms: its identity as the server sees it and a
// handle on it (not loaded).
template <class Handle>
struct Obj {
    WireObid w;
    Handle h;
    Bytes id() const { return w.bytes(); }
};
template <class Handle>
Obj<Handle> obj(char const *cls) {
    WireObid w = fresh(cls);
    return {w, Handle(obid(w))};
}

// What a stub answered, reduced to what the tables compare.
struct Got {
    long number = 0;
    std::string text;
    std::vector<OBID> ids;  // a handle: its identity (none when empty); a sequence: each element's
};

template <class V>
Got I(V value) {
    Got g;
    g.number = static_cast<long>(value);
    return g;
}
inline Got T(String const &value) {
    Got g;
    g.text = value.chars();
    return g;
}
template <class Handle>
Got H(Handle const &h) {
    Got g;
    if (!h.isNil())
        g.ids.push_back(h->identity());
    return g;
}
template <class Handle>
Got Q(ORB_Sequence<Handle> const &s) {
    Got g;
    for (int i = 0; i < s.length(); ++i)
        g.ids.push_back(s[i].isNil() ? OBID() : s[i]->identity());
    return g;
}

// A handle's identity, nil for an empty handle.
template <class Handle>
OBID idOf(Handle const &h) {
    return h.isNil() ? OBID() : h->identity();
}
// The identities of a sequence of handles, in order.
template <class Handle>
std::vector<OBID> idsOf(ORB_Sequence<Handle> const &s) {
    return Q(s).ids;
}
inline std::vector<OBID> obids(std::vector<WireObid> const &ws) {
    std::vector<OBID> ids;
    for (WireObid const &w : ws)
        ids.push_back(obid(w));
    return ids;
}

// The result kinds of the tables: the reply the server sends for each, and
// the failure value the stub must answer when the call fails.
enum Kind { INT, STR, HND, SEQ, SCOPE };

// One remote method: the class that declares it, its index and signature
// as the wire and the descriptor carry them, the result kind (and the class
// of a handle or sequence result), the arguments the server must receive,
// and the call through a handle.
struct Row {
    char const *cls;
    uint32_t index;
    char const *signature;
    Kind kind;
    char const *resultCls;
    Bytes arguments;
    std::function<Got()> call;
};

// Texts, ints, paths and sequences of texts as they travel.
inline Bytes S(char const *text) { return xdrText(text); }
inline Bytes N(int32_t value) { return xdrInt(value); }
inline Bytes texts(std::vector<std::string> const &list) {
    std::vector<Bytes> elements;
    for (std::string const &t : list)
        elements.push_back(xdrText(t));
    return peer::xdrSequence(elements);
}

// The sections of the bases, with the fields their descriptions give.
inline Bytes none() { return Bytes(); }
inline Section sec(char const *cls, Bytes fields = Bytes()) { return {cls, std::move(fields)}; }
inline std::vector<Section> controlledChain(char const *name, WireObid const &level = WireObid()) {
    return {sec("RepositoryObject", xdrText(name) + WireObid().bytes()), sec("PropertyObject"),
            sec("Controlled", words({0x15u}) + xdrInt(3) + level.bytes()), sec("ControlledObject")};
}
inline std::vector<Section> operator+(std::vector<Section> a, std::vector<Section> const &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline std::vector<Section> rootChain(char const *name) {
    return {sec("RepositoryObject", xdrText(name) + WireObid().bytes())};
}
inline Section listSection(WireObid const &owner = WireObid()) {
    return sec("ControlledList", xdrInt(2) + owner.bytes() + peer::bareHandles({}));
}
inline Section versionSection(WireObid const &versionable = WireObid()) {
    return sec("Version", xdrText("1.2") + xdrText("label") + xdrInt(1) + xdrText("comment") +
                              peer::xdrDate(100) + peer::xdrDate(200) + peer::xdrDate(300) +
                              versionable.bytes() + WireObid().bytes() + WireObid().bytes());
}

// Identities that the images below hold as their handles.
struct Refs {
    WireObid project = fresh("Project"), system = fresh("System"), item = fresh("Item"), item2 = fresh("Item");
    WireObid fileVersions = fresh("FileVersionList"), config = fresh("Config"), phase = fresh("Phase");
    WireObid version = fresh("FileVersion"), file = fresh("File"), file2 = fresh("File");
    WireObid diagram = fresh("Diagram"), component = fresh("Component"), label = fresh("CompLabel");
    WireObid itemRef = fresh("CompItemRef"), systemVersion = fresh("SystemVersion");
    WireObid link = fresh("ExternalLink"), link2 = fresh("ExternalLink"), group = fresh("Group");
    WireObid groupVersions = fresh("GroupVersionList"), groupVersion = fresh("GroupVersion");
    WireObid versionList = fresh("VersionList"), versionable = fresh("Versionable");
    WireObid corporateGroup = fresh("CorporateGroup"), corporateGroupVersion = fresh("CorporateGroupVersion");
    WireObid savedGroup = fresh("SavedGroup"), savedGroupVersion = fresh("SavedGroupVersion"), user = fresh("User");
    WireObid fileLinks = fresh("SystemFileLinkList"), fileRefs = fresh("SystemFileReferenceList");
    WireObid externalLinks = fresh("ExternalLinkList"), groupLinks = fresh("SystemGroupLinkList");
    WireObid corporateLinks = fresh("SystemCorporateLinkList"), propertyRefs = fresh("PropertyReferenceList");
    WireObid systemVersion2 = fresh("SystemVersion"), systemVersions = fresh("SystemVersionList");
    WireObid fileList = fresh("FileList"), groupList = fresh("GroupList"), configVersion = fresh("ConfigVersion");
    WireObid customLevel = fresh("CustomLevel"), customFiles = fresh("CustomFileList");
    WireObid levelLinks = fresh("LevelCustomFileLinkList"), system2 = fresh("System");
    WireObid fileLink = fresh("SystemFileLink"), groupLink = fresh("SystemGroupLink");
    WireObid corporateLink = fresh("SystemCorporateLink"), fileRef = fresh("SystemFileReference");
};

// A class's packed image as the server stores it, and the checks of the
// accessors on the object's identity.
struct Image {
    char const *cls;
    std::vector<Section> sections;
    std::function<void(OBID const &)> check;
};

// A call made through a base's handle on a derived object: the class and
// index it must go out under, the object, and the arguments.
struct BaseCall {
    char const *cls;
    uint32_t index;
    WireObid target;
    Bytes arguments;
    std::function<void()> call;
};

class SystemsTest : public HandlerTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.ok()); }

    // A new object of the class that the calls of a table go to, not loaded.
    template <class Handle>
    Obj<Handle> target(char const *cls) {
        Obj<Handle> o = obj<Handle>(cls);
        targets.push_back(o.w);
        return o;
    }
    // The target of the class made last by make().
    WireObid const *targetOf(char const *cls) const {
        for (auto at = targets.rbegin(); at != targets.rend(); ++at)
            if (at->className == cls)
                return &*at;
        return nullptr;
    }

    // Every row once answered and once refused: the request that goes out
    // (class, index, target, arguments), the result decoded, and the
    // failure value of the kind.
    void run(std::vector<Row> const &rows) {
        for (Row const &r : rows) {
            SCOPED_TRACE(std::string(r.cls) + " " + std::to_string(r.index) + " " + r.signature);
            BindingDef const *node = ORB_findClass(String(r.cls));
            ASSERT_NE(nullptr, node);
            ORB_ClassDescriptor const &d = node->descriptor();
            ASSERT_LT(r.index, static_cast<uint32_t>(d.methodCount));
            EXPECT_STREQ(r.signature, d.methods[r.index].signature);

            std::vector<WireObid> results;
            if (r.kind == HND)
                results = {fresh(r.resultCls)};
            if (r.kind == SEQ)
                results = {fresh(r.resultCls), fresh(r.resultCls)};
            server.on(r.cls, r.index, [this, kind = r.kind, results](peer::OrbRequest const &) {
                switch (kind) {
                case INT: return xdrInt(42);
                case SCOPE: return xdrInt(3);
                case STR: return xdrText("answer");
                case HND: return server.handle(results[0], false);
                case SEQ: return server.handles(results, false);
                }
                return Bytes();
            });
            handler().clear();
            size_t const before = server.calls().size();
            Got const g = r.call();
            std::vector<peer::OrbRequest> const calls = server.calls();
            ASSERT_EQ(before + 1, calls.size());
            peer::OrbRequest const &sent = calls.back();
            EXPECT_TRUE(sent.decoded);
            EXPECT_EQ(r.cls, sent.className);
            EXPECT_EQ(r.index, sent.method);
            WireObid const *target = targetOf(r.cls);
            EXPECT_TRUE(target && *target == sent.target) << sent.target.className;
            EXPECT_EQ(r.arguments, sent.argumentData());
            EXPECT_EQ(0, messageCount());
            std::vector<OBID> expected;
            for (WireObid const &w : results)
                expected.push_back(obid(w));
            switch (r.kind) {
            case INT: EXPECT_EQ(42, g.number); break;
            case SCOPE: EXPECT_EQ(3, g.number); break;
            case STR: EXPECT_EQ("answer", g.text); break;
            case HND:
            case SEQ: EXPECT_EQ(expected, g.ids); break;
            }

            // Refused by the server: a message, no results.
            peer::Action refused = peer::Action::accept(Bytes());
            refused.messages = {{ERROR, 112001, "refused by the server"}};
            server.orb().script({refused});
            handler().clear();
            Got const f = r.call();
            EXPECT_LT(0, messageCount());
            switch (r.kind) {
            case INT: EXPECT_EQ(-1, f.number); break;
            case SCOPE: EXPECT_EQ(0, f.number); break;
            case STR: EXPECT_EQ("", f.text); break;
            case HND:
            case SEQ: EXPECT_TRUE(f.ids.empty()); break;
            }
        }
    }

    // Each image loaded by its checks with one fetch and no message; the
    // root's name shows that the chain of base sections was read through.
    // The same image without the class's own section leaves the proxy
    // unloaded with 120025.
    void runImages(std::vector<Image> const &images) {
        for (Image const &image : images) {
            SCOPED_TRACE(image.cls);
            handler().clear();
            WireObid const w = fresh(image.cls);
            server.put(w, image.sections);
            RepositoryObject root(obid(w));  // holds the proxy the checks load
            image.check(obid(w));
            EXPECT_EQ(0, messageCount());
            EXPECT_EQ(1u, server.fetches(w));
            EXPECT_EQ(ORB_proxy::LOADED, root->loadState());
            XdrReader name(image.sections.front().fields);
            EXPECT_EQ(name.text(), std::string(root->objectName().chars()));

            // Without its own section the image loads nothing.
            handler().clear();
            WireObid const cut = fresh(image.cls);
            server.put(cut, std::vector<Section>(image.sections.begin(), image.sections.end() - 1));
            RepositoryObject unloaded(obid(cut));
            unloaded->objectName();
            EXPECT_NE(ORB_proxy::LOADED, unloaded->loadState());
            EXPECT_TRUE(hasMessage(ORB_MSG_PACKED_IMAGE));
        }
    }

    void runThrough(std::vector<BaseCall> const &rows) {
        for (BaseCall const &r : rows) {
            SCOPED_TRACE(r.target.className + " as " + r.cls + " " + std::to_string(r.index));
            size_t const before = server.calls().size();
            r.call();
            peer::OrbRequest const sent = lastCall(before);
            EXPECT_EQ(r.cls, sent.className);
            EXPECT_EQ(r.index, sent.method);
            EXPECT_EQ(r.target, sent.target);
            EXPECT_EQ(r.arguments, sent.argumentData());
        }
    }

    // Hand-written operations that took a remote method's slot: with no
    // client layer installed they report 120071 and send nothing, so the
    // base's stub in that slot is not what runs.
    void runHandWritten(std::vector<std::pair<char const *, std::function<void()>>> const &rows) {
        for (auto const &r : rows) {
            SCOPED_TRACE(r.first);
            handler().clear();
            size_t const before = server.orb().requests().size();
            r.second();
            EXPECT_TRUE(hasMessage(ORB_MSG_NOT_AVAILABLE));
            EXPECT_EQ(before, server.orb().requests().size());
        }
    }

    // A nil handle where the parameter must not be nil: 120038 naming the
    // parameter, nothing sent, and the failure value of the result kind.
    void runNil(std::vector<std::tuple<char const *, Kind, std::function<Got()>>> const &rows) {
        for (auto const &r : rows) {
            char const *parameter = std::get<0>(r);
            SCOPED_TRACE(parameter);
            handler().clear();
            size_t const before = server.orb().requests().size();
            Got const g = std::get<2>(r)();
            EXPECT_EQ(before, server.orb().requests().size());
            ASSERT_LE(1, messageCount());
            EXPECT_EQ(ORB_MSG_NIL_ARGUMENT, numbers()[0]);
            EXPECT_NE(std::string::npos, std::string(messageText(0).chars()).find(std::string("'") + parameter + "'"))
                << messageText(0).chars();
            switch (std::get<1>(r)) {
            case INT: EXPECT_EQ(-1, g.number); break;
            case SCOPE: EXPECT_EQ(0, g.number); break;
            case STR: EXPECT_EQ("", g.text); break;
            case HND:
            case SEQ: EXPECT_TRUE(g.ids.empty()); break;
            }
        }
    }

    // The one request since the count given, or a default one.
    peer::OrbRequest lastCall(size_t before) {
        std::vector<peer::OrbRequest> all = server.calls();
        EXPECT_EQ(before + 1, all.size());
        return all.size() == before + 1 ? all.back() : peer::OrbRequest();
    }

    std::vector<WireObid> targets;
    peer::RepoPeer server;
    LoopbackRouter router{server.orb(), loopServer(REPOSITORY, "repository", "tcp")};
};

}  // namespace sys15
