/*
 * Exercises how a proxy gets its state from a server, and how handles, packed images and arguments
 * are read and written, against a scripted peer. Two hand-written proxy classes are registered
 * with their factories at static initialisation, so an ORB_object built from an identity can yield
 * the proxy a test works on. Where a server is needed, the test sets up an OrbPeer, builds a
 * MeterRouter over it and then makes the call. Outcomes are read from the load state, the cached
 * fields, the message numbers and the requests the peer recorded.
 */
#include "orb/fetch.h"

#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/memrec.h"
#include "orb/obid.h"
#include "orb/object.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "orb/registry.h"
#include "orb/request.h"
#include "base/message.h"
#include "tests/support/loopconn.h"
#include "tests/support/router.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"
#include "tests/support/orbpeer.h"
#include "tests/support/xdrbytes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The position in this table is the method number that travels in a request: the fetch sends 0,
// and the test of handle results calls 1.
ORB_MethodEntry const meterMethods[] = {
    {"_packObject()", 0, 0},
    {"PxMeter probe(int depth)", 1, 0},
};
ORB_ClassDescriptor const meterClass = {"PxMeter", "PxMeter", 2, meterMethods};
ORB_ClassDescriptor const dialClass = {"PxDial", "PxDial", 1, meterMethods};

uint32_t const METERS = 0x00090001u;  // the implementation word of the meter server

// A proxy as the generator writes one: its fetch is ORB_fetch for its own
// class, and its image section holds a reading and a unit.
class PxMeter_proxy : public virtual ORB_proxy {
public:
    explicit PxMeter_proxy(OBID const &id) { _init(id, NOT_LOADED); }
    typeinfo const &_type() const override { return typeid(PxMeter_proxy); }
    // Answers its address as a PxMeter_proxy pointer turned into void, so a caller must cast back
    // to exactly that type. ORB_proxy is a virtual base, from which static_cast cannot go down to
    // the derived class.
    void *_castTo(typeinfo const &t) override {
        return t == typeid(PxMeter_proxy) ? this : ORB_proxy::_castTo(t);
    }
    // Writes the base's part, then a record named after the class, which _unpackObject looks up by
    // that name. A stream without named records is marked as failed instead.
    void _packObject(ORB_ostream &out) override {
        ORB_proxy::_packObject(out);
        MemRecStream *image = dynamic_cast<MemRecStream *>(&out);
        if (image == nullptr) {
            out.setState(ORB_streamBase::CODING_FAILED);
            return;
        }
        image->beginRecord("PxMeter");
        out << reading << unit;
        image->endRecord();
    }
    void _unpackObject(ORB_istream &in) override {
        ORB_proxy::_unpackObject(in);
        MemRecStream *image = dynamic_cast<MemRecStream *>(&in);
        if (image == nullptr || !image->findRecord("PxMeter"))
            return;
        // The fields go through temporaries and are stored together once both are read. If a
        // section holds just the number 12, reading the unit fails and reading stays -1.
        int newReading = 0;
        String newUnit;
        in >> newReading >> newUnit;
        if (in.good()) {
            reading = newReading;
            unit = newUnit;
        }
    }
    int _state() const override { return askedState >= 0 ? askedState : loadState(); }
    int _fetch() override { return ORB_fetch(meterClass, *this); }

    static ORB_proxy *_factory(OBID const &id) { return new PxMeter_proxy(id); }

    int reading = -1;
    String unit;
    int askedState = -1;
};

class PxDial_proxy : public virtual ORB_proxy {
public:
    explicit PxDial_proxy(OBID const &id) { _init(id, NOT_LOADED); }
    typeinfo const &_type() const override { return typeid(PxDial_proxy); }
    void *_castTo(typeinfo const &t) override {
        return t == typeid(PxDial_proxy) ? this : ORB_proxy::_castTo(t);
    }
    static ORB_proxy *_factory(OBID const &id) { return new PxDial_proxy(id); }
};

// The constants exist to run the registration before the tests start; their values are not read.
// The factory lets a proxy be made for the class an identity names.
int const meterRegistered = ORB_registerClass(meterClass, typeid(PxMeter_proxy), &PxMeter_proxy::_factory);
int const dialRegistered = ORB_registerClass(dialClass, typeid(PxDial_proxy), &PxDial_proxy::_factory);

