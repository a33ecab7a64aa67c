/*
 * Checks how VyUBEnvironment composes one table from built-in defaults, process variables, the
 * site file and the user file. The mode of each record decides whether a later source may replace
 * it. The user part is needed before the site file can be found, because its Vy_home may name the
 * installation folder. After load, set writes to the composed table, the user part and the
 * process, but not to a file. Most tests therefore write files and variables first, then
 * construct, load and compare value and mode together.
 */
#include "environ/ubenv.h"

#include "environ/environ.h"
#include "environ/host.h"
#include "environ/varnames.h"
#include "tests/support/envguard.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Joins value and mode so that one comparison checks both; a variable that is absent gives a text
// that fails readably instead of a null access.
std::string show(VyVar const *var) {
    if (var == nullptr)
        return "<none>";
    return std::string(var->value.chars()) + ";" + VyVar::modeName(var->mode);
}

// An environment with nothing around it: an installation folder and a user
// file in the test's folder, neither written yet.
struct Composition : ::testing::Test {
    // VeyraUserEnv has to be set before a test constructs its environment, since the user part
    // takes its file name at construction. VY_HOME is left to the tests: the site file is not
    // found until that variable or the user's Vy_home names the suite folder.
    Composition() {
        home = env.dir() + "/suite";
        userFile = env.dir() + "/user.txt";
        env.set("VeyraUserEnv", userFile.c_str());
    }
    void site(std::string const &text) { env.write("suite/etc/vyenv", text); }
    void user(std::string const &text) { env.write("user.txt", text); }

    EnvGuard env;
    std::string home, userFile;
};

}  // namespace

TEST_F(Composition, DefaultsAloneWithoutFilesOrVariables) {
    env.set("VeyraUserEnv", (env.dir() + "/none.txt").c_str());
    VyUBEnvironment ub;
    EXPECT_EQ(-1, ub.load());
    int defaults = 0;
    // The row with a null name ends the table. A new default means raising the 67 below; the
    // expected count of the composed table, one more than the rows, follows by itself.
    for (VyDefault const *row = vyDefaults; row->name != nullptr; ++row, ++defaults)
        EXPECT_EQ(std::string(row->value) + ";RW", show(ub.find(row->name))) << row->name;
    EXPECT_EQ(67, defaults);
    EXPECT_EQ(static_cast<unsigned>(defaults + 1), ub.count());
    EXPECT_EQ("c:\\Merrowin Quorvantis;RW", show(ub.find(Vy_home)));
    EXPECT_EQ("Arial-normal-15;RW", show(ub.get(Vy_font, "ude")));
}

TEST_F(Composition, PrecedenceOfTheSources) {
    env.set("VY_HOME", home.c_str());
    env.set("VY_EDITOR", "proc");
    // PW withstands a plain value but not a merged PW or PO: the site's RW value for Vy_viewer
    // loses to this one, while the user's PO wins.
    env.set("Vy_Viewer", "proc;PW");
    env.set("vy_diff", "proc;RO");
    env.set("VY_PS_MODE", "proc");
    site("Vy_editor=site\nVy_viewer=site\nVy_diff=site\nVy_print_box=site;RO\nVy_zoom=site\n");
    user("Vy_editor=user\nVy_viewer=user;PO\nVy_diff=user\nVy_print_box=user\n");
    VyUBEnvironment ub;
    EXPECT_EQ(0, ub.load());
    EXPECT_EQ("user;RW", show(ub.find(Vy_editor)));       // the user file last
    EXPECT_EQ("user;PO", show(ub.find(Vy_viewer)));       // a merged PO replaces PW
    EXPECT_EQ("proc;RO", show(ub.find(Vy_diff)));         // RO from the process holds
    EXPECT_EQ("site;RO", show(ub.find(Vy_print_box)));    // the site's RO beats the user
    EXPECT_EQ("site;RW", show(ub.find(Vy_zoom)));
    EXPECT_EQ("proc;RW", show(ub.find(Vy_ps_mode)));
    EXPECT_EQ(home + ";RW", show(ub.find(Vy_home)));
    // Later set operations: refused by RO and PO, accepted for the others.
    EXPECT_EQ(-1, ub.set(Vy_diff, "prog", VyVar::RW));
    EXPECT_EQ(-1, ub.set(Vy_viewer, "prog", VyVar::RW));
    EXPECT_EQ(0, ub.set(Vy_editor, "prog", VyVar::PW));
    EXPECT_EQ("prog;PW", show(ub.find(Vy_editor)));
}

