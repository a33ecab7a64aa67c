#pragma once

#include <cstdint>

// A growable array of untyped pointers, the storage under every array list.
// The slots come from the raw allocator so that growing is a realloc, not a
// copy per element. The array knows nothing of which slots are in use; that
// is CompactList's business.
class FlexibleArray {
public:
    // Allocates the given number of slots (no storage for 0).
    explicit FlexibleArray(unsigned int capacity = 0);
    FlexibleArray(FlexibleArray const &other);
    FlexibleArray &operator=(FlexibleArray const &other);
    ~FlexibleArray();

    void fill(void *value);
    // 0 releases the storage; any other capacity keeps the existing slots and
    // sets the new ones to null.
    void resize(unsigned int capacity);

    unsigned int capacity() const { return capacity_; }

    // The two faults of the array lists: each writes its text and a newline
    // to the error stream and aborts the process; messages still pending on
    // the handler are not printed. Misuse of a list is a programming fault
    // that no caller could recover from.
    [[noreturn]] static void allocFailed();
    [[noreturn]] static void indexRange();

protected:
    void **slots_;           // owned; null when there is no storage
    uint32_t capacity_;
};
