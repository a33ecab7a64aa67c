#include "base/string.h"

#include "base/compiler.h"
#include "base/exchandler.h"
#include "base/msgids.h"
#include "platform/chartype.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <mutex>
#include <new>
#include <ostream>

// ---------------------------------------------------------------------------
// The shared empty buffer and emptyString, constant-initialised so that they
// exist before any dynamic initialiser of any file runs, and never freed.

struct StringStatics {
    char emptyText[1];
    union {
        StringBuffer emptyBuffer;
    };
    String empty;

    // Count 2: one that is never given back, one for emptyString.
    constexpr StringStatics()
        : emptyText{0},
          emptyBuffer(StringBuffer::SharedEmpty{}, emptyText, 2),
          empty(buffer(), String::Adopt{}) {}
    // The buffer outlives everything; emptyString is released.
    ~StringStatics() {}

    static void share(StringBuffer *&slot);
    // Through a call: clang takes a named member of the anonymous union for
    // the union itself, not yet initialised, and warns.
    constexpr StringBuffer *buffer() { return &emptyBuffer; }
};

namespace {
VY_CONSTINIT StringStatics stringStatics;
}

String const &emptyString = stringStatics.empty;

void StringStatics::share(StringBuffer *&slot) {
    slot = &stringStatics.emptyBuffer;
    ++slot->count_;
}

// ---------------------------------------------------------------------------
// Allocation

namespace {

// The new-handler had its one chance to free memory; without storage the
// string cannot go on, and no caller checks for it.
[[noreturn]] void noStorage() {
    ExceptionHandler::instance()->print();
    std::abort();
}

// Sizes are 32-bit as in the stored length; a text that would outgrow that
// is treated as memory that cannot be had.
unsigned int checkedSize(uint64_t size) {
    if (size > UINT32_MAX) {
        outOfMemory();
        // A new-handler cannot make a 4 GB text fit a 32-bit length.
        noStorage();
    }
    return static_cast<unsigned int>(size);
}

}  // namespace

// Raising the messages needs memory too; when that allocation fails in
// turn there is nothing left to report with, and the process ends at once.
void outOfMemory() {
    static bool reporting = false;
    if (reporting)
        std::abort();
    reporting = true;
    ExceptionHandler *handler = ExceptionHandler::instance();
    handler->raise(FATAL, GEN_MSG_OUT_OF_MEMORY);
    handler->raise(ERROR, STR_MSG_NO_MEMORY);
    std::new_handler newHandler = std::set_new_handler(nullptr);
    if (!newHandler) {
        handler->print();
        std::abort();
    }
    newHandler();
    std::set_new_handler(newHandler);
    reporting = false;
}

void *checkedMalloc(unsigned int size) {
    void *memory = std::malloc(size ? size : 1);
    if (!memory) {
        outOfMemory();
        // The handler had its one chance to free memory; without it the
        // string has no storage and no caller could go on.
        memory = std::malloc(size ? size : 1);
        if (!memory)
            noStorage();
    }
    return memory;
}

void *checkedRealloc(void *memory, unsigned int size) {
    void *moved = std::realloc(memory, size ? size : 1);
    if (!moved) {
        outOfMemory();
        moved = std::realloc(memory, size ? size : 1);
        if (!moved)
            noStorage();
    }
    return moved;
}

// ---------------------------------------------------------------------------
// StringBuffer

StringBuffer::StringBuffer() : count_(0), length_(0), chars_(static_cast<char *>(checkedMalloc(1))) {
    chars_[0] = '\0';
}

StringBuffer::StringBuffer(char const *text) : count_(0), length_(0), chars_(nullptr) {
    if (!text)
        text = "";
    length_ = checkedSize(std::strlen(text));
    chars_ = static_cast<char *>(checkedMalloc(checkedSize(uint64_t(length_) + 1)));
    std::memcpy(chars_, text, length_ + 1);
}

StringBuffer::StringBuffer(StringBuffer const &other)
    : count_(0), length_(other.length_),
      chars_(static_cast<char *>(checkedMalloc(checkedSize(uint64_t(other.length_) + 1)))) {
    std::memcpy(chars_, other.chars(), length_);
    chars_[length_] = '\0';
}

