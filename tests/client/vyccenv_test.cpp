#include "client/vyccenv.h"

#include "client/clientcont.h"
#include "client/clientmsgs.h"
#include "environ/vyvar.h"
#include "orb/orbinit.h"
#include "tests/client/ctxfixture.h"
#include "tests/support/handler.h"
#include "tests/support/reposerver.h"

#include <string>
#include <vector>

namespace {

using peer::RepositoryServer;

// The whole repository on its server, reached through a real ORB start-up
// (the server is its own broker), a context of the test's own as the
// singleton and a plain environment singleton of the test's own.
class CCEnvTest : public HandlerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(repo.ok());
        repo.setFile(RepositoryServer::PROJECT, "Vy_proj=project\nVy_editor=proj-ed;RO\n");
        repo.setFile(RepositoryServer::CONFIG_VERSION, "Vy_cfg=config\nVy_corproles=pinned;PO\n");
        repo.setFile(RepositoryServer::PHASE_VERSION, "Vy_phased=phase;PW\n");
        repo.setFile(RepositoryServer::SYSTEM_VERSION, "Vy_phased=system\nVy_sys=system\n");
        previousEnvironment_ = VyUBEnvironment::setInstance(new VyUBEnvironment);
        VyUBEnvironment::instance()->set("Vy_brokerport", std::to_string(repo.port()).c_str(), VyVar::PW);
        VyUBEnvironment::instance()->set("Vy_orb_timeout", "5000", VyVar::PW);
        VyUBEnvironment::instance()->userPart().store("Vy_editor", "user-ed", VyVar::RW, 1);
        VyUBEnvironment::instance()->userPart().store("Vy_phased", "user", VyVar::RW, 1);
        previousContext_ = ClientContext::setInstance(&context);
        int argc = 1;
        char name[] = "vyccenv_test";
        char *argv[] = {name, nullptr};
        ASSERT_EQ(0, ORB_init(argc, argv));
        handler().clear();
    }
    void TearDown() override {
        ORB_close();
        delete VyUBEnvironment::setInstance(previousEnvironment_);
        ClientContext::setInstance(previousContext_);
        ctx::forgetWrittenVariables();
    }

    // The context environment built as the context builds it, installed
    // and attached.
    VyCCEnvironment *install() {
        VyCCEnvironment *env = new VyCCEnvironment;
        *env = *VyUBEnvironment::instance();
        delete VyUBEnvironment::setInstance(env);
        env->attach();
        return env;
    }
    static std::string value(char const *name) {
        VyVar *var = VyUBEnvironment::instance()->find(name);
        return var ? std::string(var->value.chars()) : std::string("(unset)");
    }
    int enter(int depth) { return context.setLevelIdPath(String(repo.idPath(depth).c_str())); }

    RepositoryServer repo;
    ClientContext context;

private:
    VyUBEnvironment *previousEnvironment_ = nullptr;
    ClientContext *previousContext_ = nullptr;
};

}  // namespace

TEST_F(CCEnvTest, LevelPartsMergeBetweenBaseAndUser) {
    ASSERT_EQ(0, enter(5));
    VyCCEnvironment *env = install();
    EXPECT_EQ(std::vector<int>(), numbers());
    EXPECT_EQ(1, env->attached());
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5}), repo.downloads());
    struct {
        char const *name;
        char const *value;
    } const merged[] = {
        {"Vy_proj", "project"},   {"Vy_editor", "proj-ed"}, {"Vy_cfg", "config"},
        {"Vy_phased", "phase"},   {"Vy_sys", "system"},
        // the file's PO line for a role variable is dropped, not merged
        {"Vy_corproles", "(unset)"},
    };
    for (auto const &m : merged) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.value, value(m.name));
    }
    EXPECT_EQ(0, env->configPart().isContextVariable("Vy_cfg"));
    EXPECT_EQ(nullptr, env->configPart().find("Vy_corproles"));
}

