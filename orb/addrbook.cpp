#include "orb/addrbook.h"

#include "orb/addrdesc.h"
#include "orb/args.h"
#include "orb/request.h"
#include "orb/wellknown.h"

namespace {
const int GET_ADDR_FOR = 4;
}

int AddrBook::getAddrFor(OBID const &target, unsigned long method, String const &protocol,
                         AddrDescriptor &descriptor) {
    // The arguments live on this call's stack: the look-up may be asked
    // again from within a reply's handling.
    int result = -1;
    OBID object = target;
    unsigned long meth = method;
    String proto = protocol;
    AddrDescriptor answer = descriptor;
    ORB_Arg<int> resultArg(ORB_AbstractArgument::RETURNED);
    ORB_Arg<OBID> objectArg(ORB_AbstractArgument::SENT);
    ORB_Arg<unsigned long> methodArg(ORB_AbstractArgument::SENT);
    ORB_Arg<String> protoArg(ORB_AbstractArgument::SENT);
    ORB_Arg<AddrDescriptor> answerArg(ORB_AbstractArgument::RETURNED);
    resultArg.value = &result;
    objectArg.value = &object;
    methodArg.value = &meth;
    protoArg.value = &proto;
    answerArg.value = &answer;
    ORB_AbstractArgument *list[] = {&resultArg, &objectArg, &methodArg, &protoArg, &answerArg, nullptr};
    ORB_Args args(list, 0);
    ORB_HostSpecificRequest request(broker_, host_, ORB_brokerClass(), GET_ADDR_FOR, args);
    if (request.invoke(0) != 0)
        return -1;
    descriptor = answer;
    return result;
}
