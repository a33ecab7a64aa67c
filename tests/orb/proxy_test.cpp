#include "orb/proxy.h"

#include "orb/admin.h"
#include "orb/classdesc.h"
#include "orb/impldef.h"
#include "orb/implementation.h"
#include "orb/memrec.h"
#include "orb/obid.h"
#include "orb/objcache.h"
#include "orb/object.h"
#include "orb/orbmsgs.h"
#include "orb/registry.h"
#include "orb/request.h"
#include "base/message.h"
#include "tests/support/envguard.h"
#include "tests/support/router.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"
#include "tests/support/orbpeer.h"
#include "tests/support/xdrbytes.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

ORB_MethodEntry const gaugeMethods[] = {{"_packObject()", 0, 0}};
ORB_ClassDescriptor const gaugeClass = {"PxGauge", "PxGauge", 1, gaugeMethods};
ORB_ClassDescriptor const otherClass = {"PxOther", "PxOther", 1, gaugeMethods};
ORB_ClassDescriptor const barrenClass = {"PxBarren", "PxBarren", 1, gaugeMethods};
ORB_ClassDescriptor const nowhereClass = {"PxNowhere", "PxNowhere", 1, gaugeMethods};

// A proxy shaped as a generated one: its own section in the image, a level
// and a label. Its unpacking hands out a reference to itself and lets it
// go, as the registration with a serving connection does. Its fetch
// follows the test's script.
class PxGauge_proxy : public virtual ORB_proxy {
public:
    explicit PxGauge_proxy(OBID const &id) { _init(id, NOT_LOADED); }
    typeinfo const &_type() const override { return typeid(PxGauge_proxy); }
    void *_castTo(typeinfo const &t) override {
        return t == typeid(PxGauge_proxy) ? this : ORB_proxy::_castTo(t);
    }

    void _unpackObject(ORB_istream &in) override {
        ORB_proxy::_unpackObject(in);
        { ORB_object passing(this); }
        MemRecStream *image = dynamic_cast<MemRecStream *>(&in);
        if (image == nullptr || !image->findRecord("PxGauge"))
            return;
        int newLevel = 0;
        String newLabel;
        in >> newLevel >> newLabel;
        if (in.good()) {
            level = newLevel;
            label = newLabel;
        }
    }
    int _fetch() override {
        ++fetches;
        return fetch ? fetch() : loadState();
    }

    static ORB_proxy *_factory(OBID const &id) { return new PxGauge_proxy(id); }

    std::function<int()> fetch;
    int fetches = 0;
    int level = -1;
    String label;
};

class PxOther_proxy : public virtual ORB_proxy {
public:
    explicit PxOther_proxy(OBID const &id) { _init(id, NOT_LOADED); }
    typeinfo const &_type() const override { return typeid(PxOther_proxy); }
    void *_castTo(typeinfo const &t) override {
        return t == typeid(PxOther_proxy) ? this : ORB_proxy::_castTo(t);
    }
    static ORB_proxy *_factory(OBID const &id) { return new PxOther_proxy(id); }
};

ORB_proxy *noProxy(OBID const &) { return nullptr; }

int const gaugeRegistered = ORB_registerClass(gaugeClass, typeid(PxGauge_proxy), &PxGauge_proxy::_factory);
int const otherRegistered = ORB_registerClass(otherClass, typeid(PxOther_proxy), &PxOther_proxy::_factory);
int const barrenRegistered = ORB_registerClass(barrenClass, typeid(PxGauge_proxy), &noProxy);

// Identities of these tests only: the serial keeps them apart.
OBID identity(uint32_t serial, char const *className = "PxGauge", uint32_t implem = 0x00070001u) {
    return OBID(0x00710000u + serial, 0x7f000001u, 0x5f100000u, className, implem, 0);
}

PxGauge_proxy *gaugeOf(ORB_object const &object) {
    return static_cast<PxGauge_proxy *>(object._castTo(typeid(PxGauge_proxy)));
}

}  // namespace

class ProxyBase : public HandlerTest {};

