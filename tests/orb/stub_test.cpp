/*
 * Drives hand-written stubs against a loopback server and checks requests, replies, servants and
 * handles. A handle leads to a proxy; each stub first asks _localInterface() for an attached
 * servant and otherwise sends its class descriptor, method index and arguments through ORB_stub.
 * The descriptors, the index literals in the stubs and the server's handlers must agree, since a
 * method is known on the wire by class name and index. Both classes are registered at program
 * start, so that an identity can be turned into a proxy of its own class.
 */
#include "orb/stub.h"

#include "orb/classdesc.h"
#include "orb/interface.h"
#include "orb/memrec.h"
#include "orb/obid.h"
#include "orb/orbmsgs.h"
#include "tests/support/loopconn.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"
#include "tests/support/orbpeer.h"
#include "tests/support/xdrbytes.h"

#include <gtest/gtest.h>

#include <string>

// Two service classes written by hand in exactly the shape the stub
// generator writes: SvBase, a root class, and SvProbe, derived from it,
// which republishes shutdown() in its own table.
namespace {

// ---- descriptors

ORB_MethodEntry const svBaseMethods[] = {
    {"_packObject()", 0, 0},
    {"shutdown()", 1, 0},
    {"hostName()", 2, 0},
};
// The 3 must equal the number of rows in the table, and a method's index is its row, which the
// stubs repeat as a literal.
ORB_ClassDescriptor const svBaseClass = {"SvBase", "SvBase", 3, svBaseMethods};

// shutdown() is row 2 here but row 1 in the base table, so a stub has to pair its index with the
// right descriptor. hostName() is not listed and keeps going out as SvBase, index 2.
ORB_MethodEntry const svProbeMethods[] = {
    {"_packObject()", 0, 0},
    {"resize(int width, String const & label)", 1, 0},
    {"shutdown()", 2, 0},
    {"ping(int code)", 3, 0},
    {"peer()", 4, 0},
    {"describe(SvBase const & of, String & text)", 5, 0},
};
ORB_ClassDescriptor const svProbeClass = {"SvProbe", "SvProbe", 6, svProbeMethods};

// Declared ahead because the handle classes name their proxies as template arguments before those
// are defined.
class SvBase_proxy;
class SvProbe_proxy;

// ---- interfaces

class SvBase_interface : public virtual ORB_interface {
public:
    typeinfo const &_type() const override { return typeid(SvBase_interface); }
    // Answers for its own type and hands any other to the base, so a cast climbs the hierarchy one
    // class at a time.
    void *_castTo(typeinfo const &t) override {
        return t == typeid(SvBase_interface) ? this : ORB_interface::_castTo(t);
    }
    virtual int shutdown() = 0;
    virtual String hostName() = 0;
    ~SvBase_interface() override {}
};

// An incomplete type is enough for peer(), which is only declared with an SvBase return value
// below.
class SvBase;

// Virtual inheritance leaves a servant with a single ORB_interface part, although it is reached
// both directly and through SvBase_interface.
class SvProbe_interface : public virtual ORB_interface, public virtual SvBase_interface {
public:
    typeinfo const &_type() const override { return typeid(SvProbe_interface); }
    void *_castTo(typeinfo const &t) override {
        return t == typeid(SvProbe_interface) ? this : SvBase_interface::_castTo(t);
    }
    virtual int resize(int width, String const &label) = 0;
    // Overrides the base's function instead of adding one, so one implementation in a servant
    // serves calls through either interface.
    int shutdown() override = 0;
    virtual void ping(int code) = 0;
    virtual SvBase peer() = 0;
    virtual int describe(SvBase const &of, String &text) = 0;
    ~SvProbe_interface() override {}
};

// ---- handles

class SvBase : public ORB_Handle<SvBase_proxy> {
public:
    using ORB_Handle::ORB_Handle;
    SvBase() {}
    explicit SvBase(OBID const &id) { assign(_descriptor(), id); }
    SvBase &operator=(OBID const &id) {
        assign(_descriptor(), id);
        return *this;
    }
    static ORB_ClassDescriptor const &_descriptor() { return svBaseClass; }
    static int _register();
    // An object of an unrelated class gives a nil handle, so callers check isNil() before using
    // the result.
    static SvBase _narrow(ORB_object const &object) { return SvBase(narrowed(object)); }
    friend ORB_ostream &operator<<(ORB_ostream &out, SvBase const &h) { return h.write(out); }
    friend ORB_istream &operator>>(ORB_istream &in, SvBase &h) { return h.read(in, _descriptor()); }
};

class SvProbe : public ORB_Handle<SvProbe_proxy> {
public:
    using ORB_Handle::ORB_Handle;
    SvProbe() {}
    explicit SvProbe(OBID const &id) { assign(_descriptor(), id); }
    SvProbe &operator=(OBID const &id) {
        assign(_descriptor(), id);
        return *this;
    }
    static ORB_ClassDescriptor const &_descriptor() { return svProbeClass; }
    static int _register();
    static SvProbe _narrow(ORB_object const &object) { return SvProbe(narrowed(object)); }
    friend ORB_ostream &operator<<(ORB_ostream &out, SvProbe const &h) { return h.write(out); }
    friend ORB_istream &operator>>(ORB_istream &in, SvProbe &h) { return h.read(in, _descriptor()); }
};

// ---- proxies

class SvBase_proxy : public virtual RTTI, public virtual RefCounted, public virtual ORB_proxy {
public:
    SvBase_proxy() : _servant(nullptr) {}
    // The constructor used by the factory: the proxy gets its identity but counts as not loaded
    // until its state is fetched.
    explicit SvBase_proxy(OBID const &id) : _servant(nullptr) { _init(id, NOT_LOADED); }
    ~SvBase_proxy() override { delete _servant; }
    static ORB_proxy *_factory(OBID const &id) { return new SvBase_proxy(id); }

