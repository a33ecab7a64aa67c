/*
 * Drives a client context through its levels, from corporate down to file version, against a peer
 * server that holds images and canned answers. A move is judged by its result, the depth and name
 * path, the variables written to the environment, the messages raised, the requests sent and the
 * subscribers told. The usual order is to prepare the server, clear the messages, note the number
 * of calls so far, move, and compare what came after. Context and environment are process-wide
 * instances, so tests that replace them must put the previous ones back.
 */
#include "client/clientcont.h"

#include "client/vyccenv.h"
#include "tests/client/ctxfixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace ctx;

namespace {

// The changed flag of a variable, -1 when it is not there.
int changedFlag(char const *name) {
    // The instance is fetched anew on each call, because tests exchange the environment while they
    // run. The -1 keeps an absent variable apart from one whose flag is 0.
    VyVar *var = VyUBEnvironment::instance()->find(name);
    return var ? var->changed : -1;
}

}  // namespace

TEST_F(ContextTest, IdentityPathEntersAndWritesBackWithModePW) {
    CountingSubscriber subscriber;
    context.subscribe(&subscriber);
    context.subscribe(&subscriber);  // a second subscription is not a second listener
    // Taken just before the move, so that the later comparison sees the requests of this move
    // alone.
    size_t before = server.calls().size();

    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project, configVersion}).c_str())));
    EXPECT_TRUE(numbers().empty()) << messageText(0).chars();

    EXPECT_EQ(3, context.depth());
    EXPECT_STREQ("/ACME/Tools/r1:1.2.3", context.levelPathText());
    EXPECT_EQ(ids({corp, project, configVersion}), context.levelIdPathText().chars());
    // The role variables are expected although there are no roles: entering a level writes them
    // empty. Their suffix is the lower-cased name of the corporate or project.
    struct {
        char const *name;
        std::string value;
    } const written[] = {
        {"Vy_levelpath", "/ACME/Tools/r1:1.2.3"},
        {"Vy_levelpath_ids", ids({corp, project, configVersion})},
        {"Vy_corproles__acme", ""},
        {"Vy_projroles__tools", ""},
    };
    for (auto const &w : written) {
        SCOPED_TRACE(w.name);
        // Stops the test when the variable is missing, since the checks below dereference the
        // pointer.
        ASSERT_NE(nullptr, variable(w.name));
        EXPECT_EQ(w.value, value(w.name));
        EXPECT_EQ(VyVar::PW, variable(w.name)->mode);
        EXPECT_EQ(1, variable(w.name)->changed);
    }
    EXPECT_EQ(nullptr, variable("Vy_corproles"));  // only the variant is written
    // One notification covers the whole move, although three levels were entered and the
    // subscriber was added twice.
    EXPECT_EQ(1, subscriber.calls);

    // No roles to apply: the server is told the security level (the
    // project) and nothing else beyond the images.
    EXPECT_EQ((std::vector<std::string>{"Corporate.19"}), callsSince(before));
    // The argument is the project's identity although the path ends at a configuration version:
    // that level does not become the security level.
    EXPECT_EQ(project.bytes(), server.calls().back().argumentData());
    EXPECT_TRUE(context.securityLevel()._object() == Project(obid(project))._object());
}

// With nothing entered there is no security level; at depth 1 it is the corporate and at depth 2
// the project. Going up has to empty the handle that was left and write the shorter path back.
TEST_F(ContextTest, SecurityLevelFollowsTheDepth) {
    EXPECT_TRUE(context.securityLevel().isNil());
    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp}).c_str())));
    EXPECT_TRUE(context.securityLevel()._object() == Corporate(obid(corp))._object());
    ASSERT_EQ(0, context.down(ControlledObject::_narrow(Project(obid(project))._object())));
    EXPECT_STREQ("/ACME/Tools", context.levelPathText());
    EXPECT_TRUE(context.securityLevel()._object() == Project(obid(project))._object());
    ASSERT_EQ(0, context.up());
    EXPECT_EQ(1, context.depth());
    EXPECT_TRUE(context.project().isNil());
    EXPECT_STREQ("/ACME", value("Vy_levelpath").c_str());
}