// What an attribute access reports around the fetch: the deleted object's
// two messages before it, and 120010 when the load failed and said nothing
// of its own, whatever older messages are pending.
TEST_F(ProxyBase, EnsureLoadedReportsAroundTheFetch) {
    int const NONE = 0;
    struct {
        char const *name;
        int start;
        int heldBefore;  // a message already on the handler
        int fetched;     // what the fetch answers
        int raised;      // what the fetch reports
        int state;
        std::vector<int> messages;
    } const cases[] = {
        {"loads", ORB_proxy::NOT_LOADED, NONE, ORB_proxy::LOADED, NONE, ORB_proxy::LOADED, {}},
        {"fails silently", ORB_proxy::NOT_LOADED, NONE, ORB_proxy::NOT_LOADED, NONE, ORB_proxy::NOT_LOADED,
         {ORB_MSG_NOT_LOADED}},
        {"fails with its own report", ORB_proxy::NOT_LOADED, NONE, ORB_proxy::NOT_LOADED, ORB_MSG_NO_CONNECTION,
         ORB_proxy::NOT_LOADED, {ORB_MSG_NO_CONNECTION}},
        {"a message from before does not explain the failure", ORB_proxy::NOT_LOADED, ORB_MSG_STILL_WAITING,
         ORB_proxy::NOT_LOADED, NONE, ORB_proxy::NOT_LOADED, {ORB_MSG_STILL_WAITING, ORB_MSG_NOT_LOADED}},
        {"a message from before, and the load's own", ORB_proxy::NOT_LOADED, ORB_MSG_STILL_WAITING,
         ORB_proxy::NOT_LOADED, ORB_MSG_NO_CONNECTION, ORB_proxy::NOT_LOADED,
         {ORB_MSG_STILL_WAITING, ORB_MSG_NO_CONNECTION}},
        {"a message from before, and the load succeeds", ORB_proxy::NOT_LOADED, ORB_MSG_STILL_WAITING,
         ORB_proxy::LOADED, NONE, ORB_proxy::LOADED, {ORB_MSG_STILL_WAITING}},
        {"deleted, and the fetch fails silently", ORB_proxy::DELETED, NONE, ORB_proxy::DELETED, NONE,
         ORB_proxy::DELETED, {ORB_MSG_OBJECT_DELETED, ORB_MSG_BAD_IDENTITY}},
        {"deleted, and the fetch fails", ORB_proxy::DELETED, NONE, ORB_proxy::DELETED, ORB_MSG_NO_CONNECTION,
         ORB_proxy::DELETED, {ORB_MSG_OBJECT_DELETED, ORB_MSG_BAD_IDENTITY, ORB_MSG_NO_CONNECTION}},
        {"deleted, and the server knows it again", ORB_proxy::DELETED, NONE, ORB_proxy::LOADED, NONE,
         ORB_proxy::LOADED, {ORB_MSG_OBJECT_DELETED, ORB_MSG_BAD_IDENTITY}},
    };
    uint32_t serial = 1;
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        if (c.heldBefore != NONE)
            handler().raise(WARNING, c.heldBefore);
        OBID const id = identity(serial++);
        ORB_object object(id);
        PxGauge_proxy *gauge = gaugeOf(object);
        ASSERT_NE(nullptr, gauge);
        gauge->setLoadState(c.start);
        gauge->fetch = [&c] {
            if (c.raised != 0)
                ExceptionHandler::instance()->raise(ERROR, c.raised);
            return c.fetched;
        };
        gauge->_ensureLoaded();
        EXPECT_EQ(c.state, gauge->loadState());
        EXPECT_EQ(1, gauge->fetches);
        EXPECT_EQ(c.messages, numbers());
        if (c.start == ORB_proxy::DELETED) {
            std::string text(id.asString().chars());
            EXPECT_EQ("Object '" + text + "' deleted.", std::string(messageText(0).chars()));
            EXPECT_EQ("Bad object identifier '" + text + "'.", std::string(messageText(1).chars()));
        }
    }
}

// The plain proxy of an untyped reference answers its stored state as its
// fetch, so an access through it reports that nothing was loaded.
TEST_F(ProxyBase, PlainProxyOfAnUntypedReferenceIsNeverLoaded) {
    ORB_object object(identity(20, "PxUnregistered"));
    ASSERT_FALSE(object.isNil());
    EXPECT_EQ(nullptr, gaugeOf(object));
    EXPECT_EQ(ORB_proxy::ASK_STATE, object.proxy()->loadState());
    object.proxy()->_ensureLoaded();
    EXPECT_EQ(ORB_proxy::ASK_STATE, object.proxy()->loadState());
    EXPECT_EQ(std::vector<int>{ORB_MSG_NOT_LOADED}, numbers());
}

