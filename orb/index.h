#pragma once

#include "base/skiplist.h"

#include <cassert>

class String;

// Indexes over one set of objects, each ordered by a key of its own, joined
// in a ring so that a value entered or taken out through one of them
// enters or leaves all of them. An index never owns its values; whoever
// made them destroys them after taking them out.
template <class T>
class IndexOn {
public:
    // A ring of one.
    IndexOn() : previous_(this), next_(this) {}
    // Leaves the ring; the others keep their values.
    virtual ~IndexOn() { unlink(); }
    IndexOn(IndexOn const &) = delete;
    IndexOn &operator=(IndexOn const &) = delete;

    // Enters every value of this index, in key order, with insertAll into
    // the other index; the first non-zero answer stops it and is returned.
    // The other index must not be in this one's ring.
    virtual int copyInto(IndexOn<T> &other) = 0;
    // This index only: 0 entered, 1 the key exists and duplicates are
    // refused, -1 no memory.
    virtual int insert(T *value) = 0;
    // This index only: the value, or null when it does not hold it.
    virtual T *remove(T *value) = 0;

    // 0 when the value entered every index of the ring; otherwise the
    // first failing index's answer, with the value taken out again from
    // the indexes that had taken it.
    int insertAll(T *value);
    // The value when it left every index of the ring; null when one of
    // them did not hold it, with the value put back into those it had
    // already left.
    T *removeAll(T *value);
    // Leaves the ring, keeping its values; the others close up behind it.
    void unlink();

    bool alone() const { return next_ == this; }
    IndexOn<T> *nextInRing() const { return next_; }

protected:
    // Puts this index, alone, into the other's ring right after it.
    void spliceAfter(IndexOn<T> &other);

private:
    // Where the walk through the ring now under way began: one marker per
    // operation and element type, null between walks.
    static IndexOn<T> *&insertStart()
    {
        static IndexOn<T> *start = nullptr;
        return start;
    }
    static IndexOn<T> *&removeStart()
    {
        static IndexOn<T> *start = nullptr;
        return start;
    }

    IndexOn<T> *previous_;  // borrowed, this index when alone
    IndexOn<T> *next_;      // borrowed, this index when alone
};

// A node of an index: one borrowed value, whose key the index reads from
// the value itself.
template <class T>
class IndexNode : public SkipNode {
public:
    explicit IndexNode(T *value) : value_(value) {}

    // Non-zero when the node holds that very value, not an equal one.
    virtual int matches(T *value) const { return value == value_; }
    int hasValue(void *value) const override { return matches(static_cast<T *>(value)); }
    void *value() const override { return value_; }
    T *held() const { return value_; }

private:
    T *value_;  // borrowed
};

// The question find() puts to the values it walks.
template <class T>
class IndexProbe {
public:
    virtual ~IndexProbe() {}
    // Non-zero to accept the value and end the walk.
    virtual int accepts(T *value) = 0;
};

// The order of an index's keys: below 0, 0 or above 0 as a is less than,
// equal to or greater than b. Keys with operator< use it.
template <class K>
struct IndexKeyOrder {
    static int compare(K const &a, K const &b) { return a < b ? -1 : b < a ? 1 : 0; }
};

// Texts are equal when they share a buffer or hold the same bytes; other
// texts go by the locale's collation, and where that calls two different
// texts equal (or stops at an embedded NUL) their bytes decide, so that two
// different texts are never one key.
template <>
struct IndexKeyOrder<String> {
    static int compare(String const &a, String const &b);
};

// A skip-list index: the values in the order of the keys that keyOf reads
// from them, ascending with mode 1 and descending otherwise. A value's key
// must not change while it is held.
template <class T, class K>
class Index : public IndexOn<T>, public GSkipList {
public:
    typedef K const *(*KeyOf)(T const *value);

    Index(KeyOf keyOf, int allowDuplicates, int mode)
        : GSkipList(allowDuplicates, mode), keyOf_(keyOf)
    {
    }
    // The same, then linked to the other index (see link); when that
    // fails the new index is alone and empty.
    Index(KeyOf keyOf, int allowDuplicates, int mode, IndexOn<T> &other)
        : Index(keyOf, allowDuplicates, mode)
    {
        link(other);
    }
    ~Index() override { clear(); }

    int copyInto(IndexOn<T> &other) override;
    int insert(T *value) override;
    T *remove(T *value) override;

    SkipNode *makeNode(void const *key, void *value, unsigned short levels) override;
    int compare(SkipNode *node, void const *key, int mode) const override;

    // The first value of the key in this index, or null.
    T *lookup(K const &key);
    // The value of the key taken out of the whole ring; null when this
    // index has none, or when another index of the ring did not hold it.
    T *removeKey(K const &key);
    // True when the probe accepts a value, walking the values in key order
    // from the first, or from the first whose key is not less than key.
    bool find(IndexProbe<T> &probe);
    bool find(IndexProbe<T> &probe, K const &key);
    // Joins the other index's ring, right after it, holding the same
    // values: it leaves its own ring first and drops the values it held
    // (it never owned them). 0 when linked; otherwise the answer of the
    // value that could not enter (1: a duplicate key refused here, -1: no
    // memory), and this index is left alone and empty, so that a ring
    // never holds an index that lacks some of its values.
    int link(IndexOn<T> &other);

private:
    KeyOf keyOf_;
};

