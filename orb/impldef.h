#pragma once

#include "orb/impvalues.h"
#include "base/string.h"

#include <memory>

// A program's handle on the implementation of an id. It owns nothing:
// every accessor finds the implementation at the moment of the call
// through the ORB administration, which makes it from the broker's
// descriptor when it is not held yet. Not found (neither the
// administration nor the broker knows the id, ERROR 120032, also when
// there is no administration): the texts are empty, the numbers and the
// setters' answers -1.
class ImplementationDef {
public:
    explicit ImplementationDef(implemId_t id) : id_(id) {}

    implemId_t id() const { return id_; }

    String name() const;
    String host() const;
    String protocol() const;
    int linger() const;
    int report() const;
    int maxInstances() const;
    int maxClients() const;
    // The implementation's answer.
    int setHost(String const &host);
    int setProtocol(String const &protocol);
    // 0 when set.
    int setLinger(int linger);
    int setReport(int report);
    int setMaxInstances(int maxInstances);
    int setMaxClients(int maxClients);

    // 0 and the policy's name, or -1 and "<bad policy>".
    static int policyName(int policy, String &name);
    // 0 and the value of the name (exact bytes), or -1 with policy untouched.
    static int policyFromName(String const &name, int &policy);

    // The protocol argument that leaves the protocol as it is: this very
    // object, not its text.
    static String const defaultProtocol;
    // A handle on the implementation of the id, or null when it is not
    // found. A protocol other than defaultProtocol is set first, and an
    // implementation that refuses it gives null.
    static std::unique_ptr<ImplementationDef> find(implemId_t id, String const &protocol = defaultProtocol);
    // The implementation of the server name (checked against the broker);
    // null when none (ERROR 120032, as by id, also when there is no
    // administration), or when the version is not 0 and is not the one of
    // its id (no message).
    static std::unique_ptr<ImplementationDef> find(String const &name, unsigned short version,
                                                   String const &protocol = defaultProtocol);
    // The id (implementation << 16) | version.
    static std::unique_ptr<ImplementationDef> find(unsigned short implementation, unsigned short version,
                                                   String const &protocol = defaultProtocol);

private:
    implemId_t id_;
};
