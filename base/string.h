#pragma once

#include "base/checkedalloc.h"
#include "base/range.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iosfwd>
#include <type_traits>

class String;
class SubString;

// Raises 10000 and 11001; when a new-handler is installed, calls it once
// and returns, else prints the pending messages and aborts.
void outOfMemory();

// The counted body of a String. Storage is always at least length + 1 bytes
// and always NUL-terminated at length; there is no spare capacity beyond
// what a shortened text leaves. A String makes its buffers with the
// characters in the same allocation, right after the counts, where the
// pointer to them would lie, so that a text costs one allocation and no
// pointer; the characters move to storage of their own, and the pointer
// takes its place, when the text first grows. The top bit of the count
// tells the two apart.
class StringBuffer {
public:
    StringBuffer();
    explicit StringBuffer(char const *text);
    StringBuffer(StringBuffer const &other);
    // Adopts storage the caller allocated with checkedMalloc and filled;
    // size counts the terminating NUL.
    StringBuffer(char *storage, unsigned int size);
    StringBuffer &operator=(StringBuffer const &other);
    ~StringBuffer();

    // The hash of every table keyed by text: 12798, then h * 33 + c for each
    // byte up to the first NUL, c taken as signed, 32-bit wrap-around.
    uint32_t hash() const;

    void append(char const *text, unsigned int n);
    // Replaces the characters of range by n bytes of text; text may lie in
    // this buffer's own characters.
    void replace(Range const &range, char const *text, unsigned int n);
    void toLower();
    void toUpper();

    unsigned int length() const { return length_; }
    char const *chars() const { return charsInline() ? inlineChars() : chars_; }
    unsigned int refCount() const { return count_ & COUNT; }

private:
    friend class String;
    friend struct StringStatics;
    struct SharedEmpty {};
    // The shared empty buffer: never allocated, never freed. Its count
    // starts above 0 so that no release ever brings it down to 0.
    constexpr StringBuffer(SharedEmpty, char *text, uint32_t count)
        : count_(count), length_(0), chars_(text) {}
    // Counts up to COUNT; INLINE marks characters kept in the buffer's own
    // allocation, from where chars_ lies on.
    static constexpr uint32_t INLINE = 0x80000000u;
    static constexpr uint32_t COUNT = 0x7FFFFFFFu;
    struct Inline {};
    // chars_ is left alone: the characters go there.
    StringBuffer(Inline, unsigned int length) : count_(INLINE), length_(length) {}
    // A buffer of one allocation holding n bytes of text (left for the
    // caller to fill when text is null) and a NUL, count 0; String's only
    // way of making one, undone by destroy().
    static StringBuffer *make(char const *text, unsigned int n);
    static void destroy(StringBuffer *buffer);
    bool charsInline() const { return (count_ & INLINE) != 0; }
    char const *inlineChars() const { return reinterpret_cast<char const *>(this) + INLINE_OFFSET; }
    char *text() { return const_cast<char *>(chars()); }
    // The bytes a buffer of n characters made by make() takes.
    static uint64_t blockSize(unsigned int n);
    // Storage for newLength + 1 bytes that keeps the present characters.
    void resize(unsigned int newLength);

    uint32_t count_;
    uint32_t length_;
    char *chars_;  // owned, length_ + 1 bytes; unused while the characters are inline
    static constexpr size_t INLINE_OFFSET = sizeof(uint32_t) * 2;
};

// The text type of the system: a one-pointer handle onto a counted buffer,
// shared by copies and copied on the first change (makeUnique). Texts are
// NUL-terminated: comparison, hashing, output and construction from plain
// text stop at the first NUL, length counts every byte.
class String {
public:
    String();
    // A null text is taken as the empty text.
    String(char const *text);
    String(String const &other) : buffer_(other.buffer_) { ++buffer_->count_; }
    String(SubString const &view);
    // The n bytes at text, which must hold them; n = 0 shares the empty
    // buffer.
    String(char const *text, unsigned int n);
    // n copies of c; a buffer of its own even for n = 0.
    String(char c, unsigned int n);
    ~String() { release(buffer_); }