// A meter handle as the generator writes one, over the proxy base's two
// helpers.
struct PxMeter {
    ORB_object held;
    PxMeter_proxy *proxy = nullptr;
};
ORB_ostream &operator<<(ORB_ostream &out, PxMeter const &handle) { return ORB_writeHandle(out, handle.proxy); }
// Reads into locals and assigns both members only on success, so a failed read leaves the handle
// as it was. The cast relies on typed being null or the address of a PxMeter_proxy.
ORB_istream &operator>>(ORB_istream &in, PxMeter &handle) {
    ORB_object held;
    void *typed = nullptr;
    if (ORB_readHandle(in, meterClass, held, typed) == 0) {
        handle.held = held;
        handle.proxy = static_cast<PxMeter_proxy *>(typed);
    }
    return in;
}

// The tests use separate serials (1, 10 to 19, 30, 40 to 45, 50, 60, 70), so none can meet a proxy
// that another left under the same identity. A new test needs serials of its own.
OBID identity(uint32_t serial, char const *className = "PxMeter") {
    return OBID(0x00720000u + serial, 0x7f000001u, 0x5f200000u, className, METERS, 0);
}

PxMeter_proxy *meterOf(ORB_object const &object) {
    return static_cast<PxMeter_proxy *>(object._castTo(typeid(PxMeter_proxy)));
}

// The number comes before the text, in the order in which the proxy writes and reads its record.
// The packing test compares these bytes with the output of _packObject, so the two must change
// together.
Bytes meterImage(int reading, char const *unit) {
    return peer::packedImage({{"PxMeter", xdrInt(reading) + xdrText(unit)}});
}

// The meter server over TCP, with the real queue and connection.
class MeterRouter : public LoopbackRouter {
public:
    // The server is entered under METERS, the same word that identity() puts into the identities,
    // so that their requests are routed to this peer.
    explicit MeterRouter(peer::OrbPeer const &peer)
        : LoopbackRouter(peer, loopServer(METERS, "meters", "tcp")) {}
};

}  // namespace

class Fetch : public HandlerTest {};

// The fetch is method 0 of the proxy's class for its identity, with no
// arguments; the sectioned image that comes back fills the proxy.
TEST_F(Fetch, TravelsAsMethodZeroAndLoads) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.onMethod("PxMeter", 0, [](peer::OrbRequest const &) { return meterImage(12, "kPa"); });
    MeterRouter router(peer);
    OBID const id = identity(1);
    ORB_object object(id);
    PxMeter_proxy *meter = meterOf(object);
    ASSERT_NE(nullptr, meter);

    EXPECT_EQ(ORB_proxy::LOADED, ORB_fetch(meterClass, *meter));
    EXPECT_EQ(ORB_proxy::LOADED, meter->loadState());
    EXPECT_EQ(12, meter->reading);
    EXPECT_EQ(String("kPa"), meter->unit);
    EXPECT_EQ(0, messageCount());

    ASSERT_EQ(1u, peer.requests().size());
    peer::OrbRequest const r = peer.requests()[0];
    EXPECT_TRUE(r.decoded);
    EXPECT_EQ(peer::METHOD_CALL, r.kind);
    EXPECT_EQ(0u, r.method);
    EXPECT_EQ("PxMeter", r.className);
    EXPECT_EQ(obidBytes(id), r.target.bytes());
    // No arguments still means bytes on the wire: an empty record inside a counted block.
    EXPECT_EQ(xdrCounted(xdrRecord(Bytes())), r.arguments);
}

