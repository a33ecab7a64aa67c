/*
 * Runs calls on Kinds, SubKinds and RepositoryObject handles, mostly from tables: a row holds a
 * call and what is expected of it, and a loop below the table makes the call and compares. Answers
 * are set with server.on() or scripted on the orb before the call, and the request is picked out
 * by counting the server's calls beforehand. Messages collect on one handler, cleared between
 * cases where each case is judged by its own. Handles on one identity share a proxy, so a load
 * made through one shows in the others, and the order of some cases matters.
 */
#include "tests/model/repofixture.h"

#include "orb/orbmsgs.h"
#include "base/date.h"
#include "base/message.h"
#include "base/pathname.h"
#include "base/versionnum.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The generated stubs, one of each parameter and result kind (the test
// class Kinds), and the root's five methods, against the repository test
// server: what goes out is checked by the server's own decoding, byte for
// byte; what comes back, and what a failed call answers, by the stub's
// result.

using namespace repo;
using peer::Action;
using peer::WireObid;

namespace {

// The cast checks no range, so the tests can send and receive values such as -1 and -7 as an
// enumeration.
Kinds::Mode mode(int value) { return static_cast<Kinds::Mode>(value); }

// Order and duplicates are kept: {first, second, first} gives three handles, the outer two on the
// same identity.
ORB_Sequence<Kinds> handlesOf(std::vector<WireObid> const &ids) {
    ORB_Sequence<Kinds> s;
    for (WireObid const &w : ids)
        s.add(Kinds(obid(w)));  // one by one: the chunks grow as a caller's do
    return s;
}

// The identities are set when the fixture is constructed, which the test framework does anew for
// each test. The handles start out nil and become usable in SetUp.
class KindsTest : public RepoTest {
protected:
    // The base fixture is set up first, before stored() is called for the three identities.
    void SetUp() override {
        RepoTest::SetUp();
        target = stored(self);
        a = stored(first);
        b = stored(second);
    }

    WireObid const self = fresh("Kinds");
    WireObid const first = fresh("Kinds");
    WireObid const second = fresh("Kinds");
    Kinds target, a, b;
};

}  // namespace

// Each parameter kind as it travels: the class and index of the table, the
// target, and the arguments in order (a handle as its identity alone, an
// empty one that may be nil as the nil identity, a char as a 4-byte int).
TEST_F(KindsTest, EachParameterKindTravelsAsItsStreamForm) {
    // The row for fill captures both sequences by reference, so they have to outlive the table's
    // lambdas. Their contents are not checked here; the row shows that they add nothing to the
    // arguments.
    ORB_Sequence<Kinds> found;
    ORB_Sequence<String> names;
    // The expected arguments are spelled out with the peer's own encoders, not taken from the
    // stub. For example takeInt(7, mode(3)) must send xdrInt(7) followed by xdrInt(3), so an
    // enumeration goes out as a plain int.
    struct {
        char const *name;
        std::function<void()> call;
        uint32_t method;
        Bytes arguments;
    } const cases[] = {
        {"int and enumeration", [&] { target->takeInt(7, mode(3)); }, 1, xdrInt(7) + xdrInt(3)},
        {"negative values", [&] { target->takeInt(-2, mode(-1)); }, 1, xdrInt(-2) + xdrInt(-1)},
        {"text type", [&] { target->modeOf("phase type"); }, 2, xdrText("phase type")},
        {"String and an empty text type", [&] { target->echo("s", ""); }, 3, xdrText("s") + xdrText("")},
        {"two handles", [&] { target->pair(a, b); }, 4, first.bytes() + second.bytes()},
        {"a handle that may be nil, nil", [&] { target->pair(a, Kinds()); }, 4,
         first.bytes() + WireObid().bytes()},
        {"sequence of handles", [&] { target->group(handlesOf({first, second, first})); }, 5,
         peer::bareHandles({first, second, first})},
        {"sequence of String", [&] { target->words(textsOf({"x", "", "yz"})); }, 6, texts({"x", "", "yz"})},
        {"out-sequences are not sent", [&] { target->fill("what", found, names); }, 7, xdrText("what")},
        {"handle for an identity", [&] { target->identityOf(b); }, 8, second.bytes()},
        {"no parameters", [&] { target->when(); }, 9, Bytes()},
        {"version number, path and char",
         [&] { target->values(VersionNumber("1.2"), PathName(Location("C:\\dir"), "f", "txt"), '/'); }, 10,
         xdrText("1.2") + peer::xdrPath("C:\\dir", "f", "txt") + xdrInt('/')},
        {"republished slot", [&] { target->lockForWrite("why"); }, 11, xdrText("why")},
        {"unsigned result", [&] { target->bits(); }, 12, Bytes()},
        {"no result", [&] { target->touch(9); }, 13, xdrInt(9)},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        // The count taken here lets lastCall() find the request this row made and not one from an
        // earlier row. No answer is registered in this test and the stub's result is dropped: only
        // the outgoing request is judged.
        size_t const before = server.calls().size();
        c.call();
        peer::OrbRequest const r = lastCall(before);
        EXPECT_TRUE(r.decoded);
        EXPECT_EQ("Kinds", r.className);
        EXPECT_EQ(c.method, r.method);
        EXPECT_EQ(self, r.target);
        EXPECT_EQ(c.arguments, r.argumentData());
    }
}

