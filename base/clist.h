#pragma once

#include "base/flexarray.h"

#include <cstdint>
#include <cstdlib>

// An ordered list of untyped pointers in a FlexibleArray. The list never
// copies or deletes what its slots point to; CList<T> adds the deleting
// operations for lists that own their elements.
//
// A bad index is fatal (FlexibleArray::indexRange): it can only come from a
// fault in the calling code.
class CompactList : public FlexibleArray {
public:
    // growth > 0 adds 2 * growth slots at a time, growth < 0 multiplies the
    // capacity by |growth| + 1, growth 0 keeps the capacity fixed. Every list
    // of the system is made empty, without storage, and doubling.
    explicit CompactList(unsigned int capacity = 0, int growth = -1);
    CompactList(CompactList const &other) = default;
    CompactList &operator=(CompactList const &other) = default;
    ~CompactList() = default;

    // Makes room for the given number of slots; 1 when the list has storage
    // afterwards.
    int grow(unsigned int needed);

    // The address of the new slot, or null when the list cannot grow.
    void **append(void *item);
    void insert(int index, void *item);
    void appendList(CompactList const &other);
    // Inserting a list into itself inserts the list as it was before.
    void insertList(int index, CompactList const &other);

    void removeLast();
    void removeAt(int index);
    void removeRange(int first, int last);
    // Removes the first slot holding this address; nothing when absent.
    void remove(void *item);
    void clear() { count_ = 0; }
    void reset(unsigned int capacity);

    unsigned int count() const { return count_; }
    int isEmpty() const { return count_ == 0; }
    // Checked: an index outside 0 .. count - 1 is fatal.
    void *at(int index) const;
    // The index of the first slot holding this address, or -1.
    int indexOf(void const *item) const;

protected:
    uint32_t count_;
    int32_t increment_;
};

// A list of pointers to T. All the work is CompactList's; this front only
// casts, and adds what must know T: deleting elements and sorting.
// Destroying a CList never deletes its elements.
template <class T>
class CList : public CompactList {
public:
    explicit CList(unsigned int capacity = 0, int growth = -1) : CompactList(capacity, growth) {}
    CList(CList const &other) = default;
    CList &operator=(CList const &other) = default;
    ~CList() = default;

    unsigned int count() const { return count_; }
    T *at(int index) const { return static_cast<T *>(CompactList::at(index)); }
    T *operator[](int index) const { return at(index); }
    T *first() const { return at(0); }
    T *last() const { return at(static_cast<int>(count_) - 1); }
    int indexOf(T const *item) const { return CompactList::indexOf(item); }
    int contains(T const *item) const { return CompactList::indexOf(item) >= 0; }

    void **append(T *item) { return CompactList::append(item); }
    void insert(int index, T *item) { CompactList::insert(index, item); }
    void appendList(CList const &other) { CompactList::appendList(other); }
    void insertList(int index, CList const &other) { CompactList::insertList(index, other); }
    void remove(T *item) { CompactList::remove(item); }
    void removeAt(int index) { CompactList::removeAt(index); }
    void removeLast() { CompactList::removeLast(); }
    void removeRange(int first, int last) { CompactList::removeRange(first, last); }

    // Sorts with the C library's quicksort: not stable, and not re-entrant
    // for one T, as the comparator waits in a slot shared by all CList<T>.
    void sort(int (*compare)(T const *, T const *))
    {
        if (count_ < 2)
            return;
        comparator_ = compare;
        std::qsort(slots_, count_, sizeof(void *), &compareSlots);
    }

    // Removes the first occurrence, then deletes the element even when it
    // was not in the list.
    void destroy(T *item)
    {
        if (!item)
            return;
        CompactList::remove(item);
        delete item;
    }
    // An index outside the list does nothing here.
    void destroyAt(int index)
    {
        if (index < 0 || static_cast<uint32_t>(index) >= count_)
            return;
        T *item = static_cast<T *>(slots_[index]);
        CompactList::removeAt(index);
        delete item;
    }
    void destroyLast()
    {
        if (count_ == 0)
            return;
        T *item = static_cast<T *>(slots_[count_ - 1]);
        --count_;
        delete item;
    }
    // The range leaves the list before any element is deleted, so that an
    // element whose destructor takes itself out of the list finds nothing.
    void destroyRange(int first, int last)
    {
        if (first < 0 || last < first || static_cast<uint32_t>(last) >= count_)
            indexRange();
        unsigned int n = static_cast<unsigned int>(last - first + 1);
        void **doomed = static_cast<void **>(std::malloc(n * sizeof(void *)));
        if (!doomed)
            allocFailed();
        for (unsigned int i = 0; i < n; ++i)
            doomed[i] = slots_[first + i];
        CompactList::removeRange(first, last);
        for (unsigned int i = 0; i < n; ++i)
            delete static_cast<T *>(doomed[i]);
        std::free(doomed);
    }
    void destroyAll()
    {
        if (count_)
            destroyRange(0, static_cast<int>(count_) - 1);
    }

private:
    static int compareSlots(void const *a, void const *b)
    {
        return comparator_(static_cast<T const *>(*static_cast<void *const *>(a)),
                           static_cast<T const *>(*static_cast<void *const *>(b)));
    }

    static inline int (*comparator_)(T const *, T const *) = nullptr;
};
