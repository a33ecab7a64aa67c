#pragma once

#include <cstdint>

class String;

// An open-addressing table of element pointers: linear probing downwards,
// power-of-two sizes, Fibonacci hashing, at most half full, and deletion
// without tombstones so that probe chains stay short. What an element is
// (its key, hash, equality, copy and release) is left to the derived class,
// so one engine serves every keyed collection of the system.
//
// The tables report nothing: a missing key is a null element or an empty
// slot, and adding a present key is a quiet no-op.
class HashTable {
public:
    explicit HashTable(int size);
    // Copies the slots; the elements stay shared until the derived class
    // calls copyElements(1).
    HashTable(HashTable const &other);
    HashTable &operator=(HashTable const &other);
    // Releases the slot array only.
    virtual ~HashTable();

    virtual uint32_t hash(void const *key) const = 0;
    virtual void const *keyOf(void *element) const = 0;
    virtual int equal(void const *key1, void const *key2) const = 0;
    virtual void *copyElement(void *element, int mode) = 0;
    virtual void destroyElement(void *element, int mode) = 0;

    // Sets the bits and the mask for a requested size and answers the number
    // of slots: twice the smallest power of two not below it (0 counts as 2).
    uint32_t sizeFor(int size);
    uint32_t slotOf(uint32_t hash) const;
    // The slot holding the element with this key, or the empty slot where
    // it belongs.
    int findSlot(void const *key) const;
    // Stores an element in a slot findSlot gave as empty; grows the table
    // when it becomes more than half full.
    void insertAt(int slot, void *element);
    // Stores the element (its copy when the mode is not 0) unless its key is
    // present; answers the element the table holds for that key.
    void *add(void *element, int mode);
    void addAll(HashTable const &other, int mode);
    // With a mode above 0 the element is released through destroyElement,
    // after it has left the table.
    void removeAt(int slot, int mode);
    void removeAll(HashTable const &other, int mode);
    int equals(HashTable const &other) const;
    // With a mode above 0 every element is released; the table goes back to
    // 4 empty slots.
    void clear(int mode);
    void copyElements(int mode);
    void resize(int size);

    uint32_t count() const { return count_; }
    uint32_t slots() const { return mask_ + 1; }
    // The element in a slot, null when it is empty.
    void *at(int slot) const { return slots_[static_cast<uint32_t>(slot) & mask_]; }
    int isEmptySlot(int slot) const { return at(slot) == nullptr; }

private:
    friend class HashTableIter;

    // Moves every element to a slot array sized for `size`.
    void rehash(int size);
    // The slot of this key in `slots` under the current mask.
    int probe(void **slots, void const *key) const;

    uint32_t count_;
    uint32_t bits_;
    uint32_t mask_;
    void **slots_;  // owned, mask_ + 1 element pointers, null when empty
};

// Walks a table in slot order. The table must not change during the walk.
class HashTableIter {
public:
    // Stands on the first element.
    explicit HashTableIter(HashTable const &table);
    HashTableIter(HashTableIter const &other) = default;
    HashTableIter &operator=(HashTableIter const &other) = default;

    void *first();
    // Null at the end, and on every step after it.
    void *next();
    void *current() const;

private:
    HashTable const *table_;  // borrowed
    int32_t index_;           // -1 when standing on nothing
};

// The standard key hashes.
uint32_t hashInt(int const &value);
// The pointer's value read as a signed 32-bit number, divided by 4.
uint32_t hashPointer(void const *pointer);
uint32_t hashString(String const &text);

template <class K, class V>
struct Assoc {
    K key;     // first, so that the element is its own key
    V *value;  // not owned, unless the dictionary is cleared with mode 2
};

// Key to object pointer. Destroying the dictionary deletes its Assoc
// entries and their keys, never the values; clearing or removing with
// mode 2 deletes the values too.
template <class K, class V>
class Dictionary : public HashTable {
public:
    typedef uint32_t (*HashFunction)(K const &);

    Dictionary(HashFunction keyHash, int size) : HashTable(size), keyHash_(keyHash) {}
    Dictionary(Dictionary const &other) : HashTable(other), keyHash_(other.keyHash_) { copyElements(1); }
    Dictionary &operator=(Dictionary const &other)
    {
        if (this != &other) {
            clear(1);  // the entries are ours; the base would only drop the slots
            HashTable::operator=(other);
            keyHash_ = other.keyHash_;
            copyElements(1);
        }
        return *this;
    }
    ~Dictionary() override { clear(1); }

