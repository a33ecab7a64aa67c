/*
 * Works out the directory of a level by first asking for that of the level above: the user's home,
 * then corporate, project, configuration version, phase version and system version. A level's
 * "fileSystemPath" text is read by readPlace and, where it is not empty, placed against the parent
 * by placeFrom; below the corporate, finish falls back on the level's name. Location() is also the
 * answer to a failure, so success is judged by the handler's message count: a mark is taken on
 * entry and compared after the calls that may raise. The corporate and project levels run as hook
 * classes, the three version levels as free functions that call one another upwards.
 */
#include "client/ldirs.h"

#include "client/common.h"
#include "client/clientcont.h"
#include "client/clientmsgs.h"
#include "client/urename.h"
#include "environ/host.h"
#include "base/exchandler.h"
#include "base/message.h"

using client::handler;
using client::markCount;

namespace {

// Lets a caller raise and return in one statement. As each level on the way up adds its own
// message, a failing corporate directory is reported for the corporate first and then for the
// project that asked for it.
Location cannotFind(String const &objectText) {
    handler()->raise(ERROR, CLM_MSG_NO_DIRECTORY) << objectText;
    return Location();
}

// Both characters count whatever the platform, so a value written with either is split into the
// same components.
bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The "fileSystemPath" value text of a level: empty for no property and
// for an empty one alike. -1 when reading it raised anything.
int readPlace(PropertyObject_proxy &self, unsigned mark, String &value) {
    PropertyValue property = self.findProperty(fileSystemPathProperty());
    // Checked before the nil test below, because a failed lookup must not pass for a level that
    // simply has no property.
    if (handler()->arrivedSince(mark))
        return -1;
    value = property.isNil() ? String() : property->value();
    // Reading the value can raise as well, and the text is not to be used then. The mark is the
    // caller's, so a message raised earlier in the same computation counts too.
    return handler()->arrivedSince(mark) ? -1 : 0;
}

// The place a non-empty value gives below the parent: "." is the parent
// itself, an absolute value replaces it, anything else is joined to it.
int placeFrom(Location const &parent, String const &value, String const &objectText, Location &place) {
    // Just the exact text "." is taken here; "./x" goes on as an ordinary relative value.
    if (value == ".") {
        place = parent;
        return 0;
    }
    Location given(value.chars());
    if (!given.isRelative()) {
        place = given;
        return 0;
    }
    // Refused before the join, so place keeps its old content on failure.
    if (checkRelativePlace(value, objectText) < 0)
        return -1;
    place = parent + given;
    return 0;
}

// The blanks are replaced before the check, so what is checked is the very component that gets
// joined: "My Project" is checked and used as "My_Project".
int defaultPlace(Location const &parent, String const &name, String const &objectText, Location &place) {
    String const component = levelDefaultName(name);
    if (checkPlaceComponent(component, objectText) < 0)
        return -1;
    place = parent + Location(component.chars());
    return 0;
}

// A level's place once its parent's is known: the property's, else the
// default name joined to the parent.
Location finish(Location const &parent, String const &value, String const &defaultName, String const &objectText) {
    Location place;
    // A non-empty value decides alone: when it is refused the level fails, and the default name is
    // not tried instead.
    int result = value.length() > 0 ? placeFrom(parent, value, objectText, place)
                                    : defaultPlace(parent, defaultName, objectText, place);
    return result < 0 ? cannotFind(objectText) : place;
}

// The configuration version a phase or system version is placed in. 1 with
// the context; 0 when a working version is current nowhere (no place, no
// message); -1 after noContextMessage when nothing gives a context, or
// when asking for the current context failed.
template <class P>
int resolveContext(P &self, ConfigVersion &context, int noContextMessage) {
    // A context given by the caller wins over both the version's own and the client's position.
    if (!context.isNil())
        return 1;
    if (self.status() == Version::WORKING) {
        // Only an empty answer given without a message means "current
        // nowhere"; a failed call is a failure of the place.
        unsigned const mark = handler()->count();
        context = self.currentContext();
        if (handler()->arrivedSince(mark))
            return -1;
        return context.isNil() ? 0 : 1;
    }
    ClientContext *client = ClientContext::instance();
    // The configuration version is level 3 of the hierarchy, below corporate and project, so a
    // client standing at depth 2 has none to offer.
    if (client->depth() < 3) {
        handler()->raise(ERROR, noContextMessage);
        return -1;
    }
    context = client->configVersion();
    return 1;
}

class CorporateClient : public client::Installed<Corporate_proxy, Corporate_client> {
public:
    // The property first; the home directory cannot fail after it.
    Location directory(Corporate_proxy &self) override {
        unsigned const mark = markCount();
        String value;
        if (readPlace(self, mark, value) < 0)
            return cannotFind(self.objectName());
        Location const home(Vy_Host::homeDirectory());
        // The corporate has no default name of its own; without a value its place is the home
        // directory itself, not a directory below it.
        if (value.length() == 0)
            return home;
        Location place;
        if (placeFrom(home, value, self.objectName(), place) < 0)
            return cannotFind(self.objectName());
        return place;
    }
};

class ProjectClient : public client::Installed<Project_proxy, Project_client> {
public:
    Location directory(Project_proxy &self) override {
        unsigned const mark = markCount();
        String value;
        if (readPlace(self, mark, value) < 0)
            return cannotFind(self.objectName());
        Corporate corporate = self.corporate();
        Location parent;
        if (!corporate.isNil())
            parent = corporate->directory();
        // The count is the one sign that the corporate's directory failed, as its answer is then
        // an ordinary Location. A nil corporate is a failure even when nothing was raised.
        if (handler()->arrivedSince(mark) || corporate.isNil())
            return cannotFind(self.objectName());
        return finish(parent, value, self.projectName(), self.objectName());
    }
    int name(Project_proxy &self, String const &newName) override { return renameProject(self, newName); }
};

CorporateClient theCorporateClient;
ProjectClient theProjectClient;

}  // namespace

