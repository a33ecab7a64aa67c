#pragma once

#include "base/rtti.h"

// The root of every in-process servant's interface class. A stub whose
// proxy holds a servant calls it directly and sends nothing. No class of
// this system serves an interface; the path is for programs that host a
// service object themselves.
class ORB_interface : public virtual RTTI {
public:
    ~ORB_interface() override;

    typeinfo const &_type() const override;
    // Itself for ORB_interface's type, else what RTTI answers.
    void *_castTo(typeinfo const &type) override;
};
