#include "base/hashtab.h"

#include "base/string.h"

#include <cstring>

namespace {

const uint32_t FIBONACCI = 0x9E3779B9u;  // 2^32 divided by the golden ratio
// 2^30 requested elements make 2^31 slots; beyond that the shift of the
// home slot would leave 32 bits.
const int LARGEST_SIZE = 1 << 30;

void **newSlots(uint32_t n)
{
    void **slots = new void *[n];
    std::memset(slots, 0, n * sizeof(void *));
    return slots;
}

}  // namespace

HashTable::HashTable(int size) : count_(0), bits_(0), mask_(0), slots_(nullptr)
{
    slots_ = newSlots(sizeFor(size));
}

HashTable::HashTable(HashTable const &other)
    : count_(other.count_), bits_(other.bits_), mask_(other.mask_), slots_(newSlots(other.mask_ + 1))
{
    std::memcpy(slots_, other.slots_, (mask_ + 1) * sizeof(void *));
}

HashTable &HashTable::operator=(HashTable const &other)
{
    if (this == &other)
        return *this;
    delete[] slots_;
    count_ = other.count_;
    bits_ = other.bits_;
    mask_ = other.mask_;
    slots_ = newSlots(mask_ + 1);
    std::memcpy(slots_, other.slots_, (mask_ + 1) * sizeof(void *));
    return *this;
}

HashTable::~HashTable()
{
    delete[] slots_;
}

uint32_t HashTable::sizeFor(int size)
{
    uint32_t m = size <= 0 ? 2 : size > LARGEST_SIZE ? LARGEST_SIZE : static_cast<uint32_t>(size);
    uint32_t bits = 0;
    while (bits < 32 && (m >> bits) != 0)
        ++bits;
    if ((m & (m - 1)) != 0)
        ++bits;
    bits_ = bits;
    mask_ = (1u << bits) - 1;
    return mask_ + 1;
}

uint32_t HashTable::slotOf(uint32_t hash) const
{
    return ((hash * FIBONACCI) >> (32 - bits_)) & mask_;
}

int HashTable::probe(void **slots, void const *key, uint32_t keyHash) const
{
    uint32_t slot = slotOf(keyHash);
    while (slots[slot]) {
        if (matches(slots[slot], key, keyHash))
            break;
        slot = (slot - 1) & mask_;
    }
    return static_cast<int>(slot);
}

int HashTable::findSlot(void const *key) const
{
    return probe(slots_, key, hash(key));
}

int HashTable::findSlot(void const *key, uint32_t keyHash) const
{
    return probe(slots_, key, keyHash);
}

void HashTable::insertAt(int slot, void *element)
{
    if (!element)
        return;  // a null would read as an empty slot and break the count
    slots_[static_cast<uint32_t>(slot) & mask_] = element;
    ++count_;
    // Doubling goes through rehash, not resize: a table of 2 slots holding
    // 2 elements is not "above its count" for resize and would stay full,
    // and a probe for an absent key would then never end.
    if (count_ > (mask_ + 1) / 2)
        rehash(static_cast<int>(mask_ + 1));
}

void *HashTable::add(void *element, int mode)
{
    int slot = findSlot(keyOf(element));
    if (void *present = slots_[slot])
        return present;
    void *stored = mode != 0 ? copyElement(element, mode) : element;
    insertAt(slot, stored);
    return stored;
}

void HashTable::addAll(HashTable const &other, int mode)
{
    if (&other == this)
        return;  // every key is present already
    reserveFor(other);
    for (uint32_t i = 0; i <= other.mask_; ++i)
        if (other.slots_[i])
            add(other.slots_[i], mode);
}

void HashTable::reserveFor(HashTable const &other)
{
    if (&other == this)
        return;
    uint64_t added = other.count_;
    // Room for every key of the other already: nothing to count.
    if (count_ != 0 && count_ + added > (mask_ + 1) / 2)
        added = newKeys(other);
    reserve(count_ + added);
}

uint32_t HashTable::newKeys(HashTable const &other) const
{
    uint32_t added = 0;
    for (uint32_t i = 0; i <= other.mask_; ++i)
        if (void *e = other.slots_[i])
            if (!slots_[findSlot(keyOf(e), other.elementHash(e))])
                ++added;
    return added;
}

void HashTable::reserve(uint64_t total)
{
    if (total <= (mask_ + 1) / 2)
        return;
    // The same size the doubling in insertAt would reach.
    rehash(total > uint64_t(LARGEST_SIZE) ? LARGEST_SIZE : static_cast<int>(total));
}