// Each result kind read back, out-parameters after the result; a handle
// that brings its image is loaded without a fetch.
TEST_F(KindsTest, EachResultKindIsReadBack) {
    // This identity is not put on the server. An OBID result is compared as an identity alone, so
    // no image is needed for it.
    WireObid const other = fresh("SubKinds");
    // The answer is a function, so its bytes are built when the request arrives. The check both
    // makes the call and tests the result. The unsigned row uses 0xfffffffe, which read as a
    // signed int would be -2, to show that the top bit survives.
    struct {
        char const *name;
        uint32_t method;
        std::function<Bytes()> answer;
        std::function<void()> check;
    } const cases[] = {
        {"int", 1, [] { return xdrInt(42); }, [&] { EXPECT_EQ(42, target->takeInt(0, mode(0))); }},
        {"-1 passes through", 1, [] { return xdrInt(-1); }, [&] { EXPECT_EQ(-1, target->takeInt(0, mode(0))); }},
        {"enumeration", 2, [] { return xdrInt(-7); }, [&] { EXPECT_EQ(mode(-7), target->modeOf("t")); }},
        {"String", 3, [] { return xdrText("back"); }, [&] { EXPECT_EQ(String("back"), target->echo("", "")); }},
        {"handle with its image", 4, [&] { return server.handle(second); },
         [&] {
             Kinds got = target->pair(a, Kinds());
             EXPECT_EQ(b, got);
             // The image came inside the reply: the proxy is loaded although the server counts no
             // fetch for the identity.
             EXPECT_EQ(ORB_proxy::LOADED, got->loadState());
             EXPECT_EQ(0u, server.fetches(second));
         }},
        {"handle without an image", 4, [&] { return server.handle(first, false); },
         [&] {
             // This row has to stay ahead of those that answer with server.handles(), which bring
             // the image of first. The fixture's handle a keeps the proxy of first alive, so once
             // loaded it would show LOADED here as well.
             Kinds got = target->pair(a, Kinds());
             EXPECT_EQ(a, got);
             EXPECT_EQ(ORB_proxy::NOT_LOADED, got->loadState());
         }},
        {"nil handle", 4, [] { return peer::RepoPeer::nilHandle(); },
         [&] { EXPECT_TRUE(target->pair(a, b).isNil()); }},
        {"sequence of handles", 5, [&] { return server.handles({second, WireObid(), first}); },
         [&] {
             ORB_Sequence<Kinds> got = target->group(ORB_Sequence<Kinds>());
             // A nil handle in the middle keeps its place: three elements are sent, three come
             // back, and the second is nil. The length is asserted first because the lines below
             // index the sequence.
             ASSERT_EQ(3, got.length());
             EXPECT_EQ(b, got[0]);
             EXPECT_TRUE(got[1].isNil());
             EXPECT_EQ(a, got[2]);
         }},
        {"sequence of String", 6, [] { return texts({"p", "q"}); },
         [&] {
             ORB_Sequence<String> got = target->words(ORB_Sequence<String>());
             ASSERT_EQ(2, got.length());
             EXPECT_EQ(String("q"), got[1]);
         }},
        {"out-sequences", 7, [&] { return xdrInt(1) + server.handles({first}) + texts({"n"}); },
         [&] {
             // The sequences go in already filled, with two handles and one text. Results appended
             // to them would give lengths 3 and 2; the expected 1 and 1 show that the old contents
             // are replaced.
             ORB_Sequence<Kinds> found = handlesOf({second, second});
             ORB_Sequence<String> names = textsOf({"old"});
             EXPECT_EQ(1, target->fill("", found, names));
             ASSERT_EQ(1, found.length());
             EXPECT_EQ(a, found[0]);
             ASSERT_EQ(1, names.length());
             EXPECT_EQ(String("n"), names[0]);
         }},
        {"OBID", 8, [&] { return other.bytes(); },
         [&] { EXPECT_EQ(obid(other), target->identityOf(a)); }},
        {"Date", 9, [] { return peer::xdrDate(1234567); },
         [&] { EXPECT_EQ(1234567, target->when().seconds()); }},
        {"unsigned", 12, [] { return words({0xfffffffeu}); }, [&] { EXPECT_EQ(0xfffffffeu, target->bits()); }},
        {"no result", 13, [] { return Bytes(); }, [&] { target->touch(0); }},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a message from an earlier row would be counted against the current one.
        handler().clear();
        // Some methods have several rows, such as method 4 with three, so a new registration takes
        // the place of the one before. The reference to c stays good because the table lives until
        // the test ends.
        server.on("Kinds", c.method, [&c](peer::OrbRequest const &) { return c.answer(); });
        c.check();
        EXPECT_EQ(0, messageCount());
    }
}

