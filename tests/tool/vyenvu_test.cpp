// vyenv -u as a process against the repository test server: the levels'
// "vyenv" files layered between the site file and the user file, the
// requests that took, and the runs that must fail.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <dirent.h>

#include "tests/support/loopback_peer.h"
#include "tests/support/reposerver.h"
#include "tests/support/scratchdir.h"
#include "tests/tool/shelltext.h"

namespace {

using peer::RepositoryServer;
using Call = RepositoryServer::Call;

using tooltest::quoted;
using tooltest::captured;
using tooltest::Result;

class VyenvUTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::system(("mkdir -p '" + dir_.native() + "/inst/etc' '" + dir_.native() + "/home' '" + dir_.native() +
                     "/tmp'")
                        .c_str());
        ASSERT_EQ(0, std::system(("cp -R '" VY_SOURCE_DIR "/install/.' '" + dir_.native() + "/inst'").c_str()));
        dir_.write("inst/etc/vyenv", "Vy_site=fromsite\nVy_editor=site-ed\nVy_phased=site\n");
        dir_.write("home/VeyraUserEnv.txt", "Vy_user=fromuser\nVy_editor=user-ed\nVy_phased=user\n");
    }

    // vyenv with the arguments in a bare environment: the installation and
    // home folders, the broker port, a temporary folder of its own, and the
    // extra assignments (NAME=VALUE each).
    Result run(std::vector<std::string> const &args, std::vector<std::string> const &extra,
               RepositoryServer const &repo) {
        std::string d = dir_.native();
        std::string command = "env -i HOME=" + quoted(d + "/home") + " VY_HOME=" + quoted(d + "/inst") +
                              " TEMP=" + quoted(d + "/tmp") + " PATH=/usr/bin:/bin" +
                              " Vy_brokerport=" + std::to_string(repo.port()) + " Vy_orb_timeout=5000";
        for (std::string const &e : extra) command += " " + quoted(e);
        command += " " + quoted(VYENV_PATH);
        for (std::string const &a : args) command += " " + quoted(a);
        return captured(command, d);
    }

    // What the run left in its temporary folder.
    std::vector<std::string> leftInTemp() const {
        std::vector<std::string> names;
        if (DIR *d = opendir((dir_.native() + "/tmp").c_str())) {
            while (dirent *e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    ScratchDir dir_;
};

// The output lines by name; a line that is no assignment fails the test.
std::map<std::string, std::string> byName(std::string const &out) {
    std::map<std::string, std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t eq = line.find("='");
        EXPECT_NE(std::string::npos, eq) << line;
        lines[line.substr(0, eq)] = line;
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

// The sh form of the lines, in byte order of the names (std::map's order
// for std::string keys).
std::string joined(std::map<std::string, std::string> const &lines) {
    std::string out;
    for (auto const &l : lines) out += l.second + "\n";
    return out;
}

enum PathBy { IDS, NAMES };

}  // namespace

namespace peer {
void PrintTo(RepositoryServer::Call const &c, std::ostream *os) { *os << c.what << "@" << c.level; }
}  // namespace peer

namespace {

TEST_F(VyenvUTest, LayersTheLevelFilesBetweenSiteAndUser) {
    // The project pins Vy_editor (RO) against the user file; the phase's PW
    // entry holds against the system's RW one and the user's; the system
    // file's own variable and a config file's RW one that the phase file
    // replaces; the phase file's attempt to move the level path is dropped.
    std::map<int, std::string> const files = {
        {2, "Vy_proj=fromproject\nVy_editor=proj-ed;RO\n# a comment\n"},
        {3, "Vy_cfg=config\nVy_shared=config\n"},
        {4, "Vy_phased=phase;PW\nVy_shared=phase;PO\nVy_levelpath=/ACME;PO\n"},
        {5, "Vy_phased=system\nVy_shared=system\nVy_sys=it's $HOME\n"},
    };
    std::map<std::string, std::string> const fromFiles = {
        {"Vy_proj", "fromproject"}, {"Vy_editor", "proj-ed"}, {"Vy_cfg", "config"}, {"Vy_phased", "phase"},
        {"Vy_shared", "phase"},     {"Vy_sys", "it'\"'\"'s $HOME"}};
    std::vector<Call> const byIds = {{"Corporate.19", 1},          {"CustomLevelVersion.4", 2},
                                     {"CustomLevelVersion.4", 3}, {"CustomLevelVersion.4", 4},
                                     {"CustomLevelVersion.4", 5}};
    struct Case {
        char const *what;
        PathBy by;
        int depth;
        std::vector<Call> calls;
        std::vector<int> downloads;
        std::map<std::string, std::string> expected;  // beyond the plain environment and the context's own
    };
    Case const cases[] = {
        {"by identities, five levels", IDS, 5, byIds, {2, 3, 4, 5}, fromFiles},
        {"by names, five levels", NAMES, 5,
         {{"names", 0}, {"Corporate.13", 1}, {"Project.7", 2}, {"ConfigVersion.7", 3}, {"PhaseVersion.11", 4}, byIds[0],
          byIds[1], byIds[2], byIds[3], byIds[4]},
         {2, 3, 4, 5}, fromFiles},
        {"project only", IDS, 2, {{"Corporate.19", 1}, {"CustomLevelVersion.4", 2}}, {2},
         {{"Vy_proj", "fromproject"}, {"Vy_editor", "proj-ed"}}},
        {"corporate only: no level part at all", IDS, 1, {{"Corporate.19", 1}}, {}, {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        RepositoryServer repo;
        ASSERT_TRUE(repo.ok());
        for (auto const &f : files) repo.setFile(f.first, f.second);
        std::vector<std::string> env = {c.by == IDS ? "Vy_levelpath_ids=" + repo.idPath(c.depth)
                                                    : "Vy_levelpath=" + repo.namePath(c.depth)};
        Result const plain = run({}, env, repo);
        ASSERT_EQ(0, plain.status) << plain.err;
        Result const r = run({"-u"}, env, repo);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(c.depth >= 4 ? "vyenv: the customization file of the PhaseVersion level may not set Vy_levelpath; "
                                 "line skipped\n"
                               : "",
                  r.err);

        std::map<std::string, std::string> want = byName(plain.out);
        auto set = [&](std::string const &name, std::string const &value) { want[name] = name + "='" + value + "';"; };
        for (auto const &e : c.expected) set(e.first, e.second);
        set("Vy_imphost", "localhost");
        set("Vy_levelpath", repo.namePath(c.depth));
        set("Vy_levelpath_ids", repo.idPath(c.depth));
        set("Vy_corproles__acme", "");
        if (c.depth >= 2) set("Vy_projroles__tools", "");
        EXPECT_EQ(joined(want), r.out);

        EXPECT_EQ(c.calls, repo.modelCalls());
        EXPECT_EQ(c.downloads, repo.downloads());
        EXPECT_EQ(std::vector<std::string>(), leftInTemp());
    }
}

// The written-back variables go through the chosen printer like any other.
TEST_F(VyenvUTest, CshFormsCarryTheContext) {
    RepositoryServer repo;
    ASSERT_TRUE(repo.ok());
    repo.setFile(RepositoryServer::PROJECT, "Vy_proj=a!b\n");
    Result const r = run({"-u", "-ce"}, {"Vy_levelpath=" + repo.namePath(2)}, repo);
    EXPECT_EQ(0, r.status) << r.err;
    std::vector<std::string> const lines = {"setenv Vy_levelpath '/ACME/Tools';", "setenv Vy_projroles__tools '';",
                                            "setenv Vy_levelpath_ids '" + repo.idPath(2) + "';",
                                            "setenv Vy_proj 'a\\!b';"};
    for (std::string const &line : lines)
        EXPECT_NE(std::string::npos, ("\n" + r.out).find("\n" + line + "\n")) << line;
}

// The message numbers of the error stream, in the order printed (newest
// first); other lines are left out.
std::vector<int> numbersOf(std::string const &err) {
    std::vector<int> numbers;
    for (size_t at = err.find(" ["); at != std::string::npos; at = err.find(" [", at + 1))
        numbers.push_back(std::atoi(err.c_str() + at + 2));
    return numbers;
}

TEST_F(VyenvUTest, FailedStartsPrintTheirMessagesAndNoVariable) {
    struct Case {
        char const *what;
        char const *corporate;
        std::function<std::vector<std::string>(RepositoryServer &)> setup;  // the variables of the run
        int status;
        std::vector<int> numbers;
        char const *printed;        // a line of the output, or null when there is no output at all
        char const *note = nullptr;  // with output: the whole error stream
    };
    auto ids = [](int depth) {
        return [depth](RepositoryServer &r) { return std::vector<std::string>{"Vy_levelpath_ids=" + r.idPath(depth)}; };
    };
    Case const cases[] = {
        {"no level path", "ACME", [](RepositoryServer &) { return std::vector<std::string>(); }, 255,
         {115001, 10100}, nullptr},
        {"empty identity path wins over the names", "ACME",
         [](RepositoryServer &r) { return std::vector<std::string>{"Vy_levelpath_ids=", "Vy_levelpath=" + r.namePath(2)}; },
         0, {}, "Vy_levelpath_ids='';", ""},
        {"a project the corporate lacks", "ACME",
         [](RepositoryServer &) { return std::vector<std::string>{"Vy_levelpath=/ACME/Nowhere"}; }, 255,
         {115001, 115011}, nullptr},
        {"an identity the server does not hold", "ACME",
         [](RepositoryServer &r) {
             r.forget(RepositoryServer::PROJECT);
             return std::vector<std::string>{"Vy_levelpath_ids=" + r.idPath(3)};
         },
         255, {115001, 115003, 120025}, nullptr},
        {"no server at the broker port", "ACME",
         [](RepositoryServer &r) {
             return std::vector<std::string>{"Vy_levelpath_ids=" + r.idPath(2), "Vy_brokerport=" + std::to_string(peer::closedPort())};
         },
         255, {115001, 115003, 120048, 120020, 120032, 120055, 120013, 10061}, nullptr},
        {"a download that breaks off", "ACME",
         [](RepositoryServer &r) {
             r.setFile(RepositoryServer::CONFIG_VERSION, std::string(3000, 'x'));
             r.failDownloads(peer::DataPeer::SENDER_FAILURE, 1024);
             return std::vector<std::string>{"Vy_levelpath_ids=" + r.idPath(3)};
         },
         255, {115022, 120035}, nullptr},
        {"a download that never ends", "ACME",
         [](RepositoryServer &r) {
             r.setFile(RepositoryServer::CONFIG_VERSION, "Vy_x=1\n");
             r.failDownloads(peer::DataPeer::ENDLESS, 0);
             return std::vector<std::string>{"Vy_levelpath_ids=" + r.idPath(3)};
         },
         255, {115022, 10204}, nullptr},
        {"a corporate name no shell takes", "AC-ME", ids(1), 0, {}, "Vy_levelpath='/AC-ME';",
         "vyenv: Vy_corproles__ac-me: not printed, not a shell variable name\n"},
        {"a corporate name that makes no variable", "AC=ME", ids(1), 255, {115001, 115023}, nullptr},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        RepositoryServer repo(c.corporate);
        ASSERT_TRUE(repo.ok());
        std::vector<std::string> env = c.setup(repo);
        Result const r = run({"-u"}, env, repo);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.numbers, numbersOf(r.err));
        if (c.printed == nullptr) {
            EXPECT_EQ("", r.out);
        } else {
            EXPECT_NE(std::string::npos, ("\n" + r.out).find("\n" + std::string(c.printed) + "\n")) << r.out;
            EXPECT_EQ(c.note, r.err);
        }
        EXPECT_EQ(std::vector<std::string>(), leftInTemp());
    }
}

}  // namespace