void HashTable::removeAt(int slot, int mode)
{
    uint32_t j = static_cast<uint32_t>(slot) & mask_;
    void *element = slots_[j];
    if (!element)
        return;
    slots_[j] = nullptr;
    // Close the gap: every element below it whose home does not lie
    // cyclically between its slot and the gap would become unreachable, so
    // it moves up into the gap, which then opens where it was.
    for (uint32_t i = (j - 1) & mask_; slots_[i]; i = (i - 1) & mask_) {
        uint32_t r = slotOf(elementHash(slots_[i]));
        bool stays = (i <= r && r < j) || (r < j && j < i) || (j < i && i <= r);
        if (stays)
            continue;
        slots_[j] = slots_[i];
        slots_[i] = nullptr;
        j = i;
    }
    --count_;
    // Released only now that the table is whole again: a destructor that
    // looks itself up in the table (or takes itself out) finds nothing.
    if (mode > 0)
        destroyElement(element, mode);
}

void HashTable::removeAll(HashTable const &other, int mode)
{
    if (&other == this) {
        clear(mode);
        return;
    }
    // Removal moves elements between slots, so the doomed ones are noted
    // first and each is found again by its key.
    uint32_t n = 0;
    void **doomed = new void *[count_ ? count_ : 1];
    for (uint32_t i = 0; i <= mask_; ++i)
        if (slots_[i] && other.slots_[other.findSlot(keyOf(slots_[i]))])
            doomed[n++] = slots_[i];
    for (uint32_t k = 0; k < n; ++k)
        removeAt(findSlot(keyOf(doomed[k])), mode);
    delete[] doomed;
}

int HashTable::equals(HashTable const &other) const
{
    if (&other == this)
        return 1;
    if (count_ != other.count_)
        return 0;
    for (uint32_t i = 0; i <= other.mask_; ++i)
        if (other.slots_[i] && !slots_[findSlot(other.keyOf(other.slots_[i]))])
            return 0;
    return 1;
}

void HashTable::clear(int mode)
{
    // The table is emptied before any element is released, for the same
    // reason as in removeAt.
    void **old = slots_;
    uint32_t oldSlots = mask_ + 1;
    slots_ = newSlots(sizeFor(2));
    count_ = 0;
    if (mode > 0)
        for (uint32_t i = 0; i < oldSlots; ++i)
            if (old[i])
                destroyElement(old[i], mode);
    delete[] old;
}

void HashTable::copyElements(int mode)
{
    for (uint32_t i = 0; i <= mask_; ++i)
        if (slots_[i])
            slots_[i] = copyElement(slots_[i], mode);
}

void HashTable::resize(int size)
{
    if (size <= 0 || static_cast<uint32_t>(size) <= count_)
        return;
    rehash(size);
}

void HashTable::rehash(int size)
{
    uint32_t oldSlots = mask_ + 1;
    uint32_t n = sizeFor(size);
    if (n == oldSlots)
        return;
    // The keys are distinct, so each element takes the first empty slot of
    // its probe: no key is compared.
    void **slots = newSlots(n);
    for (uint32_t i = 0; i < oldSlots; ++i)
        if (slots_[i]) {
            uint32_t slot = slotOf(elementHash(slots_[i]));
            while (slots[slot])
                slot = (slot - 1) & mask_;
            slots[slot] = slots_[i];
        }
    delete[] slots_;
    slots_ = slots;
}

HashTableIter::HashTableIter(HashTable const &table) : table_(&table), index_(-1)
{
    first();
}

void *HashTableIter::first()
{
    index_ = -1;
    for (uint32_t i = 0; i <= table_->mask_; ++i)
        if (table_->slots_[i]) {
            index_ = static_cast<int32_t>(i);
            return table_->slots_[i];
        }
    return nullptr;
}

void *HashTableIter::next()
{
    if (index_ < 0)
        return nullptr;
    for (uint32_t i = static_cast<uint32_t>(index_) + 1; i <= table_->mask_; ++i)
        if (table_->slots_[i]) {
            index_ = static_cast<int32_t>(i);
            return table_->slots_[i];
        }
    index_ = -1;
    return nullptr;
}

void *HashTableIter::current() const
{
    if (index_ < 0 || static_cast<uint32_t>(index_) > table_->mask_)
        return nullptr;
    return table_->slots_[index_];
}

int GenericIdentSet::addMember(void *member)
{
    if (!member)
        return 0;
    int slot = findSlot(member);
    if (at(slot))
        return 0;
    insertAt(slot, member);
    return 1;
}

int GenericIdentSet::removeMember(void const *member)
{
    int slot = findSlot(member);
    if (!at(slot))
        return 0;
    removeAt(slot, 0);
    return 1;
}

uint32_t hashInt(int const &value)
{
    return static_cast<uint32_t>(value);
}

uint32_t hashPointer(void const *pointer)
{
    int32_t value = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
    return static_cast<uint32_t>(value / 4);
}

uint32_t hashString(String const &text)
{
    return text.hash();
}
