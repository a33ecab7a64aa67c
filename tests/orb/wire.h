#pragma once

#include "orb/stream.h"

#include <rpc/xdr.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

// Plain XDR memory handles for the tests: the bytes a test expects or feeds
// are written by hand, and these streams only carry them.
using Bytes = std::vector<unsigned char>;

// Big-endian 32-bit words, the unit of every XDR item.
inline void putWord(Bytes &bytes, uint32_t word) {
    bytes.push_back(static_cast<unsigned char>(word >> 24));
    bytes.push_back(static_cast<unsigned char>(word >> 16));
    bytes.push_back(static_cast<unsigned char>(word >> 8));
    bytes.push_back(static_cast<unsigned char>(word));
}

inline Bytes words(std::initializer_list<uint32_t> list) {
    Bytes bytes;
    for (uint32_t w : list)
        putWord(bytes, w);
    return bytes;
}

inline Bytes operator+(Bytes a, Bytes const &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A text as XDR writes it: length, characters, zero padding.
inline Bytes xdrText(char const *text) {
    Bytes bytes;
    uint32_t n = 0;
    while (text[n])
        ++n;
    putWord(bytes, n);
    for (uint32_t i = 0; i < n; ++i)
        bytes.push_back(static_cast<unsigned char>(text[i]));
    while (bytes.size() % 4)
        bytes.push_back(0);
    return bytes;
}

// An output stream over a fixed buffer; bytes() answers what was written.
class EncodeStream : public ORB_iostream {
public:
    explicit EncodeStream(unsigned int size = 4096) : ORB_streamBase(&xdr_), ORB_iostream(&xdr_), buffer_(size) {
        xdrmem_create(&xdr_, reinterpret_cast<char *>(buffer_.data()), size, XDR_ENCODE);
    }
    ~EncodeStream() override { xdr_destroy(&xdr_); }
    Bytes bytes() { return Bytes(buffer_.begin(), buffer_.begin() + xdr_getpos(&xdr_)); }

private:
    XDR xdr_;
    Bytes buffer_;
};

// An input stream over the given bytes; position() tells how many were taken.
class DecodeStream : public ORB_iostream {
public:
    explicit DecodeStream(Bytes const &bytes)
        : ORB_streamBase(&xdr_), ORB_iostream(&xdr_), buffer_(bytes) {
        if (buffer_.empty())
            buffer_.reserve(1);
        xdrmem_create(&xdr_, reinterpret_cast<char *>(buffer_.data()), static_cast<u_int>(buffer_.size()),
                      XDR_DECODE);
    }
    ~DecodeStream() override { xdr_destroy(&xdr_); }
    unsigned int position() { return xdr_getpos(&xdr_); }

private:
    XDR xdr_;
    Bytes buffer_;
};
