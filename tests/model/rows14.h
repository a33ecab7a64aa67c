#pragma once

// What the configuration, phase and item tests add to the model's shared
// fixture: method tables with one row per remote method (the class, index
// and signature as the protocol fixes them, the call made through a handle,
// the argument bytes the server must receive and the result the client
// must decode), the controlled-object chain with identities of its own in
// every handle, and the checks of those base parts.

#include "tests/model/repofixture.h"

#include "orb/classdesc.h"
#include "orb/orbmsgs.h"
#include "orb/registry.h"
#include "base/date.h"
#include "base/versionnum.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace rows {

using peer::WireObid;

// The result kinds of the tables; each has its own reply and its own check.
enum Kind { INT, TEXT, HANDLE, LIST, DATE };

// What a stub answered, in one shape for every kind.
struct Got {
    Kind kind = INT;
    int value = 0;
    String text;
    OBID id;
    std::vector<OBID> ids;
    long seconds = 0;
};

inline Got got(int value) {
    Got g;
    g.value = value;
    return g;
}
inline Got got(String const &text) {
    Got g;
    g.kind = TEXT;
    g.text = text;
    return g;
}
inline Got got(Date const &date) {
    Got g;
    g.kind = DATE;
    g.seconds = date.seconds();
    return g;
}
template <class H>
Got got(H const &handle) {
    Got g;
    g.kind = HANDLE;
    if (!handle.isNil())
        g.id = handle->identity();
    return g;
}
template <class H>
Got got(ORB_Sequence<H> const &list) {
    Got g;
    g.kind = LIST;
    for (int i = 0; i < list.length(); ++i)
        g.ids.push_back(list[i].isNil() ? OBID() : list[i]->identity());
    return g;
}

// Argument bytes as the server reads them: a handle is its identity alone.
inline Bytes id(WireObid const &w) { return w.bytes(); }
inline Bytes txt(char const *text) { return xdrText(text); }
inline Bytes i32(int32_t value) { return xdrInt(value); }
using repo::ids;
using repo::texts;

template <class H>
ORB_Sequence<H> handlesOf(std::vector<WireObid> const &list) {
    ORB_Sequence<H> s;
    for (WireObid const &w : list)
        s.add(H(repo::obid(w)));
    return s;
}
using repo::textsOf;

// One remote method: where it goes, what it sends, what it answers. The
// reply is made from the kind (an int of 1000 + index, a text, fresh
// identities of resultClass, a date), followed by tail for out-parameters.
struct Row {
    char const *cls;
    uint32_t index;
    char const *signature;
    Kind kind;
    char const *resultClass;  // handle and sequence results
    WireObid const *target;
    std::function<Got()> call;
    Bytes arguments;
    Bytes tail = Bytes();
};

// The controlled-object chain's sections (RepositoryObject, PropertyObject,
// Controlled, ControlledObject) and the bases built on it, each with
// identities of its own so that every accessor is told apart.
struct BaseIds {
    WireObid corporate = repo::fresh("Corporate");
    WireObid level = repo::fresh("SecurityLevel");
    WireObid owner = repo::fresh("Project");
    WireObid element = repo::fresh("Config");
    WireObid customFiles = repo::fresh("CustomFileList");
    WireObid versionList = repo::fresh("VersionList");
    WireObid customLevel = repo::fresh("CustomLevel");
    WireObid fileLinks = repo::fresh("LevelCustomFileLinkList");
    WireObid versionable = repo::fresh("Versionable");
    WireObid author = repo::fresh("User");
    WireObid predecessor = repo::fresh("Version");
};

