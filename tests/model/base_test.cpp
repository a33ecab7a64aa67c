/*
 * Drives the model's handle classes against a scripted server and compares bytes in both
 * directions. Calls are tested from tables whose rows pair a lambda that makes the call with what
 * is expected of it: the class and method index it must reach and, in places, the argument bytes
 * and the reply. Image tests put packed sections on the server or feed them straight to a proxy,
 * then read them back through accessors. The lambdas borrow handles and sequences declared ahead
 * of the table, so those must outlive it. The last test uses streams alone.
 */
#include "tests/model/repofixture.h"

#include "model/base/records.h"

// The property, controlled, security, link and version classes against
// the repository test server: every remote method's request as the server
// decodes it and its decoded result, failure values, calls through base
// handles, packed images with all their base sections, and the byte forms
// of the property editing records.

using namespace repo;

namespace {

// Adds nothing to RepoTest; the name of its own groups these tests in one suite.
class BaseModelTest : public RepoTest {};

}  // namespace

// A row reads: label, declaring class, method index, target identity, argument bytes the server
// must receive, reply bytes, and the lambda that calls and checks. An empty braced entry means the
// call carries no arguments.
TEST_F(BaseModelTest, PropertyObjectsCalls) {
    WireObid const po = fresh("PropertyObject");
    WireObid const pv = fresh("PropertyValue");
    WireObid const pv2 = fresh("PropertyValue");
    WireObid const ref = fresh("PropertyItemRef");
    WireObid const keeper = fresh("ItemKeeper");
    WireObid const item = fresh("Item");
    WireObid const other = fresh("Item");
    // The image has to be in place before the table runs, since the first row reads the value's
    // text from it. The root section comes first, then the class's own: property name, value text,
    // owner.
    server.put(pv, {rootSection("pv"), {"PropertyValue", xdrText("fileSystemPath") + xdrText("sub") + po.bytes()}});
    PropertyObject object(obid(po));
    PropertyValue value(obid(pv));
    PropertyItemRef itemRef(obid(ref));

    // The origin is left unset, so the saveProperties row expects an empty identity between pv's
    // bytes and the state.
    PIProperty change;
    change.setIdentity(obid(pv));
    change.setState(PI_CHANGED);
    change.setName("n");
    change.setValueText("v");
    // This sequence has one record and refChanges stays empty. On the wire that is a count of 1,
    // the record, and a count of 0.
    ORB_Sequence<PIProperty> changes;
    changes.add(change);
    ORB_Sequence<PIPropItemRef> refChanges;
    ORB_Sequence<ItemDelta> deltas;

    runCalls({
        {"properties", "PropertyObject", 1, po, {}, server.handles({pv, pv2}),
         [&] {
             ORB_Sequence<PropertyValue> got = object->properties();
             // ASSERT leaves just this lambda, before the lines below index a sequence that is too
             // short. No image is put for pv2 in this test, so that handle is compared but not
             // read.
             ASSERT_EQ(2, got.length());
             EXPECT_EQ(value, got[0]);
             EXPECT_EQ(String("sub"), got[0]->value());
             EXPECT_EQ(PropertyValue(obid(pv2)), got[1]);
         }},
        {"loadProperties: out-sequences only in the reply", "PropertyObject", 2, po, {},
         xdrInt(7) + server.handles({pv}) + server.handles({ref, ref}),
         [&] {
             ORB_Sequence<PropertyValue> props;
             ORB_Sequence<PropertyItemRef> refs;
             // The reply is read in a fixed order: the int result, then the property values, then
             // the references. The result 7 is unrelated to the two lengths, 1 and 2.
             EXPECT_EQ(7, object->loadProperties(props, refs));
             ASSERT_EQ(1, props.length());
             EXPECT_EQ(value, props[0]);
             // The same reference is sent twice and both places are kept, so duplicates are not
             // merged.
             ASSERT_EQ(2, refs.length());
             EXPECT_EQ(itemRef, refs[1]);
         }},
        {"loadProperties: nothing", "PropertyObject", 2, po, {}, xdrInt(0) + xdrInt(0) + xdrInt(0),
         [&] {
             ORB_Sequence<PropertyValue> props;
             ORB_Sequence<PropertyItemRef> refs;
             // The three zero words of the reply are the result and the counts of the two
             // sequences.
             EXPECT_EQ(0, object->loadProperties(props, refs));
             EXPECT_EQ(0, props.length());
             EXPECT_EQ(0, refs.length());
         }},
        {"saveProperties", "PropertyObject", 3, po,
         xdrInt(1) + pv.bytes() + WireObid().bytes() + xdrInt(PI_CHANGED) + xdrText("n") + xdrText("v") + xdrInt(0),
         xdrInt(2) + xdrInt(1) + item.bytes() + other.bytes(),
         [&] {
             // The result 2 is a value of its own, not the number of deltas, which the reply
             // counts as 1. Each delta is two identities, read as first and then second.
             EXPECT_EQ(2, object->saveProperties(changes, refChanges, deltas));
             ASSERT_EQ(1, deltas.length());
             EXPECT_EQ(obid(item), deltas[0].first);
             EXPECT_EQ(obid(other), deltas[0].second);
         }},
        {"saveProperties: two empty counts", "PropertyObject", 3, po, xdrInt(0) + xdrInt(0), xdrInt(0) + xdrInt(0),
         [&] {
             // The out-sequence is not part of the request, which holds two zero counts: one for
             // the changes and one for the reference changes.
             ORB_Sequence<ItemDelta> none;
             EXPECT_EQ(0, object->saveProperties(ORB_Sequence<PIProperty>(), refChanges, none));
         }},
        {"findProperty", "PropertyObject", 4, po, xdrText("fileSystemPath"), server.handle(pv),
         [&] {
             // The name goes out as text and a handle comes back. When nothing is found, the next
             // row expects a nil handle, so callers have to test isNil before using the result.
             PropertyValue got = object->findProperty("fileSystemPath");
             EXPECT_EQ(value, got);
             EXPECT_EQ(ORB_proxy::LOADED, got->loadState());
         }},
        {"findProperty: none", "PropertyObject", 4, po, xdrText("x"), peer::RepoPeer::nilHandle(),
         [&] { EXPECT_TRUE(object->findProperty("x").isNil()); }},
        {"getPropertyValue", "PropertyObject", 5, po, xdrText("n"), xdrText("the value"),
         [&] { EXPECT_EQ(String("the value"), object->getPropertyValue("n")); }},
        {"setProperty", "PropertyObject", 6, po, xdrText("n") + xdrText(""), xdrInt(3),
         [&] { EXPECT_EQ(3, object->setProperty("n", "")); }},
        {"removeProperty", "PropertyObject", 7, po, xdrText("n"), xdrInt(0),
         [&] { EXPECT_EQ(0, object->removeProperty("n")); }},
        {"itemKeeper", "PropertyObject", 8, po, {}, server.handle(keeper, false),
         [&] { EXPECT_EQ(ItemKeeper(obid(keeper)), object->itemKeeper()); }},
        {"itemKeeper: none", "PropertyObject", 8, po, {}, peer::RepoPeer::nilHandle(),
         [&] { EXPECT_TRUE(object->itemKeeper().isNil()); }},
        {"itemRefs", "PropertyValue", 1, pv, {}, server.handles({ref}),
         [&] {
             ORB_Sequence<PropertyItemRef> got = value->itemRefs();
             ASSERT_EQ(1, got.length());
             EXPECT_EQ(itemRef, got[0]);
         }},
        {"change", "PropertyValue", 2, pv, xdrText("new text"), xdrInt(1),
         [&] { EXPECT_EQ(1, value->change("new text")); }},
        {"qualItem", "PropertyItemRef", 1, ref, {}, server.handle(item, false),
         [&] { EXPECT_EQ(Item(obid(item)), itemRef->qualItem()); }},
    });
}