// Only a clean answer with nothing reported moves the state; a call that
// fails, or any message at all with the answer, leaves proxy and cached
// values as they were.
TEST_F(Fetch, OutcomesTable) {
    using peer::Action;
    Action warned = Action::accept(meterImage(12, "kPa"));
    warned.messages = {{WARNING, 120099, "sensor 90% worn"}};
    // The state column is both what ORB_fetch returns and what the proxy holds afterwards. A
    // message that travels with the answer keeps the state, while an image that arrives but cannot
    // fill the proxy moves even a loaded one to NOT_LOADED. Results too short to decode, such as
    // two zero bytes, count as a failed call and change nothing.
    struct {
        char const *name;
        std::vector<Action> script;
        int start;
        int state;
        int reading;
        std::vector<int> messages;
        int limit;  // connections the router makes (-1: any)
    } const cases[] = {
        {"loads", {Action::accept(meterImage(12, "kPa"))}, ORB_proxy::NOT_LOADED, ORB_proxy::LOADED, 12, {}, -1},
        {"a loaded proxy loads again", {Action::accept(meterImage(12, "kPa"))}, ORB_proxy::LOADED,
         ORB_proxy::LOADED, 12, {}, -1},
        {"a warning with the answer: unchanged", {warned}, ORB_proxy::NOT_LOADED, ORB_proxy::NOT_LOADED, -1,
         {120099}, -1},
        {"a warning leaves a loaded proxy loaded", {warned}, ORB_proxy::LOADED, ORB_proxy::LOADED, -1, {120099},
         -1},
        {"section cut short: not loaded", {Action::accept(peer::packedImage({{"PxMeter", xdrInt(12)}}))},
         ORB_proxy::LOADED, ORB_proxy::NOT_LOADED, -1, {}, -1},
        {"image of another class: not loaded", {Action::accept(peer::packedImage({{"PxDial", xdrInt(12)}}))},
         ORB_proxy::NOT_LOADED, ORB_proxy::NOT_LOADED, -1, {ORB_MSG_PACKED_IMAGE}, -1},
        {"empty image: not loaded", {Action::accept(xdrCounted(Bytes()))}, ORB_proxy::LOADED,
         ORB_proxy::NOT_LOADED, -1, {ORB_MSG_PACKED_IMAGE}, -1},
        {"results that do not decode: unchanged", {Action::accept(Bytes{0, 0})}, ORB_proxy::LOADED,
         ORB_proxy::LOADED, -1, {ORB_MSG_PACKED_IMAGE, ORB_MSG_ARGUMENTS, ORB_MSG_MARSHAL}, -1},
        {"rejected to the end: unchanged",
         {Action::reject(1, 1), Action::reject(1, 2), Action::reject(1, 3), Action::reject(1, 4, true)},
         ORB_proxy::NOT_LOADED, ORB_proxy::NOT_LOADED, -1, {ORB_MSG_VERIFIER_REFUSED}, -1},
        {"no server: unchanged", {}, ORB_proxy::NOT_LOADED, ORB_proxy::NOT_LOADED, -1,
         {ORB_MSG_UNKNOWN_IMPLEMENTATION, ORB_MSG_NO_CONNECTION, ORB_MSG_IMAGE_FAILED}, 0},
    };
    // A new identity for each row gives it a fresh proxy whose reading is -1, not what an earlier
    // row loaded.
    uint32_t serial = 10;
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        peer::OrbPeer peer;
        ASSERT_TRUE(peer.ok());
        peer.script(c.script);
        MeterRouter router(peer);
        router.limit = c.limit;
        ORB_object object(identity(serial++));
        PxMeter_proxy *meter = meterOf(object);
        ASSERT_NE(nullptr, meter);
        meter->setLoadState(c.start);
        handler().clear();

        EXPECT_EQ(c.state, ORB_fetch(meterClass, *meter));
        EXPECT_EQ(c.state, meter->loadState());
        EXPECT_EQ(c.reading, meter->reading);
        EXPECT_EQ(c.messages, numbers());
    }
}

// An attribute access fetches through the generated _fetch; a proxy whose
// object was deleted reports so and its fetch never reaches the server.
TEST_F(Fetch, AttributeAccessFetchesOnlyWhatCanBeFetched) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.onMethod("PxMeter", 0, [](peer::OrbRequest const &) { return meterImage(3, "bar"); });
    MeterRouter router(peer);

    ORB_object object(identity(30));
    PxMeter_proxy *meter = meterOf(object);
    ASSERT_NE(nullptr, meter);
    meter->_ensureLoaded();
    EXPECT_EQ(ORB_proxy::LOADED, meter->loadState());
    EXPECT_EQ(3, meter->reading);
    EXPECT_EQ(0, messageCount());
    EXPECT_EQ(1u, peer.requests().size());

    meter->_invalidate();
    meter->_ensureLoaded();
    EXPECT_EQ(ORB_proxy::DELETED, meter->loadState());
    std::vector<int> const deleted = {ORB_MSG_OBJECT_DELETED, ORB_MSG_BAD_IDENTITY};
    std::vector<int> const fetchRefused = {ORB_MSG_OBJECT_DELETED, ORB_MSG_BAD_IDENTITY, ORB_MSG_NO_CONNECTION,
                                           ORB_MSG_IMAGE_FAILED};
    // The access reports the deletion and then the refused fetch, which repeats those two numbers
    // and adds NO_CONNECTION and IMAGE_FAILED: six in all, in this order.
    std::vector<int> expected = deleted;
    expected.insert(expected.end(), fetchRefused.begin(), fetchRefused.end());
    EXPECT_EQ(expected, numbers());
    EXPECT_FALSE(hasMessage(ORB_MSG_NOT_LOADED));
    EXPECT_EQ(1u, peer.requests().size());
}

