#include "orb/registry.h"

#include "orb/classdesc.h"
#include "orb/obid.h"
#include "orb/objcache.h"
#include "orb/object.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "tests/support/handler.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Classes shaped as the generator will write them: a descriptor, a proxy
// with ORB_proxy as a virtual base, a factory and a registration kept in a
// static. RegSub's proxy derives from RegThing's.
ORB_MethodEntry const thingMethods[] = {
    {"_packObject()", 0, 0}, {"int find(String const & name)", 1, 0}};
ORB_ClassDescriptor const thingClass = {"RegThing", "RegThing", 2, thingMethods};
ORB_ClassDescriptor const subClass = {"RegSub", "RegSub", 1, thingMethods};
ORB_ClassDescriptor const otherClass = {"RegOther", "RegOther", 1, thingMethods};
ORB_ClassDescriptor const noFactoryClass = {"RegNoFactory", "RegNoFactory", 1, thingMethods};
ORB_ClassDescriptor const nullFactoryClass = {"RegNullFactory", "RegNullFactory", 1, thingMethods};
ORB_ClassDescriptor const unregisteredClass = {"RegNowhere", "RegNowhere", 1, thingMethods};
ORB_ClassDescriptor const firstDupClass = {"RegDup first", "RegDup", 1, thingMethods};
ORB_ClassDescriptor const secondDupClass = {"RegDup second", "RegDup", 1, thingMethods};
ORB_ClassDescriptor const lateClass = {"RegLate", "RegLate", 1, thingMethods};

int destroyed = 0;

class RegThing_proxy : public virtual ORB_proxy {
public:
    explicit RegThing_proxy(OBID const &id) { _init(id, NOT_LOADED); }
    ~RegThing_proxy() override { ++destroyed; }
    typeinfo const &_type() const override { return typeid(RegThing_proxy); }
    void *_castTo(typeinfo const &t) override {
        return t == typeid(RegThing_proxy) ? this : ORB_proxy::_castTo(t);
    }
    static ORB_proxy *_factory(OBID const &id) { return new RegThing_proxy(id); }
};

class RegSub_proxy : public RegThing_proxy {
public:
    explicit RegSub_proxy(OBID const &id) : RegThing_proxy(id) {}
    typeinfo const &_type() const override { return typeid(RegSub_proxy); }
    void *_castTo(typeinfo const &t) override {
        return t == typeid(RegSub_proxy) ? this : RegThing_proxy::_castTo(t);
    }
    static ORB_proxy *_factory(OBID const &id) { return new RegSub_proxy(id); }
};

class RegOther_proxy : public virtual ORB_proxy {
public:
    explicit RegOther_proxy(OBID const &id) { _init(id, NOT_LOADED); }
    typeinfo const &_type() const override { return typeid(RegOther_proxy); }
    void *_castTo(typeinfo const &t) override {
        return t == typeid(RegOther_proxy) ? this : ORB_proxy::_castTo(t);
    }
    static ORB_proxy *_factory(OBID const &id) { return new RegOther_proxy(id); }
};

ORB_proxy *noProxy(OBID const &) { return nullptr; }
ORB_proxy *firstDupFactory(OBID const &id) { return new RegThing_proxy(id); }
ORB_proxy *secondDupFactory(OBID const &id) { return new RegOther_proxy(id); }

// Registrations and look-ups made before main, the way generated classes
// and static handles make them, before the registry's own file has run any
// initialiser. The first look-up happens before RegLate is registered.
BindingDef const *lateBeforeItsRegistration = ORB_findClass("RegLate");
bool referenceBeforeMain = !ORB_object(OBID(1, 0x7F000001u, 50, "RegThing", 1, 0)).isNil();
int const thingRegistered = ORB_registerClass(thingClass, typeid(RegThing_proxy), &RegThing_proxy::_factory);
int const subRegistered = ORB_registerClass(subClass, typeid(RegSub_proxy), &RegSub_proxy::_factory);
int const otherRegistered = ORB_registerClass(otherClass, typeid(RegOther_proxy), &RegOther_proxy::_factory);
int const noFactoryRegistered = ORB_registerClass(noFactoryClass, typeid(RegThing_proxy), nullptr);
int const nullFactoryRegistered = ORB_registerClass(nullFactoryClass, typeid(RegThing_proxy), &noProxy);
int const firstDupRegistered = ORB_registerClass(firstDupClass, typeid(RegThing_proxy), &firstDupFactory);
int const secondDupRegistered = ORB_registerClass(secondDupClass, typeid(RegOther_proxy), &secondDupFactory);
int const lateRegistered = ORB_registerClass(lateClass, typeid(RegThing_proxy), &RegThing_proxy::_factory);