// Integer results here are handed back just as the server sent them: checkPermission gives -1,
// modifyNewChildRights 5 and undefines 7. None of them is turned into 0 or 1.
TEST_F(BaseModelTest, ControlledObjectsCalls) {
    WireObid const c = fresh("Controlled");
    WireObid const co = fresh("ControlledObject");
    WireObid const cl = fresh("ControlledList");
    WireObid const rr = fresh("RoleRight");
    WireObid const rr2 = fresh("RoleRight");
    WireObid const cc = fresh("ControlledClass");
    Controlled controlled(obid(c));
    ControlledObject object(obid(co));
    ControlledList list(obid(cl));
    RoleRight right(obid(rr));
    // The number is what counts: 4 is the word the server must see wherever this action is passed.
    // An enumeration travels as a plain XDR int, and the hasPermission row shows that a negative
    // one, -2, keeps its sign.
    Controlled::Action const action = as<Controlled::Action>(4);

    // The modify calls send the role name and then three access masks in argument order. The three
    // words in a row differ, so a swapped pair would show, and 0x80000000 and 0xffffffff check
    // that the top bit passes through unsigned.
    runCalls({
        {"rights", "Controlled", 1, c, {}, server.handles({rr, rr2}),
         [&] { EXPECT_EQ(2, controlled->rights().length()); }},
        {"rights: none", "Controlled", 1, c, {}, xdrInt(0), [&] { EXPECT_EQ(0, controlled->rights().length()); }},
        {"supports", "Controlled", 2, c, xdrInt(4), xdrInt(1), [&] { EXPECT_EQ(1, controlled->supports(action)); }},
        {"hasPermission", "Controlled", 3, c, xdrInt(-2), xdrInt(0),
         [&] { EXPECT_EQ(0, controlled->hasPermission(as<Controlled::Action>(-2))); }},
        {"checkPermission", "Controlled", 4, c, xdrInt(4), xdrInt(-1),
         [&] { EXPECT_EQ(-1, controlled->checkPermission(action)); }},
        {"modifyPermission: name, allowed, prohibited, undefined", "Controlled", 5, c,
         xdrText("admin") + words({1u, 0x80000000u, 6u}), xdrInt(0),
         [&] { EXPECT_EQ(0, controlled->modifyPermission("admin", 1u, 0x80000000u, 6u)); }},
        {"findRight", "Controlled", 6, c, xdrText("dev"), server.handle(rr, false),
         [&] { EXPECT_EQ(right, controlled->findRight("dev")); }},
        {"findRight: none", "Controlled", 6, c, xdrText("x"), peer::RepoPeer::nilHandle(),
         [&] { EXPECT_TRUE(controlled->findRight("x").isNil()); }},
        {"controlledClass", "ControlledObject", 1, co, {}, server.handle(cc, false),
         [&] { EXPECT_EQ(ControlledClass(obid(cc)), object->controlledClass()); }},
        {"newChildRights", "ControlledList", 1, cl, {}, server.handles({rr}),
         [&] { EXPECT_EQ(1, list->newChildRights().length()); }},
        {"modifyNewChildRights", "ControlledList", 2, cl, xdrText("r") + words({0u, 0xffffffffu, 2u}), xdrInt(5),
         [&] { EXPECT_EQ(5, list->modifyNewChildRights("r", 0u, 0xffffffffu, 2u)); }},
        {"findNewChildRight", "ControlledList", 3, cl, xdrText("r"), server.handle(rr2, false),
         [&] { EXPECT_EQ(RoleRight(obid(rr2)), list->findNewChildRight("r")); }},
        {"access", "RoleRight", 1, rr, xdrInt(4), xdrInt(2),
         [&] { EXPECT_EQ(2, static_cast<int>(right->access(action))); }},
        {"allows", "RoleRight", 2, rr, xdrInt(4), xdrInt(1), [&] { EXPECT_EQ(1, right->allows(action)); }},
        {"prohibits", "RoleRight", 3, rr, xdrInt(4), xdrInt(0), [&] { EXPECT_EQ(0, right->prohibits(action)); }},
        {"undefines", "RoleRight", 4, rr, xdrInt(4), xdrInt(7), [&] { EXPECT_EQ(7, right->undefines(action)); }},
    });
}

