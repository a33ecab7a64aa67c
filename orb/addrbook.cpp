/*
 * Puts one question to the broker of a given host: where the server of an object listens. The
 * arguments are bound to local variables, sent in a host-specific request, and the answer is
 * handed on only after the call has succeeded.
 */
#include "orb/addrbook.h"

#include "orb/addrdesc.h"
#include "orb/args.h"
#include "orb/request.h"
#include "orb/broker.h"
#include "orb/stub.h"

namespace {
const int GET_ADDR_FOR = 4;
}

int AddrBook::getAddrFor(OBID const &target, unsigned long method, String const &protocol,
                         AddrDescriptor &descriptor) {
    // The arguments live on this call's stack: the look-up may be asked
    // again from within a reply's handling.
    int result = -1;
    unsigned long meth = method;
    // The reply is written to this copy, so a failed call cannot leave the caller's descriptor
    // half changed.
    AddrDescriptor answer = descriptor;
    ORB_Arg<int> resultArg = ORB_out(result);
    ORB_Arg<OBID> objectArg = ORB_in(target);
    ORB_Arg<unsigned long> methodArg = ORB_in(meth);
    ORB_Arg<String> protoArg = ORB_in(protocol);
    ORB_Arg<AddrDescriptor> answerArg = ORB_out(answer);
    ORB_AbstractArgument *list[] = {&resultArg, &objectArg, &methodArg, &protoArg, &answerArg, nullptr};
    ORB_Args args(list, 0);
    ORB_HostSpecificRequest request(broker_, host_, Broker::_descriptor(), GET_ADDR_FOR, args);
    if (request.invoke(0) != 0)
        return -1;
    descriptor = answer;
    return result;
}