inline std::vector<peer::Section> propertyObjectSections(BaseIds const &b, char const *name = "object") {
    return repo::propertyChain(name, b.corporate);
}
inline std::vector<peer::Section> controlledSections(BaseIds const &b, char const *name = "object") {
    return repo::objectChain(name, 0xA5000001u, -6, b.level, b.corporate);
}
inline std::vector<peer::Section> controlledListSections(BaseIds const &b) {
    return repo::with(controlledSections(b, "list"), {repo::listSection(2, b.owner, {b.element})});
}
inline peer::Section customLevelSection(BaseIds const &b) { return {"CustomLevel", b.customFiles.bytes()}; }
inline peer::Section versionableSection(BaseIds const &b) { return {"Versionable", b.versionList.bytes()}; }
inline peer::Section customLevelVersionSection(BaseIds const &b) {
    return {"CustomLevelVersion", b.customLevel.bytes() + b.fileLinks.bytes()};
}
// A version in status 2, numbered "1.2", made at 100, changed at 200,
// frozen at 300.
inline Bytes versionFields(BaseIds const &b, int32_t status = 2) {
    return repo::versionFields(status, b.versionable, b.author, b.predecessor);
}
inline peer::Section versionSection(BaseIds const &b) { return {"Version", versionFields(b)}; }
inline peer::Section versionListSection(BaseIds const &b) { return {"VersionList", b.versionable.bytes()}; }
inline peer::Section linkObjectSection(int32_t status) { return {"LinkObject", xdrInt(status)}; }

// The checks of the base parts, through any handle that reaches them.
template <class H>
void expectPropertyObjectPart(H const &h, BaseIds const &b, char const *name = "object") {
    EXPECT_EQ(String(name), h->objectName());
    EXPECT_EQ(repo::obid(b.corporate), h->corporate()->identity());
}
template <class H>
void expectControlledPart(H const &h, BaseIds const &b, char const *name = "object") {
    expectPropertyObjectPart(h, b, name);
    EXPECT_EQ(0xA5000001u, h->accessMap());
    EXPECT_EQ(-6, h->accessFlags());
    EXPECT_EQ(repo::obid(b.level), h->securityLevel()->identity());
}
template <class H>
void expectControlledListPart(H const &h, BaseIds const &b) {
    expectControlledPart(h, b, "list");
    EXPECT_EQ(2, h->listKind());
    EXPECT_EQ(repo::obid(b.owner), h->listOwner()->identity());
    ASSERT_EQ(1, h->elements().length());
    EXPECT_EQ(repo::obid(b.element), h->elements()[0]->identity());
}
template <class H>
void expectVersionPart(H const &h, BaseIds const &b) {
    EXPECT_EQ(VersionNumber("1.2"), h->number());
    EXPECT_EQ(String("label"), h->label());
    EXPECT_EQ(2, static_cast<int>(h->status()));
    EXPECT_EQ(String("comment"), h->comment());
    EXPECT_EQ(100, h->created().seconds());
    EXPECT_EQ(200, h->changed().seconds());
    EXPECT_EQ(300, h->frozen().seconds());
    EXPECT_EQ(repo::obid(b.versionable), h->versionable()->identity());
    EXPECT_EQ(repo::obid(b.author), h->author()->identity());
    EXPECT_EQ(repo::obid(b.predecessor), h->predecessor()->identity());
}

