#pragma once

#include "orb/stream.h"

class Date;
class Location;
class PathName;
class VersionNumber;

// Stream forms of the foundation's date, path and version values. The cached
// full text of a path is not sent; the receiver builds its own.

// The directory text as one String; read back only when the stream is
// still good (an empty text gives ".").
ORB_ostream &operator<<(ORB_ostream &out, Location const &location);
ORB_istream &operator>>(ORB_istream &in, Location &location);

// Directory, base name and extension, each read by the rule of its type.
ORB_ostream &operator<<(ORB_ostream &out, PathName const &path);
ORB_istream &operator>>(ORB_istream &in, PathName &path);

// The version text as one String. Reading sets the version whether or not
// the read succeeded, so a failed read leaves an empty version.
ORB_ostream &operator<<(ORB_ostream &out, VersionNumber const &version);
ORB_istream &operator>>(ORB_istream &in, VersionNumber &version);

// The time in seconds as one long (4 bytes). A failed read leaves the date
// as it was.
ORB_ostream &operator<<(ORB_ostream &out, Date const &date);
ORB_istream &operator>>(ORB_istream &in, Date &date);