// Each test uses identities of its own time word, so that no proxy left by
// one test is found by another.
OBID idOf(char const *className, uint32_t serial, uint32_t time) {
    return OBID(serial, 0x7F000001u, time, className, 1, 0);
}

RegThing_proxy *thingFor(OBID const &id) {
    return static_cast<RegThing_proxy *>(ORB_findOrCreateProxy(thingClass, id));
}

class Registry : public HandlerTest {};

}  // namespace

TEST_F(Registry, RegistrationBeforeMainInAnyOrder) {
    for (int registered : {thingRegistered, subRegistered, otherRegistered, noFactoryRegistered,
                           nullFactoryRegistered, firstDupRegistered, secondDupRegistered, lateRegistered})
        EXPECT_EQ(1, registered);
    // A look-up before a class was registered does not hide it later.
    EXPECT_EQ(nullptr, lateBeforeItsRegistration);
    BindingDef const *late = ORB_findClass("RegLate");
    ASSERT_NE(nullptr, late);
    EXPECT_EQ(&lateClass, &late->descriptor());
    // The untyped reference made before main, before its own class's file
    // registered it, found its class and the identity's.
    EXPECT_TRUE(referenceBeforeMain);
    EXPECT_EQ(0, messageCount());
}

TEST_F(Registry, LookupByKey) {
    struct {
        char const *key;
        ORB_ClassDescriptor const *descriptor;
        typeinfo const *proxyType;
    } cases[] = {
        {"RegThing", &thingClass, &typeid(RegThing_proxy)},
        {"RegSub", &subClass, &typeid(RegSub_proxy)},
        {"ORB", &ORB_object::_descriptor(), &typeid(ORB_proxy)},
        // Of two registrations under one key, the first one made stays.
        {"RegDup", &firstDupClass, &typeid(RegThing_proxy)},
        {"RegNowhere", nullptr, nullptr},
        {"regthing", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.key);
        BindingDef const *node = ORB_findClass(c.key);
        if (!c.descriptor) {
            EXPECT_EQ(nullptr, node);
            continue;
        }
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(c.descriptor, &node->descriptor());
        EXPECT_TRUE(*c.proxyType == node->proxyType());
    }
    EXPECT_EQ(0, messageCount());
}

TEST_F(Registry, SameIdentityGivesTheCachedProxyAndAnotherANewOne) {
    OBID first = idOf("RegThing", 1, 101);
    RegThing_proxy *proxy = thingFor(first);
    ASSERT_NE(nullptr, proxy);
    ORB_object hold(proxy);
    EXPECT_EQ(first, proxy->identity());
    EXPECT_EQ(ORB_proxy::NOT_LOADED, proxy->loadState());
    EXPECT_EQ(proxy, ORB_proxyTable().find(first));
    // The extra word takes no part in the identity.
    EXPECT_EQ(proxy, thingFor(OBID(1, 0x7F000001u, 101, "RegThing", 1, 99)));

    RegThing_proxy *second = thingFor(idOf("RegThing", 2, 101));
    ASSERT_NE(nullptr, second);
    EXPECT_NE(proxy, second);
    ORB_object holdSecond(second);
    EXPECT_EQ(1, proxy->refCount());
    EXPECT_EQ(0, messageCount());
}