// The table of cases the context environment follows: which parts are read
// again after a change of the context, and what the table holds then.
TEST_F(CCEnvTest, ChangesReReadOnlyTheLevelsThatMoved) {
    ASSERT_EQ(0, enter(5));
    VyCCEnvironment *env = install();
    env->attach();  // a second attach neither subscribes again nor reads again
    ASSERT_EQ(4u, repo.downloads().size());
    ASSERT_EQ(0, env->set("Vy_mine", "x", VyVar::RW));  // through the user part too

    // The same objects: nothing is read, the table and its flags stay.
    context.notifySubscribers();
    EXPECT_EQ(4u, repo.downloads().size());
    ASSERT_NE(nullptr, env->find("Vy_mine"));
    EXPECT_EQ(1, env->find("Vy_mine")->changed);

    // Up to the project: the three deeper parts become empty, the project
    // part is kept without a download; a flagged variable no part defines
    // any more is gone, one the new merge defines keeps its flag.
    env->find("Vy_proj")->changed = 1;
    env->find("Vy_cfg")->changed = 1;
    ASSERT_EQ(0, enter(2));
    EXPECT_EQ(std::vector<int>(), numbers());
    EXPECT_EQ(4u, repo.downloads().size());
    EXPECT_EQ("project", value("Vy_proj"));
    EXPECT_EQ(1, env->find("Vy_proj")->changed);
    EXPECT_EQ("x", value("Vy_mine"));
    EXPECT_EQ(1, env->find("Vy_mine")->changed);
    EXPECT_EQ("(unset)", value("Vy_cfg"));
    EXPECT_EQ("user", value("Vy_phased"));

    // Down again: only the three deeper levels are fetched.
    ASSERT_EQ(0, enter(5));
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 3, 4, 5}), repo.downloads());
    EXPECT_EQ("phase", value("Vy_phased"));
}

TEST_F(CCEnvTest, WithoutTheOrbTheEnvironmentStaysAPlainCopy) {
    ASSERT_EQ(0, enter(3));
    ORB_close();
    VyCCEnvironment *env = install();
    EXPECT_EQ(0, env->attached());
    EXPECT_EQ(0u, repo.downloads().size());
    EXPECT_EQ("(unset)", value("Vy_proj"));
    env->contextChanged();  // unattached: nothing
    EXPECT_EQ(0u, repo.downloads().size());
}

TEST_F(CCEnvTest, CustomFilesOfOneLevel) {
    ASSERT_EQ(0, enter(5));
    repo.setFile(RepositoryServer::PHASE_VERSION, "Vy_a=1\n");
    struct {
        char const *what;
        int level;
        char const *location;
        int result;
        std::vector<int> numbers;
        char const *text;
    } const cases[] = {
        {"a level with the file", RepositoryServer::PHASE_VERSION, "etc", 0, {}, "Vy_a=1\n"},
        {"the location counts only for the installation", RepositoryServer::PROJECT, "etc2", 0, {},
         "Vy_proj=project\nVy_editor=proj-ed;RO\n"},
        {"the installation, a location of no kind", 1, "etc2", -1, {CC_MSG_BAD_CUSTOM_LOCATION}, ""},
        {"level 6 has no customization files", 6, "etc", -1, {}, ""},
        {"a level past the context", 7, "etc", -1, {}, ""},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        handler().clear();
        String text;
        EXPECT_EQ(c.result, context.readCustomFile(c.level, "vyenv", "", c.location, text));
        EXPECT_EQ(c.numbers, numbers());
        EXPECT_STREQ(c.text, text);
        EXPECT_EQ(c.result == 0 ? 1 : 0, context.hasCustomFile(c.level, "vyenv", "", c.location));
    }
}

TEST_F(CCEnvTest, AFailedDownloadIsAMessageAndAnEmptyPart) {
    repo.failDownloads(peer::DataPeer::BREAK_MID_FILE, 600);
    repo.setFile(RepositoryServer::PROJECT, std::string(2000, 'x'));
    ASSERT_EQ(0, enter(2));
    VyCCEnvironment *env = install();
    ASSERT_FALSE(numbers().empty());
    EXPECT_EQ(CC_MSG_CANNOT_READ_CUSTOM, numbers().back());
    EXPECT_EQ(0u, env->projectPart().count());
}

