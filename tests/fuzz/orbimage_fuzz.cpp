// Packed object images from an untrusted peer, unpacked by the generated
// proxies of the service classes. The first byte picks the path and the
// class: either an image alone, taken off the wire as counted bytes and
// unpacked into a proxy of that class, or a run of handles of that class
// read from a stream that carries objects, each identity followed by its
// image, then one number that must still be read where it stands.
#include "orb/broker.h"
#include "orb/brokerimplem.h"
#include "orb/brokerimplserver.h"
#include "orb/brokerproxy.h"
#include "orb/classdesc.h"
#include "orb/memrec.h"
#include "orb/nameserver.h"
#include "orb/object.h"
#include "orb/obid.h"
#include "orb/orbclient.h"
#include "orb/orbprocess.h"
#include "orb/proxy.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fault(char const *what) {
    std::fprintf(stderr, "orbimage: %s\n", what);
    std::abort();
}

ORB_ClassDescriptor const &serviceClass(int index) {
    switch (index % 7) {
    case 0: return Broker::_descriptor();
    case 1: return BrokerImplem::_descriptor();
    case 2: return BrokerImplemServer::_descriptor();
    case 3: return BrokerProxy::_descriptor();
    case 4: return NameServer::_descriptor();
    case 5: return ORBClient::_descriptor();
    default: return ORBProcess::_descriptor();
    }
}

void unpackImage(ORB_ClassDescriptor const &descriptor, int counted, Bytes const &content) {
    // Either the count the bytes really have, or the one they begin with.
    Bytes wire = counted ? words({static_cast<uint32_t>(content.size())}) + content : content;
    while (wire.size() % 4)
        wire.push_back(0);
    DecodeStream in(wire);
    PackedObject image(MemRecStream::DECODE);
    in >> image;
    if (!in.good())
        return;
    // Held while it unpacks: unpacking hands out references of its own.
    ORB_object held(OBID(11, 2, 3, descriptor.key, 4, 5));
    if (held.isNil())
        fault("a registered service class made no proxy");
    held.proxy()->_unpackObject(image);
}

void readHandles(ORB_ClassDescriptor const &descriptor, int carry, Bytes const &wire) {
    DecodeStream in(wire);
    if (carry)
        in.carryObjects(1);
    for (int i = 0; i < 4; ++i) {
        ORB_object held;
        void *typed = &held;
        if (ORB_readHandle(in, descriptor, held, typed) != 0) {
            if (in.good())
                fault("a handle read failed on a good stream");
            return;
        }
        if (held.isNil() != (typed == nullptr))
            fault("a handle read answered a typed proxy that disagrees with the one held");
        if (!held.isNil() && held.proxy()->loadState() == ORB_proxy::NIL)
            fault("a handle read answered a proxy without an identity");
    }
    int after = 0;
    in >> after;
}

}  // namespace

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    if (size == 0)
        return 0;
    HandlerGuard guard;
    int const mode = data[0];
    ORB_ClassDescriptor const &descriptor = serviceClass(mode >> 2);
    Bytes rest(data + 1, data + size);
    if (mode & 1)
        readHandles(descriptor, mode & 2, rest);
    else
        unpackImage(descriptor, mode & 2, rest);
    return 0;
}