    typeinfo const &_type() const override { return typeid(SvBase_proxy); }
    void *_castTo(typeinfo const &t) override { return t == typeid(SvBase_proxy) ? this : ORB_proxy::_castTo(t); }
    // Takes ownership of the servant, which must come from new, and deletes the one held before.
    // ASK_STATE drops the recorded load state, so that the state is asked for again now that the
    // servant has changed.
    void _setLocal(SvBase_interface *servant) {
        delete _servant;
        _servant = servant;
        setLoadState(ASK_STATE);
    }
    // Virtual so that stubs inherited by a derived proxy find the servant held by that proxy.
    ORB_interface *_local() const override { return _servant; }
    // The cast must be dynamic because ORB_interface is a virtual base, from which static_cast
    // cannot go down. With no servant _local() is null, the cast gives null, and the stub goes
    // remote.
    SvBase_interface *_localInterface() const { return dynamic_cast<SvBase_interface *>(_local()); }
    // The proxy base's share goes first, then a section named after the class. The section is
    // empty because this class has no state of its own.
    void _packObject(ORB_ostream &out) override {
        ORB_packBase(*this, out);
        ORB_endSection(ORB_beginSection(out, "SvBase"));
    }
    // Reads in the order in which _packObject writes. The section must be looked up even though it
    // is empty, since a missing one marks the image as bad.
    void _unpackObject(ORB_istream &in) override {
        ORB_unpackBase(*this, in);
        ORB_findSection(in, "SvBase");
    }
    int _fetch() override { return ORB_fetch(svBaseClass, *this); }

    // The pattern of the stubs here: a servant answers directly; otherwise ORB_stub sends the call
    // and returns 0 only on success. The decoded result is used only then, so a reply that breaks
    // off after the result still gives -1.
    virtual int shutdown() {
        if (SvBase_interface *local = _localInterface())
            return local->shutdown();
        int result = -1;
        return ORB_stub(*this, svBaseClass, 1, 0, ORB_out(result)) == 0 ? result : -1;
    }
    virtual String hostName() {
        if (SvBase_interface *local = _localInterface())
            return local->hostName();
        String result;
        return ORB_stub(*this, svBaseClass, 2, 0, ORB_out(result)) == 0 ? result : String();
    }

private:
    SvBase_interface *_servant;  // owned; null unless attached
};

// RTTI, RefCounted and ORB_proxy are virtual bases, so the base proxy and this one share one
// reference count and one identity.
class SvProbe_proxy : public virtual RTTI, public virtual RefCounted, public virtual ORB_proxy, public SvBase_proxy {
public:
    SvProbe_proxy() : _servant(nullptr) {}
    // The SvBase_proxy part is built by its default constructor, so _init runs once, here, and not
    // in the base as well.
    explicit SvProbe_proxy(OBID const &id) : _servant(nullptr) { _init(id, NOT_LOADED); }
    ~SvProbe_proxy() override { delete _servant; }
    static ORB_proxy *_factory(OBID const &id) { return new SvProbe_proxy(id); }