// A configuration version's name splits at its last ":"; the look-up
// travels as the configuration's name and the version's text.
TEST_F(ContextTest, ConfigVersionNamesSplitAtTheLastColon) {
    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project}).c_str())));
    struct {
        char const *name;
        // The two texts expected in the request: for a:b:2 they are a:b and 2, because the split
        // is at the last colon.
        char const *config;  // null: refused before any call
        char const *number;
        bool found;
        std::vector<int> messages;
    } const cases[] = {
        {"r1:1.2.3", "r1", "1.2.3", true, {}},
        {"a:b:2", "a:b", "2", true, {}},
        // The number is read back whole, as the server gave it.
        {"r1:1.2.3.4.5.6.7.8.9.10.11.12", "r1", "1.2.3.4.5.6.7.8.9.10.11.12", true, {}},
        {"r1:9", "r1", "9", false, {115013}},
        {"nocolon", nullptr, nullptr, false, {115012}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        // A row that succeeds leaves the context at depth 3, where down() would look for a phase
        // version. Going back to the project first makes each row start from the same place.
        if (context.depth() != 2) {
            ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project}).c_str())));
        }
        handler().clear();
        // The nil handle is how the server says that nothing was found. A found row always gets
        // the same object, whatever name was asked for.
        answer("Project", 7, c.found ? server.handle(configVersion) : peer::RepoPeer::nilHandle());
        // Counted after the return to depth 2, so that exactly one more request can be demanded
        // below.
        size_t before = server.calls("Project", 7).size();
        EXPECT_EQ(c.found ? 0 : -1, context.down(c.name));
        EXPECT_EQ(c.messages, numbers());
        std::vector<peer::OrbRequest> lookUps = server.calls("Project", 7);
        if (c.config == nullptr) {
            // A name without a colon is refused locally, with no look-up sent.
            EXPECT_EQ(before, lookUps.size());
            continue;
        }
        ASSERT_EQ(before + 1, lookUps.size());
        EXPECT_EQ(xdrText(c.config) + xdrText(c.number), lookUps.back().argumentData());
        if (c.found) {
            EXPECT_EQ(3, context.depth());
            // The path ends in the name that was asked for, although the same handle answered the
            // other found rows too.
            EXPECT_STREQ((std::string("/ACME/Tools/") + c.name).c_str(), context.levelPathText());
        } else {
            // A failed look-up leaves both the depth and the written variable at the project.
            EXPECT_EQ(2, context.depth());
            EXPECT_STREQ("/ACME/Tools", value("Vy_levelpath").c_str());
        }
    }
}

TEST_F(ContextTest, MovesAtTheEndsOfThePathAreRefused) {
    struct {
        char const *what;
        // A plain function pointer is enough because the lambdas capture nothing; it lets rows
        // call different methods and overloads on the same context.
        int (*move)(ClientContext &);
        int message;
    } const cases[] = {
        {"up", [](ClientContext &c) { return c.up(); }, 115004},
        {"setCurrent name", [](ClientContext &c) { return c.setCurrent(String("x")); }, 115007},
        {"setCurrent object", [](ClientContext &c) { return c.setCurrent(ControlledObject()); }, 115007},
        {"bad text", [](ClientContext &c) { return c.setLevelPath(String("abc")); }, 115002},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        handler().clear();
        EXPECT_EQ(-1, c.move(context));
        EXPECT_TRUE(hasMessage(c.message));
        EXPECT_EQ(0, context.depth());
        // A refused move must not reach the write-back, so the variable is not even created.
        EXPECT_EQ(nullptr, variable("Vy_levelpath"));
    }
}