    String &operator=(String const &other);
    String &operator=(char const *text);
    String &operator=(SubString const &view);
    String &operator=(char c);

    void makeUnique();

    unsigned int length() const { return buffer_->length_; }
    bool isEmpty() const { return buffer_->length_ == 0; }
    operator char const *() const { return buffer_->chars(); }
    char const *chars() const { return buffer_->chars(); }

    // Index length is the terminating NUL; a larger index is fatal (11002).
    char &operator[](unsigned int index) {
        if (index > buffer_->length_)
            indexError(index);
        makeUnique();
        return buffer_->text()[index];
    }
    char operator[](unsigned int index) const {
        if (index > buffer_->length_)
            indexError(index);
        return buffer_->chars()[index];
    }
    // The same for the other integer types, so that s[i] is never
    // ambiguous; a negative or oversized index is an index error too.
    char &operator[](int index) { return (*this)[checkedIndex(index)]; }
    char operator[](int index) const { return (*this)[checkedIndex(index)]; }
    char &operator[](long index) { return (*this)[checkedIndex(index)]; }
    char operator[](long index) const { return (*this)[checkedIndex(index)]; }
    char &operator[](unsigned long index) { return (*this)[checkedIndex(index)]; }
    char operator[](unsigned long index) const { return (*this)[checkedIndex(index)]; }

    // The writable storage (length + 1 bytes); writing through it leaves the
    // length alone.
    char *uniqueChars() {
        makeUnique();
        return buffer_->text();
    }

    String &operator+=(String const &other);
    String &operator+=(char const *text);
    String &operator+=(char c);

    void toLower();
    void toUpper();
    // Cuts to n characters when n is shorter; storage is kept.
    void truncate(unsigned int n);

    // The view of a range; a negative length is fatal (11004), a range
    // beyond the text too (11003). The view of a const String only reads:
    // it cannot be assigned to, and a copy of it stays read-only.
    SubString operator()(Range const &range);
    SubString operator()(int start, int length);
    SubString const operator()(Range const &range) const;
    SubString const operator()(int start, int length) const;

    // First c at or after start, last c at or before start; -1 when none.
    int index(char c, unsigned int start = 0) const;
    int rindex(char c, unsigned int start = ~0u) const;

    uint32_t hash() const { return buffer_->hash(); }
    bool sharesBufferWith(String const &other) const { return buffer_ == other.buffer_; }
    StringBuffer const *buffer() const { return buffer_; }

    [[noreturn]] void indexError(unsigned int index) const;
    [[noreturn]] void rangeError(Range const &range) const;

private:
    friend class SubString;
    friend struct StringStatics;
    struct Adopt {};
    constexpr String(StringBuffer *buffer, Adopt) : buffer_(buffer) {}
    explicit String(StringBuffer *buffer) : buffer_(buffer) { ++buffer_->count_; }
    template <class I>
    unsigned int checkedIndex(I index) const {
        if constexpr (std::is_signed<I>::value) {
            if (index < 0)
                indexError(static_cast<unsigned int>(index));
        }
        if (static_cast<unsigned long>(index) > buffer_->length_)
            indexError(static_cast<unsigned int>(index));
        return static_cast<unsigned int>(index);
    }
    static void release(StringBuffer *buffer) {
        if ((--buffer->count_ & StringBuffer::COUNT) == 0)
            StringBuffer::destroy(buffer);
    }

    StringBuffer *buffer_;  // never null; its count includes this handle
};

// The process-wide empty text, the default of String parameters. Ready
// before any dynamic initialiser runs, so static objects of other files may
// use it freely.
extern String const &emptyString;

// A view of part of a String; valid while that String lives unchanged.
// A view taken from a const String reads only, and so does every copy of
// it: const holds through the view.
class SubString {
public:
    // A view that reads only.
    SubString(String const &string, Range const &range);
    // A view through which the String may be overwritten.
    SubString(String &string, Range const &range);
    SubString(SubString const &other) = default;