// Handles passed as arguments travel as their identities alone, in argument order:
// findUserRoleLink sends user then role, findUserLink sends the level and then a name. Some method
// names occur in two classes with different indexes, such as roleLinks, which is 4 in
// SecurityLevel and 2 in User.
TEST_F(BaseModelTest, SecurityLevelsUsersAndRolesCalls) {
    WireObid const sl = fresh("SecurityLevel");
    WireObid const role = fresh("Role");
    WireObid const user = fresh("User");
    WireObid const link = fresh("UserRoleLink");
    WireObid const link2 = fresh("UserRoleLink");
    WireObid const cc = fresh("ControlledClass");
    SecurityLevel level(obid(sl));
    Role r(obid(role));
    User u(obid(user));
    UserRoleLink l(obid(link));
    // The effectiveRoles row reads the role's name through the returned handle, so this image must
    // be there first. The sections of the base classes come before the Role section.
    server.put(role, propertyChain("role") + std::vector<Section>{{"Role", xdrText("developer")}});

    runCalls({
        {"controlledClasses", "SecurityLevel", 1, sl, {}, server.handles({cc}),
         [&] { EXPECT_EQ(1, level->controlledClasses().length()); }},
        {"subLevels", "SecurityLevel", 2, sl, {}, server.handles({sl, sl}),
         [&] {
             // The level lists itself twice as its own sub-level. This is plain data to the
             // client, which returns both entries in order.
             ORB_Sequence<SecurityLevel> got = level->subLevels();
             ASSERT_EQ(2, got.length());
             EXPECT_EQ(level, got[1]);
         }},
        {"findControlledClass", "SecurityLevel", 3, sl, xdrText("Config"), server.handle(cc, false),
         [&] { EXPECT_EQ(ControlledClass(obid(cc)), level->findControlledClass("Config")); }},
        {"roleLinks", "SecurityLevel", 4, sl, user.bytes(), server.handles({link, link2}),
         [&] { EXPECT_EQ(2, level->roleLinks(u).length()); }},
        {"createUserRoleLink: name, role, use", "SecurityLevel", 5, sl, xdrText("joe") + role.bytes() + xdrInt(2),
         server.handle(link, false),
         [&] { EXPECT_EQ(l, level->createUserRoleLink("joe", r, as<UserRoleLink::Use>(2))); }},
        {"findUserRoleLink", "SecurityLevel", 6, sl, user.bytes() + role.bytes(), peer::RepoPeer::nilHandle(),
         [&] { EXPECT_TRUE(level->findUserRoleLink(u, r).isNil()); }},
        {"effectiveRoles", "SecurityLevel", 7, sl, {}, server.handles({role}),
         [&] {
             ORB_Sequence<Role> got = level->effectiveRoles();
             ASSERT_EQ(1, got.length());
             // The reply to effectiveRoles holds the role's handle; the name comes from the image
             // put above.
             EXPECT_EQ(String("developer"), got[0]->roleName());
         }},
        {"activateStub", "SecurityLevel", 8, sl, xdrText("developer"), xdrInt(0),
         [&] { EXPECT_EQ(0, level->activateStub("developer")); }},
        {"deactivateStub", "SecurityLevel", 9, sl, xdrText("developer"), xdrInt(1),
         [&] { EXPECT_EQ(1, level->deactivateStub("developer")); }},
        {"users", "Role", 1, role, sl.bytes(), server.handles({user}),
         [&] { EXPECT_EQ(u, r->users(level)[0]); }},
        {"userLinks", "Role", 2, role, sl.bytes(), xdrInt(0), [&] { EXPECT_EQ(0, r->userLinks(level).length()); }},
        {"findUserLink: level, then the user's name", "Role", 3, role, sl.bytes() + xdrText("joe"),
         server.handle(link, false), [&] { EXPECT_EQ(l, r->findUserLink(level, "joe")); }},
        {"roles", "User", 1, user, sl.bytes(), server.handles({role}),
         [&] { EXPECT_EQ(r, u->roles(level)[0]); }},
        {"roleLinks", "User", 2, user, sl.bytes(), server.handles({link}),
         [&] { EXPECT_EQ(l, u->roleLinks(level)[0]); }},
        {"findRoleLink", "User", 3, user, sl.bytes() + xdrText("developer"), server.handle(link2, false),
         [&] { EXPECT_EQ(UserRoleLink(obid(link2)), u->findRoleLink(level, "developer")); }},
        {"useStub", "UserRoleLink", 1, link, xdrInt(3), xdrInt(0),
         [&] { EXPECT_EQ(0, l->useStub(as<UserRoleLink::Use>(3))); }},
        {"destroy", "UserRoleLink", 2, link, {}, xdrInt(1), [&] { EXPECT_EQ(1, l->destroy()); }},
    });
}