TEST_F(Registry, ProxyOfTheIdentitysOwnClassThenTheCast) {
    struct {
        char const *identityClass;
        ORB_ClassDescriptor const *asked;
        typeinfo const *madeType;  // what the proxy table holds afterwards
        bool castSucceeds;
    } cases[] = {
        {"RegThing", &thingClass, &typeid(RegThing_proxy), true},
        // A subclass's identity gets the subclass's proxy, which is a RegThing.
        {"RegSub", &thingClass, &typeid(RegSub_proxy), true},
        // An unregistered class is made by the class asked for.
        {"RegNowhere", &thingClass, &typeid(RegThing_proxy), true},
        // The untyped reference takes whatever proxy the identity's class makes.
        {"RegSub", &ORB_object::_descriptor(), &typeid(RegSub_proxy), true},
        {"RegNowhere", &ORB_object::_descriptor(), &typeid(ORB_proxy), true},
        // Not the class asked for: null, quietly, and the proxy stays.
        {"RegOther", &thingClass, &typeid(RegOther_proxy), false},
        {"RegThing", &subClass, &typeid(RegThing_proxy), false},
    };
    std::vector<OBID> made;
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.identityClass) + " as " + c.asked->name);
        OBID id = idOf(c.identityClass, uint32_t(made.size()) + 1, 102);
        made.push_back(id);
        void *answer = ORB_findOrCreateProxy(*c.asked, id);
        ORB_proxy *proxy = ORB_proxyTable().find(id);
        ASSERT_NE(nullptr, proxy);
        EXPECT_TRUE(*c.madeType == proxy->_type());
        if (c.castSucceeds)
            EXPECT_EQ(proxy->_castTo(c.asked == &ORB_object::_descriptor() ? typeid(ORB_proxy)
                                                                          : typeid(RegThing_proxy)),
                      answer);
        else
            EXPECT_EQ(nullptr, answer);
        // A second look-up finds the same proxy, made once.
        EXPECT_EQ(answer, ORB_findOrCreateProxy(*c.asked, id));
        ORB_object release(proxy);  // the last reference takes it out of the table
    }
    EXPECT_EQ(0, messageCount());
    for (OBID const &id : made)
        EXPECT_EQ(nullptr, ORB_proxyTable().find(id));
}

