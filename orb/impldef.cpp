/*
 * Reads and changes an implementation through nothing but its id. Each accessor or setter passes a
 * small function to a shared helper, which gets the implementation from the current administration
 * and applies the function, or answers a failure value. The searches by name or by number pair end
 * in the one by id, which also sets the protocol. Policy names come from a fixed table and need no
 * administration.
 */
#include "orb/impldef.h"

#include "orb/admin.h"
#include "orb/implementation.h"
#include "orb/orbmsgs.h"
#include "base/exchandler.h"
#include "base/message.h"

#include <cstring>

namespace {

// The position is the policy's number: policyName(2) gives "permethod" and
// policyFromName("broker") gives 4, so reordering the names changes both translations.
char const *const policyNames[] = {"shared", "unshared", "permethod", "external", "broker"};

// The administration that finds implementations; without one nothing is
// found, which is said as for an implementation nobody knows (120032).
ORB_admin *administration() {
    ORB_admin *admin = ORB_admin::current();
    if (admin == nullptr)
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_UNKNOWN_IMPLEMENTATION);
    return admin;
}

// The implementation of the id as the administration finds or makes it;
// null (with 120032) when there is none.
Implementation *implementationOf(implemId_t id) {
    ORB_admin *admin = administration();
    return admin != nullptr ? admin->implementation(id) : nullptr;
}

// What the implementation of the id answers, or the failure value when
// there is none.
template <class Result, class Ask>
Result askImplementation(implemId_t id, Result failure, Ask ask) {
    Implementation *imp = implementationOf(id);
    return imp != nullptr ? ask(*imp) : failure;
}

// 0 once the implementation of the id has taken the value, or -1.
int setNumber(implemId_t id, void (Implementation::*set)(int), int value) {
    // The setters called here return nothing, so 0 says only that an implementation was found.
    return askImplementation(id, -1, [set, value](Implementation &i) {
        (i.*set)(value);
        return 0;
    });
}

}  // namespace

String const ImplementationDef::defaultProtocol("default");

String ImplementationDef::name() const {
    return askImplementation(id_, String(), [](Implementation &i) { return i.name(); });
}

String ImplementationDef::host() const {
    return askImplementation(id_, String(), [](Implementation &i) { return i.host(); });
}

String ImplementationDef::protocol() const {
    return askImplementation(id_, String(), [](Implementation &i) { return i.protocol(); });
}

int ImplementationDef::linger() const {
    return askImplementation(id_, -1, [](Implementation &i) { return i.linger(); });
}

int ImplementationDef::report() const {
    return askImplementation(id_, -1, [](Implementation &i) { return i.report(); });
}

int ImplementationDef::maxInstances() const {
    return askImplementation(id_, -1, [](Implementation &i) { return i.maxInstances(); });
}

int ImplementationDef::maxClients() const {
    return askImplementation(id_, -1, [](Implementation &i) { return i.maxClients(); });
}

// An answer of 0 need not mean a change: RemoteImp also answers 0 when its host is fixed and stays
// as it was.
int ImplementationDef::setHost(String const &host) {
    return askImplementation(id_, -1, [&host](Implementation &i) { return i.setHost(host); });
}

int ImplementationDef::setProtocol(String const &protocol) {
    return askImplementation(id_, -1, [&protocol](Implementation &i) { return i.setProtocol(protocol); });
}

int ImplementationDef::setLinger(int linger) { return setNumber(id_, &Implementation::setLinger, linger); }

int ImplementationDef::setReport(int report) { return setNumber(id_, &Implementation::setReport, report); }

int ImplementationDef::setMaxInstances(int maxInstances) {
    return setNumber(id_, &Implementation::setMaxInstances, maxInstances);
}

int ImplementationDef::setMaxClients(int maxClients) {
    return setNumber(id_, &Implementation::setMaxClients, maxClients);
}

std::unique_ptr<ImplementationDef> ImplementationDef::find(implemId_t id, String const &protocol) {
    Implementation *imp = implementationOf(id);
    if (imp == nullptr)
        return nullptr;
    // Addresses are compared, so another String that reads "default" is handed to setProtocol like
    // any protocol name.
    if (&protocol != &defaultProtocol && imp->setProtocol(protocol) != 0)
        return nullptr;
    return std::unique_ptr<ImplementationDef>(new ImplementationDef(id));
}

std::unique_ptr<ImplementationDef> ImplementationDef::find(String const &name, unsigned short version,
                                                           String const &protocol) {
    ORB_admin *admin = administration();
    Implementation *imp = admin != nullptr ? admin->implementationByName(name) : nullptr;
    if (imp == nullptr)
        return nullptr;
    // The low 16 bits of an id are its version: for id 0x00050002, version 2 or 0 passes and 3
    // gives null, before the protocol is touched.
    if (version != 0 && version != (imp->id() & 0xffffu))
        return nullptr;
    return find(imp->id(), protocol);
}

std::unique_ptr<ImplementationDef> ImplementationDef::find(unsigned short implementation, unsigned short version,
                                                           String const &protocol) {
    // The cast comes first so that the shift is done in implemId_t and not in int; 5 and 2 give
    // 0x00050002. Version 0 is part of the id here, not a wildcard as in the search by name.
    return find((static_cast<implemId_t>(implementation) << 16) | version, protocol);
}

int ImplementationDef::policyName(int policy, String &name) {
    if (policy < 0 || policy >= int(sizeof policyNames / sizeof policyNames[0])) {
        name = "<bad policy>";
        return -1;
    }
    name = policyNames[policy];
    return 0;
}

int ImplementationDef::policyFromName(String const &name, int &policy) {
    // Lengths are compared first, so memcmp stays within both texts and a mere prefix such as
    // "share" does not match; nor does "Shared", as case counts.
    for (int i = 0; i < int(sizeof policyNames / sizeof policyNames[0]); ++i)
        if (name.length() == std::strlen(policyNames[i]) &&
            std::memcmp(name, policyNames[i], name.length()) == 0) {
            policy = i;
            return 0;
        }
    return -1;
}
