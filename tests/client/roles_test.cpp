#include "client/clientcont.h"

#include "tests/client/ctxfixture.h"

#include <functional>
#include <string>
#include <vector>

using namespace ctx;

namespace {

class RolesTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp}).c_str())));
        context.subscribe(&subscriber);
        level = SecurityLevel::_narrow(Corporate(obid(corp))._object());
        ASSERT_FALSE(level.isNil());
    }
    // The user holds dev and admin at the corporate; dev is effective.
    void rolesOnServer() {
        answer("User", 1, server.handles({dev, admin}));
        answer("SecurityLevel", 7, server.handles({dev}));
    }

    CountingSubscriber subscriber;
    SecurityLevel level;
};

}  // namespace

// The three client halves: the stub's refusal is theirs to pass on without
// a word; an accepted change re-reads the roles and writes them back; a
// re-read that fails is reported with the half's own message after the
// context's.
TEST_F(RolesTest, ActivationRereadsTheRolesOnlyAfterTheServerAccepted) {
    WireObid const linkId = fresh("UserRoleLink");
    server.put(linkId, propertyChain("joe as dev", corp) +
                           std::vector<Section>{{"UserRoleLink", xdrInt(1) + user.bytes() + dev.bytes() + corp.bytes()}});
    UserRoleLink link(obid(linkId));
    struct {
        char const *what;
        char const *className;
        uint32_t stub;
        std::function<int()> call;
        int message;             // of the failed re-read
        char const *text;
    } const cases[] = {
        {"activate", "SecurityLevel", 8, [&] { return level->activate("dev"); }, 112116,
         "Cannot activate role 'dev' for user joe in ACME."},
        {"deactivate", "SecurityLevel", 9, [&] { return level->deactivate("dev"); }, 112130,
         "Cannot deactivate role 'dev' for user joe in ACME."},
        {"use", "UserRoleLink", 1, [&] { return link->use(static_cast<UserRoleLink::Use>(2)); }, 112157,
         "Cannot read roles of 'joe as dev' again."},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        // Refused: nothing more is asked or written.
        handler().clear();
        subscriber.calls = 0;
        answer(c.className, c.stub, xdrInt(-1));
        size_t before = server.calls().size();
        EXPECT_EQ(-1, c.call());
        EXPECT_EQ((std::vector<std::string>{std::string(c.className) + "." + std::to_string(c.stub)}),
                  callsSince(before));
        EXPECT_TRUE(numbers().empty());
        EXPECT_EQ(0, subscriber.calls);

        // Accepted: the roles at the corporate, read back and written.
        answer(c.className, c.stub, xdrInt(0));
        rolesOnServer();
        before = server.calls().size();
        EXPECT_EQ(0, c.call());
        EXPECT_TRUE(numbers().empty()) << (numbers().empty() ? "" : messageText(0).chars());
        EXPECT_EQ((std::vector<std::string>{std::string(c.className) + "." + std::to_string(c.stub), "Corporate.8",
                                            "User.1", "SecurityLevel.7", "Corporate.19"}),
                  callsSince(before));
        ASSERT_NE(nullptr, context.corporateRoles().find("dev"));
        EXPECT_EQ(1, *context.corporateRoles().find("dev"));
        EXPECT_EQ(0, *context.corporateRoles().find("admin"));
        EXPECT_EQ(ClientContext::rolesText(context.corporateRoles()).chars(), value("Vy_corproles__acme"));
        EXPECT_EQ(1, subscriber.calls);

        // Accepted, but the roles cannot be read again: the change stays.
        server.on("User", 1, [](peer::OrbRequest const &) { return Bytes(); });  // no result
        handler().clear();
        EXPECT_EQ(-1, c.call());
        ASSERT_GE(messageCount(), 2);
        EXPECT_EQ(115025, numbers()[numbers().size() - 2]);
        EXPECT_EQ(c.message, numbers().back());
        EXPECT_STREQ(c.text, messageText(-1));
        EXPECT_EQ(1, subscriber.calls);
    }
}