    typeinfo const &_type() const override { return typeid(SvProbe_proxy); }
    void *_castTo(typeinfo const &t) override { return t == typeid(SvProbe_proxy) ? this : SvBase_proxy::_castTo(t); }
    // Hides the base's function, which is not virtual and would fill the base's own _servant
    // field, a field that this class's _local() does not return.
    void _setLocal(SvProbe_interface *servant) {
        delete _servant;
        _servant = servant;
        setLoadState(ASK_STATE);
    }
    // Makes the inherited hostName() work with an SvProbe servant: the base's _localInterface()
    // calls this override and casts the result to SvBase_interface.
    ORB_interface *_local() const override { return _servant; }
    SvProbe_interface *_localInterface() const { return dynamic_cast<SvProbe_interface *>(_local()); }
    // The base packs first, so the image lists sections from the root class down: SvBase, then
    // SvProbe.
    void _packObject(ORB_ostream &out) override {
        SvBase_proxy::_packObject(out);
        ORB_endSection(ORB_beginSection(out, "SvProbe"));
    }
    void _unpackObject(ORB_istream &in) override {
        SvBase_proxy::_unpackObject(in);
        ORB_findSection(in, "SvProbe");
    }
    int _fetch() override { return ORB_fetch(svProbeClass, *this); }

    virtual int resize(int width, String const &label) {
        if (SvProbe_interface *local = _localInterface())
            return local->resize(width, label);
        int result = -1;
        // ORB_out names what the reply fills and ORB_in what the request carries; the arguments go
        // out in the order given, width before label.
        return ORB_stub(*this, svProbeClass, 1, 0, ORB_out(result), ORB_in(width), ORB_in(label)) == 0 ? result : -1;
    }
    // Republished: the base's slot, this class's name and index.
    int shutdown() override {
        if (SvProbe_interface *local = _localInterface())
            return local->shutdown();
        int result = -1;
        return ORB_stub(*this, svProbeClass, 2, 0, ORB_out(result)) == 0 ? result : -1;
    }
    // One-way: there is no result to wait for and the return value of ORB_stub is dropped, so the
    // caller is not told of a failure.
    virtual void ping(int code) {
        if (SvProbe_interface *local = _localInterface())
            return local->ping(code);
        ORB_stub(*this, svProbeClass, 3, ORB_ONE_WAY, ORB_in(code));
    }
    virtual SvBase peer() {
        if (SvProbe_interface *local = _localInterface())
            return local->peer();
        SvBase result;
        return ORB_stub(*this, svProbeClass, 4, 0, ORB_outHandle(result)) == 0 ? result : SvBase();
    }
    virtual int describe(SvBase const &of, String &text) {
        if (SvProbe_interface *local = _localInterface())
            return local->describe(of, text);
        // The request carries only the handle; the reply carries the int and then the text.
        // ORB_inHandle stops the call before sending if the handle is nil, and the answer is then
        // -1 too.
        int result = -1;
        return ORB_stub(*this, svProbeClass, 5, 0, ORB_out(result), ORB_inHandle(of, "of", 1), ORB_out(text)) == 0
                   ? result
                   : -1;
    }

private:
    SvProbe_interface *_servant;  // owned; null unless attached
};

int SvBase::_register() { return ORB_registerClass(svBaseClass, typeid(SvBase_proxy), &SvBase_proxy::_factory); }
int SvProbe::_register() {
    return ORB_registerClass(svProbeClass, typeid(SvProbe_proxy), &SvProbe_proxy::_factory);
}
// Initialised at program start, before the tests run, because a handle can only be given a proxy
// of a class that the registry knows.
int const svBaseRegistered = SvBase::_register();
int const svProbeRegistered = SvProbe::_register();

// ---- the test side

uint32_t const PROBES = 0x000b0001u;

// Equal arguments give equal identities, and the tests rely on this to reach one proxy through two
// handles.
OBID probeId(uint32_t serial, char const *cls = "SvProbe") {
    return OBID(0x00330000u + serial, 0x7f000001u, 0x5f300000u, cls, PROBES, 0);
}

// The wire form of probeId(): both must use the same numbers, or an identity decoded from a reply
// would not equal the expected one.
peer::WireObid wireProbe(uint32_t serial, char const *cls = "SvProbe") {
    peer::WireObid w;
    w.serial = 0x00330000u + serial;
    w.host = 0x7f000001u;
    w.time = 0x5f300000u;
    w.className = cls;
    w.implementation = PROBES;
    return w;
}

// Its answers differ from those of the server's handlers, so a result shows who gave it:
// resize(640) is 641 here and 1280 from the server.
class ProbeServant : public SvProbe_interface {
public:
    int resize(int width, String const &) override { return width + 1; }
    int shutdown() override { return 77; }
    String hostName() override { return "servant"; }
    void ping(int) override { ++pings; }
    SvBase peer() override { return SvBase(); }
    int describe(SvBase const &, String &text) override {
        text = "local";
        return 5;
    }
    int pings = 0;
};

class StubTest : public HandlerTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.ok()); }
    peer::OrbPeer server;
    // Declared after the server it refers to, so that it is built later and destroyed earlier.
    LoopbackRouter router{server, loopServer(PROBES, "probes", "tcp")};
};

}  // namespace