// A failed level leaves the earlier ones changed but the name path, the
// variables and the subscribers as they were.
TEST_F(ContextTest, FailedLevelChangesNoPathAndTellsNobody) {
    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project}).c_str())));
    CountingSubscriber subscriber;
    // Subscribed after the first, successful move, so that its notification does not spoil the
    // count of 0 expected below.
    context.subscribe(&subscriber);
    WireObid const missing = fresh("Project");  // the server holds no image of it
    // The corporate is entered again without trouble and the project then fails, which is the
    // half-done state this test is about.
    EXPECT_EQ(-1, context.setLevelIdPath(String(ids({corp, missing}).c_str())));
    // A lost object can bring messages from the ORB as well, so this asks for the number's
    // presence and not for the exact list.
    EXPECT_TRUE(hasMessage(115003));
    EXPECT_STREQ("/ACME/Tools", context.levelPathText());
    EXPECT_STREQ("/ACME/Tools", value("Vy_levelpath").c_str());
    EXPECT_EQ(0, subscriber.calls);

    handler().clear();
    // This object does exist on the server, so the refusal comes from its class and brings exactly
    // one message.
    EXPECT_EQ(-1, context.setLevelIdPath(String(ids({corp, corp}).c_str())));  // a corporate is no project
    EXPECT_EQ((std::vector<int>{115003}), numbers());
    // The refused level ends up empty and does not keep the project it held before.
    EXPECT_TRUE(context.project().isNil());
}

TEST_F(ContextTest, StartUpReadsTheIdentitiesFirst) {
    std::string const good = ids({corp, project});
    std::string const lost = ids({corp, fresh("Project")});  // no image on the server
    // Unset and empty differ here. An empty value is a valid position at depth 0 and succeeds,
    // while two unset variables are an error. When both are set the identities decide: /nowhere
    // raises no message because it is not looked up.
    struct {
        char const *what;
        char const *ids;    // null: not set
        char const *names;  // null: not set
        int result;
        int depth;
        bool exact;
        std::vector<int> messages;
    } const cases[] = {
        {"neither", nullptr, nullptr, -1, 0, true, {10100, 115001}},
        {"empty identities win", "", "/ACME", 0, 0, true, {}},
        {"identities win", good.c_str(), "/nowhere", 0, 2, true, {}},
        {"empty names", nullptr, "", 0, 0, true, {}},
        {"a lost object", lost.c_str(), nullptr, -1, 0, false, {115003, 115001}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        // Inside the loop this name hides the helper fresh(), which is one reason why the lost
        // identity is made before it.
        ClientContext fresh;
        ClientContext::setInstance(&fresh);
        // setInstance() returns the environment it replaces, which is deleted here. Each row thus
        // begins without variables from the row before.
        delete VyUBEnvironment::setInstance(new VyUBEnvironment);
        // Stored with the changed flag at 1, so that the check at the end of the row can tell
        // whether start-up cleared it.
        if (c.ids != nullptr)
            VyUBEnvironment::instance()->store("Vy_levelpath_ids", c.ids, VyVar::PW, 1);
        if (c.names != nullptr)
            VyUBEnvironment::instance()->store("Vy_levelpath", c.names, VyVar::PW, 1);
        handler().clear();

        EXPECT_EQ(c.result, fresh.initFromEnvironment());
        EXPECT_EQ(c.depth, fresh.depth());
        // Where the ORB may add messages of its own, the row asks for the listed numbers to be
        // present and for the set-up's to come last.
        if (c.exact) {
            EXPECT_EQ(c.messages, numbers());
        } else {  // the ORB's and the context's own first, then the set-up's
            for (int number : c.messages)
                EXPECT_TRUE(hasMessage(number)) << number;
            EXPECT_EQ(c.messages.back(), numbers().empty() ? 0 : numbers().back());
        }
        // Nothing this process changed: the write-back's flags are cleared.
        EXPECT_NE(1, changedFlag("Vy_levelpath"));
        // Both -1 and 0 pass: the variable may be missing, but it must not be marked as changed.
        EXPECT_NE(1, changedFlag("Vy_levelpath_ids"));
        EXPECT_NE(1, changedFlag("Vy_corproles__acme"));
        // The row's context is destroyed at the end of this block, so the instance must point to
        // the fixture's again before that.
        ClientContext::setInstance(&context);
    }
}

// Roles read from the variant, applied at the corporate (the user's own
// name passed over, a refused activation silent) and written back in the
// dictionary's order.
TEST_F(ContextTest, EnteringACorporateAppliesItsRoleVariable) {
    // The user is called admin, so the admin entry of the role variable below is the one to be
    // passed over.
    server.put(user, userImage("admin", corp));
    // An exclamation mark in front of a role stands for switched off: dev is on, admin and ops are
    // off.
    VyUBEnvironment::instance()->store("Vy_corproles__acme", "dev:!admin:!ops", VyVar::PW, 1);
    // Activating dev fails on the server. The move must succeed all the same and raise no message.
    server.on("SecurityLevel", 8, [](peer::OrbRequest const &) { return xdrInt(-1); });  // refused
    answer("SecurityLevel", 9, xdrInt(0));
    // The answer to the look-up of the user, which is made once for each role entry.
    answer("Corporate", 8, server.handle(user));
    size_t before = server.calls().size();

    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp}).c_str())));
    EXPECT_TRUE(numbers().empty()) << messageText(0).chars();

    std::vector<std::pair<std::string, Bytes>> activations;
    std::vector<peer::OrbRequest> calls = server.calls();
    for (size_t i = before; i < calls.size(); ++i)
        if (calls[i].className == "SecurityLevel") {
            // Method and argument are kept together: 8 must carry the role to switch on and 9 the
            // one to switch off.
            activations.emplace_back(std::to_string(calls[i].method), calls[i].argumentData());
        }
    // The dictionary decides which role is sent first, so the pairs are sorted before they are
    // compared.
    std::sort(activations.begin(), activations.end());
    std::vector<std::pair<std::string, Bytes>> const expected = {{"8", xdrText("dev")}, {"9", xdrText("ops")}};
    EXPECT_EQ(expected, activations);
    // One look-up of the user per entry, the activations, then the
    // security level; refreshing inside the update asks nothing.
    std::vector<std::string> const order = {"Corporate.8", "Corporate.8", "SecurityLevel.8|9",
                                            "Corporate.8", "SecurityLevel.8|9", "Corporate.19"};
    std::vector<std::string> seen = callsSince(before);
    // Gives both methods one name, because it is the table's order that decides which comes first.
    // Their places among the other calls are still checked. The first look-up has no activation
    // after it: that entry is admin, the user's own name.
    for (std::string &call : seen)
        if (call.rfind("SecurityLevel.", 0) == 0)
            call = "SecurityLevel.8|9";
    EXPECT_EQ(order, seen);

    // The same three entries, in the table's order.
    ValueDict<String, int> back(hashString, 2);
    ClientContext::readRoles("Vy_corproles", "ACME", back);
    // The variable must hold the same text that the context's own dictionary produces, so neither
    // side relies on a particular order.
    EXPECT_STREQ(ClientContext::rolesText(context.corporateRoles()), value("Vy_corproles__acme").c_str());
    EXPECT_EQ(3u, back.count());
    ASSERT_NE(nullptr, back.find("admin"));
    // The entry was passed over when the roles were applied, but it is kept and written back as
    // switched off.
    EXPECT_EQ(0, *back.find("admin"));
    // The role stays switched on in the list although the server refused to activate it.
    EXPECT_EQ(1, *back.find("dev"));
}

