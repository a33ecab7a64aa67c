#include "base/flexarray.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The text alone, written at once: a fault of the lists may strike while
// the message handler itself is being filled or printed, so nothing here
// goes near it.
[[noreturn]] void fatal(char const *text)
{
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void **allocSlots(unsigned int capacity)
{
    void **slots = static_cast<void **>(std::malloc(capacity * sizeof(void *)));
    if (!slots)
        FlexibleArray::allocFailed();
    return slots;
}

}  // namespace

FlexibleArray::FlexibleArray(unsigned int capacity)
    : slots_(nullptr), capacity_(capacity)
{
    if (capacity_) {
        slots_ = allocSlots(capacity_);
        // Not needed by the lists, but no slot ever holds garbage that a
        // copy would carry along.
        std::memset(slots_, 0, capacity_ * sizeof(void *));
    }
}

FlexibleArray::FlexibleArray(FlexibleArray const &other)
    : slots_(nullptr), capacity_(other.capacity_)
{
    if (capacity_) {
        slots_ = allocSlots(capacity_);
        std::memcpy(slots_, other.slots_, capacity_ * sizeof(void *));
    }
}

FlexibleArray &FlexibleArray::operator=(FlexibleArray const &other)
{
    if (this == &other)
        return *this;
    std::free(slots_);
    slots_ = nullptr;
    capacity_ = other.capacity_;
    if (capacity_) {
        slots_ = allocSlots(capacity_);
        std::memcpy(slots_, other.slots_, capacity_ * sizeof(void *));
    }
    return *this;
}

FlexibleArray::~FlexibleArray()
{
    std::free(slots_);
}

void FlexibleArray::fill(void *value)
{
    for (uint32_t i = 0; i < capacity_; ++i)
        slots_[i] = value;
}

void FlexibleArray::resize(unsigned int capacity)
{
    if (capacity == 0) {
        std::free(slots_);
        slots_ = nullptr;
        capacity_ = 0;
        return;
    }
    void **slots = static_cast<void **>(
        std::realloc(slots_, static_cast<size_t>(capacity) * sizeof(void *)));
    if (!slots)
        allocFailed();  // the old storage is still ours, but we end here
    for (uint32_t i = capacity_; i < capacity; ++i)
        slots[i] = nullptr;
    slots_ = slots;
    capacity_ = capacity;
}

void FlexibleArray::allocFailed()
{
    fatal("[ALLOCFAILED] Memory allocation failed for FlexibleArray");
}

void FlexibleArray::indexRange()
{
    fatal("[INDEXRANGE] Index out of range in FlexibleArray");
}