// The replies to freeze, unfreeze, activate and deactivate are 0, 1, 2 and 3, so a call answered
// from a neighbour's row would give a wrong number.
TEST_F(BaseModelTest, LinksAndVersionsCalls) {
    WireObid const lo = fresh("LinkObject");
    WireObid const vb = fresh("Versionable");
    WireObid const v = fresh("Version");
    WireObid const v2 = fresh("Version");
    WireObid const vl = fresh("VersionList");
    WireObid const cv = fresh("ConfigVersion");
    LinkObject link(obid(lo));
    Versionable versionable(obid(vb));
    Version version(obid(v));
    VersionList list(obid(vl));

    runCalls({
        {"status", "LinkObject", 1, lo, xdrInt(2), xdrInt(0),
         [&] { EXPECT_EQ(0, link->status(as<LinkObject::LinkStatus>(2))); }},
        {"versions of a versionable", "Versionable", 1, vb, {}, server.handles({v, v2}),
         [&] {
             // The list keeps the server's order: v comes first and v2 second.
             ORB_Sequence<Version> got = versionable->versions();
             ASSERT_EQ(2, got.length());
             EXPECT_EQ(version, got[0]);
         }},
        {"currentContext", "Version", 1, v, {}, server.handle(cv, false),
         [&] { EXPECT_EQ(ConfigVersion(obid(cv)), version->currentContext()); }},
        {"currentContext: none", "Version", 1, v, {}, peer::RepoPeer::nilHandle(),
         [&] { EXPECT_TRUE(version->currentContext().isNil()); }},
        {"derivedVersions", "Version", 2, v, {}, server.handles({v2}),
         [&] { EXPECT_EQ(Version(obid(v2)), version->derivedVersions()[0]); }},
        {"freeze", "Version", 3, v, xdrText("release"), xdrInt(0), [&] { EXPECT_EQ(0, version->freeze("release")); }},
        {"unfreeze", "Version", 4, v, {}, xdrInt(1), [&] { EXPECT_EQ(1, version->unfreeze()); }},
        {"activate", "Version", 5, v, {}, xdrInt(2), [&] { EXPECT_EQ(2, version->activate()); }},
        {"deactivate", "Version", 6, v, {}, xdrInt(3), [&] { EXPECT_EQ(3, version->deactivate()); }},
        {"isLeaf", "Version", 7, v, {}, xdrInt(1), [&] { EXPECT_EQ(1, version->isLeaf()); }},
        {"versions of a list", "VersionList", 1, vl, {}, xdrInt(0), [&] { EXPECT_EQ(0, list->versions().length()); }},
    });
    // currentContext is asked every time, never cached.
    size_t const before = server.calls("Version", 1).size();
    version->currentContext();
    version->currentContext();
    // The starting count was taken after the table, because its two currentContext rows have
    // already called this method. Two more calls must add exactly two requests, even though their
    // results are dropped.
    EXPECT_EQ(before + 2, server.calls("Version", 1).size());
}

// A failed call answers its result kind's failure value; out-sequences
// keep what the caller passed.
TEST_F(BaseModelTest, FailedCallsAnswerTheFailureValue) {
    // This object is a Role, and the PropertyObject handlers below still serve it, because an
    // inherited operation goes out under the class that declares it.
    WireObid const po = fresh("Role");
    WireObid const rr = fresh("RoleRight");
    WireObid const keep = fresh("PropertyValue");
    Role role(obid(po));
    RoleRight right(obid(rr));
    // These replies are valid and differ from the failure values expected below, so an answer that
    // slipped through would be noticed. For example, the server offers 3 for allows, while the
    // failed call has to give -1.
    server.on("PropertyObject", 2, [&](peer::OrbRequest const &) { return xdrInt(1) + server.handles({keep}) + xdrInt(0); });
    server.on("PropertyObject", 4, [&](peer::OrbRequest const &) { return server.handle(keep); });
    server.on("PropertyObject", 5, [](peer::OrbRequest const &) { return xdrText("x"); });
    server.on("Controlled", 1, [&](peer::OrbRequest const &) { return server.handles({rr}); });
    server.on("RoleRight", 1, [](peer::OrbRequest const &) { return xdrInt(3); });
    server.on("RoleRight", 2, [](peer::OrbRequest const &) { return xdrInt(3); });
    // The identity belongs to a Role, not a ConfigVersion. What matters is that it is not nil,
    // since nil is the failure value the test looks for.
    server.on("Version", 1, [&](peer::OrbRequest const &) { return server.handle(po, false); });
    WireObid const v = fresh("Version");
    Version version(obid(v));
    // The failure value depends on the result kind: -1 for an int, 0 for Access, an empty String,
    // a nil handle, an empty sequence. A caller cannot tell an empty sequence after a failure from
    // a real empty list by the sequence alone.
    underFailures({
        {"int", [&] { EXPECT_EQ(-1, right->allows(as<Controlled::Action>(1))); }},
        {"Access", [&] { EXPECT_EQ(0, static_cast<int>(right->access(as<Controlled::Action>(1)))); }},
        {"String", [&] { EXPECT_EQ(String(), role->getPropertyValue("n")); }},
        {"handle", [&] { EXPECT_TRUE(role->findProperty("n").isNil()); }},
        {"ConfigVersion handle", [&] { EXPECT_TRUE(version->currentContext().isNil()); }},
        {"sequence", [&] { EXPECT_EQ(0, Controlled(obid(v))->rights().length()); }},
        {"out-sequences keep their contents",
         [&] {
             ORB_Sequence<PropertyValue> props;
             // Two entries go in, while the reply set up above carries one. A length of 2
             // afterwards shows that the sequence was neither cleared nor filled from the reply,
             // and refs stays at 0 likewise.
             props.add(PropertyValue(obid(keep)));
             props.add(PropertyValue(obid(keep)));
             ORB_Sequence<PropertyItemRef> refs;
             EXPECT_EQ(-1, role->loadProperties(props, refs));
             EXPECT_EQ(2, props.length());
             EXPECT_EQ(0, refs.length());
         }},
    }, SYSERR);
}

