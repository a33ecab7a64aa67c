#pragma once

#include "orb/stream.h"

#include "tests/support/xdrbytes.h"

#include <rpc/xdr.h>

// Plain XDR memory handles for the tests: the bytes a test expects or feeds
// are written by hand (tests/support/xdrbytes.h), and these streams only
// carry them.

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
