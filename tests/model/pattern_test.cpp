#include "tests/model/repofixture.h"

#include "orb/orbinit.h"
#include "orb/orbmsgs.h"
#include "base/message.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

// The generated class pattern against the repository test server: one
// proxy per identity, the lazy fetch and its failures, images with their
// class sections, handles inside images and in replies, and the deltas a
// reply brings.

using namespace repo;
using peer::Action;
using peer::WireObid;

namespace {

class Pattern : public RepoTest {};

}  // namespace

// All handles of one identity share its proxy, so one fetch serves them
// all; the proxy goes with the last handle, and the next handle starts
// over, not loaded.
TEST_F(Pattern, HandlesOfOneIdentityShareOneProxy) {
    WireObid const w = fresh("Kinds");
    KindsFields f;
    f.label = "shared";
    f.count = 7;
    server.put(w, kindsImage("one", f));
    {
        Kinds a(obid(w));
        Kinds b(obid(w));
        ASSERT_FALSE(a.isNil());
        EXPECT_EQ(a._proxy(), b._proxy());
        EXPECT_EQ(ORB_proxy::NOT_LOADED, b->loadState());

        EXPECT_EQ(String("shared"), a->label());
        EXPECT_EQ(ORB_proxy::LOADED, b->loadState());
        EXPECT_EQ(7, b->count());
        EXPECT_EQ(String("one"), nameOf(b));
        EXPECT_EQ(1u, server.fetches(w));

        // Through the root's handle and an untyped one, still the same object.
        RepositoryObject root(obid(w));
        EXPECT_EQ(static_cast<RepositoryObject_proxy *>(a._proxy()), root._proxy());
        a = a;  // self-assignment keeps the proxy
        EXPECT_EQ(ORB_proxy::LOADED, a->loadState());
        b = Kinds();
        root = RepositoryObject();
        EXPECT_TRUE(inTable(w));
    }
    EXPECT_FALSE(inTable(w));
    Kinds again(obid(w));
    Kinds const &same = again;
    again = same;  // the only handle, assigned to itself: the proxy stays
    ASSERT_TRUE(inTable(w));
    EXPECT_EQ(ORB_proxy::NOT_LOADED, again->loadState());
    EXPECT_EQ(String("shared"), again->label());
    EXPECT_EQ(2u, server.fetches(w));
    EXPECT_EQ(0, messageCount());
}

// The nil identity is the empty handle, from an identity, a reply or an
// image, and nothing is reported or fetched.
TEST_F(Pattern, NilIdentityIsTheEmptyHandle) {
    EXPECT_TRUE(Kinds(OBID::nil()).isNil());
    EXPECT_TRUE(Corporate(OBID()).isNil());
    Kinds k = stored(fresh("Kinds"));
    k = OBID::nil();
    EXPECT_TRUE(k.isNil());

    WireObid const w = fresh("Kinds");
    KindsFields f;  // partner and corporate nil
    server.put(w, kindsImage("nil inside", f));
    Kinds held(obid(w));
    EXPECT_TRUE(held->partner().isNil());
    EXPECT_TRUE(held->corporate().isNil());
    EXPECT_EQ(String("label"), held->label());
    EXPECT_EQ(0, messageCount());
    EXPECT_EQ(1u, server.calls().size());
}

