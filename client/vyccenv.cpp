/*
 * Builds one variable table from the base part, four level parts and the user part, and rebuilds
 * it as the client context moves. attach() subscribes and calls contextChanged(), which lets each
 * level part compare its object with the context's and merges again only if one was replaced;
 * load() also reads the two plain parts afresh. Until attached_ is set, the context is ignored and
 * the plain load applies.
 */
#include "client/vyccenv.h"

#include "base/exchandler.h"
#include "base/filesys.h"
#include "client/clientcont.h"
#include "client/common.h"
#include "client/levelpath.h"
#include "client/tempcopy.h"
#include "model/model.h"
#include "orb/orbinit.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Lower case, as isContextVariable() compares them with the lowered name. The ids variable needs
// its own entry: after "vy_levelpath" only a double underscore matches, not "_ids".
char const *const CONTEXT_VARIABLES[] = {"vy_levelpath", "vy_levelpath_ids", "vy_corproles", "vy_projroles"};

// The note for a dropped line goes to the error stream, not to the handler:
// any collected message would suppress the tool's whole output.
void noteSkipped(int level, String const &name) {
    std::string note = "vyenv: the customization file of the " + std::string(LevelPath::levelName(level).chars()) +
                       " level may not set ";
    for (char const *c = name; *c; ++c) note += *c >= ' ' && *c < 127 ? *c : '?';
    note += "; line skipped\n";
    std::fputs(note.c_str(), stderr);
}

}  // namespace

// ---- VyLevelEnvPart

VyLevelEnvPart::VyLevelEnvPart(int level) : level_(level) {}

VyLevelEnvPart::~VyLevelEnvPart() = default;

int VyLevelEnvPart::isContextVariable(String const &name) {
    std::string const lower = client::lowered(name).chars();
    for (char const *fixed : CONTEXT_VARIABLES) {
        std::string const f(fixed);
        // So "VY_CorpRoles" and "vy_corproles__x" match, but "vy_corprolesx" does not.
        if (lower == f || lower.compare(0, f.size() + 2, f + "__") == 0)
            return 1;
    }
    return 0;
}

int VyLevelEnvPart::load() {
    clear(1);
    if (levelObject_.isNil())
        return 0;
    // levelObject_ only tells whether there is something to read; the file itself is fetched by
    // level number through the client context.
    return withTempFile([this](PathName const &temp) {
        if (ClientContext::instance()->readCustomFile(level_, "vyenv", "", "etc", temp) != 0) return -1;
        int const result = readFile(temp);
        // The names are gathered first and removed after the walk, so that the table does not
        // change under the iterator. This runs whatever readFile() answered, and its result is
        // returned unchanged.
        std::vector<String> pinned;
        VyEnvIter it(*this);
        for (VyVar *var = it.first(); var != nullptr; var = it.next())
            if (isContextVariable(var->name))
                pinned.push_back(var->name);
        for (String const &name : pinned) {
            noteSkipped(level_, name);
            removeAt(findSlot(&name), 1);
        }
        return result;
    });
}

int VyLevelEnvPart::update() {
    // Empty for a level the context does not reach, as the part is then.
    CustomLevelVersion const current = ClientContext::instance()->customLevelVersion(level_);
    if (current._proxy() == levelObject_._proxy())
        return 0;
    // Set before load(), which would otherwise go by the old object and stop if that was nil. The
    // answer of load() is not used: it has cleared the part in any case, so the caller must merge
    // again.
    levelObject_ = current;
    load();
    return 1;
}

// ---- VyCCEnvironment

VyCCEnvironment::VyCCEnvironment()
    : project_(LevelPath::PROJECT), config_(LevelPath::CONFIG_VERSION), phase_(LevelPath::PHASE_VERSION),
      system_(LevelPath::SYSTEM_VERSION) {}

VyCCEnvironment::VyCCEnvironment(VyCCEnvironment const &other)
    : RTTI(), ClContextSubscriber(), VyUBEnvironment(other), project_(other.project_), config_(other.config_),
      phase_(other.phase_), system_(other.system_) {}

VyCCEnvironment &VyCCEnvironment::operator=(VyCCEnvironment const &other) {
    if (this != &other) {
        // The subscription itself stays; with attached_ at 0, contextChanged() returns at once
        // until attach() is called again.
        attached_ = 0;
        VyUBEnvironment::operator=(other);
        project_ = other.project_;
        config_ = other.config_;
        phase_ = other.phase_;
        system_ = other.system_;
    }
    return *this;
}

VyCCEnvironment &VyCCEnvironment::operator=(VyUBEnvironment const &other) {
    if (&other != static_cast<VyUBEnvironment const *>(this)) {
        attached_ = 0;
        VyUBEnvironment::operator=(other);
    }
    return *this;
}

VyCCEnvironment::~VyCCEnvironment() = default;

typeinfo const &VyCCEnvironment::_type() const {
    return typeid(VyCCEnvironment);
}

void *VyCCEnvironment::_castTo(typeinfo const &type) {
    if (type == typeid(VyCCEnvironment))
        return this;
    return ClContextSubscriber::_castTo(type);
}

void VyCCEnvironment::attach() {
    if (attached_ || !ORB_initialized())
        return;
    // Set first, because contextChanged() does nothing while it is 0.
    attached_ = 1;
    ClientContext::instance()->subscribe(this);  // which never lists it twice
    contextChanged();
}

int VyCCEnvironment::updateLevels() {
    int changed = 0;
    for (VyLevelEnvPart *part : {&project_, &config_, &phase_, &system_})
        if (part->update() == 1)
            changed = 1;
    return changed;
}

void VyCCEnvironment::mergeParts() {
    // Both callers clear the table first, or variables that a level no longer defines would stay.
    merge(basePart());
    merge(project_);
    merge(config_);
    merge(phase_);
    merge(system_);
    merge(userPart());
}

int VyCCEnvironment::load() {
    if (!attached_)
        return VyUBEnvironment::load();
    clear(1);
    int const user = userPart().load();
    int const base = basePart().load();
    updateLevels();
    mergeParts();
    return user == -1 && base == -1 ? -1 : 0;
}

void VyCCEnvironment::contextChanged() {
    if (!attached_)
        return;
    if (!updateLevels())
        return;
    // clear() drops the records with their flags, so the names are copied out beforehand and
    // looked up again after the merge.
    std::vector<String> flagged;
    VyEnvIter it(*this);
    for (VyVar *var = it.first(); var != nullptr; var = it.next())
        if (var->changed)
            flagged.push_back(var->name);
    clear(1);
    mergeParts();
    for (String const &name : flagged)
        if (VyVar *var = find(name))
            var->changed = 1;
}
