/*
 * Linear searches of a class's method table: a missing method id is raised as FATAL, a missing
 * signature text is answered quietly.
 */
#include "orb/classdesc.h"

#include "orb/orbmsgs.h"
#include "base/exchandler.h"

#include <cstring>

ORB_MethodEntry const *ORB_ClassDescriptor::findMethod(unsigned long index) const {
    for (int i = 0; i < methodCount; ++i)
        if (methods[i].index == index)
            return &methods[i];
    ExceptionHandler::instance()->raise(FATAL, ORB_MSG_NO_METHOD) << index << name;
    return nullptr;
}

ORB_MethodEntry const *ORB_ClassDescriptor::findMethod(char const *signature) const {
    // strcmp needs a real string, so null counts as not found.
    if (!signature)
        return nullptr;
    for (int i = 0; i < methodCount; ++i)
        if (std::strcmp(methods[i].signature, signature) == 0)
            return &methods[i];
    return nullptr;
}