// The searched forms ask the deepest level (the phase and system versions
// with the context's configuration version) or, at the corporate, nobody.
TEST_F(CCEnvTest, SearchedCustomFilesAskTheDeepestLevel) {
    struct {
        int depth;
        char const *call;  // the search request, or null for none
        bool withConfigVersion;
        char const *text;
    } const cases[] = {
        {2, "Project.19", false, "Vy_proj=project\nVy_editor=proj-ed;RO\n"},
        {3, "ConfigVersion.26", false, "Vy_cfg=config\nVy_corproles=pinned;PO\n"},
        {4, "PhaseVersion.29", true, "Vy_phased=phase;PW\n"},
        {5, "SystemVersion.45", true, "Vy_phased=system\nVy_sys=system\n"},
        {1, nullptr, false, ""},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.depth);
        ASSERT_EQ(0, enter(c.depth));
        handler().clear();
        size_t const before = repo.server().calls().size();
        String text;
        // At the corporate the search falls back to the installation, whose
        // location here names no folder.
        int const result = context.readCustomFile("vyenv", "", c.call ? "etc" : "etc2", text);
        std::vector<peer::OrbRequest> const calls = repo.server().calls();
        std::vector<std::string> searches;
        for (size_t i = before; i < calls.size(); ++i)
            if (calls[i].method == 19 || calls[i].method == 26 || calls[i].method == 29 || calls[i].method == 45)
                searches.push_back(calls[i].className + "." + std::to_string(calls[i].method));
        if (c.call == nullptr) {
            EXPECT_EQ(-1, result);
            EXPECT_EQ((std::vector<int>{CC_MSG_BAD_CUSTOM_LOCATION, CC_MSG_NO_CUSTOM_FILE}), numbers());
            EXPECT_EQ(std::vector<std::string>(), searches);
            continue;
        }
        EXPECT_EQ(0, result);
        EXPECT_EQ(std::vector<int>(), numbers());
        EXPECT_STREQ(c.text, text);
        ASSERT_EQ(std::vector<std::string>{c.call}, searches);
        Bytes const args = xdrText("vyenv") + xdrText("") +
                           (c.withConfigVersion ? repo.object(RepositoryServer::CONFIG_VERSION).bytes() : Bytes());
        for (size_t i = before; i < calls.size(); ++i) {
            if (calls[i].className + "." + std::to_string(calls[i].method) == c.call) {
                EXPECT_EQ(args, calls[i].argumentData());
            }
        }
    }
}

TEST(VyLevelEnvPart, ContextVariablesAndTheirVariants) {
    struct {
        char const *name;
        int pinned;
    } const cases[] = {
        {"Vy_levelpath", 1},         {"Vy_levelpath_ids", 1},     {"Vy_corproles", 1},
        {"Vy_projroles", 1},         {"Vy_corproles__acme", 1},   {"Vy_projroles__tools", 1},
        {"Vy_levelpath__host", 1},   {"VY_LEVELPATH", 1},         {"Vy_levelpath_idsx", 0},
        {"Vy_levelpaths", 0},        {"Vy_corproles_", 0},        {"Vy_editor", 0},
        {"Vy_projroles__", 1},       {"", 0},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pinned, VyLevelEnvPart::isContextVariable(c.name));
    }
}

namespace {

// A copy holds the variables, the level and the object of its own; an
// assignment to itself changes nothing.
TEST(VyLevelEnvPart, CopiesAreIndependent) {
    HandlerGuard guard;
    VyLevelEnvPart part(3);
    part.set("Vy_cfg", "config", VyVar::PW);
    VyLevelEnvPart copy(part);
    copy.set("Vy_cfg", "changed", VyVar::PW);
    VyLevelEnvPart assigned(5);
    assigned = part;
    VyLevelEnvPart &same = part;
    part = same;
    EXPECT_STREQ("config", part.find("Vy_cfg")->value);
    EXPECT_STREQ("changed", copy.find("Vy_cfg")->value);
    EXPECT_STREQ("config", assigned.find("Vy_cfg")->value);
    EXPECT_EQ(3, copy.level());
    EXPECT_EQ(3, assigned.level());
    EXPECT_TRUE(assigned.levelObject().isNil());
}

}  // namespace