// The root's section: a name, then the corporate as a bare identity; the
// corporate's proxy is made from it, not loaded and not fetched, and the
// sections after it still read right.
TEST_F(Pattern, RootAttributesHoldTheCorporateAsABareIdentity) {
    WireObid const corp = fresh("Corporate");
    WireObid const w = fresh("Kinds");
    KindsFields f;
    f.label = "after the corporate";
    server.put(w, kindsImage("rooted", f, corp));
    RepositoryObject root(obid(w));
    EXPECT_EQ(String("rooted"), nameOf(root));
    Corporate const c = root->corporate();
    ASSERT_FALSE(c.isNil());
    EXPECT_EQ(obid(corp), c->identity());
    EXPECT_EQ(ORB_proxy::NOT_LOADED, c->loadState());
    EXPECT_EQ(String("after the corporate"), Kinds::_narrow(root._object())->label());
    EXPECT_EQ(0u, server.fetches(corp));
    EXPECT_EQ(0, messageCount());

    // A plain root object reads its one section.
    WireObid const plain = fresh("RepositoryObject");
    server.put(plain, {rootSection("plain", corp)});
    RepositoryObject r(obid(plain));
    EXPECT_EQ(String("plain"), nameOf(r));
    EXPECT_EQ(c, r->corporate());
    EXPECT_EQ(ORB_proxy::LOADED, r->loadState());
    EXPECT_EQ(0, messageCount());
}

// Every cached attribute kind in its stream form, and a sequence of
// handles inside an image across the sequence's chunk sizes.
TEST_F(Pattern, CachedAttributesOfEveryKind) {
    for (int n : {0, 1, 4, 5, 8, 9}) {
        SCOPED_TRACE(n);
        WireObid const w = fresh("Kinds");
        WireObid const partner = fresh("Kinds");
        KindsFields f;
        f.label = "every kind";
        f.count = -3;
        f.mode = 2;
        f.partner = partner;
        for (int i = 0; i < n; ++i)
            f.peers.push_back(fresh("Kinds"));
        f.stamp = 86400;
        f.release = "2.1";
        server.put(w, kindsImage("kinds", f));
        Kinds k(obid(w));
        EXPECT_EQ(String("every kind"), k->label());
        EXPECT_EQ(-3, k->count());
        EXPECT_EQ(static_cast<Kinds::Mode>(2), k->mode());
        EXPECT_EQ(obid(partner), k->partner()->identity());
        EXPECT_EQ(ORB_proxy::NOT_LOADED, k->partner()->loadState());
        ORB_Sequence<Kinds> const &peers = k->peers();
        ASSERT_EQ(n, peers.length());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(obid(f.peers[size_t(i)]), peers[i]->identity());
        EXPECT_EQ(86400, k->stamp().seconds());
        EXPECT_EQ(VersionNumber("2.1"), k->release());
        EXPECT_EQ(ORB_proxy::LOADED, k->loadState());
    }
    EXPECT_EQ(0, messageCount());
}

// Before a load the attributes hold their initial values, scalars 0;
// after a failed one the caller sees them unchanged, with the failure on
// the handler.
TEST_F(Pattern, FailedLoadLeavesInitialValues) {
    WireObid const w = fresh("Kinds");  // nothing stored: an empty image
    Kinds k(obid(w));
    EXPECT_EQ(0, k->count());
    EXPECT_EQ(static_cast<Kinds::Mode>(0), k->mode());
    EXPECT_EQ(String(), k->label());
    EXPECT_TRUE(k->partner().isNil());
    EXPECT_EQ(0, k->peers().length());
    EXPECT_EQ(0, k->stamp().seconds());
    EXPECT_EQ(ORB_proxy::NOT_LOADED, k->loadState());
    EXPECT_TRUE(hasMessage(ORB_MSG_PACKED_IMAGE));
}