// A failed call answers its result kind's failure value, and out-
// parameters keep what they held: with no server to reach, with the
// server refusing (a message and no results), and with a reply whose
// results do not decode.
TEST_F(KindsTest, FailedCallsAnswerTheFailureValue) {
    // Were a call to get through, every answer would be a success.
    server.on("Kinds", 1, [](peer::OrbRequest const &) { return xdrInt(5); });
    // Each registered answer differs from the failure value expected below, for example 5 against
    // -1 for an int and 5 against 0 for a Date, so a call that got through by mistake would be
    // noticed.
    server.on("Kinds", 2, [](peer::OrbRequest const &) { return xdrInt(5); });
    server.on("Kinds", 3, [](peer::OrbRequest const &) { return xdrText("x"); });
    server.on("Kinds", 4, [&](peer::OrbRequest const &) { return server.handle(first); });
    server.on("Kinds", 5, [&](peer::OrbRequest const &) { return server.handles({first}); });
    server.on("Kinds", 6, [](peer::OrbRequest const &) { return texts({"x"}); });
    server.on("Kinds", 7, [&](peer::OrbRequest const &) { return xdrInt(1) + server.handles({first}) + texts({"x"}); });
    server.on("Kinds", 8, [&](peer::OrbRequest const &) { return first.bytes(); });
    server.on("Kinds", 9, [](peer::OrbRequest const &) { return xdrInt(5); });
    server.on("Kinds", 10, [](peer::OrbRequest const &) { return xdrInt(5); });
    server.on("Kinds", 11, [](peer::OrbRequest const &) { return xdrInt(5); });
    server.on("Kinds", 12, [](peer::OrbRequest const &) { return xdrInt(5); });

    // An int or enumeration fails as -1, text and sequences as empty, handles and OBIDs as nil, a
    // Date and an unsigned as 0. Method 13 has no row because it returns nothing to compare.
    struct {
        char const *name;
        std::function<void()> check;
    } const stubs[] = {
        {"int", [&] { EXPECT_EQ(-1, target->takeInt(1, mode(1))); }},
        {"enumeration", [&] { EXPECT_EQ(mode(-1), target->modeOf("t")); }},
        {"String", [&] { EXPECT_EQ(String(), target->echo("s", "t")); }},
        {"handle", [&] { EXPECT_TRUE(target->pair(a, b).isNil()); }},
        {"sequence of handles", [&] { EXPECT_EQ(0, target->group(handlesOf({first})).length()); }},
        {"sequence of String", [&] { EXPECT_EQ(0, target->words(textsOf({"w"})).length()); }},
        {"int with out-sequences",
         [&] {
             // A successful answer would leave one element in each sequence. For found the length
             // of 2 shows it was left alone; for names the length would be 1 either way, so the
             // text "old" is what tells.
             ORB_Sequence<Kinds> found = handlesOf({second, second});
             ORB_Sequence<String> names = textsOf({"old"});
             EXPECT_EQ(-1, target->fill("f", found, names));
             ASSERT_EQ(2, found.length());
             EXPECT_EQ(b, found[1]);
             ASSERT_EQ(1, names.length());
             EXPECT_EQ(String("old"), names[0]);
         }},
        {"OBID", [&] { EXPECT_TRUE(target->identityOf(a).isNil()); }},
        {"Date", [&] { EXPECT_EQ(0, target->when().seconds()); }},
        {"int of values", [&] { EXPECT_EQ(-1, target->values(VersionNumber("1"), PathName("a.b"), 'c')); }},
        {"republished int", [&] { EXPECT_EQ(-1, target->lockForWrite("r")); }},
        {"unsigned", [&] { EXPECT_EQ(0u, target->bits()); }},
    };

    // The call itself is accepted, but the reply carries no result bytes and one ERROR message, so
    // the stub has to fail without any transport error.
    Action refused = Action::accept(Bytes());
    refused.messages = {{ERROR, 112001, "refused by the server"}};
    // Three bytes cannot hold even one 4-byte XDR unit, so none of the result kinds in the table
    // can be decoded from them.
    Action garbled = Action::accept(Bytes{0, 0, 0});
    struct {
        char const *name;
        bool reachable;
        // The actions that a single stub call meets. They are scripted again before each stub, so
        // one stub's call does not use up the next one's.
        std::vector<Action> perCall;
    } const situations[] = {
        {"no server", false, {}},
        {"refused", true, {refused}},
        {"rejected to the end",
         true,
         {Action::reject(1, 1), Action::reject(1, 2), Action::reject(1, 3), Action::reject(1, 4, true)}},
        {"results that do not decode", true, {garbled}},
    };
    for (auto const &s : situations) {
        SCOPED_TRACE(s.name);
        // With its limit at 0 this router lets no call through, which is what makes the "no
        // server" situation. It is set up in each situation, and the reachable ones put a second
        // router over it.
        LoopbackRouter unreachable(server.orb(), loopServer(REPOSITORY, "repository", "tcp"));
        unreachable.limit = 0;
        // Held by pointer because it is made only for reachable situations yet must last for all
        // the stubs below. Being declared after unreachable, it is destroyed before it, so the
        // routers go in the reverse of the order they came.
        std::unique_ptr<LoopbackRouter> reach;
        if (s.reachable)
            reach.reset(new LoopbackRouter(server.orb(), loopServer(REPOSITORY, "repository", "tcp")));
        for (auto const &stub : stubs) {
            SCOPED_TRACE(stub.name);
            handler().clear();
            server.orb().script(s.perCall);
            stub.check();
            // The message is what sets a failure apart from a real answer: a server may answer -1
            // itself, and that passes through with no message.
            EXPECT_LT(0, messageCount());
            // The failure has to be reported as the call's own. That the target has no image
            // loaded is no reason for a stub to fail.
            EXPECT_FALSE(hasMessage(ORB_MSG_NOT_LOADED));
        }
    }
    // Checked after all twelve stubs have run in all four situations.
    EXPECT_EQ(ORB_proxy::NOT_LOADED, target->loadState());  // no stub fetches
}