// Each stub sends its declaring class's name and index with its arguments
// in order, reads the result back, and an inherited stub on a derived
// object goes out under the base's name; a republished one under the
// derived class's.
TEST_F(StubTest, EachStubSendsItsClassIndexAndArguments) {
    server.onMethod("SvProbe", 1, [](peer::OrbRequest const &r) {
        Bytes args = r.argumentData();
        XdrReader in(args);
        int32_t width = in.integer();
        return xdrInt(width * 2);
    });
    server.onMethod("SvProbe", 2, [](peer::OrbRequest const &) { return xdrInt(12); });
    // Answers 11 where SvProbe's shutdown answers 12. No check expects 11, so a call sent under
    // the base's name would show up.
    server.onMethod("SvBase", 1, [](peer::OrbRequest const &) { return xdrInt(11); });
    server.onMethod("SvBase", 2, [](peer::OrbRequest const &) { return xdrText("there"); });
    // A handle in results travels with its image (empty here).
    server.onMethod("SvProbe", 4, [](peer::OrbRequest const &) { return wireProbe(9, "SvBase").bytes() + xdrCounted({}); });
    server.onMethod("SvProbe", 5, [](peer::OrbRequest const &) { return xdrInt(3) + xdrText("told"); });

    server.oneWay("SvProbe", 3);  // ping: not answered, as a server treats a one-way call

    SvProbe probe(probeId(1));
    ASSERT_FALSE(probe.isNil());
    EXPECT_EQ(1280, probe->resize(640, "wide"));
    EXPECT_EQ(12, probe->shutdown());
    SvBase asBase = SvBase::_narrow(probe._object());
    ASSERT_FALSE(asBase.isNil());
    EXPECT_EQ(12, asBase->shutdown());  // the base's slot reaches the derived stub
    EXPECT_STREQ("there", asBase->hostName());  // inherited: the base's name and index
    probe->ping(4);
    SvBase peer = probe->peer();
    ASSERT_FALSE(peer.isNil());
    EXPECT_EQ(probeId(9, "SvBase"), peer->identity());
    String text;
    EXPECT_EQ(3, probe->describe(peer, text));
    EXPECT_STREQ("told", text);
    EXPECT_EQ(0, messageCount());

    // ping() returns without an answer, so the requests are waited for before they are examined.
    ASSERT_TRUE(server.waitForRequests(7));
    // In the order of the calls. SvProbe 2 appears twice because the call through the SvBase
    // handle lands on the derived stub. The handle passed to describe() travels as its bare
    // identity, without the image that follows a handle in a reply.
    struct {
        char const *cls;
        uint32_t method;
        Bytes arguments;
    } const sent[] = {
        {"SvProbe", 1, xdrInt(640) + xdrText("wide")},
        {"SvProbe", 2, {}},
        {"SvProbe", 2, {}},
        {"SvBase", 2, {}},
        {"SvProbe", 3, xdrInt(4)},
        {"SvProbe", 4, {}},
        {"SvProbe", 5, wireProbe(9, "SvBase").bytes()},
    };
    std::vector<peer::OrbRequest> got = server.requests();
    // Ends the test here if requests are missing, as the loop indexes the first seven.
    ASSERT_GE(got.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].cls, got[i].className);
        EXPECT_EQ(sent[i].method, got[i].method);
        EXPECT_EQ(probeId(1).asString(), String(got[i].target.text().c_str()));
        EXPECT_EQ(sent[i].arguments, got[i].argumentData());
    }
}