TEST(ClientContextRoles, RoleListsReadAsWritten) {
    HandlerGuard guard;
    VyUBEnvironment *previous = VyUBEnvironment::setInstance(new VyUBEnvironment);
    // Pieces are separated by colons and an empty piece is a role with an empty name. So a:: has
    // three pieces but gives two entries, as the two empty names fall together.
    struct {
        char const *text;
        std::vector<std::pair<std::string, int>> roles;
    } const cases[] = {
        {"dev:!admin", {{"dev", 1}, {"admin", 0}}},
        {"", {}},
        {"!", {{"", 0}}},
        {"a::", {{"a", 1}, {"", 1}}},
        {"x:!x", {{"x", 0}}},  // a later piece replaces the earlier one
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.text);
        VyUBEnvironment::instance()->store("Vy_corproles__acme", c.text, VyVar::PW, 1);
        ValueDict<String, int> roles(hashString, 2);
        // Reading must replace the contents of the dictionary: a leftover entry would make the
        // count below too high.
        roles.put("stale", 1);
        EXPECT_EQ(0, ClientContext::readRoles("Vy_corproles", "ACME", roles));
        EXPECT_EQ(c.roles.size(), roles.count());
        for (auto const &r : c.roles) {
            ASSERT_NE(nullptr, roles.find(r.first.c_str()));
            EXPECT_EQ(r.second, *roles.find(r.first.c_str()));
        }
        ValueDict<String, int> again(hashString, 2);
        // Writes the roles out as text and reads them back into a new dictionary, which must end
        // up with as many entries.
        VyUBEnvironment::instance()->store("Vy_corproles__acme", ClientContext::rolesText(roles), VyVar::RW, 0);
        ClientContext::readRoles("Vy_corproles", "ACME", again);
        EXPECT_EQ(roles.count(), again.count());
    }
    // The plain variable is read when no variant exists.
    VyUBEnvironment::instance()->store("Vy_projroles", "qa", VyVar::RW, 1);
    ValueDict<String, int> plain(hashString, 2);
    ClientContext::readRoles("Vy_projroles", "Tools", plain);
    EXPECT_NE(nullptr, plain.find("qa"));
    // Puts the previous environment back and deletes the one made for this test, which
    // setInstance() returns.
    delete VyUBEnvironment::setInstance(previous);
    forgetWrittenVariables();
    EXPECT_TRUE(guard.numbers().empty());
}

