#pragma once

#include "base/hashtab.h"

// The proxy parts (by address) already packed into or unpacked from one
// image. It owns nothing: releasing a member does nothing.
class VBaseTbl : public GenericIdentSet {
public:
    VBaseTbl() : GenericIdentSet(16) {}
    ~VBaseTbl() override {}

    void destroyElement(void *, int) override {}
};
