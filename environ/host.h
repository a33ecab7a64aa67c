#pragma once

#include <cstdint>

// This host: its name and first IPv4 address, looked up when the object is
// made. Copies own their own name text.
class Vy_Host {
public:
    Vy_Host();
    Vy_Host(Vy_Host const &other);
    Vy_Host &operator=(Vy_Host const &other);
    ~Vy_Host();

    // First octet in the most significant byte; 0 when the host could not
    // be looked up.
    uint32_t address() const { return address_; }
    uint32_t addressLength() const { return addressLength_; }
    // Lower case when the address was found, else as the system gave it;
    // null when the system gave no name.
    char const *name() const { return name_; }

    // The account name in lower case, and the user's home folder (HOMEDRIVE
    // and HOMEPATH joined; without both, VY_HOME and "\\etc"; without that,
    // the empty text). Both are found together at the first call of either
    // and never change afterwards. Both are kept whole, whatever their
    // length; the name is empty when the process has no account.
    static char const *userName();
    static char const *homeDirectory();

    // Forgets the user data so that the next call looks again. For tests.
    static void forgetUser();

private:
    uint32_t address_;
    uint32_t addressLength_;  // always 16
    char *name_;              // owned, may be null
};