// A corporate's name becomes part of a variable's name, lower-cased. One
// that is no shell name is still kept for child processes (the printer
// decides what it shows); one holding "=" cannot name a variable at all,
// and the write-back fails as for a refused variable.
TEST_F(ContextTest, CorporateNameBecomesTheRoleVariablesSuffix) {
    struct {
        char const *name;
        char const *variable;
        int result;
        std::vector<int> messages;
    } const cases[] = {
        {"ACME Corp", "Vy_corproles__acme corp", 0, {}},
        {"a=b", "Vy_corproles__a=b", -1, {115023}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        // A new identity for each row, so that a corporate entered earlier cannot answer with its
        // old name.
        WireObid const odd = fresh("Corporate");
        server.put(odd, corporateImage(c.name, odd));
        EXPECT_EQ(c.result, context.setLevelIdPath(String(ids({odd}).c_str())));
        EXPECT_EQ(c.messages, numbers());
        // The variable must exist exactly when the move succeeded.
        EXPECT_EQ(c.result == 0, variable(c.variable) != nullptr);
    }
}

TEST_F(ContextTest, PinnedLevelVariableFailsTheWriteBack) {
    // A read-only variable stands for one that the write-back may not replace. The move then
    // reports -1 and the pinned text survives.
    VyUBEnvironment::instance()->store("Vy_levelpath", "/pinned", VyVar::RO, 1);
    EXPECT_EQ(-1, context.setLevelIdPath(String(ids({corp}).c_str())));
    EXPECT_EQ((std::vector<int>{115023}), numbers());
    EXPECT_EQ("/pinned", value("Vy_levelpath"));
}

TEST(ClContextSubscriber, LeavingNeverCreatesTheContext) {
    // With no instance set, a subscriber's destructor must not call instance(), which would create
    // a context and read the start-up variables. current() returns null instead.
    ClientContext *previous = ClientContext::setInstance(nullptr);
    { CountingSubscriber subscriber; }
    EXPECT_EQ(nullptr, ClientContext::current());
    ClientContext::setInstance(previous);
}

TEST(ClContextSubscriber, NestedUpdateTellsNobodyAndLeavingUnsubscribes) {
    HandlerGuard guard;
    VyUBEnvironment *previousEnvironment = VyUBEnvironment::setInstance(new VyUBEnvironment);
    ClientContext context;
    ClientContext *previous = ClientContext::setInstance(&context);
    CountingSubscriber kept;
    context.subscribe(&kept);
    {
        CountingSubscriber gone;
        // This subscriber is destroyed at the end of the block without an explicit unsubscribe.
        // Its destructor has to take it off the list, or the notification below would call a dead
        // object.
        context.subscribe(&gone);
    }
    context.beginUpdate();
    // While an update is open the call succeeds but tells nobody, so a group of changes can be
    // announced once at its end.
    EXPECT_EQ(0, context.storeInEnvironment());
    EXPECT_EQ(0, kept.calls);
    EXPECT_EQ(0, context.refreshRoles());
    context.endUpdate();
    context.endUpdate();  // never below 0
    EXPECT_EQ(0, context.updateNesting());
    EXPECT_EQ(0, context.storeInEnvironment());  // depth 0: both level variables, empty
    // The count is 1 because the store inside the update was silent and the one after it was not.
    EXPECT_EQ(1, kept.calls);
    EXPECT_STREQ("", VyUBEnvironment::instance()->find("Vy_levelpath")->value);
    ClientContext::setInstance(previous);
    delete VyUBEnvironment::setInstance(previousEnvironment);
    forgetWrittenVariables();
    EXPECT_TRUE(guard.numbers().empty());
}

TEST_F(ContextTest, ObjectsOfTheWrongKindAreRefusedAtTheirLevel) {
    WireObid const reference = fresh("SystemFileReference");
    // Level 2 takes a project and level 6 a file version; 7 lies past the last level, so its
    // message names the kind Invalid. A file reference is reported as an internal error with
    // number 0, unlike the other two.
    struct {
        char const *what;
        int level;
        WireObid object;
        int severity;
        int number;
        std::string text;
    } const cases[] = {
        {"a corporate as project", 2, corp, ERROR, 115003, "'" + idText(corp) + "' is not a Project object."},
        {"beyond the levels", 7, project, ERROR, 115003, "'" + idText(project) + "' is not a Invalid object."},
        {"a file reference", 6, reference, INTERNAL, 0, "Not supported: " + idText(reference) + " is a file reference"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        handler().clear();
        EXPECT_EQ(-1, context.setLevel(c.level, ControlledObject::_narrow(ORB_object(obid(c.object)))));
        // Stops here unless there is exactly one message, because the checks below read the first
        // entry.
        ASSERT_EQ(1, messageCount());
        EXPECT_EQ(c.severity, severities()[0]);
        EXPECT_EQ(c.number, numbers()[0]);
        EXPECT_EQ(c.text, messageText(0).chars());
        EXPECT_TRUE(context.level(c.level).isNil());
    }
}

// A change by object that is refused leaves the depth as it was with the
// level's handle empty: the searches through the depth find nothing there
// and ask the server nothing.
TEST_F(ContextTest, SearchesPassOverALevelLeftEmpty) {
    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project}).c_str())));
    // A corporate offered at the project's level is of the wrong kind, so the change fails after
    // the handle has been emptied.
    EXPECT_EQ(-1, context.setCurrent(ControlledObject::_narrow(ORB_object(obid(corp)))));
    ASSERT_EQ(2, context.depth());
    // Depth 2 with an empty second level is the state the searches are tested in, so the test
    // stops if it was not reached.
    ASSERT_TRUE(context.level(2).isNil());
    handler().clear();
    size_t const from = server.calls().size();
    EXPECT_TRUE(context.searchCustomFileVersion("vyenv", "").isNil());
    // The three searches report nothing found in their own ways: a nil handle, 0 and -1.
    EXPECT_EQ(0, context.hasCustomFile("vyenv", "", "etc", 0));
    String text;
    EXPECT_EQ(-1, context.readCustomFile("vyenv", "", "nowhere", text));
    EXPECT_EQ(from, server.calls().size());
}