    uint32_t hash(void const *key) const override { return keyHash_(*static_cast<K const *>(key)); }
    void const *keyOf(void *element) const override { return element; }
    int equal(void const *key1, void const *key2) const override
    {
        return *static_cast<K const *>(key1) == *static_cast<K const *>(key2);
    }
    void *copyElement(void *element, int) override
    {
        Assoc<K, V> const *assoc = static_cast<Assoc<K, V> *>(element);
        return new Assoc<K, V>{assoc->key, assoc->value};
    }
    void destroyElement(void *element, int mode) override
    {
        Assoc<K, V> *assoc = static_cast<Assoc<K, V> *>(element);
        if (mode > 1)
            delete assoc->value;
        delete assoc;
    }

    // Enters the key, or points a present key at the new value (the old
    // value is not deleted).
    void put(K const &key, V *value)
    {
        int slot = findSlot(&key);
        if (Assoc<K, V> *assoc = static_cast<Assoc<K, V> *>(at(slot)))
            assoc->value = value;
        else
            insertAt(slot, new Assoc<K, V>{key, value});
    }
    V *find(K const &key) const
    {
        Assoc<K, V> *assoc = findAssoc(key);
        return assoc ? assoc->value : nullptr;
    }
    Assoc<K, V> *findAssoc(K const &key) const { return static_cast<Assoc<K, V> *>(at(findSlot(&key))); }
    int contains(K const &key) const { return findAssoc(key) != nullptr; }
    // Takes the key out; mode 2 also deletes its value. Answers the value
    // that was stored (null with mode 2, or when the key was absent).
    V *remove(K const &key, int mode = 1)
    {
        int slot = findSlot(&key);
        Assoc<K, V> *assoc = static_cast<Assoc<K, V> *>(at(slot));
        if (!assoc)
            return nullptr;
        V *value = mode > 1 ? nullptr : assoc->value;
        removeAt(slot, mode < 1 ? 1 : mode);
        return value;
    }

private:
    HashFunction keyHash_;
};

template <class K, class V>
class DictIter : public HashTableIter {
public:
    explicit DictIter(Dictionary<K, V> const &dict) : HashTableIter(dict) {}

    Assoc<K, V> *first() { return static_cast<Assoc<K, V> *>(HashTableIter::first()); }
    Assoc<K, V> *next() { return static_cast<Assoc<K, V> *>(HashTableIter::next()); }
    Assoc<K, V> *current() const { return static_cast<Assoc<K, V> *>(HashTableIter::current()); }
    K const *key() const { Assoc<K, V> *a = current(); return a ? &a->key : nullptr; }
    V *value() const { Assoc<K, V> *a = current(); return a ? a->value : nullptr; }
};

template <class K, class V>
struct ValueAssoc {
    K key;  // first, so that the element is its own key
    V value;
};

// Key to value; the dictionary owns its entries, whatever the mode.
template <class K, class V>
class ValueDict : public HashTable {
public:
    typedef uint32_t (*HashFunction)(K const &);

    ValueDict(HashFunction keyHash, int size) : HashTable(size), keyHash_(keyHash) {}
    ValueDict(ValueDict const &other) : HashTable(other), keyHash_(other.keyHash_) { copyElements(1); }
    ValueDict &operator=(ValueDict const &other)
    {
        if (this != &other) {
            clear(1);
            HashTable::operator=(other);
            keyHash_ = other.keyHash_;
            copyElements(1);
        }
        return *this;
    }
    ~ValueDict() override { clear(1); }

    uint32_t hash(void const *key) const override { return keyHash_(*static_cast<K const *>(key)); }
    void const *keyOf(void *element) const override { return element; }
    int equal(void const *key1, void const *key2) const override
    {
        return *static_cast<K const *>(key1) == *static_cast<K const *>(key2);
    }
    void *copyElement(void *element, int) override
    {
        ValueAssoc<K, V> const *assoc = static_cast<ValueAssoc<K, V> *>(element);
        return new ValueAssoc<K, V>{assoc->key, assoc->value};
    }
    void destroyElement(void *element, int) override { delete static_cast<ValueAssoc<K, V> *>(element); }

    void put(K const &key, V const &value)
    {
        int slot = findSlot(&key);
        if (ValueAssoc<K, V> *assoc = static_cast<ValueAssoc<K, V> *>(at(slot)))
            assoc->value = value;
        else
            insertAt(slot, new ValueAssoc<K, V>{key, value});
    }
    // The stored value, null when the key is absent.
    V *find(K const &key) const
    {
        ValueAssoc<K, V> *assoc = findAssoc(key);
        return assoc ? &assoc->value : nullptr;
    }
    ValueAssoc<K, V> *findAssoc(K const &key) const { return static_cast<ValueAssoc<K, V> *>(at(findSlot(&key))); }
    int contains(K const &key) const { return findAssoc(key) != nullptr; }
    // 1 when the key was there.
    int remove(K const &key)
    {
        int slot = findSlot(&key);
        if (!at(slot))
            return 0;
        removeAt(slot, 1);
        return 1;
    }

private:
    HashFunction keyHash_;
};

