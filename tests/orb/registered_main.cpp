// A program that links the ORB and names none of its service classes: each
// must still be in the class registry, since nothing but their own static
// registration puts them there. Status 0 when all are, 1 with their names
// on the error stream when not.
#include "orb/registry.h"
#include "base/string.h"

#include <cstdio>

int main() {
    char const *const classes[] = {"ORBProcess", "ORBClient", "BrokerImplemServer", "BrokerImplem",
                                   "BrokerProxy", "Broker", "NameServer"};
    int missing = 0;
    for (char const *name : classes)
        if (ORB_findClass(String(name)) == nullptr) {
            std::fprintf(stderr, "not registered: %s\n", name);
            missing = 1;
        }
    return missing;
}
