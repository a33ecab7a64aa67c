#pragma once

// What the tests of the system contents' classes add to the model's
// shared fixture: objects in both forms, the results a table compares, the
// base sections with the fields these images give, and the runners of
// tables of remote calls and of packed images.

#include "tests/model/repofixture.h"

#include "orb/classdesc.h"
#include "orb/registry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace sys15 {

using peer::Section;
using peer::WireObid;
using repo::fresh;
using repo::idOf;
using repo::obid;
using repo::operator+;  // the bytes' and the sections'
using repo::REPOSITORY;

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
using repo::texts;
using repo::textsOf;

// The sections of the bases, with the fields their descriptions give.
inline Bytes none() { return Bytes(); }
inline Section sec(char const *cls, Bytes fields = Bytes()) { return {cls, std::move(fields)}; }
inline std::vector<Section> controlledChain(char const *name, WireObid const &level = WireObid()) {
    return repo::objectChain(name, 0x15u, 3, level);
}
inline std::vector<Section> rootChain(char const *name) { return {repo::rootSection(name)}; }
inline Section listSection(WireObid const &owner = WireObid()) { return repo::listSection(2, owner, {}); }
inline Section versionSection(WireObid const &versionable = WireObid()) {
    return sec("Version", repo::versionFields(1, versionable, WireObid(), WireObid()));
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

using repo::Image;

// A call made through a base's handle on a derived object: the class and
// index it must go out under, the object, and the arguments.
struct BaseCall {
    char const *cls;
    uint32_t index;
    WireObid target;
    Bytes arguments;
    std::function<void()> call;
};

// The failure value of each result kind, as a failed call answers it.
inline void expectFailureValue(Kind kind, Got const &g) {
    switch (kind) {
    case INT: EXPECT_EQ(-1, g.number); break;
    case SCOPE: EXPECT_EQ(0, g.number); break;
    case STR: EXPECT_EQ("", g.text); break;
    case HND:
    case SEQ: EXPECT_TRUE(g.ids.empty()); break;
    }
}

class SystemsTest : public repo::RepoTest {
protected:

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
            WireObid const *target = targetOf(r.cls);
            EXPECT_NE(nullptr, target);
            expectSent(before, r.cls, r.index, target ? *target : WireObid(), &r.arguments);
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
            server.orb().script({repo::refusal()});
            handler().clear();
            Got const f = r.call();
            EXPECT_LT(0, messageCount());
            expectFailureValue(r.kind, f);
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

    void runThrough(std::vector<BaseCall> const &rows) {
        for (BaseCall const &r : rows) {
            SCOPED_TRACE(r.target.className + " as " + r.cls + " " + std::to_string(r.index));
            size_t const before = server.calls().size();
            r.call();
            expectSent(before, r.cls, r.index, r.target, &r.arguments);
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
            Got g;
            expectRefusedNil(parameter, [&] { g = std::get<2>(r)(); }, parameter);
            expectFailureValue(std::get<1>(r), g);
        }
    }

    std::vector<WireObid> targets;
};

// An enumerator from its number, as the tables pass them.
template <class E>
E en(int value) {
    return static_cast<E>(value);
}

// Parameters of every handle class the tables pass, each an object of its
// own so that a parameter sent in the wrong place is told apart.
class ContentsTest : public SystemsTest {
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

}  // namespace sys15