// A handle among the results brings its image along: the value after it is
// read right whether the handle got a proxy of its own class, a proxy of
// another class was made for it, or its class is not registered at all.
TEST_F(Fetch, HandleResultsConsumeTheirImage) {
    struct {
        char const *name;
        char const *className;
        bool typed;
        int reading;
        std::vector<int> messages;
    } const cases[] = {
        {"the class asked for", "PxMeter", true, 8, {}},
        {"a proxy of another class", "PxDial", false, -1, {}},
        {"identity of a class not registered: the class asked for", "PxNowhere", true, 8, {}},
    };
    uint32_t serial = 40;
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        OBID const id = identity(serial++, c.className);
        peer::OrbPeer peer;
        ASSERT_TRUE(peer.ok());
        // The reply holds the identity, the image and then 42. If the image were left unread, the
        // second argument would take its first bytes and after would not be 42.
        peer.script({peer::Action::accept(obidBytes(id) + meterImage(8, "mm") + xdrInt(42))});
        MeterRouter router(peer);
        handler().clear();

        PxMeter handle;
        int after = -7;
        ORB_Arg<PxMeter> handleArg(ORB_AbstractArgument::RETURNED);
        ORB_Arg<int> afterArg(ORB_AbstractArgument::RETURNED);
        handleArg.value = &handle;
        afterArg.value = &after;
        // The list ends with a null pointer. Flags of 0 leave the values with the caller, which
        // matters because they are locals here and must not be deleted.
        ORB_AbstractArgument *list[] = {&handleArg, &afterArg, nullptr};
        ORB_Args args(list, 0);
        OBID const target = identity(serial++);
        ORB_Request request(target, meterClass, 1, args);

        EXPECT_EQ(0, request.invoke(0));
        EXPECT_EQ(42, after);
        EXPECT_EQ(c.messages, numbers());
        EXPECT_EQ(c.typed, handle.proxy != nullptr);
        EXPECT_EQ(c.typed, !handle.held.isNil());
        if (handle.proxy != nullptr) {
            EXPECT_EQ(id, handle.proxy->identity());
            // Loaded without a fetch: the image that followed the identity filled the proxy, and
            // the script has no second answer to give.
            EXPECT_EQ(ORB_proxy::LOADED, handle.proxy->loadState());
            EXPECT_EQ(c.reading, handle.proxy->reading);
        }
    }
}

// A nil object gives -1, one message and a stream in CODING_FAILED with nothing written to it. A
// null parameter name appears as '?' in the text.
TEST_F(Fetch, CheckNotNilNamesTheParameter) {
    ORB_object object(identity(50));
    struct {
        char const *name;
        bool isNil;
        char const *parameter;
        int answer;
        char const *text;  // of the message; null for none
    } const cases[] = {
        {"a proxy", false, "target", 0, nullptr},
        {"nil, named", true, "target", -1, "Empty handle for parameter 'target'."},
        {"nil, no name", true, nullptr, -1, "Empty handle for parameter '?'."},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        EncodeStream out;
        EXPECT_EQ(c.answer, ORB_checkNotNil(out, c.isNil ? ORB_object() : object, c.parameter));
        EXPECT_EQ(c.answer == 0 ? 0u : uint32_t(ORB_streamBase::CODING_FAILED), out.state());
        EXPECT_TRUE(out.bytes().empty());
        if (c.text == nullptr) {
            EXPECT_EQ(0, messageCount());
        } else {
            ASSERT_EQ(std::vector<int>{ORB_MSG_NIL_ARGUMENT}, numbers());
            EXPECT_EQ(std::string(c.text), std::string(messageText(0).chars()));
        }
    }
}