// An operation a class inherits goes out under the declaring class's name
// and index, on the object's own identity, through whichever handle; the
// classes on the virtual ControlledObject part reach the root, property
// and controlled operations through it.
TEST_F(BaseModelTest, CallsThroughBasesGoToTheDeclaringClass) {
    // The value is only a valid argument to pass; results are ignored in this test.
    Controlled::Action const a = as<Controlled::Action>(1);
    WireObid const pv = fresh("PropertyValue"), pir = fresh("PropertyItemRef"), role = fresh("Role"),
                   user = fresh("User"), url = fresh("UserRoleLink"), c = fresh("Controlled"),
                   cc = fresh("ControlledClass"), co = fresh("ControlledObject"), cl = fresh("ControlledList"),
                   rr = fresh("RoleRight"), sl = fresh("SecurityLevel"), lo = fresh("LinkObject"),
                   ll = fresh("LinkList"), vb = fresh("Versionable"), v = fresh("Version"),
                   vl = fresh("VersionList");
    // A row reads: label, call, identity the request must carry, declaring class, method index.
    // Rows labelled "X as Y" build the base handle straight from the derived object's identity;
    // the others call through the derived class's own handle. Indexes count within the declaring
    // class: findNewChildRight on a LinkList must arrive as ControlledList 3, whatever methods
    // LinkList has itself.
    runThrough({
        {"PropertyValue: root's lock", [&] { PropertyValue(obid(pv))->lockForWrite("w"); }, pv, "RepositoryObject", 1},
        {"PropertyValue as root", [&] { RepositoryObject(obid(pv))->unlock(); }, pv, "RepositoryObject", 3},
        {"PropertyItemRef as root", [&] { RepositoryObject(obid(pir))->edit(); }, pir, "RepositoryObject", 4},
        {"Role: property value", [&] { Role(obid(role))->getPropertyValue("p"); }, role, "PropertyObject", 5},
        {"Role as PropertyObject", [&] { PropertyObject(obid(role))->itemKeeper(); }, role, "PropertyObject", 8},
        {"Role as root", [&] { RepositoryObject(obid(role))->quit(); }, role, "RepositoryObject", 5},
        {"User: property value", [&] { User(obid(user))->getPropertyValue("p"); }, user, "PropertyObject", 5},
        {"User as PropertyObject", [&] { PropertyObject(obid(user))->findProperty("p"); }, user, "PropertyObject", 4},
        {"UserRoleLink as PropertyObject", [&] { PropertyObject(obid(url))->setProperty("p", "v"); }, url,
         "PropertyObject", 6},
        {"UserRoleLink: root's", [&] { UserRoleLink(obid(url))->lockForRead("r"); }, url, "RepositoryObject", 2},
        {"Controlled as PropertyObject", [&] { PropertyObject(obid(c))->getPropertyValue("p"); }, c, "PropertyObject",
         5},
        {"ControlledClass: permission", [&] { ControlledClass(obid(cc))->hasPermission(a); }, cc, "Controlled", 3},
        {"ControlledClass as Controlled", [&] { Controlled(obid(cc))->findRight("r"); }, cc, "Controlled", 6},
        {"ControlledObject: supports", [&] { ControlledObject(obid(co))->supports(a); }, co, "Controlled", 2},
        {"ControlledObject as PropertyObject", [&] { PropertyObject(obid(co))->removeProperty("p"); }, co,
         "PropertyObject", 7},
        {"ControlledList as ControlledObject", [&] { ControlledObject(obid(cl))->controlledClass(); }, cl,
         "ControlledObject", 1},
        {"ControlledList: check", [&] { ControlledList(obid(cl))->checkPermission(a); }, cl, "Controlled", 4},
        {"RoleRight as root", [&] { RepositoryObject(obid(rr))->quit(); }, rr, "RepositoryObject", 5},
        {"SecurityLevel: property value", [&] { SecurityLevel(obid(sl))->getPropertyValue("p"); }, sl, "PropertyObject",
         5},
        {"SecurityLevel: permission", [&] { SecurityLevel(obid(sl))->hasPermission(a); }, sl, "Controlled", 3},
        {"SecurityLevel: root's", [&] { SecurityLevel(obid(sl))->lockForRead("r"); }, sl, "RepositoryObject", 2},
        {"SecurityLevel as ControlledObject", [&] { ControlledObject(obid(sl))->controlledClass(); }, sl,
         "ControlledObject", 1},
        {"LinkObject: controlled class", [&] { LinkObject(obid(lo))->controlledClass(); }, lo, "ControlledObject", 1},
        {"LinkObject as Controlled", [&] { Controlled(obid(lo))->supports(a); }, lo, "Controlled", 2},
        {"LinkList: new child right", [&] { LinkList(obid(ll))->findNewChildRight("r"); }, ll, "ControlledList", 3},
        {"LinkList as ControlledList", [&] { ControlledList(obid(ll))->newChildRights(); }, ll, "ControlledList", 1},
        {"Versionable: item keeper", [&] { Versionable(obid(vb))->itemKeeper(); }, vb, "PropertyObject", 8},
        {"Versionable: right", [&] { Versionable(obid(vb))->findRight("r"); }, vb, "Controlled", 6},
        {"Version: permission", [&] { Version(obid(v))->hasPermission(a); }, v, "Controlled", 3},
        {"Version as ControlledObject", [&] { ControlledObject(obid(v))->controlledClass(); }, v, "ControlledObject", 1},
        {"Version: root's", [&] { Version(obid(v))->edit(); }, v, "RepositoryObject", 4},
        {"VersionList: new child right", [&] { VersionList(obid(vl))->findNewChildRight("r"); }, vl, "ControlledList",
         3},
        {"VersionList as ControlledList", [&] { ControlledList(obid(vl))->modifyNewChildRights("r", 1u, 2u, 3u); }, vl,
         "ControlledList", 2},
    });
}

