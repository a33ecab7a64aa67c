// The roles of the client context's corporate and project, and the client
// halves of role activation, which make the context read its roles again.

#include "client/common.h"
#include "client/clientcont.h"

#include "client/clientmsgs.h"
#include "model/model.h"
#include "environ/vyvar.h"
#include "base/exchandler.h"
#include "base/message.h"

#include <vector>

using client::handler;
using client::textOf;

namespace {

// Security levels above one another: a corporate over its projects. A
// chain from the server that loops or runs this deep is refused rather
// than walked for ever.
int const SECURITY_CHAIN_LIMIT = 16;

// The text of the user as which the client works at the level's corporate.
String userText(SecurityLevel_proxy &level) {
    // Without a corporate there is no user to ask for, so the message shows a question mark in
    // that place.
    Corporate corporate = level.corporate();
    if (corporate.isNil())
        return "?";
    return textOf(corporate->currentUser());
}

// Both operations let the server decide first: a stub that answers -1 ends the call with no
// refresh and no message from here. After a change the server took, refreshed has the client
// context read its roles again, so a -1 from these methods can also mean that the role did change
// but the re-read failed.
class SecurityLevelClient : public client::Installed<SecurityLevel_proxy, SecurityLevel_client> {
public:
    int activate(SecurityLevel_proxy &self, String const &role) override {
        if (self.activateStub(role) == -1)
            return -1;
        return refreshed(self, role, CLM_MSG_CANNOT_ACTIVATE);
    }
    int deactivate(SecurityLevel_proxy &self, String const &role) override {
        if (self.deactivateStub(role) == -1)
            return -1;
        return refreshed(self, role, CLM_MSG_CANNOT_DEACTIVATE);
    }

private:
    // The server took the change; it stays even when the roles cannot be
    // read again.
    static int refreshed(SecurityLevel_proxy &self, String const &role, int number) {
        // While an update of the context is open, refreshRoles answers 0 without reading, so the
        // activations made by applyRoles under updateRoles end here.
        if (ClientContext::instance()->refreshRoles() != -1)
            return 0;
        // This message is built for its text alone, which becomes the first argument of the one
        // raised below. The texts are gathered before that raise, so whatever the look-up of the
        // user reports comes ahead of it.
        Message roleText(ERROR, CLM_MSG_ROLE);
        roleText << role;
        String what = roleText.text();
        String user = userText(self);
        handler()->raise(ERROR, number) << what << user << self.objectName();
        return -1;
    }
};

// Follows the same pattern as the activation of a role: stub first, then a re-read of the
// context's roles, with a message of its own when only the re-read failed.
class UserRoleLinkClient : public client::Installed<UserRoleLink_proxy, UserRoleLink_client> {
public:
    int use(UserRoleLink_proxy &self, UserRoleLink::Use newUse) override {
        if (self.useStub(newUse) == -1)
            return -1;
        if (ClientContext::instance()->refreshRoles() != -1)
            return 0;
        handler()->raise(ERROR, CLM_MSG_CANNOT_REREAD_ROLES) << self.objectName();
        return -1;
    }
};

SecurityLevelClient theSecurityLevelClient;
UserRoleLinkClient theUserRoleLinkClient;

}  // namespace

// Fills the dictionary from a saved text of names parted by colons, where a leading "!" marks a
// role as switched off. The dictionary is cleared first, so a missing variable or an empty value
// leaves it empty; both count as success.
int ClientContext::readRoles(String const &name, String const &context, ValueDict<String, int> &roles) {
    roles.clear(1);
    VyVar *var = getEnvVar(name, context);
    if (var == nullptr)
        return 0;
    String const value = var->value;
    if (value.isEmpty())
        return 0;
    // With "dev:!admin" the first pass finds the colon at 3 and stores "dev" with 1, then start
    // becomes 4. The second pass finds no colon, takes the rest up to length 10 and stores "admin"
    // with 0.
    unsigned int start = 0;
    for (;;) {
        int colon = value.index(':', start);
        unsigned int end = colon < 0 ? value.length() : static_cast<unsigned int>(colon);
        String piece = value(static_cast<int>(start), static_cast<int>(end - start));
        if (!piece.isEmpty() && piece[0u] == '!')
            roles.put(piece(1, static_cast<int>(piece.length()) - 1), 0);
        else
            roles.put(piece, 1);
        // The test stands after the storing because the last piece has no colon behind it and
        // would otherwise be lost.
        if (colon < 0)
            break;
        start = end + 1;
    }
    return 0;
}

// Writes the form that readRoles takes apart: dev with 1 and admin with 0 give "dev:!admin", in
// the order in which the iterator hands out the keys.
String ClientContext::rolesText(ValueDict<String, int> const &roles) {
    String text;
    ValueDictIter<String, int> it(roles);
    bool first = true;
    for (it.first(); it.current() != nullptr; it.next()) {
        if (!first)
            text += ':';
        first = false;
        if (*it.value() == 0)
            text += '!';
        text += *it.key();
    }
    return text;
}