TEST_F(ProxyBase, ProxyForANewObjectIsLoadedAndEntered) {
    ORB_object first(new ORB_proxy(gaugeClass, 0x00070001, 5));
    ORB_object second(new ORB_proxy(gaugeClass, 0x00070001, 5));
    OBID const &id = first.proxy()->identity();
    EXPECT_EQ(String("PxGauge"), id.className());
    EXPECT_EQ(0x00070001u, id.implem());
    EXPECT_EQ(5u, id.extra());
    EXPECT_EQ(ORB_proxy::LOADED, first.proxy()->loadState());
    EXPECT_EQ(first.proxy(), ORB_proxyTable().find(id));
    EXPECT_NE(id, second.proxy()->identity());
    EXPECT_EQ(nullptr, first.proxy()->_local());
    EXPECT_EQ(0, messageCount());
}

// Without an administration there is no implementation and none is made:
// the request router in place stays. With one, the proxy's is the one held
// under its identity's implementation word.
TEST_F(ProxyBase, ImplementationComesFromTheAdministrationOnly) {
    ASSERT_EQ(nullptr, ORB_admin::current());
    ScriptedRouter router;
    ORB_object object(identity(30));
    EXPECT_EQ(nullptr, object.proxy()->_implementation());
    EXPECT_EQ(nullptr, object.proxy()->_implementationDef());
    EXPECT_EQ(nullptr, ORB_admin::current());
    EXPECT_EQ(&router, RequestRouter::instance());
    EXPECT_EQ(0, messageCount());

    EnvGuard env;
    ORB_admin admin;
    ImpDescriptor served;
    served.id = 0x00070001u;
    served.name = "gauges";
    served.host = "localhost";
    served.protocol = "tcp";
    Implementation *held = admin.createImplementation(served);
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(held, object.proxy()->_implementation());
    std::unique_ptr<ImplementationDef> def = object.proxy()->_implementationDef();
    ASSERT_NE(nullptr, def);
    EXPECT_EQ(0x00070001u, def->id());
    EXPECT_EQ(0, messageCount());

    // An implementation nobody holds: the administration cannot learn it
    // before it knows the broker.
    ORB_object stranger(identity(31, "PxGauge", 0x00080001u));
    EXPECT_EQ(nullptr, stranger.proxy()->_implementationDef());
    EXPECT_EQ(std::vector<int>{ORB_MSG_UNKNOWN_IMPLEMENTATION}, numbers());
    // The nil proxy names no implementation at all.
    ORB_proxy nil;
    EXPECT_EQ(nullptr, nil._implementation());
    EXPECT_EQ(1, messageCount());
}

// A handle is written as its identity; on a stream that carries objects a
// packed image follows, empty in this system, each time it is written. A
// nil handle never has one.
TEST_F(ProxyBase, HandleWritingFollowsTheStream) {
    OBID const id = identity(40);
    ORB_object object(id);
    Bytes const bare = obidBytes(id);
    Bytes const withImage = bare + xdrInt(0);
    Bytes const nil = obidBytes(OBID::nil());
    struct {
        char const *name;
        bool carry;
        ORB_object handle;
        bool failedBefore;
        Bytes once;
    } const cases[] = {
        {"identity only", false, object, false, bare},
        {"identity and an empty image", true, object, false, withImage},
        {"nil handle", false, ORB_object(), false, nil},
        {"nil handle on a stream carrying objects", true, ORB_object(), false, nil},
        {"proxy without an identity: as nil", true, ORB_object(new ORB_proxy), false, nil},
        {"failed stream", true, object, true, Bytes()},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        EncodeStream out;
        if (c.carry)
            out.carryObjects(1);
        if (c.failedBefore)
            out.setState(ORB_streamBase::CODING_FAILED);
        out << c.handle << c.handle;
        EXPECT_EQ(c.once + c.once, out.bytes());
        EXPECT_EQ(c.failedBefore ? uint32_t(ORB_streamBase::CODING_FAILED) : 0u, out.state());
    }
    EXPECT_EQ(0, messageCount());
}