// Each class's image with all its base sections in reading order: every
// accessor answers its attribute after one fetch.
TEST_F(BaseModelTest, ImagesUnpackIntoTheirAttributes) {
    // These identities serve mainly as the targets of references inside the images. Of them, pv
    // alone also gets an image of its own below.
    WireObid const corp = fresh("Corporate"), po = fresh("PropertyObject"), pv = fresh("PropertyValue"),
                   item = fresh("Item"), sl = fresh("SecurityLevel"), role = fresh("Role"), user = fresh("User"),
                   c = fresh("Controlled"), co = fresh("ControlledObject"), vl = fresh("VersionList"),
                   vb = fresh("Versionable"), v = fresh("Version");
    // One object to put on the server: its identity and its packed sections, with the base classes
    // ahead of the class itself.
    struct Image {
        WireObid id;
        std::vector<Section> sections;
    };
    // Call this after the accessors. The first of them may fetch the image, and the others must
    // answer from what was unpacked, which leaves the count at 1.
    auto fetchedOnce = [&](WireObid const &w) { EXPECT_EQ(1u, server.fetches(w)); };
    // The blocks below pick their image by position: 1 is the PropertyItemRef, 14 the Version, 15
    // the VersionList. Add new entries at the end, or the later indexes have to be changed as
    // well.
    std::vector<Image> const images = {
        {pv, {rootSection("a value", corp), {"PropertyValue", xdrText("fileSystemPath") + xdrText("..\\x") + po.bytes()}}},
        {fresh("PropertyItemRef"),
         {rootSection("ref"),
          {"PropertyItemRef", xdrInt(-1) + xdrInt(4) + xdrText("a b") + xdrInt(3) + xdrText("Class") + po.bytes() +
                                  pv.bytes() + item.bytes()}}},
        {fresh("Controlled"), controlledChain("c", 0xfffffff0u, -3, sl)},
        {fresh("ControlledClass"),
         controlledChain("cc") + std::vector<Section>{{"ControlledClass", xdrText("id") + xdrText("Config")}}},
        {fresh("ControlledObject"), objectChain("co", 1u, 2, sl)},
        {fresh("ControlledList"), listChain("cl", 9, co, {co, sl, co})},
        {fresh("RoleRight"),
         {rootSection("rr"), {"RoleRight", xdrInt(2) + words({0x11u, 0x80000000u}) + c.bytes() + role.bytes()}}},
        {fresh("SecurityLevel"), objectChain("sl") + std::vector<Section>{{"SecurityLevel", sl.bytes()}}},
        {fresh("Role"), propertyChain("r") + std::vector<Section>{{"Role", xdrText("developer")}}},
        {fresh("User"), propertyChain("u") + std::vector<Section>{{"User", xdrText("joe") + role.bytes()}}},
        {fresh("UserRoleLink"),
         propertyChain("url") + std::vector<Section>{{"UserRoleLink", xdrInt(-4) + user.bytes() + role.bytes() + sl.bytes()}}},
        {fresh("LinkObject"), objectChain("lo") + std::vector<Section>{{"LinkObject", xdrInt(6)}}},
        {fresh("LinkList"), listChain("ll", 1) + std::vector<Section>{{"LinkList", {}}}},
        {fresh("Versionable"), objectChain("vb") + std::vector<Section>{{"Versionable", vl.bytes()}}},
        {fresh("Version"),
         objectChain("v") + std::vector<Section>{{"Version", xdrText("1.2.3.4.5.6.7.8.9.10.11") + xdrText("label") +
                                                                  xdrInt(2) + xdrText("comment") + peer::xdrDate(100) +
                                                                  peer::xdrDate(200) + peer::xdrDate(-300) + vb.bytes() +
                                                                  user.bytes() + v.bytes()}}},
        {fresh("VersionList"), listChain("vl") + std::vector<Section>{{"VersionList", vb.bytes()}}},
    };
    for (Image const &i : images)
        server.put(i.id, i.sections);
    {
        PropertyValue h(obid(pv));
        // The name and the corporate handle come from the root section, the remaining attributes
        // from the PropertyValue section, so this block covers both parts of one image.
        EXPECT_EQ(String("a value"), h->objectName());
        EXPECT_EQ(Corporate(obid(corp)), h->corporate());
        EXPECT_EQ(String("fileSystemPath"), h->propertyName());
        EXPECT_EQ(String("..\\x"), h->value());
        EXPECT_EQ(PropertyObject(obid(po)), h->owner());
        fetchedOnce(pv);
    }
    {
        // The section holds start, length, text, kind and item type, then the identities of owner,
        // property and item. The three identities differ, so reading them in a wrong order would
        // fail here. A start of -1 checks that the number is signed.
        PropertyItemRef h(obid(images[1].id));
        EXPECT_EQ(-1, h->start());
        EXPECT_EQ(4, h->length());
        EXPECT_EQ(String("a b"), h->refText());
        EXPECT_EQ(3, static_cast<int>(h->kind()));
        EXPECT_EQ(String("Class"), h->itemType());
        EXPECT_EQ(PropertyObject(obid(po)), h->owner());
        EXPECT_EQ(PropertyValue(obid(pv)), h->property());
        EXPECT_EQ(Item(obid(item)), h->item());
        EXPECT_EQ(String("ref"), h->objectName());
        fetchedOnce(images[1].id);
    }
    {
        Controlled h(obid(images[2].id));
        // The map is unsigned and the flags are signed: 0xfffffff0 must not come back negative,
        // and -3 must stay -3.
        EXPECT_EQ(0xfffffff0u, h->accessMap());
        EXPECT_EQ(-3, h->accessFlags());
        EXPECT_EQ(SecurityLevel(obid(sl)), h->securityLevel());
        EXPECT_EQ(String("c"), h->objectName());
    }
    {
        ControlledClass h(obid(images[3].id));
        EXPECT_EQ(String("id"), h->classId());
        EXPECT_EQ(String("Config"), h->className());
        EXPECT_EQ(String("cc"), h->objectName());
    }
    {
        ControlledObject h(obid(images[4].id));
        // Both attributes belong to the Controlled base and are read here through a derived
        // handle.
        EXPECT_EQ(1u, h->accessMap());
        EXPECT_EQ(2, h->accessFlags());
        EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
    }
    {
        ControlledList h(obid(images[5].id));
        EXPECT_EQ(9, h->listKind());
        EXPECT_EQ(ControlledObject(obid(co)), h->listOwner());
        // The elements were packed as co, sl, co, so a repeated element counts twice. Element 1 is
        // a SecurityLevel's identity, compared through a handle of its base class
        // ControlledObject.
        ASSERT_EQ(3, h->elements().length());
        EXPECT_EQ(ControlledObject(obid(sl)), h->elements()[1]);
        EXPECT_EQ(String("cl"), h->objectName());
    }
    {
        // The section is the kind, the two maps, then the controlled object and the role. The
        // second map has just its top bit set, which has to survive as an unsigned value.
        RoleRight h(obid(images[6].id));
        EXPECT_EQ(2, static_cast<int>(h->kind()));
        EXPECT_EQ(0x11u, h->firstMap());
        EXPECT_EQ(0x80000000u, h->secondMap());
        EXPECT_EQ(Controlled(obid(c)), h->controlled());
        EXPECT_EQ(Role(obid(role)), h->role());
    }
    {
        SecurityLevel h(obid(images[7].id));
        EXPECT_EQ(SecurityLevel(obid(sl)), h->enclosingLevel());
        EXPECT_EQ(String("sl"), h->objectName());
        fetchedOnce(images[7].id);
    }
    // A temporary handle is enough for one accessor: it lives until the end of the statement.
    EXPECT_EQ(String("developer"), Role(obid(images[8].id))->roleName());
    {
        User h(obid(images[9].id));
        EXPECT_EQ(String("joe"), h->userName());
        EXPECT_EQ(Role(obid(role)), h->userRole());
    }
    {
        UserRoleLink h(obid(images[10].id));
        // The enumeration is read as a signed int, so a value of -4 is kept as it is and not
        // forced into a known range.
        EXPECT_EQ(-4, static_cast<int>(h->currentUse()));
        EXPECT_EQ(User(obid(user)), h->user());
        EXPECT_EQ(Role(obid(role)), h->role());
        EXPECT_EQ(SecurityLevel(obid(sl)), h->level());
    }
    EXPECT_EQ(6, static_cast<int>(LinkObject(obid(images[11].id))->linkStatus()));
    // LinkList adds no fields, yet its empty section is still listed in the image. The kind, 1,
    // comes from the list base.
    EXPECT_EQ(1, LinkList(obid(images[12].id))->listKind());
    {
        Versionable h(obid(images[13].id));
        EXPECT_EQ(VersionList(obid(vl)), h->versionList());
        EXPECT_EQ(String("vb"), h->objectName());
    }
    {
        // The section holds number, label, status and comment, then the created, changed and
        // frozen dates, then the versionable, author and predecessor. The dates are 100, 200 and
        // -300 seconds, so a swapped pair or a lost sign would be seen.
        Version h(obid(images[14].id));
        EXPECT_TRUE(h->number() == "1.2.3.4.5.6.7.8.9.10.11");  // kept whole, past 20 characters
        EXPECT_EQ(String("label"), h->label());
        EXPECT_EQ(2, static_cast<int>(h->status()));
        EXPECT_EQ(String("comment"), h->comment());
        EXPECT_EQ(100, h->created().seconds());
        EXPECT_EQ(200, h->changed().seconds());
        EXPECT_EQ(-300, h->frozen().seconds());
        EXPECT_EQ(Versionable(obid(vb)), h->versionable());
        EXPECT_EQ(User(obid(user)), h->author());
        EXPECT_EQ(Version(obid(v)), h->predecessor());
        EXPECT_EQ(String("v"), h->objectName());
        fetchedOnce(images[14].id);
    }
    EXPECT_EQ(Versionable(obid(vb)), VersionList(obid(images[15].id))->versionable());
    EXPECT_EQ(std::vector<int>(), numbers());
}