// A role the user no longer holds keeps its entry; the project's roles are
// those at the project and then at the corporate.
TEST_F(RolesTest, ProjectRolesCollectUpToTheCorporate) {
    ASSERT_EQ(0, context.down(ControlledObject::_narrow(Project(obid(project))._object())));
    ValueDict<String, int> roles(hashString, 2);
    roles.put("gone", 1);
    WireObid const qa = fresh("Role");
    server.put(qa, roleImage("qa", corp));
    server.on("User", 1, [&](peer::OrbRequest const &r) {
        // at the project qa, at the corporate dev
        return r.argumentData() == project.bytes() ? server.handles({qa}) : server.handles({dev});
    });
    answer("SecurityLevel", 7, server.handles({qa}));
    size_t before = server.calls().size();
    EXPECT_EQ(0, context.loadRoles(roles, SecurityLevel::_narrow(Project(obid(project))._object())));
    EXPECT_EQ((std::vector<std::string>{"Corporate.8", "User.1", "Corporate.8", "User.1", "SecurityLevel.7"}),
              callsSince(before));
    EXPECT_EQ(3u, roles.count());
    EXPECT_EQ(1, *roles.find("qa"));
    EXPECT_EQ(0, *roles.find("dev"));
    EXPECT_EQ(1, *roles.find("gone"));
}

// Parents come from the server: a level that is its own parent ends the
// walk with a message instead of running for ever.
TEST_F(RolesTest, SecurityLevelChainThatLoopsEndsWithAMessage) {
    WireObid const looped = fresh("Project");
    server.put(looped, projectImage("Loop", corp, looped));
    ASSERT_EQ(0, context.down(ControlledObject::_narrow(Project(obid(looped))._object())));
    answer("User", 1, xdrInt(0));
    answer("SecurityLevel", 7, xdrInt(0));
    handler().clear();
    EXPECT_EQ(-1, context.refreshRoles());
    EXPECT_EQ((std::vector<int>{115026, 115025}), numbers());
    EXPECT_STREQ("Security levels above 'Loop' loop or run too deep.", messageText(0));
}

// Entering a project under the same corporate reads and applies only that
// project's variable; the corporate's roles are left alone.
TEST_F(ContextTest, AnotherProjectAppliesOnlyItsOwnRoles) {
    WireObid const other = fresh("Project");
    server.put(other, projectImage("Other", corp, corp));
    VyUBEnvironment::instance()->store("Vy_corproles__acme", "dev", VyVar::PW, 1);
    VyUBEnvironment::instance()->store("Vy_projroles__tools", "qa", VyVar::PW, 1);
    VyUBEnvironment::instance()->store("Vy_projroles__other", "!ops", VyVar::PW, 1);
    answer("SecurityLevel", 8, xdrInt(0));
    answer("SecurityLevel", 9, xdrInt(0));
    // The activations as index, target and role, in order.
    auto activations = [&](size_t from) {
        std::vector<std::string> out;
        std::vector<peer::OrbRequest> all = server.calls();
        for (size_t i = from; i < all.size(); ++i) {
            if (all[i].className != "SecurityLevel")
                continue;
            std::string role = "?";
            for (char const *r : {"dev", "qa", "ops"})
                if (all[i].argumentData() == xdrText(r))
                    role = r;
            out.push_back(std::to_string(all[i].method) + " " + idText(all[i].target) + " " + role);
        }
        return out;
    };
    size_t before = server.calls().size();
    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project}).c_str())));
    EXPECT_EQ((std::vector<std::string>{"8 " + idText(corp) + " dev", "8 " + idText(project) + " qa"}),
              activations(before));

    before = server.calls().size();
    ASSERT_EQ(0, context.setCurrent(ControlledObject::_narrow(Project(obid(other))._object())));
    EXPECT_EQ((std::vector<std::string>{"9 " + idText(other) + " ops"}), activations(before));
    EXPECT_STREQ("/ACME/Other", context.levelPathText());
    EXPECT_EQ("!ops", value("Vy_projroles__other"));
    EXPECT_EQ("dev", value("Vy_corproles__acme"));
    EXPECT_EQ("qa", value("Vy_projroles__tools"));  // a level left behind keeps its variable
    EXPECT_TRUE(numbers().empty());
}