TEST_F(Registry, FailuresGiveNullAndTheirMessages) {
    struct {
        char const *name;
        ORB_ClassDescriptor const *asked;
        OBID id;
        std::vector<int> messages;
        bool referenceNil;  // what an untyped reference to the identity gets
    } cases[] = {
        {"nil identity", &thingClass, OBID::nil(), {}, true},
        {"nil identity, unknown class", &unregisteredClass, OBID(), {}, true},
        {"class asked for not registered", &unregisteredClass, idOf("RegThing", 1, 103),
         {ORB_MSG_NOT_REGISTERED, ORB_MSG_NO_PROXY}, false},
        {"no factory", &noFactoryClass, idOf("RegNoFactory", 2, 103),
         {ORB_MSG_NO_FACTORY, ORB_MSG_NO_PROXY}, true},
        {"factory makes nothing", &nullFactoryClass, idOf("RegNullFactory", 3, 103),
         {ORB_MSG_NO_PROXY}, true},
        {"identity's own class has no factory", &thingClass, idOf("RegNoFactory", 4, 103),
         {ORB_MSG_NO_FACTORY, ORB_MSG_NO_PROXY}, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        EXPECT_EQ(nullptr, ORB_findOrCreateProxy(*c.asked, c.id));
        EXPECT_EQ(c.messages, numbers());
        EXPECT_EQ(nullptr, ORB_proxyTable().find(c.id));
        handler().clear();
        ORB_object reference(c.id);
        EXPECT_EQ(c.referenceNil, reference.isNil());
        EXPECT_EQ(c.referenceNil && !c.id.isNil(), messageCount() > 0);
    }
    // The texts name the class and the identity.
    handler().clear();
    OBID id = idOf("RegThing", 5, 103);
    ORB_findOrCreateProxy(unregisteredClass, id);
    ASSERT_EQ(2, messageCount());
    EXPECT_NE(nullptr, std::strstr(messageText(0).chars(), "RegNowhere"));
    EXPECT_NE(nullptr, std::strstr(messageText(1).chars(), id.asString().chars()));
}

TEST_F(Registry, ReferencesCountAndReleaseTheirProxy) {
    int before = destroyed;
    OBID id = idOf("RegThing", 1, 104);
    {
        ORB_object a(id);
        ASSERT_FALSE(a.isNil());
        ORB_proxy *proxy = a.proxy();
        EXPECT_EQ(1, proxy->refCount());
        ORB_object b(a);
        ORB_object c;
        c = id;
        EXPECT_TRUE(a == b && b == c && a == proxy);
        EXPECT_EQ(3, proxy->refCount());
        ORB_object &same = c;
        c = same;  // self-assignment keeps the proxy
        c = static_cast<ORB_proxy *>(c.proxy());
        EXPECT_EQ(3, proxy->refCount());
        b = ORB_object();
        EXPECT_EQ(2, proxy->refCount());
        EXPECT_EQ(id.asString(), a.toString());
        EXPECT_NE(nullptr, a._castTo(typeid(RegThing_proxy)));
        EXPECT_EQ(nullptr, a._castTo(typeid(RegOther_proxy)));
        EXPECT_EQ(proxy, ORB_object::_narrow(a).proxy());
    }
    EXPECT_EQ(before + 1, destroyed);
    EXPECT_EQ(nullptr, ORB_proxyTable().find(id));
    ORB_object nil;
    EXPECT_EQ(OBID::nil().asString(), nil.toString());
    EXPECT_EQ(nullptr, nil._castTo(typeid(ORB_proxy)));
    EXPECT_TRUE(ORB_object::_narrow(nil).isNil());
    EXPECT_EQ(0, messageCount());
}

TEST_F(Registry, UntypedProxyAsksItsState) {
    OBID id = idOf("RegNowhere", 1, 105);
    ORB_object reference(id);
    ASSERT_FALSE(reference.isNil());
    EXPECT_TRUE(typeid(ORB_proxy) == reference.proxy()->_type());
    EXPECT_EQ(ORB_proxy::ASK_STATE, reference.proxy()->loadState());
}

TEST_F(Registry, FromString) {
    OBID id = idOf("RegThing", 1, 106);
    ORB_object reference = ORB_object::fromString(id.asString());
    ASSERT_FALSE(reference.isNil());
    EXPECT_EQ(id, reference.proxy()->identity());
    EXPECT_NE(nullptr, reference._castTo(typeid(RegThing_proxy)));
    EXPECT_EQ(0, messageCount());

    char const *bad[] = {"RegThing", "RegThing:short", ""};
    for (char const *text : bad) {
        SCOPED_TRACE(text);
        handler().clear();
        EXPECT_TRUE(ORB_object::fromString(text).isNil());
        EXPECT_EQ(std::vector<int>{ORB_MSG_BAD_IDENTITY}, numbers());
        EXPECT_NE(nullptr, std::strstr(messageText(0).chars(), text));
    }
}

TEST_F(Registry, BindMakesAFreshIdentityOfTheClass) {
    ORB_object a = ORB_bind(thingClass, 7, 9);
    ORB_object b = ORB_bind(thingClass, 7, 9);
    ASSERT_FALSE(a.isNil());
    ASSERT_FALSE(b.isNil());
    EXPECT_NE(a, b);
    EXPECT_EQ(String("RegThing"), a.proxy()->identity().className());
    EXPECT_EQ(7u, a.proxy()->identity().implem());
    EXPECT_NE(nullptr, a._castTo(typeid(RegThing_proxy)));
}

// A proxy replaced in the table by a newer one of the same identity must
// not take the newer one out when it goes.
TEST_F(Registry, ReplacedProxyLeavesItsSuccessorInTheTable) {
    OBID id = idOf("RegThing", 1, 107);
    RegThing_proxy *old = new RegThing_proxy(id);
    RegThing_proxy *newer = new RegThing_proxy(id);
    EXPECT_EQ(newer, ORB_proxyTable().find(id));
    delete old;
    EXPECT_EQ(newer, ORB_proxyTable().find(id));
    // A proxy given a second identity leaves its first entry.
    OBID other = idOf("RegThing", 2, 107);
    newer->_init(other, ORB_proxy::NOT_LOADED);
    EXPECT_EQ(nullptr, ORB_proxyTable().find(id));
    EXPECT_EQ(newer, ORB_proxyTable().find(other));
    delete newer;
    EXPECT_EQ(nullptr, ORB_proxyTable().find(other));
}
