#include "orb/typestream.h"

#include "base/date.h"
#include "base/pathname.h"
#include "base/versionnum.h"

ORB_ostream &operator<<(ORB_ostream &out, Location const &location) {
    return out << location.text();
}

ORB_istream &operator>>(ORB_istream &in, Location &location) {
    String text;
    in >> text;
    if (in.good())
        location = Location(text.chars());
    return in;
}

ORB_ostream &operator<<(ORB_ostream &out, PathName const &path) {
    return out << path.directory() << path.baseName() << path.extension();
}

ORB_istream &operator>>(ORB_istream &in, PathName &path) {
    Location directory = path.directory();
    String base = path.baseName();
    String extension = path.extension();
    in >> directory >> base >> extension;
    path = PathName(directory, base, extension);
    return in;
}

ORB_ostream &operator<<(ORB_ostream &out, VersionNumber const &version) {
    return out << version.text();
}

// A version number from the wire is kept whole (a server may number
// deeper than a local text allows), and a failed read leaves it as it was.
ORB_istream &operator>>(ORB_istream &in, VersionNumber &version) {
    String text;
    in >> text;
    if (in.good())
        version = VersionNumber::uncut(text.chars());
    return in;
}

ORB_ostream &operator<<(ORB_ostream &out, Date const &date) {
    return out << date.seconds();
}

ORB_istream &operator>>(ORB_istream &in, Date &date) {
    long seconds = 0;
    in >> seconds;
    if (in.good())
        date = seconds;
    return in;
}