StringBuffer::StringBuffer(char *storage, unsigned int size)
    : count_(0), length_(size ? size - 1 : 0), chars_(storage) {
    if (size == 0) {
        // Nothing to adopt, not even the NUL.
        std::free(storage);
        chars_ = static_cast<char *>(checkedMalloc(1));
    }
    chars_[length_] = '\0';
}

StringBuffer &StringBuffer::operator=(StringBuffer const &other) {
    if (this == &other)
        return *this;
    resize(other.length_);
    length_ = other.length_;
    char *t = text();
    std::memcpy(t, other.chars(), length_);
    t[length_] = '\0';
    return *this;
}

StringBuffer::~StringBuffer() {
    if (!charsInline())
        std::free(chars_);
}

// ---------------------------------------------------------------------------
// Blocks of short texts
//
// Most texts are short, and the allocator adds a header and rounds up to
// sixteen bytes: a name of a dozen bytes took 48, a value of 45 took 80.
// Blocks of up to SMALL_LARGEST bytes come instead from chunks of one
// size each, eight-byte steps, without a header; a released block waits
// for the next text of its size, and chunks are kept for the process's
// life. A chunk is aligned to its size, so that the chunk of a block is
// found from its address among the few there are. The sanitizers' builds
// take every block from the allocator, so that they still see each one's
// misuse. Strings are made on any thread: the chunks are shared under a
// lock.

namespace {

#if defined(__SANITIZE_ADDRESS__)
bool const SMALL_POOLED = false;
#else
bool const SMALL_POOLED = true;
#endif

size_t const SMALL_STEP = 8;
size_t const SMALL_LARGEST = 128;
size_t const SMALL_CLASSES = SMALL_LARGEST / SMALL_STEP + 1;
uintptr_t const CHUNK_BYTES = uintptr_t(1) << 20;

struct FreeBlock {
    FreeBlock *next;
};

struct ChunkEntry {
    uintptr_t base;
    size_t blockSize;
};

// Room for 4 GiB of short texts; past that, and when no chunk can be had,
// blocks come from the allocator as any other.
size_t const MAX_CHUNKS = 4096;

// All of it zero before any initialiser runs, and needing none: texts are
// made by other files' static objects too.
struct SmallBlocks {
    std::mutex lock;
    FreeBlock *free[SMALL_CLASSES];
    char *next[SMALL_CLASSES];  // the unused end of each size's newest chunk
    char *end[SMALL_CLASSES];
    ChunkEntry chunks[MAX_CHUNKS];  // ascending by base
    size_t chunkCount;
};

VY_CONSTINIT SmallBlocks smallBlocks{};

size_t smallClassOf(size_t size) { return (size + SMALL_STEP - 1) / SMALL_STEP; }

// Under the lock, with room for one more.
void addChunk(uintptr_t base, size_t blockSize) {
    SmallBlocks &p = smallBlocks;
    size_t i = p.chunkCount++;
    for (; i > 0 && p.chunks[i - 1].base > base; --i)
        p.chunks[i] = p.chunks[i - 1];
    p.chunks[i] = {base, blockSize};
}

// Under the lock: the size of the blocks of the chunk that holds memory, 0
// when memory is the allocator's.
size_t chunkBlockSize(void const *memory) {
    uintptr_t base = reinterpret_cast<uintptr_t>(memory) & ~(CHUNK_BYTES - 1);
    SmallBlocks &p = smallBlocks;
    size_t low = 0;
    size_t high = p.chunkCount;
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (p.chunks[mid].base < base)
            low = mid + 1;
        else
            high = mid;
    }
    return low < p.chunkCount && p.chunks[low].base == base ? p.chunks[low].blockSize : 0;
}

