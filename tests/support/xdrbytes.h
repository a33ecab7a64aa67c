#pragma once

// The tests' own XDR: bytes written and read by hand, word by word, with no
// XDR library underneath, so that a fault of the ORB's marshalling cannot
// hide behind the same fault in the bytes a test expects or feeds. Every item
// is big-endian and padded to a multiple of four bytes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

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

// A signed int as its two's-complement word.
inline Bytes xdrInt(int32_t value) { return words({static_cast<uint32_t>(value)}); }

// Variable-length opaque data: length, the bytes, zero padding.
inline Bytes xdrCounted(Bytes const &body) {
    Bytes bytes;
    putWord(bytes, static_cast<uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    while (bytes.size() % 4)
        bytes.push_back(0);
    return bytes;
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

inline Bytes xdrText(std::string const &text) { return xdrCounted(Bytes(text.begin(), text.end())); }

// One record with record marking: each fragment behind a 4-byte mark whose
// high bit flags the last fragment and whose low 31 bits give its length.
// fragment 0 sends the content as one fragment (an empty content still has
// its mark); a smaller size splits it, as a reader must accept.
inline Bytes xdrRecord(Bytes const &content, size_t fragment = 0) {
    if (fragment == 0)
        fragment = content.size() ? content.size() : 1;
    Bytes bytes;
    size_t at = 0;
    do {
        size_t n = content.size() - at < fragment ? content.size() - at : fragment;
        bool last = at + n == content.size();
        putWord(bytes, static_cast<uint32_t>(n) | (last ? 0x80000000u : 0u));
        bytes.insert(bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
                     content.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < content.size());
    return bytes;
}

// Joins the fragments of the records in bytes into content. False when a
// mark announces more than is there; true only when the bytes end exactly
// with a last fragment.
inline bool xdrRecordContent(Bytes const &bytes, Bytes &content) {
    content.clear();
    size_t at = 0;
    bool last = false;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4)
            return false;
        uint32_t mark = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
                        (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
        at += 4;
        size_t n = mark & 0x7fffffffu;
        if (n > bytes.size() - at)
            return false;
        content.insert(content.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        last = (mark & 0x80000000u) != 0;
    }
    return last;
}

// Reads XDR items from a byte block. The first item that is not all there
// (or whose count passes its limit) fails the reader; every later read then
// answers zero or empty and ok() stays false. Nothing is allocated for a
// count before its bytes are known to be present.
class XdrReader {
public:
    XdrReader(unsigned char const *data, size_t size) : data_(data), size_(size) {}
    explicit XdrReader(Bytes const &bytes) : data_(bytes.data()), size_(bytes.size()) {}
    explicit XdrReader(Bytes &&) = delete;  // the reader borrows the bytes: they must outlive it

    bool ok() const { return ok_; }
    size_t position() const { return at_; }
    size_t left() const { return size_ - at_; }
    bool atEnd() const { return ok_ && at_ == size_; }

    uint32_t word() {
        if (!need(4))
            return 0;
        uint32_t w = (uint32_t(data_[at_]) << 24) | (uint32_t(data_[at_ + 1]) << 16) |
                     (uint32_t(data_[at_ + 2]) << 8) | uint32_t(data_[at_ + 3]);
        at_ += 4;
        return w;
    }
    int32_t integer() { return static_cast<int32_t>(word()); }

    // n bytes of fixed opaque data and their padding.
    Bytes fixed(size_t n) {
        size_t padded = n + (4 - n % 4) % 4;
        if (n > size_ || !need(padded))
            return Bytes();
        Bytes b(data_ + at_, data_ + at_ + n);
        at_ += padded;
        return b;
    }
    Bytes counted(size_t limit = SIZE_MAX) {
        uint32_t n = word();
        if (!ok_ || n > limit) {
            ok_ = false;
            return Bytes();
        }
        return fixed(n);
    }
    std::string text(size_t limit = SIZE_MAX) {
        Bytes b = counted(limit);
        return std::string(b.begin(), b.end());
    }
    // Everything not read yet.
    Bytes rest() {
        if (!ok_)
            return Bytes();
        Bytes b(data_ + at_, data_ + size_);
        at_ = size_;
        return b;
    }

private:
    bool need(size_t n) {
        if (!ok_ || n > size_ - at_)
            ok_ = false;
        return ok_;
    }

    unsigned char const *data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};
