#pragma once

#include "base/string.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

class ORB_istream;
class ORB_ostream;

// A byte string owned by the key, for tables that want identities as plain
// bytes.
class UniqueKey {
public:
    UniqueKey(void const *bytes, unsigned int length);

    // Null when empty.
    unsigned char const *bytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    uint32_t length() const { return static_cast<uint32_t>(bytes_.size()); }

private:
    std::vector<unsigned char> bytes_;
};

// The identity of a remote object, made by the process that created it:
// unique across hosts and processes without a central counter. The words
// before the class name decide equality and hash; the extra word is carried
// but takes no part.
class OBID {
public:
    OBID();
    OBID(OBID const &other) = default;
    OBID &operator=(OBID const &other) = default;
    // Host and time words; serial 0, no class, the last two words 0.
    OBID(unsigned long host, unsigned long time);
    // Every field, for well-known identities and for peers that name them.
    OBID(uint32_t serial, uint32_t host, uint32_t time, String const &className,
         uint32_t implem, uint32_t extra);
    ~OBID() = default;

    // A fresh identity for an object of the class; one process makes 65,536
    // serials per time stamp, so the time word moves on when the lower half
    // of the counter wraps.
    static OBID generate(String className, unsigned long implem, unsigned long extra);
    // The first IPv4 address of this host, looked up until one is found.
    static unsigned long hostId();

    // 0 when equal; otherwise the first differing word (serial, host, time,
    // implementation) as a signed 32-bit difference, then the class names.
    int compare(OBID const &other) const;
    bool operator==(OBID const &other) const { return compare(other) == 0; }
    bool operator!=(OBID const &other) const { return compare(other) != 0; }
    bool isNil() const;

    UniqueKey uniqueKey() const;

    // The class name, ":" and the 29-character identifier text of the five
    // words. fromString answers 0, or -1 leaving the identity unchanged; it
    // reports nothing, callers do.
    String asString() const;
    int fromString(String const &text);

    uint32_t serial() const { return serial_; }
    uint32_t host() const { return host_; }
    uint32_t time() const { return time_; }
    String const &className() const { return className_; }
    uint32_t implem() const { return implem_; }
    uint32_t extra() const { return extra_; }

    // The one nil identity of the process, behind every empty handle.
    static OBID const &nil();

    // Identities are made and dropped in great numbers; single heap ones
    // come from blocks of slots that are reused and never returned.
    static void *operator new(size_t size);
    static void operator delete(void *memory, size_t size);

    friend ORB_ostream &operator<<(ORB_ostream &, OBID const &);
    friend ORB_istream &operator>>(ORB_istream &, OBID &);

private:
    uint32_t serial_;  // process id's low 16 bits above, counter below
    uint32_t host_;
    uint32_t time_;
    String className_;
    uint32_t implem_;  // key of the implementation serving the object
    uint32_t extra_;
};

// Exclusive or of the serial, host and time words.
uint32_t hashOBID(OBID const &id);

ORB_ostream &operator<<(ORB_ostream &out, OBID const &id);
ORB_istream &operator>>(ORB_istream &in, OBID &id);

// Text form on a standard stream; reading takes one line and sets the fail
// bit when it does not parse.
std::ostream &operator<<(std::ostream &out, OBID const &id);
std::istream &operator>>(std::istream &in, OBID &id);

// An identity and a change, exchanged with servers: 0 the client released
// its proxy; 1 and 2 accepted without effect; 3 the object changed; 4 the
// object was deleted.
class ObjectDelta {
public:
    enum { RELEASED = 0, CHANGED = 3, DELETED = 4, KIND_LIMIT = 5 };

    ObjectDelta();
    ObjectDelta(OBID const &id, int kind);
    ~ObjectDelta();

    OBID const &id() const { return id_; }
    uint32_t kind() const { return kind_; }

    friend ORB_istream &operator>>(ORB_istream &, ObjectDelta &);

private:
    OBID id_;
    uint32_t kind_;
};

ORB_ostream &operator<<(ORB_ostream &out, ObjectDelta const &delta);
// A kind of 5 or more (a negative one counts as large) raises 120035 and
// fails the stream; the kind is stored only when read and valid.
ORB_istream &operator>>(ORB_istream &in, ObjectDelta &delta);