// A missing section is 120025 and no 120010 (a message is pending); the
// proxy stays not loaded and the next read fetches again.
TEST_F(Pattern, MissingSectionLeavesTheProxyNotLoaded) {
    struct {
        char const *name;
        std::vector<peer::Section> sections;
    } const cases[] = {
        {"own section missing", {rootSection("root only")}},
        {"root section missing", {kindsSection(KindsFields())}},
        {"another class's section", {rootSection("r"), {"SubKinds", xdrInt(1)}}},
        {"empty image", {}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        WireObid const w = fresh("Kinds");
        server.put(w, c.sections);
        Kinds k(obid(w));
        k->label();
        EXPECT_EQ(std::vector<int>{ORB_MSG_PACKED_IMAGE}, numbers());
        EXPECT_EQ(ORB_proxy::NOT_LOADED, k->loadState());
        k->count();
        EXPECT_EQ(2u, server.fetches(w));
    }
}

// A load that ends not loaded and added no message of its own is 120010,
// whatever older message the handler holds.
TEST_F(Pattern, FailedLoadRaises120010DespiteAnOlderMessage) {
    struct {
        char const *name;
        int olderSeverity;  // -1: none
    } const cases[] = {{"nothing pending", -1}, {"an older warning", WARNING}, {"an older error", ERROR}};
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        std::vector<int> expected;
        if (c.olderSeverity >= 0) {
            handler().raise(c.olderSeverity, 11042);
            expected.push_back(11042);
        }
        expected.push_back(ORB_MSG_NOT_LOADED);
        WireObid const w = fresh("Kinds");
        // The own section cut short after the label: read, but not whole.
        server.put(w, {rootSection("short"), {"Kinds", xdrText("only the label")}});
        Kinds k(obid(w));
        k->count();
        EXPECT_EQ(expected, numbers());
        EXPECT_EQ(ORB_proxy::NOT_LOADED, k->loadState());
    }
}

// An image cut inside its section: what was read before the cut stays
// (ints are read in place), an enumeration is stored only when read whole,
// and the rest keeps the values of the last good load.
TEST_F(Pattern, SectionCutShortKeepsWhatWasReadBefore) {
    WireObid const w = fresh("Kinds");
    KindsFields f;
    f.label = "first";
    f.count = 1;
    f.mode = 2;
    f.release = "1.0";
    Kinds k = stored(w, f);
    EXPECT_EQ(String("first"), k->label());

    Action changed;
    changed.deltas = {{w, 3}};
    server.orb().script({changed});
    server.put(w, {rootSection("second"), {"Kinds", xdrText("second") + xdrInt(5) + Bytes{0, 0}}});
    k->touch(0);
    ASSERT_EQ(ORB_proxy::NOT_LOADED, k->loadState());
    handler().clear();
    EXPECT_EQ(5, k->count());
    EXPECT_EQ(std::vector<int>{ORB_MSG_NOT_LOADED}, numbers());
    EXPECT_EQ(static_cast<Kinds::Mode>(2), k->mode());
    EXPECT_EQ(String("second"), k->label());
    EXPECT_EQ(VersionNumber("1.0"), k->release());
    EXPECT_EQ(ORB_proxy::NOT_LOADED, k->loadState());
}

