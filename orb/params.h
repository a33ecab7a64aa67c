#pragma once

#include "base/string.h"

class Implementation;

// The five tunable ORB parameters of an implementation, read and changed by
// name as text, the way an administration command does. The names are
// fixed and matched byte for byte: "orb_linger", "orb_report",
// "orb_timeout" (milliseconds), "orb_maxinstances", "orb_maxclients". The
// values live in the implementation, whose setters also record them in the
// environment.
class ORB_Parameters {
public:
    // The implementation is borrowed: it owns this object.
    explicit ORB_Parameters(Implementation *implementation);
    virtual ~ORB_Parameters();

    // The value as decimal text. An unknown name gives ERROR 120064; a
    // message raised while the value was read (a bad time-out in the
    // environment) is followed by ERROR 120065; both answer the empty text.
    String get(String const &name) const;
    // Sets the value from a decimal text as the C library reads it (blanks
    // and a sign first, the number ends at the first non-digit, no digits
    // is 0); 0 or -1. An unknown name gives ERROR 120064. A number beyond
    // the parameter's 32-bit range is refused rather than wrapped, and that,
    // like any message raised while setting, ends in ERROR 120066 with the
    // value left as it was.
    int set(String const &name, String const &value);

    // The parameter's number, or -1 for a name that is none.
    static int lookup(String const &name);

private:
    ORB_Parameters(ORB_Parameters const &) = delete;
    ORB_Parameters &operator=(ORB_Parameters const &) = delete;

    Implementation *implementation_;  // borrowed: the owner
};