// A handle parameter that must not be nil stops the call before it is
// sent: 120038 naming the parameter, and the failure value.
TEST_F(KindsTest, NilHandleParameterIsRefusedBeforeSending) {
    // In the "both nil" row the second argument is nil too, but pair accepts that, so the
    // parameter named is still "first".
    struct {
        char const *name;
        std::function<void()> call;
        char const *parameter;
    } const cases[] = {
        {"handle result", [&] { EXPECT_TRUE(target->pair(Kinds(), b).isNil()); }, "first"},
        {"both nil", [&] { EXPECT_TRUE(target->pair(Kinds(), Kinds()).isNil()); }, "first"},
        {"OBID result", [&] { EXPECT_TRUE(target->identityOf(Kinds()).isNil()); }, "object"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        // Counted on the orb's requests, and compared again after the call: an equal count means
        // nothing was sent.
        size_t const before = server.orb().requests().size();
        c.call();
        // Asserted, not just expected, because the next lines read the first message and would
        // index an empty list.
        ASSERT_LE(1, messageCount());
        EXPECT_EQ(ORB_MSG_NIL_ARGUMENT, numbers()[0]);
        // The quotes are part of what is searched for, so 'first' has to appear as a quoted name
        // and not merely as a word in the message.
        EXPECT_NE(std::string::npos, std::string(messageText(0).chars()).find(std::string("'") + c.parameter + "'"));
        EXPECT_EQ(before, server.orb().requests().size());
    }
}

// Sequences across the chunk boundaries of the sequence (4, then 4, then
// 8 slots as it grows), as parameters built one element at a time and as
// results: every element in order, each handle loaded from its image.
TEST_F(KindsTest, SequencesAcrossChunkBoundaries) {
    // The sizes sit on both sides of each boundary: 4 fills the first chunk and 5 opens the
    // second, 8 fills the second and 9 opens the third. 0 and 1 cover the empty and the smallest
    // sequence.
    for (int n : {0, 1, 4, 5, 8, 9}) {
        SCOPED_TRACE(n);
        handler().clear();
        std::vector<WireObid> ids;
        std::vector<std::string> list;
        // Each element can be told from its neighbours: the labels carry the index, and text i is
        // i letters long. With n = 9 the texts run from 0 to 8 letters, which also takes in every
        // padding length of an XDR string.
        for (int i = 0; i < n; ++i) {
            ids.push_back(fresh("Kinds"));
            KindsFields f;
            f.label = "element " + std::to_string(i);
            server.put(ids.back(), kindsImage("e", f));
            list.push_back(std::string(size_t(i), 'w'));
        }
        // These handlers refer to locals of this round and stay registered after it ends. The next
        // round replaces them before it calls methods 5, 6 or 7 again, so they are not run with
        // dead references.
        server.on("Kinds", 5, [&](peer::OrbRequest const &) { return server.handles(ids); });
        server.on("Kinds", 6, [&](peer::OrbRequest const &) { return texts(list); });
        server.on("Kinds", 7, [&](peer::OrbRequest const &) { return xdrInt(n) + server.handles(ids) + texts(list); });

        size_t before = server.calls().size();
        ORB_Sequence<Kinds> got = target->group(handlesOf(ids));
        // The arguments are identities alone, while the reply to the same call brings images. The
        // server's answer is therefore what loads the elements checked below.
        EXPECT_EQ(peer::bareHandles(ids), lastCall(before).argumentData());
        ASSERT_EQ(n, got.length());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(obid(ids[size_t(i)]), got[i]->identity());
            EXPECT_EQ(ORB_proxy::LOADED, got[i]->loadState());
            EXPECT_EQ(String(("element " + std::to_string(i)).c_str()), got[i]->label());
        }

        before = server.calls().size();
        ORB_Sequence<String> words = target->words(textsOf(list));
        EXPECT_EQ(texts(list), lastCall(before).argumentData());
        ASSERT_EQ(n, words.length());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(String(list[size_t(i)].c_str()), words[i]);

        // Both start with one stale element, so the round with n = 0 shows that an empty result
        // still empties them: the length must be 0, not 1.
        ORB_Sequence<Kinds> found = handlesOf({first});
        ORB_Sequence<String> names = textsOf({"stale"});
        EXPECT_EQ(n, target->fill("out", found, names));
        ASSERT_EQ(n, found.length());
        ASSERT_EQ(n, names.length());
        // With n = 0 there is no last element: back() on an empty vector is undefined and the
        // index would be -1.
        if (n > 0) {
            EXPECT_EQ(obid(ids.back()), found[n - 1]->identity());
            EXPECT_EQ(String(list.back().c_str()), names[n - 1]);
        }
        EXPECT_EQ(0, messageCount());
        // Read at the end of the round, so it covers the label() calls as well: they were answered
        // from the images in the replies.
        for (WireObid const &w : ids)
            EXPECT_EQ(0u, server.fetches(w));
    }
}