class TableTest : public repo::RepoTest {
protected:
    // Each row against the server; then, for every class of counts (the
    // number of methods with index 0), the class's table holds that many
    // entries and the rows name each index from 1 up once.
    void runRows(std::vector<Row> const &table, std::map<std::string, int> const &counts) {
        std::map<std::string, std::multiset<uint32_t>> seen;
        for (Row const &row : table) {
            SCOPED_TRACE(std::string(row.cls) + " " + std::to_string(row.index) + " " + row.signature);
            handler().clear();
            seen[row.cls].insert(row.index);
            BindingDef const *def = ORB_findClass(String(row.cls));
            if (def == nullptr) {
                ADD_FAILURE() << "class not registered";
                continue;
            }
            ORB_MethodEntry const *entry = def->descriptor().findMethod(row.signature);
            EXPECT_TRUE(entry != nullptr && entry->index == row.index) << "signature not at its index";

            WireObid const r1 = repo::fresh(row.resultClass ? row.resultClass : "RepositoryObject");
            WireObid const r2 = repo::fresh(row.resultClass ? row.resultClass : "RepositoryObject");
            Bytes reply;
            switch (row.kind) {
            case INT: reply = xdrInt(1000 + int32_t(row.index)); break;
            case TEXT: reply = xdrText("answered text"); break;
            case HANDLE: reply = server.handle(r1, false); break;
            case LIST: reply = server.handles({r1, r2}, false); break;
            case DATE: reply = peer::xdrDate(86400 + int32_t(row.index)); break;
            }
            reply = reply + row.tail;
            server.on(row.cls, row.index, [reply](peer::OrbRequest const &) { return reply; });

            size_t const before = server.calls().size();
            Got const g = row.call();
            expectSent(before, row.cls, row.index, *row.target, &row.arguments);

            EXPECT_EQ(row.kind, g.kind);
            switch (row.kind) {
            case INT: EXPECT_EQ(1000 + int(row.index), g.value); break;
            case TEXT: EXPECT_EQ(String("answered text"), g.text); break;
            case HANDLE: EXPECT_EQ(repo::obid(r1), g.id); break;
            case LIST: EXPECT_EQ((std::vector<OBID>{repo::obid(r1), repo::obid(r2)}), g.ids); break;
            case DATE: EXPECT_EQ(86400 + long(row.index), g.seconds); break;
            }
            EXPECT_EQ(0, messageCount());
        }
        for (auto const &c : counts) {
            SCOPED_TRACE(c.first);
            BindingDef const *def = ORB_findClass(String(c.first.c_str()));
            ASSERT_NE(nullptr, def);
            EXPECT_EQ(c.second, def->descriptor().methodCount);
            std::multiset<uint32_t> expected;
            for (int i = 1; i < c.second; ++i)
                expected.insert(uint32_t(i));
            EXPECT_EQ(expected, seen[c.first]);
        }
    }

    // An enumeration whose read fails keeps what it held: the preset 0 on a
    // first load of the cut image, 3 from the good one, and 3 again when the
    // same proxy is fetched from the cut one (left not loaded).
    struct Kept {
        char const *name;
        char const *cls;
        std::vector<peer::Section> good;  // the enumeration at 3
        std::vector<peer::Section> cut;   // the stream ends where the enumeration starts
        std::function<int(OBID const &)> value;
    };
    void runKeptEnumerations(std::vector<Kept> const &cases) {
        for (Kept const &c : cases) {
            SCOPED_TRACE(c.name);
            WireObid const first = repo::fresh(c.cls);
            server.put(first, c.cut);
            EXPECT_EQ(0, c.value(repo::obid(first)));

            WireObid const again = repo::fresh(c.cls);
            server.put(again, c.good);
            RepositoryObject held(repo::obid(again));  // keeps the proxy between the loads
            EXPECT_EQ(3, c.value(repo::obid(again)));
            EXPECT_EQ(ORB_proxy::LOADED, held->loadState());
            server.put(again, c.cut);
            held->_fetch();
            EXPECT_EQ(ORB_proxy::NOT_LOADED, held->loadState());
            EXPECT_EQ(3, c.value(repo::obid(again)));
        }
    }

    // A hand-written half without the client layer: 120071 naming it, and
    // nothing sent.
    void expectNotAvailable(char const *operation, std::function<void()> const &call) {
        SCOPED_TRACE(operation);
        handler().clear();
        size_t const before = server.orb().requests().size();
        call();
        ASSERT_EQ(std::vector<int>{ORB_MSG_NOT_AVAILABLE}, numbers());
        EXPECT_NE(std::string::npos, std::string(messageText(0).chars()).find(operation));
        EXPECT_EQ(before, server.orb().requests().size());
    }    void runNotAvailable(std::vector<repo::Check> const &cases) {
        for (repo::Check const &c : cases)
            expectNotAvailable(c.first, c.second);
    }
};

}  // namespace rows
