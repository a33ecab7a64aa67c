#pragma once

#include "orb/impvalues.h"
#include "base/string.h"

#include <cstdint>

class ORB_istream;
class ORB_ostream;

// How long a server definition lasts; the name server gives the values
// their meaning, the client passes them through. Travels as an int, and
// the name server's class knows it as NameServer::LifeTime.
enum ServerLifeTime : int32_t {};

// One server definition of the name server. The host is always held in
// lower case; fullId is (id << 16) | version after the constructors and
// set(), and what was read after a read.
class ServerRecord {
public:
    ServerRecord();
    ServerRecord(String const &name, unsigned short id, unsigned short version, int policy,
                 String const &protocol, String const &executable, String const &commandLine,
                 String const &host, ServerLifeTime life);

    // Id and version from the high and low halves of fullId. Always 0.
    int set(String const &name, implemId_t fullId, int policy, String const &protocol, String const &executable,
            String const &commandLine, String const &host, ServerLifeTime life);

    String const &name() const { return name_; }
    unsigned short const &id() const { return id_; }
    unsigned short const &version() const { return version_; }
    implemId_t const &fullId() const { return fullId_; }
    int32_t policy() const { return policy_; }
    String const &protocol() const { return protocol_; }
    String const &executable() const { return executable_; }
    String const &commandLine() const { return commandLine_; }
    String const &host() const { return host_; }
    ServerLifeTime life() const { return life_; }

    // Name, id, version (unsigned shorts), fullId (unsigned long), policy
    // (long), protocol, executable, command line, host, life (int). The
    // reader lower-cases the host and checks fullId against nothing; a
    // field that does not read keeps its old value, and so do those after.
    friend ORB_ostream &operator<<(ORB_ostream &out, ServerRecord const &record);
    friend ORB_istream &operator>>(ORB_istream &in, ServerRecord &record);

private:
    void lowerHost();

    String name_;
    unsigned short id_;
    unsigned short version_;
    implemId_t fullId_;
    int32_t policy_;
    String protocol_;
    String executable_;
    String commandLine_;
    String host_;
    ServerLifeTime life_;
};
