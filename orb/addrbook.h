#pragma once

#include "orb/obid.h"
#include "base/string.h"

class AddrDescriptor;

// The broker of one host, asked where the server of an object listens.
// Made on the stack for one question.
class AddrBook {
public:
    AddrBook(OBID const &broker, String const &host) : broker_(broker), host_(host) {}

    // Broker method 4 sent to this host's broker for the target, method
    // index and protocol ("tcp" or "udp"): the broker's answer, with the
    // address in descriptor; -1 when the call failed, and descriptor keeps
    // what it held.
    int getAddrFor(OBID const &target, unsigned long method, String const &protocol,
                   AddrDescriptor &descriptor);

private:
    OBID broker_;
    String host_;
};
