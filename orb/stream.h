#pragma once

#include "base/string.h"

#include <cstdint>

// libtirpc's handle type, declared the way its header does so that users of
// the streams need not see the XDR headers.
typedef struct __rpc_xdr XDR;

class OBID;
class OBIDVisitedSet;

// The state shared by the two directions of an ORB stream. A failure only
// ever adds bits; every later operation on a failed stream does nothing, so
// a caller tests the state once after a whole value or message.
class ORB_streamBase {
public:
    enum {
        CODING_FAILED = 2,     // wrong direction, XDR failure, bad data
        TRANSPORT_FAILED = 4,  // memory buffer or transport underneath
    };

    explicit ORB_streamBase(XDR *xdrs);
    virtual ~ORB_streamBase();

    uint32_t state() const { return state_; }
    int good() const { return state_ == 0; }
    void setState(uint32_t bits) { state_ |= bits; }
    void clearState() { state_ = 0; }

    // The handle is borrowed; connections and memory records own theirs.
    XDR *xdr() const { return xdrs_; }
    void setXdr(XDR *xdrs) { xdrs_ = xdrs; }
    int encoding() const;
    int decoding() const;

    // From now on handles travel with the packed state of their object; a
    // non-zero argument also forgets which identities were sent already.
    void carryObjects(int reset);
    int carriesObjects() const { return carry_; }
    int firstVisit(OBID const &id) const;
    void markVisited(OBID const &id);

private:
    ORB_streamBase(ORB_streamBase const &) = delete;
    ORB_streamBase &operator=(ORB_streamBase const &) = delete;

    uint32_t state_;
    XDR *xdrs_;
    int32_t carry_;
    OBIDVisitedSet *visited_;  // owned
};

// Decoding side. Every extractor first asks readable() and does nothing
// when it answers 0; an XDR failure sets CODING_FAILED.
class ORB_istream : public virtual ORB_streamBase {
public:
    explicit ORB_istream(XDR *xdrs) : ORB_streamBase(xdrs) {}
    virtual ~ORB_istream();

    // A good stream pointing the wrong way is a coding failure.
    int readable();
    ORB_istream &readBytes(void *buffer, unsigned int length);
    // Counted bytes: the length must exceed neither max nor
    // ORB_MAX_COUNTED. With *buffer null the
    // bytes go to a new block from alloc (operator new[] when null), owned
    // by the caller; a length of 0 leaves *buffer as it was.
    ORB_istream &readCountedBytes(void **buffer, unsigned int *length, unsigned int max,
                                  void *(*alloc)(unsigned int) = nullptr);
};

class ORB_ostream : public virtual ORB_streamBase {
public:
    explicit ORB_ostream(XDR *xdrs) : ORB_streamBase(xdrs) {}
    virtual ~ORB_ostream();

    int writable();
    ORB_ostream &writeBytes(void const *buffer, unsigned int length);
    ORB_ostream &writeCountedBytes(void const *buffer, unsigned int length);
};

// One stream for both directions; which one it is follows the mode of its
// XDR handle at the moment.
class ORB_iostream : public ORB_istream, public ORB_ostream {
public:
    explicit ORB_iostream(XDR *xdrs)
        : ORB_streamBase(xdrs), ORB_istream(xdrs), ORB_ostream(xdrs) {}
    virtual ~ORB_iostream();
};

// Longest text and longest block of counted bytes taken from the wire; a
// longer announcement is bad data, not a reason to allocate.
const unsigned int ORB_MAX_STRING = 16u << 20;
const unsigned int ORB_MAX_COUNTED = 64u << 20;

// The wire is 32-bit: long and unsigned long travel as 4 bytes, and a
// decoded value outside 32 bits cannot arise. Writing a long outside the
// signed 32-bit range, or an unsigned long above 0xFFFFFFFF, raises ERROR
// 120035 and fails the stream (CODING_FAILED); nothing is written.
ORB_ostream &operator<<(ORB_ostream &, String const &);
ORB_ostream &operator<<(ORB_ostream &, char const *);
ORB_ostream &operator<<(ORB_ostream &, char);
ORB_ostream &operator<<(ORB_ostream &, short);
ORB_ostream &operator<<(ORB_ostream &, int);
ORB_ostream &operator<<(ORB_ostream &, long);
ORB_ostream &operator<<(ORB_ostream &, unsigned char);
ORB_ostream &operator<<(ORB_ostream &, unsigned short);
ORB_ostream &operator<<(ORB_ostream &, unsigned int);
ORB_ostream &operator<<(ORB_ostream &, unsigned long);
ORB_ostream &operator<<(ORB_ostream &, float);
ORB_ostream &operator<<(ORB_ostream &, double);

ORB_istream &operator>>(ORB_istream &, String &);
ORB_istream &operator>>(ORB_istream &, char &);
ORB_istream &operator>>(ORB_istream &, short &);
ORB_istream &operator>>(ORB_istream &, int &);
ORB_istream &operator>>(ORB_istream &, long &);
ORB_istream &operator>>(ORB_istream &, unsigned char &);
ORB_istream &operator>>(ORB_istream &, unsigned short &);
ORB_istream &operator>>(ORB_istream &, unsigned int &);
ORB_istream &operator>>(ORB_istream &, unsigned long &);
ORB_istream &operator>>(ORB_istream &, float &);
ORB_istream &operator>>(ORB_istream &, double &);

// An ORB stream over a fixed buffer of the caller's, in plain XDR without
// record marks: for small records of a known greatest size, such as the
// credentials. Coding past the end of the buffer fails the stream
// (CODING_FAILED) instead of growing it. The buffer is borrowed and must
// outlive the stream.
class FixedMemStream : public ORB_iostream {
public:
    enum { ENCODE = 0, DECODE = 1 };

    FixedMemStream(void *buffer, unsigned int size, int direction);
    virtual ~FixedMemStream();

    // Bytes coded so far.
    unsigned int position() const;

private:
    FixedMemStream(FixedMemStream const &) = delete;
    FixedMemStream &operator=(FixedMemStream const &) = delete;

    XDR *mem_;  // owned
};

// An ORB stream in XDR record marking over a transport of its owner's:
// read and write are called with the owner and answer the count moved, or
// -1, as the record routines want them. The buffers are the routines' own
// 4000 bytes, so a fragment carries at most 3996 bytes of data.
class ORB_RecordStream : public ORB_iostream {
public:
    typedef int (*Transfer)(void *owner, void *buffer, int count);

    ORB_RecordStream(void *owner, Transfer read, Transfer write);
    ~ORB_RecordStream() override;

    void startEncoding();
    void startDecoding();
    // Ends the record being written; with flush it goes on to write at once.
    int endRecord(bool flush);
    // Moves to the start of the next record; 0 when that failed.
    int skipRecord();

private:
    ORB_RecordStream(ORB_RecordStream const &) = delete;
    ORB_RecordStream &operator=(ORB_RecordStream const &) = delete;

    XDR *record_;  // owned
};