// Under the lock: a block of the class from what is there, or null.
void *takeBlock(size_t c) {
    SmallBlocks &p = smallBlocks;
    if (FreeBlock *block = p.free[c]) {
        p.free[c] = block->next;
        return block;
    }
    size_t blockSize = c * SMALL_STEP;
    if (p.next[c] == nullptr || size_t(p.end[c] - p.next[c]) < blockSize)
        return nullptr;
    void *block = p.next[c];
    p.next[c] += blockSize;
    return block;
}

void *smallBlock(size_t size) {
    size_t c = smallClassOf(size);
    SmallBlocks &p = smallBlocks;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (void *block = takeBlock(c))
            return block;
    }
    // The chunk is had outside the lock; a failure falls back on the
    // allocator, whose own failure raises the messages (which make texts).
    // Only the pages that blocks reach are ever touched.
    void *chunk = nullptr;
    if (posix_memalign(&chunk, CHUNK_BYTES, CHUNK_BYTES) != 0)
        return checkedMalloc(checkedSize(size));
    {
        std::lock_guard<std::mutex> guard(p.lock);
        // Another thread may have brought a chunk of the class meanwhile:
        // its blocks go first, so that the rest of it is not abandoned.
        if (void *block = takeBlock(c)) {
            std::free(chunk);
            return block;
        }
        if (p.chunkCount < MAX_CHUNKS) {
            addChunk(reinterpret_cast<uintptr_t>(chunk), c * SMALL_STEP);
            p.next[c] = static_cast<char *>(chunk);
            p.end[c] = p.next[c] + CHUNK_BYTES;
            return takeBlock(c);
        }
    }
    // No room for another chunk: the allocator, outside the lock for the
    // same reason.
    std::free(chunk);
    return checkedMalloc(checkedSize(size));
}

void *bufferBlock(uint64_t size) {
    if (SMALL_POOLED && size <= SMALL_LARGEST)
        return smallBlock(static_cast<size_t>(size));
    return checkedMalloc(checkedSize(size));
}

void releaseBlock(void *block) {
    if (SMALL_POOLED) {
        SmallBlocks &p = smallBlocks;
        std::lock_guard<std::mutex> guard(p.lock);
        if (size_t blockSize = chunkBlockSize(block)) {
            size_t c = blockSize / SMALL_STEP;
            FreeBlock *freed = static_cast<FreeBlock *>(block);
            freed->next = p.free[c];
            p.free[c] = freed;
            return;
        }
    }
    std::free(block);
}

}  // namespace

uint64_t StringBuffer::blockSize(unsigned int n) {
    static_assert(offsetof(StringBuffer, chars_) == INLINE_OFFSET, "inline characters begin where the pointer lies");
    // Never less than the whole object, so that it lies in its block; from
    // seven characters on, the characters alone decide.
    uint64_t size = INLINE_OFFSET + uint64_t(n) + 1;
    return size < sizeof(StringBuffer) ? sizeof(StringBuffer) : size;
}

StringBuffer *StringBuffer::make(char const *text, unsigned int n) {
    StringBuffer *buffer = new (bufferBlock(blockSize(n))) StringBuffer(Inline{}, n);
    char *chars = buffer->text();
    if (text && n)
        std::memcpy(chars, text, n);
    chars[n] = '\0';
    return buffer;
}

void StringBuffer::destroy(StringBuffer *buffer) {
    buffer->~StringBuffer();
    releaseBlock(buffer);
}

uint32_t StringBuffer::hash() const {
    return hashChars(chars());
}

