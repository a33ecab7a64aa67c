/*
 * Describes two remote classes by tables of method signatures and numbers, and makes calls on them
 * through one shared template. A caller hands in the target's OBID, one argument to send and an
 * object to fill; callInOut wraps these in an argument list, builds a request from the class
 * descriptor and method number, and invokes it. The tables and descriptors are constants, so the
 * calls share no changing state here.
 */
#include "orb/wellknown.h"

#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/obid.h"
#include "orb/request.h"
#include "base/string.h"

namespace {

// The second field of each entry equals its position, 0 to 11 here, and requests name methods by
// that number. A new method belongs at the end: one put in the middle would shift those after it
// away from the numbers the server expects.
const ORB_MethodEntry brokerMethods[] = {
    {"_packObject()", 0, 0},
    {"proxy()", 1, 0},
    {"getImpById(implemId_t id, ImpDescriptor & descrip)", 2, 0},
    {"getImpByName(String const & name, ImpDescriptor & descrip)", 3, 0},
    {"getAddrFor(OBID const & obj, methId_t meth, String const & proto, AddrDescriptor & descrip)", 4, 0},
    {"implIsReady(ImpDescriptor const & descr, AddrDescriptor const & contact)", 5, 0},
    {"objIsReady(ImpDescriptor const & descr, OBID const & obj, AddrDescriptor const & contact)", 6, 0},
    {"reportServerStats(ServerStatistics const & stats)", 7, 0},
    {"reportServerFailure(ExceptionHandler const & exceptions)", 8, 0},
    {"reportServerExit(int exitCode)", 9, 0},
    {"registerServer(OBID const & serverId, implemId_t implemId, String const & proto, OBID const & object, "
     "methId_t method)",
     10, 0},
    {"unregisterServer(OBID const & serverId, implemId_t implemId, String const & proto, OBID const & "
     "object, methId_t method)",
     11, 0},
};

const ORB_MethodEntry nameServerMethods[] = {
    {"_packObject()", 0, 0},
    {"objects()", 1, 0},
    {"brokers()", 2, 0},
    {"getServerById(implemId_t id, ServerRecord & server)", 3, 0},
    {"getServerByName(String const & name, ServerRecord & server)", 4, 0},
    {"serversFile()", 5, 0},
    {"serverDefinitions(int temporaryAlso)", 6, 0},
    {"findServerDefinition(implemId_t id)", 7, 0},
    {"defineServer(String const & name, unsigned short vers, unsigned short policy, String const & "
     "protocol, String const & exe, String const & cmdln, String const & host, NameServer::LifeTime life)",
     8, 0},
    {"acknowledgeServerDefinition(implemId_t id)", 9, 0},
    {"cancelServerDefinition(implemId_t id)", 10, 0},
    {"changeServerDefinition(unsigned short imp, unsigned short vers, String const & name, String const & "
     "policy, String const & protocol, String const & exe, String const & cmdln, String const & host)",
     11, 0},
    {"removeServerDefinition(implemId_t id)", 12, 0},
    {"reloadServerDefinitions()", 13, 0},
    {"registerObjectHost(OBID const & object, String const & hostname)", 14, 0},
    {"unregisterObjectHost(OBID const & object)", 15, 0},
    {"getObjectHost(OBID const & object, String & hostname)", 16, 0},
    {"registerBroker(OBID const & broker, String const & hostname)", 17, 0},
    {"unregisterBroker(OBID const & broker, String const & hostname)", 18, 0},
    {"findBroker(String const & hostname)", 19, 0},
    {"shutdown()", 20, 0},
};

// The count comes from the array itself, 12 entries here and 21 for the name server, so a table
// can grow without a second edit.
const ORB_ClassDescriptor brokerClass = {"Broker", "Broker", int(sizeof brokerMethods / sizeof brokerMethods[0]),
                                         brokerMethods};
const ORB_ClassDescriptor nameServerClass = {
    "NameServer", "NameServer", int(sizeof nameServerMethods / sizeof nameServerMethods[0]), nameServerMethods};

// These must agree with the tables above: 2 and 3 are getImpById and getImpByName of the broker,
// 16 is getObjectHost of the name server.
const int GET_IMP_BY_ID = 2;
const int GET_IMP_BY_NAME = 3;
const int GET_OBJECT_HOST = 16;

// The result is -1 unless the call completed.
template <class In, class Out>
int callInOut(OBID const &target, ORB_ClassDescriptor const &cls, int method, In const &in, Out &out) {
    // The argument list points into this object and at the caller's out, so both have to stay
    // alive until invoke has returned.
    ORB_ResultInOut<In, Out> call(in, out);
    ORB_Request request(target, cls, method, call.args);
    return request.invoke(0) == 0 ? call.result : -1;
}

}  // namespace

ORB_ClassDescriptor const &ORB_brokerClass() { return brokerClass; }
ORB_ClassDescriptor const &ORB_nameServerClass() { return nameServerClass; }

int ORB_getImpById(OBID const &broker, implemId_t id, ImpDescriptor &descriptor) {
    // The template takes its argument type from what is passed, so this local makes the id travel
    // as an unsigned long, whatever type implemId_t is.
    unsigned long wireId = id;
    return callInOut(broker, brokerClass, GET_IMP_BY_ID, wireId, descriptor);
}

int ORB_getImpByName(OBID const &broker, String const &name, ImpDescriptor &descriptor) {
    return callInOut(broker, brokerClass, GET_IMP_BY_NAME, name, descriptor);
}

int ORB_getObjectHost(OBID const &nameServer, OBID const &object, String &host) {
    return callInOut(nameServer, nameServerClass, GET_OBJECT_HOST, object, host);
}