// The root's five methods: class "RepositoryObject", indices 1 to 5, the
// reason as a text, the server's int passed through.
TEST_F(KindsTest, RootMethodsGoOutUnderTheRootClass) {
    WireObid const w = fresh("RepositoryObject");
    server.put(w, {rootSection("root")});
    RepositoryObject root(obid(w));
    // The answers differ from row to row so that a result can be traced to its method. The -1 of
    // unlock is the server's own answer and must not raise a message, which the count after the
    // loop confirms.
    struct {
        char const *name;
        uint32_t method;
        std::function<int()> call;
        Bytes arguments;
        int32_t answer;
    } const cases[] = {
        {"lockForWrite", 1, [&] { return root->lockForWrite("to write"); }, xdrText("to write"), 0},
        {"lockForRead", 2, [&] { return root->lockForRead(""); }, xdrText(""), 3},
        {"unlock", 3, [&] { return root->unlock(); }, Bytes(), -1},
        {"edit", 4, [&] { return root->edit(); }, Bytes(), 1},
        {"quit", 5, [&] { return root->quit(); }, Bytes(), 2},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied so that the handler, which stays registered on the server, holds its own value
        // and no reference into the table.
        int32_t const answer = c.answer;
        server.on("RepositoryObject", c.method, [answer](peer::OrbRequest const &) { return xdrInt(answer); });
        size_t const before = server.calls().size();
        EXPECT_EQ(c.answer, c.call());
        peer::OrbRequest const r = lastCall(before);
        EXPECT_EQ("RepositoryObject", r.className);
        EXPECT_EQ(c.method, r.method);
        EXPECT_EQ(w, r.target);
        EXPECT_EQ(c.arguments, r.argumentData());
    }
    EXPECT_EQ(0, messageCount());
    EXPECT_EQ(ORB_proxy::NOT_LOADED, root->loadState());  // a stub never fetches
}