TEST_F(Composition, ProcessNamesInAnyCaseBecomeLowerCase) {
    // For process variables the prefix matches in any case and the rest is lowered, so this one is
    // stored as Vy_home_dir. Lines of a file keep their case instead. A bare prefix, or a name
    // without the underscore after VY, is not taken.
    env.set("Vy_Home_Dir", "y");
    env.set("vY_Home", "d:\\x");
    env.set("VY_", "ignored");
    env.set("VYX_A", "ignored");
    VyUBEnvironment ub;
    ub.load();
    EXPECT_EQ("y;RW", show(ub.find("Vy_home_dir")));
    EXPECT_EQ("d:\\x;RW", show(ub.find(Vy_home)));
    EXPECT_EQ(nullptr, ub.find("Vy_"));
    EXPECT_EQ(nullptr, ub.find("Vy_Home_Dir"));
    VyEnvIter it(ub);
    for (VyVar *var = it.first(); var != nullptr; var = it.next())
        EXPECT_EQ(0, std::strncmp(var->name, "Vy_", 3)) << var->name.chars();
}

TEST_F(Composition, UserFileMovesTheSiteFile) {
    // No VY_HOME is set yet, so the site file can only be found through this line of the user
    // file.
    user("Vy_home=" + home + "\n");
    site("Vy_repdir=from-site\n");
    VyUBEnvironment ub;
    EXPECT_EQ(0, ub.load());
    EXPECT_EQ("from-site;RW", show(ub.find(Vy_repdir)));
    EXPECT_EQ(home + ";RW", show(ub.find(Vy_home)));
    // A process VY_HOME is looked at first.
    env.set("VY_HOME", (env.dir() + "/other").c_str());
    env.write("other/etc/vyenv", "Vy_repdir=from-other\n");
    // An empty value is still a value: it hides the site's from-other. Once the line is gone, the
    // next load shows the site's value again, as nothing is kept from the load before.
    user("Vy_repdir=\n");
    ub.load();
    EXPECT_EQ(";RW", show(ub.find(Vy_repdir)));
    user("");
    ub.load();
    EXPECT_EQ("from-other;RW", show(ub.find(Vy_repdir)));
}

TEST_F(Composition, ProcessRoSuffixResistsEverything) {
    env.set("VY_EDITOR", "vi;RO");
    site("Vy_editor=site;PO\n");
    user("Vy_editor=user;PW\n");
    VyUBEnvironment ub;
    ub.load();
    EXPECT_EQ("vi;RO", show(ub.find(Vy_editor)));
    EXPECT_EQ(-1, ub.set(Vy_editor, "prog", VyVar::PW));
    EXPECT_EQ("vi;RO", show(ub.find(Vy_editor)));
}

TEST_F(Composition, EmptyUserFileNameReadsNoFile) {
    user("Vy_editor=user\n");
    // An empty name means no user file, unlike a variable that is not set, which falls back to the
    // home folder.
    env.set("VeyraUserEnv", "");
    VyUBEnvironment ub;
    ub.load();
    EXPECT_EQ("notepad.exe;RW", show(ub.find(Vy_editor)));
}

TEST_F(Composition, UserFileNameIsFixedAtConstruction) {
    VyUserEnvPart part;
    EXPECT_STREQ("user", part.path().baseName());
    env.set("VeyraUserEnv", "/elsewhere.txt");
    // path keeps the name taken at construction, while the static fileName looks at the variable
    // anew on each call.
    EXPECT_STREQ("user", part.path().baseName());
    EXPECT_STREQ("elsewhere", VyUserEnvPart::fileName().baseName());
    // Without the variable: VeyraUserEnv.txt in the home folder.
    env.unset("VeyraUserEnv");
    env.set("HOMEDRIVE", "");
    env.set("HOMEPATH", env.dir().c_str());
    // Comes after the changes to HOMEDRIVE and HOMEPATH and before the lookup, so that no home
    // folder remembered from earlier is used.
    Vy_Host::forgetUser();
    PathName inHome = VyUserEnvPart::fileName();
    EXPECT_STREQ(env.dir().c_str(), inHome.directory().text());
    EXPECT_STREQ("VeyraUserEnv", inHome.baseName());
    EXPECT_STREQ("txt", inHome.extension());
    // No home folder at all: no user file, rather than one in the current folder.
    env.unset("HOMEPATH");
    env.unset("VY_HOME");
    Vy_Host::forgetUser();
    EXPECT_STREQ("", VyUserEnvPart::fileName().fullPath());
}