// An enumeration whose read fails keeps the value it had; so does the
// version's number. The sections before it were read.
TEST_F(BaseModelTest, FailedEnumerationReadsKeepTheValue) {
    // No image is put on the server for these objects. The sections go straight into each proxy
    // through unpackInto, which lets the test stop a read at a chosen byte.
    WireObid const w1 = fresh("PropertyItemRef"), w2 = fresh("RoleRight"), w3 = fresh("UserRoleLink"),
                   w4 = fresh("LinkObject"), w5 = fresh("Version");
    PropertyItemRef ref(obid(w1));
    RoleRight right(obid(w2));
    UserRoleLink link(obid(w3));
    LinkObject lo(obid(w4));
    Version version(obid(w5));
    // An XDR int takes four bytes, so two bytes make the read run out in the middle of the
    // enumeration.
    Bytes const half{0, 0};
    // One case per class that has an enumeration in its image. The good and cut images agree up to
    // that field, apart from the version's number, which changes from "2.1" to "3.0".
    struct {
        char const *name;
        // Borrowed from the handles above, which have to stay alive as long as the table is used.
        ORB_proxy *proxy;
        std::vector<Section> good;
        std::vector<Section> cut;
        // Casting to int lets five different enumeration types share one table.
        std::function<int()> value;
    } const cases[] = {
        {"PropertyItemRef", ref._proxy(),
         {rootSection("r"), {"PropertyItemRef", xdrInt(1) + xdrInt(2) + xdrText("t") + xdrInt(4)}},
         {rootSection("r"), {"PropertyItemRef", xdrInt(1) + xdrInt(2) + xdrText("t") + half}},
         [&] { return static_cast<int>(ref->kind()); }},
        {"RoleRight", right._proxy(), {rootSection("r"), {"RoleRight", xdrInt(4)}}, {rootSection("r"), {"RoleRight", half}},
         [&] { return static_cast<int>(right->kind()); }},
        {"UserRoleLink", link._proxy(), propertyChain("l") + std::vector<Section>{{"UserRoleLink", xdrInt(4)}},
         propertyChain("l") + std::vector<Section>{{"UserRoleLink", half}},
         [&] { return static_cast<int>(link->currentUse()); }},
        {"LinkObject", lo._proxy(), objectChain("lo") + std::vector<Section>{{"LinkObject", xdrInt(4)}},
         objectChain("lo") + std::vector<Section>{{"LinkObject", half}},
         [&] { return static_cast<int>(lo->linkStatus()); }},
        {"Version status", version._proxy(),
         objectChain("v") + std::vector<Section>{{"Version", xdrText("2.1") + xdrText("l") + xdrInt(4)}},
         objectChain("v") + std::vector<Section>{{"Version", xdrText("3.0") + xdrText("l") + half}},
         [&] { return static_cast<int>(version->status()); }},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        // The result is not checked, because several of these images end right at the enumeration:
        // a RoleRight, for one, would go on with two maps and two identities.
        unpackInto(*c.proxy, c.good);  // good as far as the enumeration
        // The sections did not arrive through a fetch, so the state is set by hand; the accessor
        // can then answer from the proxy and need not ask the server for an image.
        c.proxy->setLoadState(ORB_proxy::LOADED);
        EXPECT_EQ(4, c.value());
        // The second unpack has to report failure and still leave the 4 from the first. A field
        // set to 0, or to the two zero bytes that were read, would fail the next check.
        EXPECT_FALSE(unpackInto(*c.proxy, c.cut));
        EXPECT_EQ(4, c.value());
    }
    // The cut image carried "3.0" ahead of its broken status, and that text has replaced "2.1". A
    // failed unpack is thus not rolled back: fields read before the failure keep their new values.
    EXPECT_TRUE(version->number() == "3.0");
    // A number whose read fails is left as it was.
    EXPECT_FALSE(unpackInto(*version._proxy(), objectChain("v") + std::vector<Section>{{"Version", half}}));
    // The two bytes lie where the text's four-byte length should be, so no new number can be read
    // and the "3.0" left by the last case stays.
    EXPECT_TRUE(version->number() == "3.0");
}