uint32_t hashChars(char const *text) {
    uint32_t h = 12798;
    for (char const *p = text; *p; ++p)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

bool sameIgnoringCase(char const *a, char const *b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

namespace {

// Whether text lies in the characters (NUL included) of a buffer, and where.
bool insideOf(char const *text, char const *chars, unsigned int length, size_t &offset) {
    uintptr_t t = reinterpret_cast<uintptr_t>(text);
    uintptr_t c = reinterpret_cast<uintptr_t>(chars);
    if (t < c || t > c + length)
        return false;
    offset = t - c;
    return true;
}

}  // namespace

void StringBuffer::resize(unsigned int newLength) {
    unsigned int size = checkedSize(uint64_t(newLength) + 1);
    if (!charsInline()) {
        chars_ = static_cast<char *>(checkedRealloc(chars_, size));
        return;
    }
    // The characters in the buffer's own allocation hold at least
    // length_ + 1 bytes: a shorter text stays there, a longer one moves out.
    if (newLength <= length_)
        return;
    // Copied out before the pointer takes the place of the first characters.
    char *moved = static_cast<char *>(checkedMalloc(size));
    std::memcpy(moved, inlineChars(), length_ + 1);
    chars_ = moved;
    count_ &= ~INLINE;
}

void StringBuffer::append(char const *text, unsigned int n) {
    if (n == 0)
        return;
    unsigned int newLength = checkedSize(uint64_t(length_) + n);
    // The text may be this buffer's own characters, which move on realloc.
    size_t offset = 0;
    bool own = insideOf(text, chars(), length_, offset);
    resize(newLength);
    char *t = this->text();
    if (own)
        text = t + offset;
    std::memmove(t + length_, text, n);
    length_ = newLength;
    t[length_] = '\0';
}

void StringBuffer::replace(Range const &range, char const *text, unsigned int n) {
    // A view may end on the terminating NUL or start just past it; the NUL
    // is not a character to replace, so the range is kept to the text.
    unsigned int start = range.start() < 0 ? 0 : static_cast<unsigned int>(range.start());
    if (start > length_)
        start = length_;
    unsigned int rlen = range.length() < 0 ? 0 : static_cast<unsigned int>(range.length());
    if (rlen > length_ - start)
        rlen = length_ - start;

    char *temp = nullptr;
    size_t offset = 0;
    bool own = n > 0 && insideOf(text, chars(), length_, offset);
    if (own) {
        if (offset >= size_t(start) + rlen) {
            // Begins after the replaced characters: moves with the tail.
            offset = offset + n - rlen;
        } else if (offset + n > start) {
            // Reaches into the replaced characters: read from a copy.
            temp = static_cast<char *>(checkedMalloc(n));
            std::memcpy(temp, text, n);
            text = temp;
            own = false;
        }
        // Otherwise wholly before the range: stays where it is.
    }

    unsigned int newLength = checkedSize(uint64_t(length_) + n - rlen);
    unsigned int tail = length_ - start - rlen + 1;  // through the NUL
    if (newLength > length_)
        resize(newLength);
    char *t = this->text();
    if (n != rlen)
        std::memmove(t + start + n, t + start + rlen, tail);
    if (newLength < length_) {
        resize(newLength);
        t = this->text();
    }
    t[newLength] = '\0';
    length_ = newLength;
    if (own)
        text = t + offset;
    if (n)
        std::memmove(t + start, text, n);
    std::free(temp);
}

void StringBuffer::toLower() {
    char *t = text();
    for (unsigned int i = 0; i < length_; ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (localeIsUpper(c))
            t[i] = static_cast<char>(std::tolower(c));
    }
}

void StringBuffer::toUpper() {
    char *t = text();
    for (unsigned int i = 0; i < length_; ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (localeIsLower(c))
            t[i] = static_cast<char>(std::toupper(c));
    }
}

// ---------------------------------------------------------------------------
// String

String::String() {
    StringStatics::share(buffer_);
}

String::String(char const *text) {
    if (!text || !*text) {
        StringStatics::share(buffer_);
        return;
    }
    buffer_ = StringBuffer::make(text, checkedSize(std::strlen(text)));
    ++buffer_->count_;
}

String::String(SubString const &view) {
    buffer_ = StringBuffer::make(view.chars(), static_cast<unsigned int>(view.length()));
    ++buffer_->count_;
}

String::String(char const *text, unsigned int n) {
    if (n == 0) {
        StringStatics::share(buffer_);
        return;
    }
    buffer_ = StringBuffer::make(text, n);
    ++buffer_->count_;
}

String::String(char c, unsigned int n) {
    buffer_ = StringBuffer::make(nullptr, n);
    std::memset(buffer_->text(), c, n);
    ++buffer_->count_;
}

String &String::operator=(String const &other) {
    if (this == &other || buffer_ == other.buffer_)
        return *this;
    ++other.buffer_->count_;
    release(buffer_);
    buffer_ = other.buffer_;
    return *this;
}

String &String::operator=(char const *text) {
    String fresh(text);
    std::swap(buffer_, fresh.buffer_);
    return *this;
}

String &String::operator=(SubString const &view) {
    String fresh(view);
    std::swap(buffer_, fresh.buffer_);
    return *this;
}

String &String::operator=(char c) {
    char text[2] = {c, '\0'};
    return *this = text;
}

void String::makeUnique() {
    if ((buffer_->count_ & StringBuffer::COUNT) > 1) {
        StringBuffer *copy = StringBuffer::make(buffer_->chars(), buffer_->length_);
        --buffer_->count_;
        buffer_ = copy;
        ++buffer_->count_;
    }
}

// A text taken from this String's own buffer stays valid throughout: when
// the buffer is shared, makeUnique leaves it to the other handles; when it
// is not, append and replace allow for the overlap.
String &String::operator+=(String const &other) {
    StringBuffer *source = other.buffer_;
    makeUnique();
    buffer_->append(source->chars(), source->length());
    return *this;
}

String &String::operator+=(char const *text) {
    if (!text || !*text)
        return *this;
    unsigned int n = checkedSize(std::strlen(text));
    makeUnique();
    buffer_->append(text, n);
    return *this;
}

String &String::operator+=(char c) {
    makeUnique();
    buffer_->append(&c, 1);
    return *this;
}

void String::toLower() {
    makeUnique();
    buffer_->toLower();
}

void String::toUpper() {
    makeUnique();
    buffer_->toUpper();
}

void String::truncate(unsigned int n) {
    if (n >= buffer_->length_)
        return;
    makeUnique();
    buffer_->length_ = n;
    buffer_->text()[n] = '\0';
}

SubString String::operator()(Range const &range) {
    if (range.length() < 0)
        rangeError(range);
    return SubString(*this, range);
}

SubString String::operator()(int start, int length) {
    return (*this)(Range(start, length));
}

SubString const String::operator()(Range const &range) const {
    if (range.length() < 0)
        rangeError(range);
    return SubString(*this, range);
}

SubString const String::operator()(int start, int length) const {
    return (*this)(Range(start, length));
}

int String::index(char c, unsigned int start) const {
    if (c == '\0' || start > buffer_->length_)
        return -1;
    for (unsigned int i = start; i < buffer_->length_; ++i)
        if (buffer_->chars()[i] == c)
            return static_cast<int>(i);
    return -1;
}

int String::rindex(char c, unsigned int start) const {
    unsigned int len = buffer_->length_;
    if (start > len)
        start = len;
    for (unsigned int i = start + 1; i-- > 0;)
        if (buffer_->chars()[i] == c)
            return static_cast<int>(i);
    return -1;
}

namespace {

[[noreturn]] void fatalEnd() {
    ExceptionHandler::instance()->print();
    std::abort();
}

String rangeText(int start, int length) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%d", start, length);
    return String(text);
}

}  // namespace

void String::indexError(unsigned int index) const {
    ExceptionHandler::instance()->raise(FATAL, STR_MSG_BAD_INDEX) << index << *this;
    fatalEnd();
}

void String::rangeError(Range const &range) const {
    ExceptionHandler::instance()->raise(FATAL, STR_MSG_BAD_RANGE) << rangeText(range.start(), range.length());
    fatalEnd();
}

// ---------------------------------------------------------------------------
// SubString

SubString::SubString(String const &string, Range const &range)
    : string_(&string), target_(nullptr), start_(range.start()), length_(range.length()) {
    checkRange();
}

SubString::SubString(String &string, Range const &range)
    : string_(&string), target_(&string), start_(range.start()), length_(range.length()) {
    checkRange();
}

String &SubString::target() const {
    if (!target_) {
        std::fputs("SubString: the view of a const String cannot be written\n", stderr);
        std::fflush(stderr);
        fatalEnd();
    }
    return *target_;
}

void SubString::checkRange() const {
    int64_t len = string_->length();
    // A negative start is refused too: the view would read before the text.
    if (length_ < 0 || start_ < 0 || int64_t(start_) + length_ - 1 > len) {
        ExceptionHandler::instance()->raise(FATAL, STR_MSG_BAD_VIEW) << rangeText(start_, length_);
        fatalEnd();
    }
}

namespace {

int finishCompare(int diff, int64_t leftLength, int64_t rightLength) {
    if (diff != 0 || leftLength == rightLength)
        return diff;
    return leftLength > rightLength ? 1 : -1;
}

}  // namespace

int SubString::compare(char const *text) const {
    if (!text)
        text = "";
    int diff = std::strncmp(chars(), text, static_cast<size_t>(length_));
    return finishCompare(diff, length_, int64_t(std::strlen(text)));
}

int SubString::compare(String const &text) const {
    int diff = std::strncmp(chars(), text.chars(), static_cast<size_t>(length_));
    return finishCompare(diff, length_, text.length());
}

int SubString::compare(SubString const &other) const {
    int n = length_ < other.length_ ? length_ : other.length_;
    int diff = std::strncmp(chars(), other.chars(), static_cast<size_t>(n));
    return finishCompare(diff, length_, other.length_);
}

int SubString::collate(char const *text) const {
    if (!text)
        text = "";
    int diff = collateN(chars(), text, static_cast<unsigned int>(length_));
    return finishCompare(diff, length_, int64_t(std::strlen(text)));
}

int SubString::collate(String const &text) const {
    int diff = collateN(chars(), text.chars(), static_cast<unsigned int>(length_));
    return finishCompare(diff, length_, text.length());
}

int SubString::collate(SubString const &other) const {
    int n = length_ < other.length_ ? length_ : other.length_;
    int diff = collateN(chars(), other.chars(), static_cast<unsigned int>(n));
    return finishCompare(diff, length_, other.length_);
}

int collateN(char const *a, char const *b, unsigned int n) {
    // strcoll wants whole texts; each side is cut to n bytes (or its NUL).
    size_t la = strnlen(a, n);
    size_t lb = strnlen(b, n);
    char small[2][256];
    char *ca = la < sizeof small[0] ? small[0] : static_cast<char *>(checkedMalloc(checkedSize(la + 1)));
    char *cb = lb < sizeof small[1] ? small[1] : static_cast<char *>(checkedMalloc(checkedSize(lb + 1)));
    std::memcpy(ca, a, la);
    ca[la] = '\0';
    std::memcpy(cb, b, lb);
    cb[lb] = '\0';
    int diff = std::strcoll(ca, cb);
    if (ca != small[0])
        std::free(ca);
    if (cb != small[1])
        std::free(cb);
    return diff;
}

SubString &SubString::operator=(String const &text) {
    String &viewed = target();
    StringBuffer *source = text.buffer_;  // may be the viewed String's own
    viewed.makeUnique();
    viewed.buffer_->replace(Range(start_, length_), source->chars(), source->length());
    return *this;
}

SubString &SubString::operator=(char const *text) {
    String &viewed = target();
    if (!text)
        text = "";
    unsigned int n = static_cast<unsigned int>(std::strlen(text));
    viewed.makeUnique();
    viewed.buffer_->replace(Range(start_, length_), text, n);
    return *this;
}

SubString &SubString::operator=(SubString const &other) {
    // The other view may look into the same String.
    String text(other);
    return *this = text;
}

void SubString::debugPrint(std::ostream &os) const {
    os << *this << '[' << *string_ << '(' << start_ << ':' << length_ << ")]";
}

// ---------------------------------------------------------------------------
// Comparison

bool operator==(String const &a, String const &b) {
    return a.sharesBufferWith(b) || std::strcmp(a.chars(), b.chars()) == 0;
}
bool operator==(String const &a, char const *b) { return std::strcmp(a.chars(), b ? b : "") == 0; }
bool operator==(char const *a, String const &b) { return b == a; }
bool operator!=(String const &a, String const &b) { return !(a == b); }
bool operator!=(String const &a, char const *b) { return !(a == b); }
bool operator!=(char const *a, String const &b) { return !(b == a); }
bool operator<(String const &a, String const &b) { return std::strcmp(a.chars(), b.chars()) < 0; }
bool operator<(String const &a, char const *b) { return std::strcmp(a.chars(), b ? b : "") < 0; }
bool operator<(char const *a, String const &b) { return std::strcmp(a ? a : "", b.chars()) < 0; }
bool operator>(String const &a, String const &b) { return b < a; }
bool operator<=(String const &a, String const &b) { return !(b < a); }
bool operator>=(String const &a, String const &b) { return !(a < b); }

bool operator==(SubString const &a, char const *b) { return a.compare(b) == 0; }
bool operator==(SubString const &a, String const &b) { return a.compare(b) == 0; }
bool operator==(SubString const &a, SubString const &b) { return a.compare(b) == 0; }
bool operator!=(SubString const &a, char const *b) { return a.compare(b) != 0; }
bool operator!=(SubString const &a, String const &b) { return a.compare(b) != 0; }
bool operator!=(SubString const &a, SubString const &b) { return a.compare(b) != 0; }

// ---------------------------------------------------------------------------
// Concatenation

namespace {

// Built in place, without a scratch copy; the text ends at the first NUL of
// either part, as String(char const *) of the joined bytes would.
String join(char const *a, unsigned int na, char const *b, unsigned int nb) {
    unsigned int la = static_cast<unsigned int>(strnlen(a, na));
    unsigned int lb = la < na ? 0 : static_cast<unsigned int>(strnlen(b, nb));
    if (la + lb == 0)
        return String();
    String result('\0', checkedSize(uint64_t(la) + lb));
    char *chars = result.uniqueChars();
    std::memcpy(chars, a, la);
    std::memcpy(chars + la, b, lb);
    return result;
}

unsigned int lengthOf(char const *text) {
    return text ? checkedSize(std::strlen(text)) : 0;
}

unsigned int lengthOf(SubString const &view) {
    return static_cast<unsigned int>(view.length());
}

}  // namespace

String operator+(String const &a, String const &b) { return join(a, a.length(), b, b.length()); }
String operator+(String const &a, SubString const &b) { return join(a, a.length(), b.chars(), lengthOf(b)); }
String operator+(String const &a, char const *b) { return join(a, a.length(), b ? b : "", lengthOf(b)); }
String operator+(String const &a, char b) { return join(a, a.length(), &b, 1); }
String operator+(char const *a, String const &b) { return join(a ? a : "", lengthOf(a), b, b.length()); }
String operator+(char a, String const &b) { return join(&a, 1, b, b.length()); }
String operator+(SubString const &a, SubString const &b) {
    return join(a.chars(), lengthOf(a), b.chars(), lengthOf(b));
}
String operator+(SubString const &a, String const &b) { return join(a.chars(), lengthOf(a), b, b.length()); }
String operator+(SubString const &a, char const *b) {
    return join(a.chars(), lengthOf(a), b ? b : "", lengthOf(b));
}
String operator+(SubString const &a, char b) { return join(a.chars(), lengthOf(a), &b, 1); }
String operator+(char const *a, SubString const &b) {
    return join(a ? a : "", lengthOf(a), b.chars(), lengthOf(b));
}
String operator+(char a, SubString const &b) { return join(&a, 1, b.chars(), lengthOf(b)); }

// ---------------------------------------------------------------------------
// Streams

std::ostream &operator<<(std::ostream &os, String const &text) {
    // As a plain text: the stream's prefix, width and fill apply.
    return os << text.chars();
}

std::ostream &operator<<(std::ostream &os, SubString const &view) {
    return os.write(view.chars(), view.length());
}

namespace {

constexpr int LINE_PIECE = 512;

// Up to LINE_PIECE characters, stopping before a newline. Like get(), an
// end of file before any character fails the stream; unlike it, an empty
// line does not.
int readPiece(std::istream &is, char *piece) {
    int n = 0;
    while (n < LINE_PIECE) {
        int c = is.peek();
        if (c == std::char_traits<char>::eof()) {
            if (n == 0)
                is.setstate(std::ios::failbit);
            break;
        }
        if (c == '\n')
            break;
        piece[n++] = static_cast<char>(is.get());
    }
    piece[n] = '\0';
    return n;
}

}  // namespace

std::istream &operator>>(std::istream &is, String &text) {
    std::istream::sentry prefix(is, true);
    if (!prefix || is.eof())
        return is;
    int c = is.get();
    if (c != '\n' && c != std::char_traits<char>::eof())
        is.unget();
    char piece[LINE_PIECE + 1];
    int n = readPiece(is, piece);
    if (is.fail() || is.bad())
        return is;
    text = piece;
    while (is.good() && n == LINE_PIECE) {
        n = readPiece(is, piece);
        if (n > 0)
            text += piece;
    }
    if (is.fail() && !is.bad() && is.eof())
        is.clear(std::ios::eofbit);  // the line was read; only the end is left
    return is;
}

int readLine(String &text, FILE *file) {
    text.truncate(0);
    char piece[512];
    for (;;) {
        // A NUL byte in the file would hide the newline after it from
        // strlen and run two lines together. The piece is filled first, so
        // the NUL that fgets writes last is the last one in the piece.
        std::memset(piece, '\n', sizeof piece);
        if (!std::fgets(piece, sizeof piece, file))
            return -1;
        unsigned int n = sizeof piece - 1;
        while (n > 0 && piece[n] != '\0')
            --n;
        char *newline = static_cast<char *>(std::memchr(piece, '\n', n));
        if (newline) {
            // fgets stops at the first newline, which is also the last.
            *newline = '\0';
            text += piece;
            return 0;
        }
        text += piece;
    }
}

// ---------------------------------------------------------------------------
// White space

String removeSpaces(String const &text, int maxLength) {
    unsigned int len = text.length();
    unsigned int limit = len;
    if (maxLength != -1 && maxLength >= 0 && static_cast<unsigned int>(maxLength) < limit)
        limit = static_cast<unsigned int>(maxLength);
    char const *chars = text.chars();
    char *copy = static_cast<char *>(checkedMalloc(checkedSize(uint64_t(limit) + 1)));
    unsigned int out = 0;
    unsigned int in = 0;
    bool skipped = false;
    for (; in < len && out < limit; ++in) {
        if (localeIsSpace(static_cast<unsigned char>(chars[in])))
            skipped = true;
        else
            copy[out++] = chars[in];
    }
    if (!skipped && in == len) {
        std::free(copy);
        return text;
    }
    copy[out] = '\0';
    String result(copy);
    std::free(copy);
    return result;
}

void countSpaces(String const &text, int &leading, int &trailing) {
    int len = static_cast<int>(text.length());
    char const *chars = text.chars();
    leading = 0;
    while (leading < len && localeIsSpace(static_cast<unsigned char>(chars[leading])))
        ++leading;
    trailing = 0;
    if (leading == len)
        return;
    while (trailing < len && localeIsSpace(static_cast<unsigned char>(chars[len - 1 - trailing])))
        ++trailing;
}

String strip(String const &text, int stripLeading, int stripTrailing) {
    int leading = 0;
    int trailing = 0;
    countSpaces(text, leading, trailing);
    if (!stripLeading)
        leading = 0;
    if (!stripTrailing)
        trailing = 0;
    if (leading == 0 && trailing == 0)
        return text;
    return String(text(Range(leading, static_cast<int>(text.length()) - leading - trailing)));
}

String replaceChars(String const &text, String const &set, char with) {
    String result(text);
    unsigned int len = text.length();
    for (unsigned int i = 0; i < len; ++i) {
        char c = text.chars()[i];
        if (c != '\0' && std::strchr(set.chars(), c)) {
            if (result.sharesBufferWith(text))
                result.makeUnique();
            result.uniqueChars()[i] = with;
        }
    }
    return result;
}