template <class K, class V>
class ValueDictIter : public HashTableIter {
public:
    explicit ValueDictIter(ValueDict<K, V> const &dict) : HashTableIter(dict) {}

    ValueAssoc<K, V> *first() { return static_cast<ValueAssoc<K, V> *>(HashTableIter::first()); }
    ValueAssoc<K, V> *next() { return static_cast<ValueAssoc<K, V> *>(HashTableIter::next()); }
    ValueAssoc<K, V> *current() const { return static_cast<ValueAssoc<K, V> *>(HashTableIter::current()); }
    K const *key() const { ValueAssoc<K, V> *a = current(); return a ? &a->key : nullptr; }
    V *value() const { ValueAssoc<K, V> *a = current(); return a ? &a->value : nullptr; }
};

// A set of values; the set holds its own copies.
template <class T>
class ValueSet : public HashTable {
public:
    typedef uint32_t (*HashFunction)(T const &);

    ValueSet(HashFunction keyHash, int size) : HashTable(size), keyHash_(keyHash) {}
    ValueSet(ValueSet const &other) : HashTable(other), keyHash_(other.keyHash_) { copyElements(1); }
    ValueSet &operator=(ValueSet const &other)
    {
        if (this != &other) {
            clear(1);
            HashTable::operator=(other);
            keyHash_ = other.keyHash_;
            copyElements(1);
        }
        return *this;
    }
    ~ValueSet() override { clear(1); }

    uint32_t hash(void const *key) const override { return keyHash_(*static_cast<T const *>(key)); }
    void const *keyOf(void *element) const override { return element; }
    int equal(void const *key1, void const *key2) const override
    {
        return *static_cast<T const *>(key1) == *static_cast<T const *>(key2);
    }
    void *copyElement(void *element, int) override { return new T(*static_cast<T const *>(element)); }
    void destroyElement(void *element, int) override { delete static_cast<T *>(element); }

    // 1 when the value was new.
    int add(T const &value)
    {
        int slot = findSlot(&value);
        if (at(slot))
            return 0;
        insertAt(slot, new T(value));
        return 1;
    }
    T const *find(T const &value) const { return static_cast<T const *>(at(findSlot(&value))); }
    int contains(T const &value) const { return find(value) != nullptr; }
    int remove(T const &value)
    {
        int slot = findSlot(&value);
        if (!at(slot))
            return 0;
        removeAt(slot, 1);
        return 1;
    }

private:
    HashFunction keyHash_;
};

template <class T>
class ValueSetIter : public HashTableIter {
public:
    explicit ValueSetIter(ValueSet<T> const &set) : HashTableIter(set) {}

    T const *first() { return static_cast<T const *>(HashTableIter::first()); }
    T const *next() { return static_cast<T const *>(HashTableIter::next()); }
    T const *current() const { return static_cast<T const *>(HashTableIter::current()); }
};

// A set of object pointers kept by identity. It copies no member and
// leaves their release to the derived class; it never releases them on
// destruction.
class GenericIdentSet : public HashTable {
public:
    explicit GenericIdentSet(int size) : HashTable(size) {}
    GenericIdentSet(GenericIdentSet const &other) = default;
    GenericIdentSet &operator=(GenericIdentSet const &other) = default;
    ~GenericIdentSet() override = default;

    uint32_t hash(void const *key) const override { return hashPointer(key); }
    void const *keyOf(void *element) const override { return element; }
    int equal(void const *key1, void const *key2) const override { return key1 == key2; }
    void *copyElement(void *element, int) override { return element; }
    void destroyElement(void *element, int mode) override = 0;

    // 1 when the pointer was new.
    int addMember(void *member);
    int removeMember(void const *member);
    int hasMember(void const *member) const { return at(findSlot(member)) != nullptr; }
};

// An identity set of pointers to T. Releasing a member (clear or removal
// with a mode above 0) deletes it through its virtual destructor.
template <class T>
class IdentSet : public GenericIdentSet {
public:
    explicit IdentSet(int size) : GenericIdentSet(size) {}

    void destroyElement(void *element, int) override { delete static_cast<T *>(element); }

    int add(T *member) { return addMember(member); }
    int remove(T const *member) { return removeMember(member); }
    int contains(T const *member) const { return hasMember(member); }
};

template <class T>
class IdentSetIter : public HashTableIter {
public:
    explicit IdentSetIter(IdentSet<T> const &set) : HashTableIter(set) {}

    T *first() { return static_cast<T *>(HashTableIter::first()); }
    T *next() { return static_cast<T *>(HashTableIter::next()); }
    T *current() const { return static_cast<T *>(HashTableIter::current()); }
};
