#pragma once

#include "orb/stream.h"
#include "base/range.h"

#include <vector>

// Called for an index that no chunk covers when the caller asked not to
// extend: a caller's fault, fatal like every index fault of the lists.
[[noreturn]] void ORB_sequenceIndexError(int index, int length);

// Longest sequence taken from the wire; a larger count is bad data.
const int ORB_MAX_SEQUENCE = 1 << 24;

// The chunked sequence behind every list-valued remote parameter or result.
// Chunks cover consecutive indexes from 0; appending at the end adds a chunk
// as large as the current length, so n appends cost about log2(n)
// allocations, and access continues from the chunk last reached.
template <class T>
class ORB_Sequence {
public:
    // A run of slots for consecutive indexes. A chunk reached through a
    // const sequence gives its elements for reading only.
    class SeqChunk {
    public:
        SeqChunk(int start, int slots)
            : elements_(slots > 0 ? new T[slots] : nullptr), range_(start, slots), next_(nullptr) {}
        ~SeqChunk() { delete[] elements_; }

        T *elements() { return elements_; }
        T const *elements() const { return elements_; }
        // Index of the first element, number of slots.
        Range const &range() const { return range_; }
        SeqChunk *next() { return next_; }
        SeqChunk const *next() const { return next_; }
        int last() const { return range_.start() + range_.length() - 1; }

    private:
        friend class ORB_Sequence;
        SeqChunk(SeqChunk const &) = delete;
        SeqChunk &operator=(SeqChunk const &) = delete;

        T *elements_;  // array new; null when the chunk has no slots
        Range range_;
        SeqChunk *next_;
    };

    // With a non-zero size, one chunk of that many slots at once.
    explicit ORB_Sequence(int size = 0) : first_(nullptr), cursor_(nullptr), length_(0) {
        if (size > 0)
            init(size);
    }
    ORB_Sequence(T const *elements, int n) : first_(nullptr), cursor_(nullptr), length_(0) {
        set(elements, n);
    }
    ORB_Sequence(ORB_Sequence const &other) : first_(nullptr), cursor_(nullptr), length_(0) {
        copyFrom(other);
    }
    ORB_Sequence &operator=(ORB_Sequence const &other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    ~ORB_Sequence() { clear(); }

    int length() const { return length_; }
    SeqChunk *firstChunk() { return first_; }
    SeqChunk const *firstChunk() const { return first_; }

    void set(T const *elements, int n) {
        clear();
        if (n <= 0)
            return;
        init(n);
        for (int i = 0; i < n; ++i)
            first_->elements_[i] = elements[i];
        length_ = n;
    }

    void append(ORB_Sequence const &other) {
        int n = other.length_;  // fixed first: other may be this sequence
        for (int i = 0; i < n; ++i) {
            T value = other.at(i);
            elementAt(length_, 1) = value;
        }
    }

    // Appends one element.
    void add(T const &value) { elementAt(length_, 1) = value; }

    // The element at index; with extend 1 chunks are added as needed and
    // the length grows to cover the index.
    T &elementAt(int index, int extend = 0) {
        if (index < 0)
            ORB_sequenceIndexError(index, length_);
        if (first_ == nullptr) {
            if (!extend)
                ORB_sequenceIndexError(index, length_);
            init(4);
        }
        SeqChunk *last = nullptr;
        SeqChunk *chunk = chunkFor(index, last);
        if (chunk == nullptr) {
            if (!extend)
                ORB_sequenceIndexError(index, length_);
            // As large as the current length, so appends double the space;
            // never too small to hold the index asked for.
            int start = last->range_.start() + last->range_.length();
            int slots = length_;
            if (slots < index - start + 1)
                slots = index - start + 1;
            chunk = new SeqChunk(start, slots);
            last->next_ = chunk;
            cursor_ = chunk;
        }
        if (index >= length_)
            length_ = index + 1;
        return chunk->elements_[index - chunk->range_.start()];
    }
    T &operator[](int index) { return elementAt(index, 0); }
    T const &operator[](int index) const { return at(index); }

    // Reading an element below the length: it never allocates and never
    // changes the length, so an index at or past the length is an index
    // fault even where a chunk has a slot for it.
    T const &at(int index) const {
        if (index < 0 || index >= length_)
            ORB_sequenceIndexError(index, length_);
        SeqChunk *last = nullptr;
        SeqChunk const *chunk = chunkFor(index, last);
        return chunk->elements_[index - chunk->range_.start()];
    }

    void clear() {
        while (first_ != nullptr) {
            SeqChunk *next = first_->next_;
            delete first_;
            first_ = next;
        }
        cursor_ = nullptr;
        length_ = 0;
    }

    // One chunk of n slots from index 0 becomes the first and the cursor.
    void init(int n) {
        first_ = new SeqChunk(0, n);
        cursor_ = first_;
    }

private:
    // The chunk covering index (there is a first chunk), walking on from
    // the cursor when the index lies at or after its start; it becomes the
    // cursor. Null when none covers it, with last the final chunk.
    SeqChunk *chunkFor(int index, SeqChunk *&last) const {
        SeqChunk *chunk = index >= cursor_->range_.start() ? cursor_ : first_;
        last = chunk;
        while (chunk != nullptr && index > chunk->last()) {
            last = chunk;
            chunk = chunk->next_;
        }
        if (chunk != nullptr)
            cursor_ = chunk;
        return chunk;
    }

    void copyFrom(ORB_Sequence const &other) {
        if (other.length_ == 0)
            return;
        init(other.length_);
        int i = 0;
        for (SeqChunk const *c = other.first_; c != nullptr && i < other.length_; c = c->next_)
            for (int k = 0; k < c->range_.length() && i < other.length_; ++k)
                first_->elements_[i++] = c->elements_[k];
        length_ = other.length_;
    }

    SeqChunk *first_;           // owned chunk list
    mutable SeqChunk *cursor_;  // chunk of the last element reached; a reading aid only
    int length_;
};

// An int count n, then n elements in T's stream form.
template <class T>
ORB_ostream &operator<<(ORB_ostream &out, ORB_Sequence<T> const &sequence) {
    if (!out.writable())
        return out;
    int remaining = sequence.length();
    out << remaining;
    for (auto const *c = sequence.firstChunk(); c != nullptr && remaining > 0 && out.good();
         c = c->next())
        for (int k = 0; k < c->range().length() && remaining > 0 && out.good(); ++k, --remaining)
            out << c->elements()[k];
    return out;
}

// A failed read leaves the sequence as it was. The elements are gathered as
// they arrive, so an announced count the peer never sends costs nothing.
template <class T>
ORB_istream &operator>>(ORB_istream &in, ORB_Sequence<T> &sequence) {
    if (!in.readable())
        return in;
    int n = 0;
    in >> n;
    if (!in.good())
        return in;
    if (n < 0 || n > ORB_MAX_SEQUENCE) {
        in.setState(ORB_streamBase::CODING_FAILED);
        return in;
    }
    if (n == 0) {
        sequence.clear();
        return in;
    }
    std::vector<T> items;
    items.reserve(n < 1024 ? n : 1024);
    for (int i = 0; i < n && in.good(); ++i) {
        items.emplace_back();
        in >> items.back();
    }
    if (in.good())
        sequence.set(items.data(), n);
    return in;
}
