/*
 * Keeps an ordered list of untyped pointers packed into slots 0 to count_ - 1 of the array it
 * inherits. Insertion asks grow for room, shifts the tail up and fills the gap; removal closes the
 * gap and lowers count_, leaving the storage as large as it was. Growth follows increment_, whose
 * sign selects adding or multiplying. A bad position goes to indexRange before a slot is touched.
 */
#include "base/clist.h"

#include <cstring>

namespace {

// Capacity the growth rule gives after `capacity`; 0 when it cannot grow
// within 32 bits.
uint32_t nextCapacity(uint32_t capacity, int32_t increment)
{
    // Widened to 64 bits before negating and multiplying, so that neither step can overflow.
    // Multiplying leaves a capacity of 0 at 0, which the test below reports as unable to grow.
    uint64_t next = increment > 0
        ? static_cast<uint64_t>(capacity) + static_cast<uint64_t>(increment)
        : static_cast<uint64_t>(capacity) * static_cast<uint64_t>(-static_cast<int64_t>(increment));
    if (next <= capacity || next > UINT32_MAX)
        return 0;
    return static_cast<uint32_t>(next);
}

}  // namespace

// The sign of increment_ carries the rule: growth 3 is stored as 6 and adds six slots, the default
// -1 is stored as -2 and doubles.
CompactList::CompactList(unsigned int capacity, int growth)
    : FlexibleArray(capacity), count_(0),
      increment_(growth > 0 ? 2 * growth : growth < 0 ? growth - 1 : 0)
{
}

int CompactList::grow(unsigned int needed)
{
    if (increment_ == 0 && needed > capacity_)
        allocFailed();
    // Multiplying cannot leave 0, so the first storage is two slots; a need of 9 under doubling
    // then goes 2, 4, 8, 16.
    if (capacity_ == 0)
        resize(2);
    while (needed > capacity_ && slots_) {
        uint32_t next = nextCapacity(capacity_, increment_);
        if (next == 0)
            allocFailed();  // past 32 bits of slots
        resize(next);
    }
    return slots_ != nullptr;
}

void **CompactList::append(void *item)
{
    if (count_ == capacity_ && !grow(count_ + 1))
        return nullptr;
    slots_[count_] = item;
    return &slots_[count_++];
}

void CompactList::insert(int index, void *item)
{
    if (index < 0 || static_cast<uint32_t>(index) > count_)
        indexRange();
    if (static_cast<uint32_t>(index) == count_) {
        append(item);
        return;
    }
    if (count_ == capacity_ && !grow(count_ + 1))
        return;
    // From the top down, so that a pointer is moved on before its slot is overwritten.
    for (uint32_t i = count_; i > static_cast<uint32_t>(index); --i)
        slots_[i] = slots_[i - 1];
    slots_[index] = item;
    ++count_;
}

void CompactList::appendList(CompactList const &other)
{
    uint32_t n = other.count_;  // read before a list appended to itself grows
    if (n == 0)
        return;
    if (count_ + n >= capacity_ && !grow(count_ + n))
        return;
    std::memcpy(slots_ + count_, other.slots_, n * sizeof(void *));
    count_ += n;
}

void CompactList::insertList(int index, CompactList const &other)
{
    if (index < 0 || static_cast<uint32_t>(index) > count_)
        indexRange();
    uint32_t n = other.count_;
    if (n == 0)
        return;
    if (static_cast<uint32_t>(index) == count_) {
        appendList(other);
        return;
    }
    if (!grow(count_ + n))
        return;
    uint32_t at = static_cast<uint32_t>(index);
    for (uint32_t i = count_; i > at; --i)
        slots_[i - 1 + n] = slots_[i - 1];
    // Inserting a, b, c into itself at 1: the shift leaves a, three free slots, b, c; the copies
    // put a, then b, c into the gap, giving a, a, b, c, b, c.
    if (&other == this) {
        // The old items now sit at 0 .. at - 1 and at + n .. count + n - 1;
        // neither part overlaps the gap it is copied into.
        std::memcpy(slots_ + at, slots_, at * sizeof(void *));
        std::memcpy(slots_ + 2 * at, slots_ + at + n, (n - at) * sizeof(void *));
    } else {
        std::memcpy(slots_ + at, other.slots_, n * sizeof(void *));
    }
    count_ += n;
}

void CompactList::removeLast()
{
    if (count_ == 0)
        indexRange();
    --count_;
}

void CompactList::removeAt(int index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= count_)
        indexRange();
    // From the bottom up, the reverse of insert, for the same reason.
    for (uint32_t i = static_cast<uint32_t>(index) + 1; i < count_; ++i)
        slots_[i - 1] = slots_[i];
    --count_;
}

void CompactList::removeRange(int first, int last)
{
    if (first < 0 || last < first || static_cast<uint32_t>(last) >= count_)
        indexRange();
    uint32_t gap = static_cast<uint32_t>(last - first + 1);
    for (uint32_t i = static_cast<uint32_t>(last) + 1; i < count_; ++i)
        slots_[i - gap] = slots_[i];
    count_ -= gap;
}

void CompactList::remove(void *item)
{
    int index = indexOf(item);
    if (index >= 0)
        removeAt(index);
}

void CompactList::reset(unsigned int capacity)
{
    resize(capacity);
    count_ = 0;
}

void *CompactList::at(int index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= count_)
        indexRange();
    return slots_[index];
}

int CompactList::indexOf(void const *item) const
{
    for (uint32_t i = 0; i < count_; ++i)
        if (slots_[i] == item)
            return static_cast<int>(i);
    return -1;
}