// Dispatch through base handles: an operation inherited unchanged goes out
// under the declaring class's name and index, on the derived object's own
// identity; a republished one under the class that republishes it, through
// whichever handle calls it; the fetch under the most derived class.
TEST_F(KindsTest, CallsThroughBaseHandlesGoToTheDeclaringClass) {
    WireObid const w = fresh("SubKinds");
    KindsFields f;
    f.label = "derived";
    std::vector<peer::Section> image = kindsImage("sub", f);
    // The section of the derived class goes last, after those of its bases. Its int is what
    // depth() gives at the end of the test.
    image.push_back({"SubKinds", xdrInt(4)});
    server.put(w, image);
    // The handle of the most derived class is made first, and the two base handles on the same
    // identity then share its SubKinds proxy.
    SubKinds sub(obid(w));
    Kinds asKinds(obid(w));
    RepositoryObject asRoot(obid(w));
    ASSERT_FALSE(sub.isNil());
    // The cast turns the derived proxy pointer into its Kinds part, since the two pointers can be
    // compared only as the same type.
    EXPECT_EQ(static_cast<Kinds_proxy *>(sub._proxy()), asKinds._proxy());

    // Class name and index have to be checked together, because each class numbers its own methods
    // from 1: index 3 is echo in Kinds but unlock in RepositoryObject. The fetch goes out as
    // method 0. It is the first read of the image here; had an attribute been read earlier, nameOf
    // would have sent nothing to look at.
    struct {
        char const *name;
        std::function<void()> call;
        char const *className;
        uint32_t method;
    } const cases[] = {
        {"own stub", [&] { sub->own(); }, "SubKinds", 1},
        {"inherited, derived handle", [&] { sub->takeInt(1, mode(1)); }, "Kinds", 1},
        {"inherited, base handle", [&] { asKinds->echo("", ""); }, "Kinds", 3},
        {"root's, derived handle", [&] { sub->unlock(); }, "RepositoryObject", 3},
        {"root's, root handle", [&] { asRoot->quit(); }, "RepositoryObject", 5},
        {"republished, root handle", [&] { asRoot->lockForWrite("r"); }, "Kinds", 11},
        {"republished, derived handle", [&] { sub->lockForWrite("r"); }, "Kinds", 11},
        {"root's other lock, root handle", [&] { asRoot->lockForRead("r"); }, "RepositoryObject", 2},
        {"fetch through the root handle", [&] { nameOf(asRoot); }, "SubKinds", 0},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        size_t const before = server.calls().size();
        c.call();
        peer::OrbRequest const r = lastCall(before);
        EXPECT_EQ(c.className, r.className);
        EXPECT_EQ(c.method, r.method);
        EXPECT_EQ(w, r.target);
    }
    // These reads use the image that the fetch through the root handle brought in. One load serves
    // the attributes of both classes and all three handles, hence a single fetch.
    EXPECT_EQ(4, sub->depth());
    EXPECT_EQ(String("derived"), asKinds->label());
    EXPECT_EQ(1u, server.fetches(w));
}

