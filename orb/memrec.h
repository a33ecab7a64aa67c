#pragma once

#include "orb/stream.h"
#include "orb/vbasetbl.h"

#include <cstdint>

// An ORB stream over an XDR record stream whose bytes live in a growable
// memory buffer: arguments are encoded here before a request is written,
// results decoded from the counted bytes of a reply, and packed object
// images kept one record per class section. The buffer holds record-marked
// fragments of at most 1020 data bytes; any fragmentation is read.
class MemRecStream : public ORB_iostream {
public:
    enum { ENCODE = 0, DECODE = 1, RELEASE = 2 };

    explicit MemRecStream(int direction);
    virtual ~MemRecStream();

    // Clears the state and discards the content; ENCODE or DECODE also sets
    // the direction, RELEASE frees the buffer and keeps the direction.
    void reset(int mode);

    // 0, or -1 with CODING_FAILED. On a stream that has read nothing yet it
    // only positions at the first record.
    int skipRecord();
    // Flushes the record into the buffer; CODING_FAILED when not writable or
    // when the flush fails. 0 or -1.
    int endRecord();

    // Appends counted bytes from another stream, as writeTo wrote them, so
    // a whole record moves without being decoded. 0, or -1 with
    // CODING_FAILED on this stream.
    int readFrom(ORB_istream &in);
    // The unread content as counted bytes; 0 when out is still good.
    int writeTo(ORB_ostream &out) const;

    // A class section opens with its class name; findRecord scans forward
    // only, so sections are read in the order they were written. A missing
    // section raises 120025 and fails the stream.
    void beginRecord(String const &className);
    int findRecord(String const &className);

    // Makes n more bytes of free space, dropping bytes already read. On
    // failure raises 10000 and 120023, sets TRANSPORT_FAILED, keeps the old
    // buffer and answers -1.
    int grow(unsigned int n);

    // Bytes between the read and the write position.
    unsigned int unread() const { return static_cast<unsigned int>(write_ - read_); }
    unsigned int capacity() const { return capacity_; }
    char const *unreadBytes() const { return read_; }

    // Longest content taken from another stream by readFrom.
    static const unsigned int MAX_CONTENT = ORB_MAX_COUNTED;

private:
    MemRecStream(MemRecStream const &) = delete;
    MemRecStream &operator=(MemRecStream const &) = delete;

    static int readMemory(void *self, void *to, int wanted);
    static int writeMemory(void *self, void *from, int count);
    void makeRecordStream(int direction);
    void freeRecordStream();

    XDR *record_;        // owned
    uint32_t capacity_;  // bytes allocated at start_
    char *start_;        // malloc'd, owned; null when nothing is allocated
    char *read_;
    char *write_;
    char *end_;
};

// The packed attribute image of one or more objects. The table notes the
// proxy parts already handled in this image, so a virtual base reached
// through several bases is packed and unpacked once.
class PackedObject : public MemRecStream {
public:
    explicit PackedObject(int direction);
    // With room for initialSize bytes made at once (none for 0 or less).
    PackedObject(int initialSize, int direction);
    virtual ~PackedObject();

    VBaseTbl &visitedParts() { return parts_; }

private:
    VBaseTbl parts_;
};

// Carried as counted bytes; a failure raises 120025 and fails the other
// stream.
ORB_ostream &operator<<(ORB_ostream &out, PackedObject const &image);
ORB_istream &operator>>(ORB_istream &in, PackedObject &image);
