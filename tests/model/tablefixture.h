#pragma once

// What the tests of the model's method tables add to the shared fixture:
// one row per remote method (the class, index and signature as the
// protocol fixes them, the result kind, the argument bytes the server must
// receive, the call made through a handle and the result it must decode)
// and the runner of such tables; objects in both forms; the base sections
// with identities of their own in every handle, and the checks of those
// base parts; and the runners of tables of packed images.

#include "tests/model/repofixture.h"

#include "orb/classdesc.h"
#include "orb/orbmsgs.h"
#include "orb/registry.h"
#include "base/date.h"
#include "base/versionnum.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace repo {

// The result kinds of the tables: each has its own reply, its own check
// and its own failure value. SCOPE is an enumeration, read as a number.
enum Kind { INT, SCOPE, TEXT, DATE, HANDLE, LIST };

// What a stub answered, in one shape for every kind.
struct Got {
    Kind kind = INT;
    long number = 0;
    std::string text;
    long seconds = 0;
    std::vector<OBID> ids;  // a handle: its identity (none when nil); a sequence: each element's
};

template <class V>
std::enable_if_t<std::is_arithmetic<V>::value || std::is_enum<V>::value, Got> got(V value) {
    Got g;
    g.number = static_cast<long>(value);
    return g;
}
inline Got got(String const &text) {
    Got g;
    g.kind = TEXT;
    g.text = text.chars();
    return g;
}
inline Got got(Date const &date) {
    Got g;
    g.kind = DATE;
    g.seconds = date.seconds();
    return g;
}
template <class Handle>
std::enable_if_t<!std::is_arithmetic<Handle>::value && !std::is_enum<Handle>::value, Got> got(Handle const &h) {
    Got g;
    g.kind = HANDLE;
    if (!h.isNil())
        g.ids.push_back(h->identity());
    return g;
}
template <class Handle>
Got got(ORB_Sequence<Handle> const &list) {
    Got g;
    g.kind = LIST;
    for (int i = 0; i < list.length(); ++i)
        g.ids.push_back(list[i].isNil() ? OBID() : list[i]->identity());
    return g;
}

// The identities of a sequence of handles, in order.
template <class Handle>
std::vector<OBID> idsOf(ORB_Sequence<Handle> const &s) {
    return got(s).ids;
}
inline std::vector<OBID> obids(std::vector<WireObid> const &ws) {
    std::vector<OBID> result;
    for (WireObid const &w : ws)
        result.push_back(obid(w));
    return result;
}

template <class Handle>
ORB_Sequence<Handle> handlesOf(std::vector<WireObid> const &list) {
    ORB_Sequence<Handle> s;
    for (WireObid const &w : list)
        s.add(Handle(obid(w)));
    return s;
}

// One remote method: the class that declares it, its index and signature
// as the wire and the descriptor carry them, the result kind (and the
// class of a handle or sequence result), the arguments the server must
// receive, the call through a handle, and the object the call goes to
// (when none is given, the one made last for the class by target()). The
// reply is made from the kind (an int of 1000 + index, the enumerator 3, a
// text, a date of 86400 + index, fresh identities of resultClass),
// followed by tail for out-parameters.
struct Row {
    char const *cls;
    uint32_t index;
    char const *signature;
    Kind kind;
    char const *resultClass;
    Bytes arguments;
    std::function<Got()> call;
    WireObid const *target = nullptr;
    Bytes tail = Bytes();
};