// Members written by hand in a layer above reach their bodies through the
// hook that layer installs; without one they are 120071 naming the
// operation and the failure value, and nothing is sent.
TEST_F(KindsTest, HandWrittenMembersGoThroughTheInstalledHook) {
    // Stands in for the layer above. It records the proxy and the text it was given, and answers
    // with values that differ from the failure values -1 and empty.
    struct Client : Kinds_client {
        int settle(Kinds_proxy &self, String const &how) override {
            seen = &self;
            said = how;
            return 17;
        }
        // The caller gets a reference to the member text, so the client must outlive any use of
        // the result.
        String const &note(Kinds_proxy const &) override { return text; }
        Kinds_proxy *seen = nullptr;
        String said;
        String text{"noted"};
    } client;
    // The hook is static and would otherwise keep pointing at this test's local client in later
    // tests. Locals are destroyed in reverse order, so this guard, declared after client, clears
    // the hook while client still exists, even when the test is left early.
    struct Uninstall {
        ~Uninstall() { Kinds_proxy::_installClient(nullptr); }  // before the client goes
    } uninstall;

    EXPECT_EQ(-1, target->settle("now"));
    EXPECT_EQ(String(), target->note());
    // The messages stand in the order of the calls, so message 0 belongs to settle and message 1
    // to note.
    EXPECT_EQ((std::vector<int>{ORB_MSG_NOT_AVAILABLE, ORB_MSG_NOT_AVAILABLE}), numbers());
    EXPECT_NE(std::string::npos, std::string(messageText(0).chars()).find("Kinds_proxy::settle"));
    EXPECT_NE(std::string::npos, std::string(messageText(1).chars()).find("Kinds_proxy::note"));

    handler().clear();
    Kinds_proxy::_installClient(&client);
    // The call goes up to a root handle and is narrowed back to Kinds, to show that the client
    // still receives the very proxy that target holds.
    RepositoryObject asRoot(obid(self));
    EXPECT_EQ(17, Kinds::_narrow(asRoot._object())->settle("later"));
    EXPECT_EQ(target._proxy(), client.seen);
    EXPECT_EQ(String("later"), client.said);
    EXPECT_EQ(String("noted"), target->note());
    // Taking the hook out brings back the first behaviour at once: the next call fails as it did
    // before any client was installed.
    Kinds_proxy::_installClient(nullptr);
    EXPECT_EQ(-1, target->settle("again"));
    // The handler was last cleared before the client was installed, so exactly one message here
    // also means that the hooked calls raised none.
    EXPECT_EQ(std::vector<int>{ORB_MSG_NOT_AVAILABLE}, numbers());
    // Covers the whole test, the narrowing included: with or without a client, these members are
    // answered on this side.
    EXPECT_TRUE(server.calls().empty());
}
