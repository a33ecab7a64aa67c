#pragma once

#include "orb/stream.h"

#include <vector>

class Date;
class ExceptionHandler;
class Location;
class PathName;
class VersionNumber;

// Stream forms of the foundation's values: date, path, version and a
// handler's message list; and counted bytes kept in their stream form. The
// cached full text of a path is not sent; the receiver builds its own.

// The directory text as one String; read back only when the stream is
// still good (an empty text gives ".").
ORB_ostream &operator<<(ORB_ostream &out, Location const &location);
ORB_istream &operator>>(ORB_istream &in, Location &location);

// Directory, base name and extension, each read by the rule of its type.
ORB_ostream &operator<<(ORB_ostream &out, PathName const &path);
ORB_istream &operator>>(ORB_istream &in, PathName &path);

// The version text as one String, kept whole (a server may number deeper
// than a local text allows). A failed read leaves the version as it was.
ORB_ostream &operator<<(ORB_ostream &out, VersionNumber const &version);
ORB_istream &operator>>(ORB_istream &in, VersionNumber &version);

// The time in seconds as one long (4 bytes). A failed read leaves the date
// as it was.
ORB_ostream &operator<<(ORB_ostream &out, Date const &date);
ORB_istream &operator>>(ORB_istream &in, Date &date);

// A handler's messages as a server sends them: a count, then severity,
// number and text of each. A text arrives filled in and is kept as it
// came, "%" included. The reader empties the handler first, adds only the
// messages read whole and stops at the first that is not. It keeps at
// most ORB_LIST_MESSAGES messages with ORB_LIST_TEXT bytes of text in all;
// at the first message beyond either it stops, and WARNING 120072 with the
// number of messages kept closes the list.
const unsigned int ORB_LIST_MESSAGES = 1000;
const unsigned int ORB_LIST_TEXT = 1u << 20;
ORB_ostream &operator<<(ORB_ostream &out, ExceptionHandler const &handler);
ORB_istream &operator>>(ORB_istream &in, ExceptionHandler &handler);

// Counted bytes of at most max read off the stream as they came and kept in
// their own stream form (count, bytes, padding) in kept, so that a reader
// can take them apart later from memory (FixedMemStream) while the stream
// goes on. 1 when they were read; 0 when not, the stream telling why.
int ORB_keepCounted(ORB_istream &in, std::vector<char> &kept, unsigned int max);