// Walks an index in key order. The next node is read ahead, so taking the
// current value out of the index (or the ring) is safe; taking any other
// value out while walking is not.
template <class T, class K>
class IndexIter {
public:
    // On the first value.
    explicit IndexIter(Index<T, K> &index) : index_(&index) { standOn(index.first()); }
    // On the first value whose key is not less than the key.
    IndexIter(Index<T, K> &index, K const &key) : index_(&index)
    {
        SkipNode *found = nullptr;
        index.search(&key, found, nullptr);
        standOn(found);
    }

    // The value stood on, null past the end.
    T *current() const { return current_; }
    // Moves on and answers the new current value.
    T *next()
    {
        standOn(next_);
        return current_;
    }
    Index<T, K> &index() const { return *index_; }

private:
    void standOn(SkipNode *node)
    {
        current_ = node ? static_cast<IndexNode<T> *>(node)->held() : nullptr;
        next_ = node ? node->next() : nullptr;
    }

    T *current_;
    SkipNode *next_;
    Index<T, K> *index_;  // borrowed
};

// ---- IndexOn

template <class T>
int IndexOn<T>::insertAll(T *value)
{
    IndexOn<T> *&start = insertStart();
    bool began = start == nullptr;
    if (began)
        start = this;
    int answer = insert(value);
    if (answer == 0 && next_ != start) {
        answer = next_->insertAll(value);
        if (answer != 0)
            remove(value);
    }
    if (began)
        start = nullptr;
    return answer;
}

template <class T>
T *IndexOn<T>::removeAll(T *value)
{
    IndexOn<T> *&start = removeStart();
    bool began = start == nullptr;
    if (began)
        start = this;
    T *answer = remove(value);
    if (answer != nullptr && next_ != start && next_->removeAll(value) == nullptr) {
        insert(value);
        answer = nullptr;
    }
    if (began)
        start = nullptr;
    return answer;
}

template <class T>
void IndexOn<T>::unlink()
{
    previous_->next_ = next_;
    next_->previous_ = previous_;
    previous_ = next_ = this;
}

template <class T>
void IndexOn<T>::spliceAfter(IndexOn<T> &other)
{
    assert(alone());
    previous_ = &other;
    next_ = other.next_;
    other.next_->previous_ = this;
    other.next_ = this;
}

// ---- Index

template <class T, class K>
int Index<T, K>::copyInto(IndexOn<T> &other)
{
    for (IndexIter<T, K> it(*this); it.current() != nullptr; it.next()) {
        int answer = other.insertAll(it.current());
        if (answer != 0)
            return answer;
    }
    return 0;
}

template <class T, class K>
int Index<T, K>::insert(T *value)
{
    assert(value != nullptr);
    return GSkipList::insert(keyOf_(value), value);
}

template <class T, class K>
T *Index<T, K>::remove(T *value)
{
    // A null value would make the skip list take the key's first node.
    if (value == nullptr)
        return nullptr;
    return static_cast<T *>(GSkipList::remove(keyOf_(value), value));
}

template <class T, class K>
SkipNode *Index<T, K>::makeNode(void const *, void *value, unsigned short levels)
{
    return new (levels) IndexNode<T>(static_cast<T *>(value));
}

template <class T, class K>
int Index<T, K>::compare(SkipNode *node, void const *key, int mode) const
{
    K const *held = keyOf_(static_cast<IndexNode<T> *>(node)->held());
    int order = IndexKeyOrder<K>::compare(*held, *static_cast<K const *>(key));
    return mode == 1 ? order : -order;
}

template <class T, class K>
T *Index<T, K>::lookup(K const &key)
{
    SkipNode *found = nullptr;
    if (!search(&key, found, nullptr))
        return nullptr;
    return static_cast<IndexNode<T> *>(found)->held();
}

template <class T, class K>
T *Index<T, K>::removeKey(K const &key)
{
    if (this->alone())
        return static_cast<T *>(GSkipList::remove(&key, nullptr));
    T *value = lookup(key);
    return value != nullptr ? this->removeAll(value) : nullptr;
}

template <class T, class K>
bool Index<T, K>::find(IndexProbe<T> &probe)
{
    for (IndexIter<T, K> it(*this); it.current() != nullptr; it.next())
        if (probe.accepts(it.current()))
            return true;
    return false;
}

template <class T, class K>
bool Index<T, K>::find(IndexProbe<T> &probe, K const &key)
{
    for (IndexIter<T, K> it(*this, key); it.current() != nullptr; it.next())
        if (probe.accepts(it.current()))
            return true;
    return false;
}

template <class T, class K>
int Index<T, K>::link(IndexOn<T> &other)
{
    if (&other == this)
        return 0;
    this->unlink();
    clear();
    // Alone now, so only this index receives the values.
    int answer = other.copyInto(*this);
    if (answer != 0) {
        clear();
        return answer;
    }
    this->spliceAfter(other);
    return 0;
}