TEST_F(ContextTest, LevelPathOfTakesTheContextAboveAndStopsAtAGap) {
    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp}).c_str())));
    // Levels above the first given one come from the context, so a project alone still yields
    // /ACME/Tools. A level missing below that ends the path: with corporate and configuration
    // version given but no project, it stops at /ACME.
    struct {
        char const *what;
        bool corporate, project, configVersion;
        char const *path;
    } const cases[] = {
        {"a project alone", false, true, false, "/ACME/Tools"},
        {"a gap at the project", true, false, true, "/ACME"},
        {"down to the configuration version", false, true, true, "/ACME/Tools/r1:1.2.3"},
        {"nothing given", false, false, false, "/ACME"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        // The caller owns the returned path, so it is held in a unique_ptr.
        std::unique_ptr<LevelPath> path(context.levelPathOf(
            c.corporate ? Corporate(obid(corp)) : Corporate(), c.project ? Project(obid(project)) : Project(),
            c.configVersion ? ConfigVersion(obid(configVersion)) : ConfigVersion(), PhaseVersion(), SystemVersion(),
            FileVersion()));
        ASSERT_NE(nullptr, path);
        EXPECT_STREQ(c.path, path->text());
    }
    EXPECT_TRUE(numbers().empty());
}

// The start-up of a process: read once, and the context environment is
// installed even when the position could not be read.
TEST(ClientContextStartUp, FailedStartUpStillInstallsTheEnvironment) {
    HandlerGuard guard;
    // Without an instance the next call to instance() has to make one, and it finds an empty
    // environment.
    ClientContext *previous = ClientContext::setInstance(nullptr);
    VyUBEnvironment *previousEnvironment = VyUBEnvironment::setInstance(new VyUBEnvironment);
    ClientContext *made = ClientContext::instance();
    EXPECT_EQ(made, ClientContext::instance());
    // The two start-up messages appear once although instance() was called twice, so the second
    // call did not read the position again.
    EXPECT_EQ((std::vector<int>{10100, 115001}), guard.numbers());
    EXPECT_NE(nullptr, dynamic_cast<VyCCEnvironment *>(VyUBEnvironment::instance()));
    EXPECT_EQ(0, made->depth());
    delete VyUBEnvironment::setInstance(previousEnvironment);
    // The previous context is put back before the new one is deleted, so the instance does not
    // point to a deleted object.
    ClientContext::setInstance(previous);
    delete made;
}