TEST_F(Composition, SetReachesUserPartAndProcess) {
    env.unset("VY_LEVELPATH");
    VyUBEnvironment ub;
    ub.load();
    EXPECT_EQ(0, ub.set(Vy_levelpath, "/a/b", VyVar::RW));
    EXPECT_EQ(1, ub.find(Vy_levelpath)->changed);
    EXPECT_EQ(1, ub.userPart().find(Vy_levelpath)->changed);
    // The process variable carries the mode as a suffix, which lets a child process restore both
    // value and mode.
    EXPECT_STREQ("/a/b;RW", Environ::get("VY_LEVELPATH"));
    EXPECT_EQ(0, ub.set("Vy_win_editor", 1, VyVar::PW));
    EXPECT_STREQ("1;PW", Environ::get("VY_WIN_EDITOR"));
    env.unset("VY_WIN_EDITOR");
    // A child reading the process variable back gets the value with its mode.
    VyUBEnvironment child;
    child.load();
    EXPECT_EQ("/a/b;RW", show(child.find(Vy_levelpath)));
    // Nothing was written to a file.
    EXPECT_EQ("", env.read("user.txt"));
}

TEST_F(Composition, RefusalByTheUserPartComesAfterTheOwnTable) {
    VyUBEnvironment ub;
    ub.load();
    // Locks the record in the user part alone; the composed table still holds an RW record, so the
    // two disagree about the next set.
    ub.userPart().store(Vy_editor, "user", VyVar::RO, 0);
    EXPECT_EQ(-1, ub.set(Vy_editor, "prog", VyVar::RW));
    // The composed table was changed before the user part refused, so a result of -1 does not mean
    // that nothing changed.
    EXPECT_EQ("prog;RW", show(ub.find(Vy_editor)));
    EXPECT_EQ("user;RO", show(ub.userPart().find(Vy_editor)));
}

TEST_F(Composition, CopiesLookHomeUpInTheirOwnUserPart) {
    user("Vy_home=" + home + "\n");
    site("Vy_repdir=first\n");
    VyUBEnvironment original;
    original.load();
    // The base part looks up Vy_home in a user part, and a copy has to be tied to its own. If it
    // still asked the original's, the reload below would read "first" instead of "second". Copy
    // construction and assignment are checked separately.
    VyUBEnvironment copy(original);
    VyUBEnvironment assigned;
    assigned = original;
    EXPECT_EQ("first;RW", show(copy.find(Vy_repdir)));
    EXPECT_EQ(original.count(), assigned.count());
    // The copies' user parts point elsewhere now; each base part asks its own.
    std::string other = env.dir() + "/second";
    env.write("second/etc/vyenv", "Vy_repdir=second\n");
    copy.userPart().store(Vy_home, other.c_str(), VyVar::RW, 0);
    copy.basePart().load();
    EXPECT_EQ("second;RW", show(copy.basePart().find(Vy_repdir)));
    assigned.userPart().store(Vy_home, other.c_str(), VyVar::RW, 0);
    assigned.basePart().load();
    EXPECT_EQ("second;RW", show(assigned.basePart().find(Vy_repdir)));
    // Reloading the original shows that redirecting the copies left its own user part alone.
    original.basePart().load();
    EXPECT_EQ("first;RW", show(original.basePart().find(Vy_repdir)));
}

TEST_F(Composition, InstanceCopiesLocaleVariablesOnce) {
    site("Vy_lc_ctype=de_DE\nVy_lc_collate=\n");
    // Has to precede the first call of instance, which loads the files and copies the locale
    // values into LC_CTYPE and LC_COLLATE, even an empty one.
    env.set("VY_HOME", home.c_str());
    env.set("LC_CTYPE", "C");
    VyUBEnvironment *ub = VyUBEnvironment::instance();
    EXPECT_EQ(ub, VyUBEnvironment::instance());
    EXPECT_STREQ("de_DE", Environ::get("LC_CTYPE"));
    EXPECT_STREQ("", Environ::get("LC_COLLATE"));
    ub->set(Vy_lc_ctype, "fr_FR", VyVar::RW);
    // A later set reaches VY_LC_CTYPE but no longer LC_CTYPE.
    EXPECT_STREQ("de_DE", Environ::get("LC_CTYPE"));
    env.unset("VY_LC_CTYPE");
    // setInstance hands back the previous one without deleting it.
    VyUBEnvironment *mine = new VyUBEnvironment;
    EXPECT_EQ(ub, VyUBEnvironment::setInstance(mine));
    EXPECT_EQ(mine, VyUBEnvironment::instance());
    // Deleted only after mine has taken its place; mine stays, being the current instance.
    delete ub;
}