// The answer to "_packObject()" for a local object: the image of a loaded
// object, empty for one not loaded. Calls follow one another without the
// list being released in between: each frees the image the one before
// left (the sanitized build finds any that leaks).
TEST_F(Fetch, PackObjectArgsAnswerTheImage) {
    // The nil identity gets no list at all, unlike an object that is not loaded, which gets a list
    // with an empty image.
    EXPECT_EQ(nullptr, ORB_packObjectArgs(OBID::nil()));

    ORB_object object(identity(60));
    PxMeter_proxy *meter = meterOf(object);
    ASSERT_NE(nullptr, meter);
    meter->reading = 21;
    meter->unit = "mbar";
    struct {
        char const *name;
        // ASK_STATE makes the call consult _state() and store the answer, which the after column
        // checks; that answer also decides whether the image is packed or left empty.
        int state;
        int asked;  // what _state() answers; -1: the stored state
        int after;
        Bytes wire;
    } const cases[] = {
        {"loaded", ORB_proxy::LOADED, -1, ORB_proxy::LOADED, meterImage(21, "mbar")},
        {"not loaded: empty", ORB_proxy::NOT_LOADED, -1, ORB_proxy::NOT_LOADED, xdrCounted(Bytes())},
        {"state asked, loaded", ORB_proxy::ASK_STATE, ORB_proxy::LOADED, ORB_proxy::LOADED,
         meterImage(21, "mbar")},
        {"state asked, deleted: empty", ORB_proxy::ASK_STATE, ORB_proxy::DELETED, ORB_proxy::DELETED,
         xdrCounted(Bytes())},
    };
    ORB_Args *first = nullptr;
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        meter->setLoadState(c.state);
        meter->askedState = c.asked;
        ORB_Args *answer = ORB_packObjectArgs(meter->identity());
        ASSERT_NE(nullptr, answer);
        if (first == nullptr)
            first = answer;
        // The same list is handed out on each call, so an answer is good only until the next call
        // and is not the caller's to delete.
        EXPECT_EQ(first, answer);
        EXPECT_EQ(int(ORB_Args::OWNS_VALUES), answer->flags());
        EXPECT_EQ(c.after, meter->loadState());
        // Written as a reply's results are: the returned arguments.
        EncodeStream out;
        answer->marshal(out, ORB_AbstractArgument::RETURNED);
        EXPECT_TRUE(out.good());
        EXPECT_EQ(c.wire, out.bytes());
    }
    // The argument is fetched first because the check looks at it after the release: releaseAll
    // frees the image and nulls the pointer, while the argument itself remains.
    ORB_Arg<PackedObject> *image = static_cast<ORB_Arg<PackedObject> *>(first->arguments()[0]);
    first->releaseAll();
    EXPECT_EQ(nullptr, image->value);
    EXPECT_EQ(0, messageCount());
}

// A serving process reads a request's sent arguments for its target; a
// target without a proxy or arguments that do not decode give the nil
// identity, and an owning list lets its values go.
TEST_F(Fetch, UnmarshalArgsForALocalTarget) {
    OBID const id = identity(70);
    // Not used by name below, but it gives the identity a proxy in this process, without which the
    // first row would end like the one with no target.
    ORB_object object(id);
    struct {
        char const *name;
        bool nilTarget;
        Bytes wire;
        bool answered;
        int depth;
        std::vector<int> messages;
    } const cases[] = {
        {"read", false, xdrInt(5), true, 5, {}},
        {"no target", true, xdrInt(5), false, 0, {ORB_MSG_BAD_IDENTITY}},
        {"arguments cut short", false, Bytes{0, 0}, false, 0, {ORB_MSG_ARGUMENTS}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        ORB_Arg<int> result(ORB_AbstractArgument::RETURNED);
        ORB_Arg<int> depth(ORB_AbstractArgument::SENT);
        result.value = new int(-1);
        depth.value = new int(0);
        // With the returned argument first, the single number 5 on the wire shows that the read
        // skips it: depth becomes 5 and result keeps -1.
        ORB_AbstractArgument *list[] = {&result, &depth, nullptr};
        ORB_Args args(list, ORB_Args::OWNS_VALUES);
        DecodeStream in(c.wire);
        OBID const answer = ORB_unmarshalArgs(c.nilTarget ? OBID::nil() : id, in, args);
        EXPECT_EQ(c.answered ? id : OBID::nil(), answer);
        EXPECT_EQ(c.messages, numbers());
        if (c.answered) {
            ASSERT_NE(nullptr, depth.value);
            EXPECT_EQ(c.depth, *depth.value);
            EXPECT_EQ(-1, *result.value);  // a returned argument is not read
        } else {
            // Both values are gone after a failure, the returned argument's too, so nothing may be
            // read from the list once the nil identity came back.
            EXPECT_EQ(nullptr, depth.value);
            EXPECT_EQ(nullptr, result.value);
        }
    }
}