// Whatever becomes of the handle, its image leaves the stream with it, so
// the value after it is read where it stands.
TEST_F(ProxyBase, HandleReadingTakesItsImageAlong) {
    Bytes const loaded = peer::packedImage({{"PxGauge", xdrInt(5) + xdrText("full")}});
    Bytes const empty = xdrCounted(Bytes());
    int const NO_PROXY = -1;
    struct {
        char const *name;
        bool carry;
        char const *className;  // of the identity; null for the nil identity
        ORB_ClassDescriptor const *asked;
        Bytes image;
        int state;  // NO_PROXY: the handle is nil
        int level;
        std::vector<int> messages;
    } const cases[] = {
        {"image with the section loads", true, "PxGauge", &gaugeClass, loaded, ORB_proxy::LOADED, 5, {}},
        {"empty image leaves the state", true, "PxGauge", &gaugeClass, empty, ORB_proxy::NOT_LOADED, -1, {}},
        {"section cut short: not loaded", true, "PxGauge", &gaugeClass,
         peer::packedImage({{"PxGauge", xdrInt(5)}}), ORB_proxy::NOT_LOADED, -1, {}},
        {"image without the section: not loaded", true, "PxGauge", &gaugeClass,
         peer::packedImage({{"PxElse", xdrInt(5)}}), ORB_proxy::NOT_LOADED, -1, {ORB_MSG_PACKED_IMAGE}},
        {"stream without objects: identity only", false, "PxGauge", &gaugeClass, Bytes(),
         ORB_proxy::NOT_LOADED, -1, {}},
        {"proxy of another class", true, "PxOther", &gaugeClass, loaded, NO_PROXY, -1, {}},
        {"class asked for not registered", true, "PxGauge", &nowhereClass, loaded, NO_PROXY, -1,
         {ORB_MSG_NOT_REGISTERED, ORB_MSG_NO_PROXY}},
        {"no proxy made", true, "PxBarren", &barrenClass, loaded, NO_PROXY, -1, {ORB_MSG_NO_PROXY}},
        {"nil identity: no image follows", true, nullptr, &gaugeClass, Bytes(), NO_PROXY, -1, {}},
    };
    uint32_t serial = 50;
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        OBID const id = c.className ? identity(serial++, c.className) : OBID::nil();
        Bytes const wire = obidBytes(id) + c.image + xdrInt(77);
        DecodeStream in(wire);
        if (c.carry)
            in.carryObjects(1);
        ORB_object held;
        void *typed = &serial;  // anything but null: the reader sets it
        ASSERT_EQ(0, ORB_readHandle(in, *c.asked, held, typed));
        int next = 0;
        in >> next;
        EXPECT_TRUE(in.good());
        EXPECT_EQ(77, next);
        EXPECT_EQ(wire.size(), in.position());
        EXPECT_EQ(c.messages, numbers());
        if (c.state == NO_PROXY) {
            EXPECT_TRUE(held.isNil());
            EXPECT_EQ(nullptr, typed);
            // Nothing made for the read is left in the table unheld.
            if (!id.isNil()) {
                EXPECT_EQ(nullptr, ORB_proxyTable().find(id));
            }
            continue;
        }
        ASSERT_FALSE(held.isNil());
        PxGauge_proxy *gauge = static_cast<PxGauge_proxy *>(typed);
        EXPECT_EQ(gaugeOf(held), gauge);
        EXPECT_EQ(c.state, gauge->loadState());
        EXPECT_EQ(c.level, gauge->level);
    }
}

// A proxy of another class that someone holds already is left as it is.
TEST_F(ProxyBase, HandleReadingLeavesAHeldProxyOfAnotherClass) {
    OBID const id = identity(60, "PxOther");
    ORB_object other(id);
    ASSERT_FALSE(other.isNil());
    DecodeStream in(obidBytes(id));
    ORB_object held;
    void *typed = nullptr;
    ASSERT_EQ(0, ORB_readHandle(in, gaugeClass, held, typed));
    EXPECT_TRUE(held.isNil());
    EXPECT_EQ(other.proxy(), ORB_proxyTable().find(id));
}

// The untyped handle travels both ways; a handle whose identity cannot be
// read stays what it was.
TEST_F(ProxyBase, UntypedHandleRoundTrip) {
    ORB_object object(identity(70));
    EncodeStream out;
    out.carryObjects(1);
    out << object << ORB_object();
    ASSERT_TRUE(out.good());

    DecodeStream in(out.bytes());
    in.carryObjects(1);
    ORB_object back, nil(identity(71));
    in >> back >> nil;
    EXPECT_TRUE(in.good());
    EXPECT_EQ(object, back);
    EXPECT_TRUE(nil.isNil());

    Bytes cut = obidBytes(identity(72));
    cut.resize(cut.size() - 4);
    DecodeStream shortIn(cut);
    ORB_object kept(object);
    shortIn >> kept;
    EXPECT_FALSE(shortIn.good());
    EXPECT_EQ(object, kept);
    EXPECT_EQ(0, messageCount());
}