// The failure value of each result kind, as a failed call answers it.
inline void expectFailureValue(Kind kind, Got const &g) {
    switch (kind) {
    case INT: EXPECT_EQ(-1, g.number); break;
    case SCOPE: EXPECT_EQ(0, g.number); break;
    case TEXT: EXPECT_EQ("", g.text); break;
    case DATE: EXPECT_EQ(0, g.seconds); break;
    case HANDLE:
    case LIST: EXPECT_TRUE(g.ids.empty()); break;
    }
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

// A section of the class with its fields.
inline Section section(char const *cls, Bytes fields = Bytes()) { return {cls, std::move(fields)}; }
// The root alone, and the controlled-object chain of a system content:
// access map 0x15, flags 3, at the level.
inline std::vector<Section> rootChain(char const *name) { return {rootSection(name)}; }
inline std::vector<Section> contentsChain(char const *name, WireObid const &level = WireObid()) {
    return objectChain(name, 0x15u, 3, level);
}
inline Section listSection(WireObid const &owner = WireObid()) { return listSection(2, owner, {}); }
inline Section versionSection(WireObid const &versionable = WireObid()) {
    return section("Version", versionFields(1, versionable, WireObid(), WireObid()));
}

// The controlled-object chain's sections (RepositoryObject, PropertyObject,
// Controlled, ControlledObject) and the bases built on it, each with
// identities of its own so that every accessor is told apart.
struct BaseIds {
    WireObid corporate = fresh("Corporate");
    WireObid level = fresh("SecurityLevel");
    WireObid owner = fresh("Project");
    WireObid element = fresh("Config");
    WireObid customFiles = fresh("CustomFileList");
    WireObid versionList = fresh("VersionList");
    WireObid customLevel = fresh("CustomLevel");
    WireObid fileLinks = fresh("LevelCustomFileLinkList");
    WireObid versionable = fresh("Versionable");
    WireObid author = fresh("User");
    WireObid predecessor = fresh("Version");
};

inline std::vector<Section> propertyObjectSections(BaseIds const &b, char const *name = "object") {
    return propertyChain(name, b.corporate);
}
inline std::vector<Section> controlledSections(BaseIds const &b, char const *name = "object") {
    return objectChain(name, 0xA5000001u, -6, b.level, b.corporate);
}
inline std::vector<Section> controlledListSections(BaseIds const &b) {
    return with(controlledSections(b, "list"), {listSection(2, b.owner, {b.element})});
}
inline Section customLevelSection(BaseIds const &b) { return {"CustomLevel", b.customFiles.bytes()}; }
inline Section versionableSection(BaseIds const &b) { return {"Versionable", b.versionList.bytes()}; }
inline Section customLevelVersionSection(BaseIds const &b) {
    return {"CustomLevelVersion", b.customLevel.bytes() + b.fileLinks.bytes()};
}
// A version in status 2, numbered "1.2", made at 100, changed at 200,
// frozen at 300.
inline Bytes versionFields(BaseIds const &b, int32_t status = 2) {
    return versionFields(status, b.versionable, b.author, b.predecessor);
}
inline Section versionSection(BaseIds const &b) { return {"Version", versionFields(b)}; }
inline Section versionListSection(BaseIds const &b) { return {"VersionList", b.versionable.bytes()}; }
inline Section linkObjectSection(int32_t status) { return {"LinkObject", xdrInt(status)}; }

// The checks of the base parts, through any handle that reaches them.
template <class H>
void expectPropertyObjectPart(H const &h, BaseIds const &b, char const *name = "object") {
    EXPECT_EQ(String(name), h->objectName());
    EXPECT_EQ(obid(b.corporate), h->corporate()->identity());
}
template <class H>
void expectControlledPart(H const &h, BaseIds const &b, char const *name = "object") {
    expectPropertyObjectPart(h, b, name);
    EXPECT_EQ(0xA5000001u, h->accessMap());
    EXPECT_EQ(-6, h->accessFlags());
    EXPECT_EQ(obid(b.level), h->securityLevel()->identity());
}
template <class H>
void expectControlledListPart(H const &h, BaseIds const &b) {
    expectControlledPart(h, b, "list");
    EXPECT_EQ(2, h->listKind());
    EXPECT_EQ(obid(b.owner), h->listOwner()->identity());
    ASSERT_EQ(1, h->elements().length());
    EXPECT_EQ(obid(b.element), h->elements()[0]->identity());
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
    EXPECT_EQ(obid(b.versionable), h->versionable()->identity());
    EXPECT_EQ(obid(b.author), h->author()->identity());
    EXPECT_EQ(obid(b.predecessor), h->predecessor()->identity());
}

// Identities that the images of the system contents hold as their handles.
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

class TableTest : public RepoTest {
protected:
    // A new object of the class that the rows without a target go to, not
    // loaded.
    template <class Handle>
    Obj<Handle> target(char const *cls) {
        Obj<Handle> o = obj<Handle>(cls);
        targets.push_back(o.w);
        return o;
    }
    // The target of the class made last by target().
    WireObid const *targetOf(char const *cls) const {
        for (auto at = targets.rbegin(); at != targets.rend(); ++at)
            if (at->className == cls)
                return &*at;
        return nullptr;
    }

    // Every row once answered and once refused: the signature at its index
    // in the class's table, the request that goes out (class, index,
    // target, arguments), the result decoded, and the failure value of the
    // kind when the server refuses the call (a message, no results).
    void runRows(std::vector<Row> const &rows) {
        for (Row const &row : rows) {
            SCOPED_TRACE(std::string(row.cls) + " " + std::to_string(row.index) + " " + row.signature);
            handler().clear();
            BindingDef const *def = ORB_findClass(String(row.cls));
            if (def == nullptr) {
                ADD_FAILURE() << "class not registered";
                continue;
            }
            ORB_ClassDescriptor const &d = def->descriptor();
            ORB_MethodEntry const *entry = d.findMethod(row.signature);
            EXPECT_TRUE(entry != nullptr && entry->index == row.index) << "signature not at its index";
            if (row.index >= static_cast<uint32_t>(d.methodCount)) {
                ADD_FAILURE() << "index past the class's table";
                continue;
            }
            EXPECT_STREQ(row.signature, d.methods[row.index].signature);

            char const *resultClass =
                row.resultClass != nullptr && *row.resultClass != '\0' ? row.resultClass : "RepositoryObject";
            std::vector<WireObid> const results = {fresh(resultClass), fresh(resultClass)};
            Bytes reply;
            switch (row.kind) {
            case INT: reply = xdrInt(1000 + int32_t(row.index)); break;
            case SCOPE: reply = xdrInt(3); break;
            case TEXT: reply = xdrText("answered text"); break;
            case DATE: reply = peer::xdrDate(86400 + int32_t(row.index)); break;
            case HANDLE: reply = server.handle(results[0], false); break;
            case LIST: reply = server.handles(results, false); break;
            }
            reply = reply + row.tail;
            server.on(row.cls, row.index, [reply](peer::OrbRequest const &) { return reply; });

            WireObid const *target = row.target != nullptr ? row.target : targetOf(row.cls);
            EXPECT_NE(nullptr, target);
            size_t const before = server.calls().size();
            Got const g = row.call();
            expectSent(before, row.cls, row.index, target ? *target : WireObid(), &row.arguments);
            EXPECT_EQ(0, messageCount());

            EXPECT_EQ(row.kind == SCOPE ? INT : row.kind, g.kind);
            switch (row.kind) {
            case INT: EXPECT_EQ(1000 + long(row.index), g.number); break;
            case SCOPE: EXPECT_EQ(3, g.number); break;
            case TEXT: EXPECT_EQ("answered text", g.text); break;
            case DATE: EXPECT_EQ(86400 + long(row.index), g.seconds); break;
            case HANDLE: EXPECT_EQ(std::vector<OBID>{obid(results[0])}, g.ids); break;
            case LIST: EXPECT_EQ(obids(results), g.ids); break;
            }

            server.orb().script({refusal()});
            handler().clear();
            Got const failed = row.call();
            EXPECT_LT(0, messageCount());
            expectFailureValue(row.kind, failed);
        }
    }
    // The rows as runRows() runs them; then, for every class of counts (the
    // number of methods with index 0), the class's table holds that many
    // entries and the rows name each index from 1 up once.
    void runRows(std::vector<Row> const &rows, std::map<std::string, int> const &counts) {
        runRows(rows);
        std::map<std::string, std::multiset<uint32_t>> seen;
        for (Row const &row : rows)
            seen[row.cls].insert(row.index);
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
        std::vector<Section> good;  // the enumeration at 3
        std::vector<Section> cut;   // the stream ends where the enumeration starts
        std::function<int(OBID const &)> value;
    };
    void runKeptEnumerations(std::vector<Kept> const &cases) {
        for (Kept const &c : cases) {
            SCOPED_TRACE(c.name);
            WireObid const first = fresh(c.cls);
            server.put(first, c.cut);
            EXPECT_EQ(0, c.value(obid(first)));

            WireObid const again = fresh(c.cls);
            server.put(again, c.good);
            RepositoryObject held(obid(again));  // keeps the proxy between the loads
            EXPECT_EQ(3, c.value(obid(again)));
            EXPECT_EQ(ORB_proxy::LOADED, held->loadState());
            server.put(again, c.cut);
            held->_fetch();
            EXPECT_EQ(ORB_proxy::NOT_LOADED, held->loadState());
            EXPECT_EQ(3, c.value(obid(again)));
        }
    }

    // Each image loaded as loadImages() loads it, but with the root's
    // proxy held while the checks run; the root's name shows that the
    // chain of base sections was read through. The same image without the
    // class's own section leaves the proxy unloaded with 120025.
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

    // Each image, with the root's proxy held, checked by its checks (the
    // values left at their preset) and left unloaded.
    void runUnloaded(std::vector<Image> const &images) {
        for (Image const &image : images) {
            SCOPED_TRACE(image.cls);
            WireObid const w = fresh(image.cls);
            server.put(w, image.sections);
            RepositoryObject held(obid(w));
            image.check(obid(w));
            EXPECT_NE(ORB_proxy::LOADED, held->loadState());
        }
    }

    std::vector<WireObid> targets;
};

// Parameters of every handle class the tables of the system contents pass,
// each an object of its own so that a parameter sent in the wrong place is
// told apart.
class ContentsTest : public TableTest {
protected:
    Obj<Config> cfg = obj<Config>("Config");
    Obj<ConfigVersion> cv = obj<ConfigVersion>("ConfigVersion");
    Obj<ConfigVersion> cv2 = obj<ConfigVersion>("ConfigVersion");
    Obj<Item> item = obj<Item>("Item");
    Obj<FileVersion> fv = obj<FileVersion>("FileVersion");
    Obj<File> file = obj<File>("File");
    Obj<SystemVersion> sv = obj<SystemVersion>("SystemVersion");
    Obj<Group> grp = obj<Group>("Group");
    Obj<GroupVersion> gv = obj<GroupVersion>("GroupVersion");
    Obj<WorkItem> wi = obj<WorkItem>("WorkItem");
    Obj<GroupFilter> filter = obj<GroupFilter>("GroupFilter");
    Obj<SavedGroup> sg = obj<SavedGroup>("SavedGroup");
    Obj<SavedGroupVersion> sgv = obj<SavedGroupVersion>("SavedGroupVersion");
    Obj<CorporateGroup> cg = obj<CorporateGroup>("CorporateGroup");
    Obj<CorporateGroupVersion> cgv = obj<CorporateGroupVersion>("CorporateGroupVersion");
    Obj<SystemFileReference> ref = obj<SystemFileReference>("SystemFileReference");
    Obj<ExternalLink> link = obj<ExternalLink>("ExternalLink");
    Obj<CustomFileVersion> cfv = obj<CustomFileVersion>("CustomFileVersion");
    Obj<PropertyReference> pref = obj<PropertyReference>("PropertyReference");
    Obj<Versionable> vbl = obj<Versionable>("Versionable");
    Obj<GroupFileSelector> fsel = obj<GroupFileSelector>("GroupFileSelector");
    Obj<GroupItemSelector> isel = obj<GroupItemSelector>("GroupItemSelector");
};

}  // namespace repo
