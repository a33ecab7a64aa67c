#pragma once

#include "base/slist.h"
#include "base/string.h"

// A version text such as 1.2.3: components separated by ".", no white
// space, at most MAX_LENGTH characters. Every text given is normalised:
// white space dropped, then cut to MAX_LENGTH. Versions have successors
// (nextVersion, nextFreeVersion) but no order.
class VersionNumber {
public:
    static constexpr unsigned int MAX_LENGTH = 20;

    VersionNumber() {}
    VersionNumber(char const *text);
    VersionNumber(String const &text);
    VersionNumber(VersionNumber const &other) = default;
    VersionNumber &operator=(char const *text);
    VersionNumber &operator=(String const &text);
    VersionNumber &operator=(VersionNumber const &other) = default;
    virtual ~VersionNumber();

    // The text without its blanks, however long: a version number that
    // arrives from a server is kept whole, never cut to MAX_LENGTH.
    static VersionNumber uncut(char const *text);

    String const &text() const { return text_; }
    operator char const *() const { return text_; }
    unsigned int length() const { return text_.length(); }
    bool isEmpty() const { return text_.length() == 0; }

    bool operator==(VersionNumber const &other) const { return text_ == other.text_; }
    bool operator!=(VersionNumber const &other) const { return text_ != other.text_; }
    bool operator==(char const *other) const { return text_ == other; }
    bool operator!=(char const *other) const { return text_ != other; }

private:
    String text_;
};

// The successor at a level. Level 1 counts up the last component (1.2.3
// gives 1.2.4); any other level n opens a new branch: ".0" n - 2 times,
// then ".1" (1.2 gives 1.2.1 at level 2, 1.2.0.1 at level 3), the empty
// version counting as "0". Empty when the result would exceed MAX_LENGTH.
VersionNumber nextVersion(VersionNumber const &version, int level);

// The shallowest successor (levels 10 down to 1) that no existing version
// begins with, provided no deeper one is taken; empty when even the deepest
// fitting one is taken. A null entry ends the list, as for every walk.
VersionNumber nextFreeVersion(VersionNumber const &version, SList<VersionNumber> const &existing);