// A fetch whose call fails leaves the state as it was, and the ORB's
// messages say why: no 120010 beside them.
TEST_F(Pattern, FailedFetchLeavesTheStateUnchanged) {
    Action refused = Action::accept(Bytes());
    refused.messages = {{ERROR, 112001, "refused by the server"}};
    struct {
        char const *name;
        std::vector<Action> script;
    } const cases[] = {
        {"refused", {refused}},
        {"rejected to the end",
         {Action::reject(1, 1), Action::reject(1, 2), Action::reject(1, 3), Action::reject(1, 4, true)}},
        {"connection closed", {Action::withFault(Action::CLOSE), Action::withFault(Action::CLOSE),
                               Action::withFault(Action::CLOSE)}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        WireObid const w = fresh("Kinds");
        KindsFields f;
        f.label = "never seen";
        Kinds k = stored(w, f);
        server.orb().script(c.script);
        EXPECT_EQ(String(), k->label());
        EXPECT_EQ(ORB_proxy::NOT_LOADED, k->loadState());
        EXPECT_LT(0, messageCount());
        EXPECT_FALSE(hasMessage(ORB_MSG_NOT_LOADED));
    }
}

// A reply's deltas: a changed object is not loaded and fetched on the
// next read. A deleted one reports 120062 and 120015 with its identity on
// the next read, and the fetch it tries is refused before it leaves, for
// a deleted target, without 120010; the proxy stays deleted, and so does
// any call to it.
TEST_F(Pattern, DeltasOfAReplyMarkTheProxies) {
    struct {
        char const *name;
        int32_t kind;
        int state;  // after the delta
        int after;  // after the next read
        size_t fetches;
    } const cases[] = {
        {"changed", 3, ORB_proxy::NOT_LOADED, ORB_proxy::LOADED, 2},
        {"deleted", 4, ORB_proxy::DELETED, ORB_proxy::DELETED, 1},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        WireObid const w = fresh("Kinds");
        KindsFields f;
        f.label = "before";
        Kinds k = stored(w, f);
        Kinds other = stored(fresh("Kinds"));
        EXPECT_EQ(String("before"), k->label());
        f.label = "after";
        server.put(w, kindsImage("again", f));

        Action a;
        a.deltas = {{w, c.kind}};
        server.orb().script({a});
        other->touch(1);  // any call's reply may carry them
        EXPECT_EQ(c.state, k->loadState());
        EXPECT_EQ(0, messageCount());

        String const label = k->label();
        EXPECT_EQ(c.after, k->loadState());
        EXPECT_EQ(c.fetches, server.fetches(w));
        EXPECT_FALSE(hasMessage(ORB_MSG_NOT_LOADED));
        if (c.kind == 3) {
            EXPECT_EQ(String("after"), label);
            EXPECT_EQ(0, messageCount());
            continue;
        }
        EXPECT_EQ(String("before"), label);
        ASSERT_LE(2, messageCount());
        EXPECT_EQ(ORB_MSG_OBJECT_DELETED, numbers()[0]);
        EXPECT_EQ(ORB_MSG_BAD_IDENTITY, numbers()[1]);
        EXPECT_NE(std::string::npos, std::string(messageText(0).chars()).find(w.text()));
        EXPECT_NE(std::string::npos, std::string(messageText(1).chars()).find(w.text()));

        handler().clear();
        size_t const before = server.calls().size();
        EXPECT_EQ(-1, k->takeInt(1, static_cast<Kinds::Mode>(0)));
        EXPECT_EQ(ORB_MSG_OBJECT_DELETED, numbers().front());
        EXPECT_EQ(before, server.calls().size());
    }
}

// A handle result that brings its image is loaded without a fetch; the
// identity of a class nobody registered gets a proxy of the class asked
// for; one of another class gives an empty handle; and either way the
// image after it is taken off the reply, so what follows reads right.
TEST_F(Pattern, ForeignIdentitiesInTheMiddleOfAReply) {
    WireObid const target = fresh("Kinds");
    WireObid const first = fresh("Kinds");
    WireObid const unknown = fresh("NoSuchClass");
    WireObid const config = fresh("Config");
    WireObid const stray = fresh("Phase");
    WireObid const last = fresh("Kinds");
    Kinds k = stored(target);
    KindsFields f;
    f.label = "first";
    server.put(first, kindsImage("f", f));
    f.label = "unregistered";
    server.put(unknown, kindsImage("u", f));
    server.put(config, {rootSection("a configuration")});
    server.put(stray, {rootSection("a phase")});
    f.label = "last";
    server.put(last, kindsImage("l", f));
    Config held(obid(config));  // its proxy exists: only the cast fails
    ASSERT_FALSE(held.isNil());

    server.on("Kinds", 7, [&](peer::OrbRequest const &) {
        return xdrInt(5) + server.handles({first, unknown, config, stray, last}) +
               peer::xdrSequence({xdrText("one"), xdrText("two")});
    });
    ORB_Sequence<Kinds> found;
    ORB_Sequence<String> names;
    EXPECT_EQ(5, k->fill("all", found, names));
    EXPECT_EQ(0, messageCount());
    ASSERT_EQ(5, found.length());
    EXPECT_EQ(String("first"), found[0]->label());
    ASSERT_FALSE(found[1].isNil());
    EXPECT_EQ(obid(unknown), found[1]->identity());
    EXPECT_EQ(ORB_proxy::LOADED, found[1]->loadState());
    EXPECT_EQ(String("unregistered"), found[1]->label());
    EXPECT_TRUE(found[2].isNil());
    EXPECT_EQ(ORB_proxy::NOT_LOADED, held->loadState());  // the image was another class's answer
    EXPECT_TRUE(found[3].isNil());
    EXPECT_FALSE(inTable(stray));  // made for the look-up, held by nobody
    EXPECT_EQ(String("last"), found[4]->label());
    ASSERT_EQ(2, names.length());
    EXPECT_EQ(String("one"), names[0]);
    EXPECT_EQ(String("two"), names[1]);
    EXPECT_EQ(0u, server.fetches(first) + server.fetches(unknown) + server.fetches(last));

    // Asked for by identity, the same answers.
    WireObid const phase = fresh("Phase");
    EXPECT_TRUE(Kinds(obid(phase)).isNil());
    EXPECT_FALSE(inTable(phase));
    EXPECT_TRUE(Kinds(obid(config)).isNil());
    EXPECT_EQ(obid(config), held->identity());
    Kinds unregistered(obid(fresh("NoSuchClass")));
    EXPECT_FALSE(unregistered.isNil());
    EXPECT_EQ(0, messageCount());
}

// An object that reaches ControlledObject through three bases holds one
// such part: its image carries that section once, and the whole chain
// reads without a fault.
TEST_F(Pattern, SharedVirtualBaseSectionIsReadOnce) {
    WireObid const w = fresh("Corporate");
    server.put(w, corporateImage("the corporate", w));
    Corporate c(obid(w));
    EXPECT_EQ(String("the corporate"), nameOf(c));
    EXPECT_EQ(ORB_proxy::LOADED, c->loadState());
    EXPECT_EQ(0, messageCount());
    // Fetched as the most derived class, whichever handle asks.
    ASSERT_EQ(1u, server.fetches(w));
    EXPECT_EQ("Corporate", server.calls().back().className);
    CustomLevelVersion asLevel = CustomLevelVersion::_narrow(c._object());
    ASSERT_FALSE(asLevel.isNil());
    EXPECT_EQ(static_cast<ORB_proxy *>(c._proxy()), static_cast<ORB_proxy *>(asLevel._proxy()));
    EXPECT_EQ(c, c->corporate());  // itself: the corporate's own corporate
    c->_clearCache();              // breaks that cycle, or the proxy would stay for good
}

// Cached handles that hold each other (a corporate that is its own
// corporate, two objects each other's partner and peers) keep their
// proxies after the callers' handles are gone; ORB_close lets go of the
// cached attributes and they go. The table is asked, since the leak
// checker counts what the table still points at as reachable.
TEST_F(Pattern, OrbCloseBreaksCachedHandleCycles) {
    WireObid const corp = fresh("Corporate");
    WireObid const a = fresh("Kinds");
    WireObid const b = fresh("Kinds");
    server.put(corp, corporateImage("corporate", corp));
    KindsFields f;
    f.partner = b;
    f.peers = {a, b};
    server.put(a, kindsImage("a", f, corp));
    f.partner = a;
    server.put(b, kindsImage("b", f, corp));
    {
        Kinds k(obid(a));
        EXPECT_EQ(String("b"), nameOf(k->partner()));
        EXPECT_EQ(String("corporate"), nameOf(k->corporate()));
        EXPECT_EQ(String("corporate"), nameOf(k->corporate()->corporate()));
        EXPECT_EQ(0, messageCount());
    }
    EXPECT_TRUE(inTable(a));
    EXPECT_TRUE(inTable(b));
    EXPECT_TRUE(inTable(corp));
    ORB_close();
    EXPECT_FALSE(inTable(a));
    EXPECT_FALSE(inTable(b));
    EXPECT_FALSE(inTable(corp));
}