String const &fileSystemPathProperty() {
    // Built on the first call, so the reference is good even for a caller that runs during static
    // initialisation.
    static String const name("fileSystemPath");
    return name;
}

String levelDefaultName(String const &name) {
    static String const blanks(" \t\n");
    return replaceChars(name, blanks, '_');
}

int checkPlaceComponent(String const &name, String const &objectText) {
    bool refused = name.length() == 0 || name == "." || name.index('\\') >= 0 || name.index('/') >= 0;
    // Compares neighbouring characters, so dots inside a longer name count: "v1..2" is refused at
    // i = 2, while "v1.2" passes. Writing i + 1 < length() rather than subtracting 1 keeps the
    // unsigned arithmetic from wrapping on an empty name.
    for (unsigned int i = 0; !refused && i + 1 < name.length(); ++i)
        refused = name[i] == '.' && name[i + 1] == '.';
    if (!refused)
        return 0;
    handler()->raise(ERROR, CLM_MSG_UNSAFE_PLACE) << name << objectText;
    return -1;
}

int checkRelativePlace(String const &value, String const &objectText) {
    unsigned int start = 0;
    // Runs one step past the last character, so that the end of the text closes the last component
    // as a separator would. In "a/../b" the second component starts at 2 and closes at i = 4, two
    // characters that are both dots, and is refused; in "a/..b" it is three long and passes.
    for (unsigned int i = 0; i <= value.length(); ++i) {
        if (i < value.length() && !isSeparator(value[i]))
            continue;
        if (i - start == 2 && value[start] == '.' && value[start + 1] == '.') {
            handler()->raise(ERROR, CLM_MSG_UNSAFE_PLACE) << value << objectText;
            return -1;
        }
        start = i + 1;
    }
    return 0;
}

// Needs no context, since a configuration version belongs to one project; this is where the climb
// from the deeper levels joins the project hook.
Location configVersionDirectory(ConfigVersion_proxy &self) {
    unsigned const mark = markCount();
    String value;
    if (readPlace(self, mark, value) < 0)
        return cannotFind(self.objectName());
    Project project = self.project();
    Location parent;
    if (!project.isNil())
        parent = project->directory();
    Config config = self.config();
    String configName;
    if (!config.isNil())
        configName = config->configName();
    // The dots of the number become '_', so configuration "Demo" with number "1.2" gets the
    // default name "Demo_1_2".
    String const number = replaceChars(self.number().text(), ".", '_');
    if (handler()->arrivedSince(mark) || project.isNil())
        return cannotFind(self.objectName());
    return finish(parent, value, configName + "_" + number, self.objectName());
}

// The context comes by value: resolveContext may fill it in here without touching the caller's
// handle.
Location phaseVersionDirectory(PhaseVersion_proxy &self, ConfigVersion context) {
    unsigned const mark = markCount();
    int const resolved = resolveContext(self, context, CLM_MSG_NO_CONTEXT_PHASE);
    // Current nowhere is not a failure: no message is raised, so a caller comparing counts can
    // tell this empty answer from an error.
    if (resolved == 0)
        return Location();
    Location parent;
    if (resolved > 0)
        parent = configVersionDirectory(*context._proxy());
    if (resolved < 0 || handler()->arrivedSince(mark))
        return cannotFind(self.objectName());
    String value;
    if (readPlace(self, mark, value) < 0)
        return cannotFind(self.objectName());
    // A nil phase leaves the name empty. That matters only without a property value, when
    // checkPlaceComponent refuses the empty default name.
    Phase phase = self.phase();
    String phaseName;
    if (!phase.isNil())
        phaseName = phase->phaseName();
    if (handler()->arrivedSince(mark))
        return cannotFind(self.objectName());
    return finish(parent, value, phaseName, self.objectName());
}

// The parent is not fixed but depends on the context: it is whichever version of the system's
// phase is selected in that configuration version.
Location systemVersionDirectory(SystemVersion_proxy &self, ConfigVersion context) {
    unsigned const mark = markCount();
    int const resolved = resolveContext(self, context, CLM_MSG_NO_CONTEXT_SYSTEM);
    if (resolved == 0)
        return Location();
    if (resolved < 0 || handler()->arrivedSince(mark))
        return cannotFind(self.objectName());
    Phase phase = self.phase();
    PhaseVersion parentVersion;
    if (!phase.isNil())
        parentVersion = phase->selectedVersion(context);
    if (handler()->arrivedSince(mark))
        return cannotFind(self.objectName());
    // No selection comes back as nil without a message, so the reason is raised here, ahead of the
    // general one from cannotFind.
    if (parentVersion.isNil()) {
        String const phaseText = phase.isNil() ? String("?") : phase->objectName();
        handler()->raise(ERROR, CLM_MSG_NONE_SELECTED) << phaseText << context->objectName();
        return cannotFind(self.objectName());
    }
    // Passes on the context settled above, so that the phase version is placed in the
    // configuration version its selection was read from.
    Location const parent = phaseVersionDirectory(*parentVersion._proxy(), context);
    if (handler()->arrivedSince(mark))
        return cannotFind(self.objectName());
    String value;
    if (readPlace(self, mark, value) < 0)
        return cannotFind(self.objectName());
    System system = self.system();
    String systemName;
    if (!system.isNil())
        systemName = system->systemName();
    if (handler()->arrivedSince(mark))
        return cannotFind(self.objectName());
    return finish(parent, value, systemName, self.objectName());
}
