/*
 * Turns a base name and extension into the path of an installed file, trying the plain subfolder
 * first and then up to three deeper ones. Vy_PathName drives this through search(), which builds a
 * Vy_Location for each deeper folder and tests it with a second Vy_PathName. The installation and
 * target folders are worked out on first use and shared by later paths until forgetLayout() drops
 * them. The small classes at the end only supply the subfolder.
 */
#include "environ/vypath.h"

#include "base/directory.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "base/msgids.h"
#include "environ/package.h"
#include "environ/ubenv.h"
#include "environ/varnames.h"

#include <cstdio>

namespace {

// Each flag says that the folder has been looked for, not that it was found, so a failed lookup is
// reported once and not repeated for every path.
struct Layout {
    bool homeKnown = false;
    Location home;
    bool targetSetUp = false;
    Location target;
};

Layout &layout() {
    static Layout data;
    return data;
}

void setUpTarget() {
    Layout &data = layout();
    if (data.targetSetUp)
        return;
    // Raised before anything can fail: reporting the error may itself build a path and come back
    // here, and must then return at once instead of recursing.
    data.targetSetUp = true;
    Package const &current = Package::current();
    if (current.method() == Package::NO_METHOD) {
        ExceptionHandler::instance()->raise(FATAL, GEN_MSG_NO_EDITION);
        return;
    }
    data.target = Location(Package::targetName(current.target()));
}

String moduleExtension(int module) {
    // Room enough for a 32-bit int: -2147483648 takes 11 characters and the closing NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%d", module);
    return String(text);
}

}  // namespace

Location const &Vy_Location::home() {
    Layout &data = layout();
    if (!data.homeKnown) {
        // Set ahead of the lookup for the same reason as in setUpTarget: a nested call gets the
        // folder held so far.
        data.homeKnown = true;
        // Only a missing record leads to the default; a present but empty value is used as it
        // stands.
        if (VyVar *var = VyUBEnvironment::instance()->find(Vy_home)) {
            data.home = Location(var->value);
        } else {
            // The folder first: finding the message's text may look for the
            // message file below it.
            data.home = Location(VY_DEFAULT_HOME);
            ExceptionHandler::instance()->raise(FATAL, GEN_MSG_VARIABLE_NOT_SET) << Vy_home;
        }
    }
    return data.home;
}

Location Vy_Location::languageDir() {
    VyVar *var = VyUBEnvironment::instance()->find(Vy_target_lang);
    // An empty value must not reach the line below, which would make a folder named just "l_".
    if (var == nullptr || var->value.isEmpty())
        return Location(".");
    return Location(String("l_") + var->value);
}

// Does not trigger the setup itself; constructing a Vy_Location does.
Location const &Vy_Location::targetDir() { return layout().target; }

void Vy_Location::forgetLayout() {
    // Assigned in place, so references handed out by home() and targetDir() stay valid but show
    // the reset folders.
    layout() = Layout();
}

Vy_Location::Vy_Location(Location const &home, Location const &sub, Vy_LocDepSet deps)
    : Location(home), deps_(deps) {
    // Runs whatever the flags ask, so even a folder that depends on the language alone can raise
    // the missing edition.
    setUpTarget();
    *this += sub;
    // The order fixes the nesting: with both flags, sub etc, target t and language de, the result
    // is etc, then t, then l_de below home.
    if (deps.dependsOnTarget())
        *this += layout().target;
    if (deps.dependsOnLanguage())
        *this += languageDir();
}

// Starts out as the plain path, which search() replaces only on a hit.
Vy_PathName::Vy_PathName(Location const &home, Location const &sub, String const &base,
                         String const &extension)
    : PathName(home + sub, base, extension), found_(0), deps_(0) {
    search(home, sub);
}

Vy_PathName::Vy_PathName(Location const &sub, String const &base, String const &extension)
    : Vy_PathName(Vy_Location::home(), sub, base, extension) {}

// Tests this one folder and never calls search(), which is what lets search() build its candidates
// with it without recursing.
Vy_PathName::Vy_PathName(Vy_Location const &folder, String const &base, String const &extension)
    : PathName(folder, base, extension), found_(0), deps_(0) {
    DirCache &cache = processDirCache();
    if (cache.exists(*this)) {
        found_ = 1;
        deps_ = folder.deps();
        // Assigns the base part alone, leaving found_ and deps_ as just set.
        PathName::operator=(cache.resolve(*this));
    }
}

