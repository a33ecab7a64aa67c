/*
 * Reports ORB_interface's run-time type and answers casts to it, leaving other types to RTTI.
 */
#include "orb/interface.h"

ORB_interface::~ORB_interface() = default;

typeinfo const &ORB_interface::_type() const { return typeid(ORB_interface); }

void *ORB_interface::_castTo(typeinfo const &type) {
    if (type == typeid(ORB_interface))
        return this;
    return RTTI::_castTo(type);
}