// Reads and applies the saved roles just for a level that differs from the previous one; a level
// that is now nil, or the same as before, is left alone. Both sets are read before either is
// applied.
int ClientContext::updateRoles(Corporate const &previousCorporate, Project const &previousProject) {
    bool newCorporate = !corporate_.isNil() && corporate_ != previousCorporate;
    bool newProject = !project_.isNil() && project_ != previousProject;
    if (newCorporate)
        readRoles("Vy_corproles", corporate_->corporateName(), corporateRoles_);
    if (newProject)
        readRoles("Vy_projroles", project_->projectName(), projectRoles_);
    // Activation refreshes the context; the nesting keeps that from
    // re-entering this update and from telling the subscribers halfway.
    beginUpdate();
    // Each way out after beginUpdate has to pass an endUpdate. A nesting left above zero would
    // make refreshRoles answer 0 from then on without reading anything.
    if (newCorporate && applyRoles(corporateRoles_, SecurityLevel::_narrow(corporate_._object())) == -1) {
        endUpdate();
        return -1;
    }
    if (newProject && applyRoles(projectRoles_, SecurityLevel::_narrow(project_._object())) == -1) {
        endUpdate();
        return -1;
    }
    endUpdate();
    return 0;
}

// Switches each role of the dictionary on (1) or off (any other value) at the given level. The
// calls may end in refreshRoles, which writes into the context's own role dictionaries, and
// updateRoles passes one of those here: its open nesting is what keeps the dictionary from
// changing under this iterator.
int ClientContext::applyRoles(ValueDict<String, int> const &roles, SecurityLevel const &level) {
    ExceptionHandler *h = handler();
    // Messages from before this point stay on the handler; those that the changes below raise are
    // dropped at the end.
    int from = static_cast<int>(h->count());
    ValueDictIter<String, int> it(roles);
    for (it.first(); it.current() != nullptr && !level.isNil(); it.next()) {
        // A role that bears the current user's own name is neither activated nor deactivated.
        User user = corporate_.isNil() ? User() : corporate_->currentUser();
        if (!user.isNil() && user->userName() == *it.key())
            continue;
        if (*it.value() == 1)
            level->activate(*it.key());
        else
            level->deactivate(*it.key());
    }
    // A role that cannot be changed is passed over without a word.
    h->discardFrom(from);
    return 0;
}

// Collects the user's roles at the level and at the levels enclosing it, then marks each with 1
// when it is among the level's effective roles and 0 when it is not. The dictionary is not cleared
// first, so a name that is not collected keeps the value it had.
int ClientContext::loadRoles(ValueDict<String, int> &roles, SecurityLevel const &level) {
    ExceptionHandler *h = handler();
    unsigned int before = h->count();
    ORB_Sequence<Role> collected;
    std::vector<SecurityLevel_proxy *> seen;
    int steps = 0;
    for (SecurityLevel at = level; !at.isNil(); at = SecurityLevel(at->enclosingLevel())) {
        bool again = false;
        for (SecurityLevel_proxy *p : seen)
            again = again || p == at._proxy();
        // The step is counted only for a level not seen before: the sixteenth is still taken, a
        // seventeenth is refused. The message raised here also turns the answer into -1, though
        // the roles collected so far are still stored.
        if (again || ++steps > SECURITY_CHAIN_LIMIT) {
            h->raise(ERROR, CC_MSG_LEVEL_CHAIN) << textOf(level);
            break;
        }
        seen.push_back(at._proxy());
        User user = corporate_.isNil() ? User() : corporate_->currentUser();
        if (!user.isNil())
            collected.append(user->roles(at));
    }
    ORB_Sequence<Role> effective = level.isNil() ? ORB_Sequence<Role>() : level->effectiveRoles();
    for (int i = 0; i < collected.length(); ++i) {
        Role const &role = collected.at(i);
        if (role.isNil())
            continue;
        int active = 0;
        for (int j = 0; j < effective.length() && active == 0; ++j)
            active = effective.at(j) == role ? 1 : 0;
        roles.put(role->roleName(), active);
    }
    // The remote calls above give no error value that is tested, so a message that arrived since
    // the start is what tells failure from an empty answer.
    return h->arrivedSince(before) ? -1 : 0;
}

// Loads the corporate's roles, then the project's, and stores them in the environment only when
// neither load failed. Inside an open update it does nothing and answers 0, so callers must not
// take 0 as proof that the roles were read.
int ClientContext::refreshRoles() {
    if (updateNesting_ > 0)
        return 0;
    if (!corporate_.isNil() && loadRoles(corporateRoles_, SecurityLevel::_narrow(corporate_._object())) == -1) {
        handler()->raise(ERROR, CC_MSG_NO_ROLES);
        return -1;
    }
    if (!project_.isNil() && loadRoles(projectRoles_, SecurityLevel::_narrow(project_._object())) == -1) {
        handler()->raise(ERROR, CC_MSG_NO_ROLES);
        return -1;
    }
    return storeInEnvironment();
}