    int compare(char const *text) const;
    int compare(String const &text) const;
    int compare(SubString const &other) const;
    // The same with the locale's collating order.
    int collate(char const *text) const;
    int collate(String const &text) const;
    int collate(SubString const &other) const;

    // Overwrites the viewed characters of the String, which grows or
    // shrinks by the difference. Through a view that reads only, this is a
    // fault of the caller: the process ends as on a bad index.
    SubString &operator=(String const &text);
    SubString &operator=(char const *text);
    // Also replaces characters (by the other view's); copying a view is
    // done by construction only.
    SubString &operator=(SubString const &other);

    int start() const { return start_; }
    int length() const { return length_; }
    char const *chars() const { return string_->chars() + start_; }
    String const &string() const { return *string_; }
    bool writable() const { return target_ != nullptr; }

    // viewed[whole(start:length)]
    void debugPrint(std::ostream &os) const;

private:
    void checkRange() const;
    // The String to write to; fatal for a view that reads only.
    String &target() const;

    String const *string_;  // borrowed
    String *target_;        // the same String when writable, else null
    int32_t start_;
    int32_t length_;
};

bool operator==(String const &a, String const &b);
bool operator==(String const &a, char const *b);
bool operator==(char const *a, String const &b);
bool operator!=(String const &a, String const &b);
bool operator!=(String const &a, char const *b);
bool operator!=(char const *a, String const &b);
// Byte order of the texts (strcmp), for sorted lists.
bool operator<(String const &a, String const &b);
bool operator<(String const &a, char const *b);
bool operator<(char const *a, String const &b);
bool operator>(String const &a, String const &b);
bool operator<=(String const &a, String const &b);
bool operator>=(String const &a, String const &b);

bool operator==(SubString const &a, char const *b);
bool operator==(SubString const &a, String const &b);
bool operator==(SubString const &a, SubString const &b);
bool operator!=(SubString const &a, char const *b);
bool operator!=(SubString const &a, String const &b);
bool operator!=(SubString const &a, SubString const &b);

// Each joins the two texts and returns String(char const *) of the result:
// an empty one shares the empty buffer, an embedded NUL ends the text.
String operator+(String const &a, String const &b);
String operator+(String const &a, SubString const &b);
String operator+(String const &a, char const *b);
String operator+(String const &a, char b);
String operator+(char const *a, String const &b);
String operator+(char a, String const &b);
String operator+(SubString const &a, SubString const &b);
String operator+(SubString const &a, String const &b);
String operator+(SubString const &a, char const *b);
String operator+(SubString const &a, char b);
String operator+(char const *a, SubString const &b);
String operator+(char a, SubString const &b);

std::ostream &operator<<(std::ostream &os, String const &text);
std::ostream &operator<<(std::ostream &os, SubString const &view);
// Reads one line; the newline that ended the previous line is skipped
// first and the one ending this line stays in the stream. Leaves the
// String unchanged when nothing could be read.
std::istream &operator>>(std::istream &is, String &text);

// Reads one line of a standard file without its newline: 0 when a newline
// ended it, -1 at end of file or on error (with what was read kept).
int readLine(String &text, FILE *file);

// The text without white space, at most maxLength characters (-1: any).
String removeSpaces(String const &text, int maxLength = -1);
// Leading and trailing white space; trailing is 0 for a text all of space.
void countSpaces(String const &text, int &leading, int &trailing);
String strip(String const &text, int stripLeading = 1, int stripTrailing = 1);
// Every character of text that occurs in set becomes with.
String replaceChars(String const &text, String const &set, char with);

// The first n characters of a and b in the locale's collating order.
int collateN(char const *a, char const *b, unsigned int n);

// The hash of a plain text, the same as StringBuffer::hash().
uint32_t hashChars(char const *text);

// Whether two plain texts are equal ignoring letter case, byte by byte
// with the C library's lower-case conversion of the current locale, as the
// original file system compared names.
bool sameIgnoringCase(char const *a, char const *b);
