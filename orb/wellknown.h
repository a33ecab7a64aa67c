#pragma once

#include "orb/args.h"
#include "orb/implementation.h"

class AddrDescriptor;
class OBID;
class String;
struct ORB_ClassDescriptor;

// The broker's and the name server's classes as far as the client's own
// administration calls them: their descriptors with the full method tables
// (the indices are protocol) and the four calls it makes, each sent as a
// plain request of the class and index. Each answers the server's result,
// or -1 when the call failed (the request's messages are on the current
// handler); an out-argument keeps what it held unless a reply was read.
ORB_ClassDescriptor const &ORB_brokerClass();
ORB_ClassDescriptor const &ORB_nameServerClass();

// Broker method 2 and 3: the descriptor of an implementation.
int ORB_getImpById(OBID const &broker, implemId_t id, ImpDescriptor &descriptor);
int ORB_getImpByName(OBID const &broker, String const &name, ImpDescriptor &descriptor);
// Name server method 16: the host an object lives on.
int ORB_getObjectHost(OBID const &nameServer, OBID const &object, String &host);

// The arguments of a call of the shape result = call(in, out): an int
// result preset to -1, one value sent (a copy) and one read back into the
// caller's object in place. Lives on the caller's stack for one call.
template <class In, class Out>
struct ORB_ResultInOut {
    ORB_ResultInOut(In const &sent, Out &received) : in(sent) {
        resultArg.value = &result;
        inArg.value = &in;
        outArg.value = &received;
    }

    int result = -1;
    In in;
    ORB_Arg<int> resultArg{ORB_AbstractArgument::RETURNED};
    ORB_Arg<In> inArg{ORB_AbstractArgument::SENT};
    ORB_Arg<Out> outArg{ORB_AbstractArgument::RETURNED};
    ORB_AbstractArgument *list[4] = {&resultArg, &inArg, &outArg, nullptr};
    ORB_Args args{list, 0};
};