// A failed call answers the failure value whatever came back before the
// failure; a handle that must not be nil stops the request before it goes.
TEST_F(StubTest, FailuresAnswerTheFailureValueAndANilHandleIsNotSent) {
    // The result decodes, the out-parameter does not: -1 all the same.
    server.onMethod("SvProbe", 5, [](peer::OrbRequest const &) { return xdrInt(3); });
    SvProbe probe(probeId(2));
    SvBase other(probeId(3, "SvBase"));
    String text("kept");
    EXPECT_EQ(-1, probe->describe(other, text));
    EXPECT_TRUE(hasMessage(ORB_MSG_ARGUMENTS));

    // Drops the message of the first call, so that front() below belongs to the nil argument.
    handler().clear();
    size_t before = server.requests().size();
    EXPECT_EQ(-1, probe->describe(SvBase(), text));
    EXPECT_EQ(ORB_MSG_NIL_ARGUMENT, numbers().front());
    EXPECT_EQ(before, server.requests().size());
}

// With a servant attached every stub, the inherited ones too, calls it and
// nothing is sent; the proxy deletes the servant.
TEST_F(StubTest, AttachedServantAnswersAndNothingIsSent) {
    SvProbe probe(probeId(4));
    // Ownership passes to the proxy, so the test must not delete the servant.
    probe->_setLocal(new ProbeServant);
    EXPECT_EQ(641, probe->resize(640, "wide"));
    EXPECT_EQ(77, SvBase::_narrow(probe._object())->shutdown());
    EXPECT_STREQ("servant", probe->hostName());
    probe->ping(1);
    String text;
    // A nil handle is accepted here because the servant is called before ORB_inHandle, which does
    // the nil check, is reached.
    EXPECT_EQ(5, probe->describe(SvBase(), text));
    EXPECT_STREQ("local", text);
    EXPECT_EQ(0u, server.requests().size());
}

// Handles: the registry makes the identity's own class, narrowing to an
// unrelated class is empty, two handles of one identity share the proxy,
// and the image holds the proxy base's share once and a section per class.
TEST_F(StubTest, HandlesShareProxiesNarrowByClassAndPackInSections) {
    SvBase base(probeId(5));  // an SvProbe identity asked for as SvBase
    ASSERT_FALSE(base.isNil());
    // The class name in the identity picks the factory, not the type of the handle that asked.
    EXPECT_NE(nullptr, dynamic_cast<SvProbe_proxy *>(base._proxy()));
    SvProbe same(probeId(5));
    EXPECT_EQ(static_cast<SvBase_proxy *>(same._proxy()), base._proxy());
    EXPECT_TRUE(SvProbe::_narrow(SvBase(probeId(6, "SvBase"))._object()).isNil());
    // Self-assignment must not let go of the proxy before taking it again.
    same = same;
    EXPECT_FALSE(same.isNil());
    EncodeStream written;
    written << same << SvProbe();
    DecodeStream read(written.bytes());
    // The second handle starts out non-nil, so reading the nil one must clear it.
    SvProbe again, none(probeId(7));
    read >> again >> none;
    EXPECT_EQ(same, again);
    EXPECT_TRUE(none.isNil());

    PackedObject image(PackedObject::ENCODE);
    same->_packObject(image);
    same->_packObject(image);  // a second pass adds sections, never the base's share again
    EncodeStream out;
    out << image;
    Bytes const sections = peer::packedImage({{"SvBase", {}}, {"SvProbe", {}}, {"SvBase", {}}, {"SvProbe", {}}});
    EXPECT_EQ(sections, out.bytes());

    DecodeStream in(peer::packedImage({{"SvBase", {}}, {"SvProbe", {}}}));
    PackedObject back(PackedObject::DECODE);
    in >> back;
    same->_unpackObject(back);
    EXPECT_TRUE(back.good());
    // The SvProbe section is left out, so the base's part unpacks and the derived lookup fails.
    // This gives the single message expected at the end; the complete image before it gives none.
    DecodeStream cut(peer::packedImage({{"SvBase", {}}}));
    PackedObject partial(PackedObject::DECODE);
    cut >> partial;
    same->_unpackObject(partial);
    EXPECT_FALSE(partial.good());
    EXPECT_EQ(std::vector<int>{ORB_MSG_PACKED_IMAGE}, numbers());
}