void Vy_PathName::search(Location const &home, Location const &sub) {
    DirCache &cache = processDirCache();
    // Without the subfolder nothing below it can exist; leaving here also avoids the target setup
    // and its possible error.
    if (!cache.exists(home + sub))
        return;
    if (cache.exists(*this)) {
        found_ = 1;
        PathName::operator=(cache.resolve(*this));
        return;
    }
    // The counter is the flag set itself: 1 is the target, 2 the language, 3 both. The first hit
    // wins, and its flags are copied along with the path.
    for (int set = 1; set <= 3; ++set) {
        Vy_PathName candidate(Vy_Location(home, sub, set), baseName(), extension());
        if (candidate.found_) {
            *this = candidate;
            return;
        }
    }
}

// A local static is built on the first call, so these names can be used even while other files'
// globals are being initialised.
Location const &vyBitmapsDir() {
    static Location const dir("bitmaps");
    return dir;
}
Location const &vyBinDir() {
    static Location const dir("bin");
    return dir;
}
Location const &vyEtcDir() {
    static Location const dir("etc");
    return dir;
}
Location const &vyReportsDir() {
    static Location const dir("reports");
    return dir;
}
Location const &vyTemplatesDir() {
    static Location const dir("templates");
    return dir;
}
Location const &vyTclDir() {
    static Location const dir("tcl");
    return dir;
}
Location const &vyMessageDir() {
    static Location const dir("message");
    return dir;
}
String const &vyMessageBaseName() {
    static String const name("message");
    return name;
}

Vy_BmName::Vy_BmName(String const &base, String const &extension)
    : Vy_PathName(vyBitmapsDir(), base, extension) {}
// A given home bypasses Vy_home, but the deeper folders still come from the shared target and the
// current language.
Vy_BmName::Vy_BmName(Location const &home, String const &base, String const &extension)
    : Vy_PathName(home, vyBitmapsDir(), base, extension) {}

Vy_BinName::Vy_BinName(String const &base, String const &extension)
    : Vy_PathName(vyBinDir(), base, extension) {}
Vy_BinName::Vy_BinName(Location const &home, String const &base, String const &extension)
    : Vy_PathName(home, vyBinDir(), base, extension) {}

Vy_EtcName::Vy_EtcName(String const &base, String const &extension)
    : Vy_PathName(vyEtcDir(), base, extension) {}
Vy_EtcName::Vy_EtcName(Location const &home, String const &base, String const &extension)
    : Vy_PathName(home, vyEtcDir(), base, extension) {}

Vy_RepName::Vy_RepName(String const &base, String const &extension)
    : Vy_PathName(vyReportsDir(), base, extension) {}
Vy_RepName::Vy_RepName(Location const &home, String const &base, String const &extension)
    : Vy_PathName(home, vyReportsDir(), base, extension) {}

Vy_TplName::Vy_TplName(String const &base, String const &extension)
    : Vy_PathName(vyTemplatesDir(), base, extension) {}
Vy_TplName::Vy_TplName(Location const &home, String const &base, String const &extension)
    : Vy_PathName(home, vyTemplatesDir(), base, extension) {}

Vy_TclName::Vy_TclName(String const &base, String const &extension)
    : Vy_PathName(vyTclDir(), base, extension) {}
Vy_TclName::Vy_TclName(Location const &home, String const &base, String const &extension)
    : Vy_PathName(home, vyTclDir(), base, extension) {}

// The module number becomes the extension: module 12 is sought as message.12 in etc, message, then
// in the deeper folders below that.
Vy_MsgName::Vy_MsgName(int module)
    : Vy_PathName(vyEtcDir() + vyMessageDir(), vyMessageBaseName(), moduleExtension(module)) {}
Vy_MsgName::Vy_MsgName(Location const &home, int module)
    : Vy_PathName(home, vyEtcDir() + vyMessageDir(), vyMessageBaseName(), moduleExtension(module)) {}