// A phase version's name splits at its last "."; a name that is not found
// is named in the message with the configuration version it was sought in.
TEST_F(ContextTest, PhaseVersionNamesSplitAtTheLastDot) {
    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project, configVersion}).c_str())));
    // No phase version is ever found here, so both rows fail and the depth stays at 3. Unlike the
    // configuration version test, this one needs no return to a starting level.
    answer("ConfigVersion", 7, peer::RepoPeer::nilHandle());
    struct {
        char const *name;
        Bytes sent;  // empty: refused before any call
        int message;
        char const *text;
    } const cases[] = {
        {"design.A.B", xdrText("design.A") + xdrText("B"), 115015,
         "Phase version 'design.A.B' not found in configuration version 'r1' 1.2.3."},
        {"nodot", {}, 115014, "Bad phase version name 'nodot'."},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        size_t before = server.calls("ConfigVersion", 7).size();
        EXPECT_EQ(-1, context.down(c.name));
        EXPECT_EQ((std::vector<int>{c.message}), numbers());
        EXPECT_STREQ(c.text, messageText(0));
        std::vector<peer::OrbRequest> lookUps = server.calls("ConfigVersion", 7);
        // One request for design.A.B, sent as design.A and B; none for the name without a dot.
        ASSERT_EQ(before + (c.sent.empty() ? 0 : 1), lookUps.size());
        if (!c.sent.empty()) {
            EXPECT_EQ(c.sent, lookUps.back().argumentData());
        }
        EXPECT_EQ(3, context.depth());
    }
}

// A file version's name splits at its last "."; its ":" become "/" for the
// look-up, and the message names it as it was given.
TEST_F(ContextTest, FileVersionNamesLookUpWithSlashes) {
    WireObid const system = fresh("System"), systemVersion = fresh("SystemVersion");
    server.put(system, systemImage("core", "lib", corp));
    server.put(systemVersion, systemVersionImage("2.0", corp, system));
    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project}).c_str())));
    // Set directly while the context is at depth 2, so levels 3 and 4 are skipped.
    ASSERT_EQ(0, context.setLevel(5, ControlledObject::_narrow(SystemVersion(obid(systemVersion))._object())));
    answer("SystemVersion", 15, peer::RepoPeer::nilHandle());

    EXPECT_EQ(-1, context.setLevel(6, String("m:n.cd")));
    std::vector<peer::OrbRequest> lookUps = server.calls("SystemVersion", 15);
    ASSERT_EQ(1u, lookUps.size());
    // The name m:n.cd is split into m:n and cd, and the colon is turned into a slash only in what
    // is sent.
    EXPECT_EQ(xdrText("m/n") + xdrText("cd"), lookUps[0].argumentData());
    EXPECT_EQ((std::vector<int>{115019}), numbers());
    EXPECT_STREQ("File version 'm:n.cd' not found in lib 'core' 2.0.", messageText(0));

    handler().clear();
    EXPECT_EQ(-1, context.setLevel(6, String("nodot")));
    EXPECT_EQ((std::vector<int>{115018}), numbers());
    // The count is still 1: a name without a dot is refused before the server is asked.
    EXPECT_EQ(1u, server.calls("SystemVersion", 15).size());
}