// The property editing records: exact bytes against the tests' own XDR,
// and back.
TEST(PropertyRecords, BytesAndRoundTrip) {
    HandlerGuard guard;
    WireObid const id = fresh("PropertyValue"), origin = fresh("PropertyValue"), qual = fresh("Item"),
                   item = fresh("Item");

    // On the wire the record is identity, origin, state, name and value text, with no count or tag
    // around it.
    PIProperty p;
    p.setIdentity(obid(id));
    p.setOrigin(obid(origin));
    p.setState(PI_NEW);
    p.setName("fileSystemPath");
    // The text is the five characters a\b c, sent without escaping. XDR writes a four-byte length,
    // the five characters and three bytes of padding, 12 bytes in all.
    p.setValueText("a\\b c");
    Bytes const pBytes = id.bytes() + origin.bytes() + xdrInt(PI_NEW) + xdrText("fileSystemPath") + xdrText("a\\b c");

    // The setters are called in a different order from the wire form. The origin and the resolved
    // item are left unset, and they appear as empty identities in the second and the last place.
    PIPropItemRef r;
    r.setIdentity(obid(item));
    r.setState(PI_REMOVED);
    r.setPropertyId(obid(id));
    r.setItemType("Class");
    r.setKindValue(-2);
    // The qualifier is set as a handle, but only its identity is written.
    r.setQualifier(Item(obid(qual)));
    r.setStartValue(-1);
    r.setLengthValue(7);
    // Fills two fields at once: the text as it stands, with its spaces, and the compact form. They
    // are written in that order at the end of the record, ahead of the resolved item.
    r.setTexts(" x y ", "xy");
    Bytes const rBytes = item.bytes() + WireObid().bytes() + xdrInt(PI_REMOVED) + id.bytes() + xdrText("Class") +
                         xdrInt(-2) + qual.bytes() + xdrInt(-1) + xdrInt(7) + xdrText(" x y ") + xdrText("xy") +
                         WireObid().bytes();

    // A delta is two bare identities, first and then second, which is the form the saveProperties
    // reply uses after its count.
    ItemDelta d{obid(qual), obid(item)};
    Bytes const dBytes = qual.bytes() + item.bytes();

    {
        // A stream of its own for each record keeps out.bytes() down to that record alone.
        EncodeStream out;
        out << p;
        EXPECT_EQ(pBytes, out.bytes());
    }
    {
        EncodeStream out;
        out << r;
        EXPECT_EQ(rBytes, out.bytes());
    }
    {
        EncodeStream out;
        out << d;
        EXPECT_EQ(dBytes, out.bytes());
    }
    {
        // Decoding starts from the expected bytes, not from the encoder's output, so matching
        // mistakes in the two directions cannot cancel out.
        DecodeStream in(pBytes);
        PIProperty back;
        in >> back;
        EXPECT_TRUE(in.good());
        EXPECT_EQ(obid(id), back.identity());
        EXPECT_EQ(obid(origin), back.origin());
        EXPECT_EQ(PI_NEW, back.state());
        EXPECT_EQ(String("fileSystemPath"), back.name());
        EXPECT_EQ(String("a\\b c"), back.value());
    }
    {
        DecodeStream in(rBytes);
        PIPropItemRef back;
        in >> back;
        EXPECT_TRUE(in.good());
        EXPECT_EQ(obid(item), back.identity());
        // The empty identity that stood for the unset origin comes back as nil, and so does the
        // resolved item at the end.
        EXPECT_TRUE(back.origin().isNil());
        EXPECT_EQ(PI_REMOVED, back.state());
        EXPECT_EQ(obid(id), back.propertyId());
        EXPECT_EQ(String("Class"), back.itemType());
        EXPECT_EQ(-2, back.kind());
        // A handle is rebuilt from the identity that was sent, so the check asks that handle for
        // its identity.
        EXPECT_EQ(obid(qual), back.qualifier()->identity());
        EXPECT_EQ(-1, back.start());
        EXPECT_EQ(7, back.length());
        EXPECT_EQ(String(" x y "), back.text());
        EXPECT_EQ(String("xy"), back.compactText());
        EXPECT_TRUE(back.resolvedItem().isNil());
    }
    {
        DecodeStream in(dBytes);
        ItemDelta back;
        in >> back;
        EXPECT_TRUE(in.good());
        EXPECT_EQ(obid(qual), back.first);
        EXPECT_EQ(obid(item), back.second);
    }
    {
        // A record cut inside its change state keeps the state it had.
        Bytes cut(pBytes.begin(), pBytes.begin() + static_cast<long>(id.bytes().size() + origin.bytes().size() + 2));
        // The cut keeps both identities whole and then 2 of the state's 4 bytes, so the read fails
        // inside the state.
        DecodeStream in(cut);
        PIProperty back;
        // Set to something other than the PI_NEW in the bytes, so that a kept state can be told
        // from one that was decoded.
        back.setState(PI_CHANGED);
        in >> back;
        EXPECT_FALSE(in.good());
        EXPECT_EQ(PI_CHANGED, back.state());
    }
}
