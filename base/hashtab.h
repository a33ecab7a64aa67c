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
    // The hash of an element's key. A table whose elements keep the hash
    // of their key answers it here, so that growing the table and closing
    // gaps never hash a key again; this one hashes the key.
    virtual uint32_t elementHash(void *element) const { return hash(keyOf(element)); }
    // Whether the element's key equals the key, whose hash is given. A table
    // that keeps hashes compares them first, so that a probe passing other
    // elements compares no keys; this one compares the keys.
    virtual int matches(void *element, void const *key, uint32_t keyHash) const
    {
        (void)keyHash;
        return equal(keyOf(element), key);
    }

    // Sets the bits and the mask for a requested size and answers the number
    // of slots: twice the smallest power of two not below it (0 counts as 2).
    uint32_t sizeFor(int size);
    uint32_t slotOf(uint32_t hash) const;
    // The slot holding the element with this key, or the empty slot where
    // it belongs.
    int findSlot(void const *key) const;
    // The same for a key whose hash the caller has at hand.
    int findSlot(void const *key, uint32_t keyHash) const;
    // Stores an element in a slot findSlot gave as empty; grows the table
    // when it becomes more than half full.
    void insertAt(int slot, void *element);
    // Stores the element (its copy when the mode is not 0) unless its key is
    // present; answers the element the table holds for that key.
    void *add(void *element, int mode);
    // Grows the table once for the other's elements, then adds each.
    void addAll(HashTable const &other, int mode);
    // Grows the table at once to the size it would double to while taking
    // every key of the other table that it lacks. A walk over a larger
    // table in slot order meets the keys in ascending order of home slot;
    // added to a table that is still growing, they pile up in one run and
    // each probes past all those before it.
    void reserveFor(HashTable const &other);
    // The number of the other's keys this table lacks, each looked up with
    // the hash the other keeps for it: what adding the other would add.
    uint32_t newKeys(HashTable const &other) const;
    // Grows the table at once to the size it would double to while taking
    // elements up to the total count.
    void reserve(uint64_t total);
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
    int probe(void **slots, void const *key, uint32_t keyHash) const;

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

// The typed walk over a table whose elements are E.
template <class E>
class TypedTableIter : public HashTableIter {
public:
    explicit TypedTableIter(HashTable const &table) : HashTableIter(table) {}

    E *first() { return static_cast<E *>(HashTableIter::first()); }
    E *next() { return static_cast<E *>(HashTableIter::next()); }
    E *current() const { return static_cast<E *>(HashTableIter::current()); }
};

// What the tables keyed by value share: the element starts with its K, is
// hashed with the function the owner gives and compared with K's equality.
// Copying and clearing the elements stays with each derived table: its
// copyElement and destroyElement are not reached from here while it is
// being made or destroyed.
template <class K>
class KeyedTable : public HashTable {
public:
    typedef uint32_t (*HashFunction)(K const &);

    uint32_t hash(void const *key) const override { return keyHash_(*static_cast<K const *>(key)); }
    void const *keyOf(void *element) const override { return element; }
    int equal(void const *key1, void const *key2) const override
    {
        return *static_cast<K const *>(key1) == *static_cast<K const *>(key2);
    }

protected:
    KeyedTable(HashFunction keyHash, int size) : HashTable(size), keyHash_(keyHash) {}
    KeyedTable(KeyedTable const &other) = default;
    KeyedTable &operator=(KeyedTable const &other)
    {
        if (this != &other) {
            clear(1);  // the elements are ours; the base would only drop the slots
            HashTable::operator=(other);
            keyHash_ = other.keyHash_;
            copyElements(1);
        }
        return *this;
    }
    ~KeyedTable() override = default;

    // 1 when the key was there.
    int removeKey(K const &key)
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
struct Assoc {
    K key;     // first, so that the element is its own key
    V *value;  // not owned, unless the dictionary is cleared with mode 2
};

// Key to object pointer. Destroying the dictionary deletes its Assoc
// entries and their keys, never the values; clearing or removing with
// mode 2 deletes the values too.
template <class K, class V>
class Dictionary : public KeyedTable<K> {
public:
    typedef typename KeyedTable<K>::HashFunction HashFunction;

    Dictionary(HashFunction keyHash, int size) : KeyedTable<K>(keyHash, size) {}
    Dictionary(Dictionary const &other) : KeyedTable<K>(other) { this->copyElements(1); }
    Dictionary &operator=(Dictionary const &other) = default;
    ~Dictionary() override { this->clear(1); }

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
        int slot = this->findSlot(&key);
        if (Assoc<K, V> *assoc = static_cast<Assoc<K, V> *>(this->at(slot)))
            assoc->value = value;
        else
            this->insertAt(slot, new Assoc<K, V>{key, value});
    }
    V *find(K const &key) const
    {
        Assoc<K, V> *assoc = findAssoc(key);
        return assoc ? assoc->value : nullptr;
    }
    Assoc<K, V> *findAssoc(K const &key) const { return static_cast<Assoc<K, V> *>(this->at(this->findSlot(&key))); }
    int contains(K const &key) const { return findAssoc(key) != nullptr; }
    // Takes the key out; mode 2 also deletes its value. Answers the value
    // that was stored (null with mode 2, or when the key was absent).
    V *remove(K const &key, int mode = 1)
    {
        int slot = this->findSlot(&key);
        Assoc<K, V> *assoc = static_cast<Assoc<K, V> *>(this->at(slot));
        if (!assoc)
            return nullptr;
        V *value = mode > 1 ? nullptr : assoc->value;
        this->removeAt(slot, mode < 1 ? 1 : mode);
        return value;
    }
};

template <class K, class V>
class DictIter : public TypedTableIter<Assoc<K, V>> {
public:
    explicit DictIter(Dictionary<K, V> const &dict) : TypedTableIter<Assoc<K, V>>(dict) {}

    K const *key() const { Assoc<K, V> *a = this->current(); return a ? &a->key : nullptr; }
    V *value() const { Assoc<K, V> *a = this->current(); return a ? a->value : nullptr; }
};

template <class K, class V>
struct ValueAssoc {
    K key;  // first, so that the element is its own key
    V value;
};

// Key to value; the dictionary owns its entries, whatever the mode.
template <class K, class V>
class ValueDict : public KeyedTable<K> {
public:
    typedef typename KeyedTable<K>::HashFunction HashFunction;

    ValueDict(HashFunction keyHash, int size) : KeyedTable<K>(keyHash, size) {}
    ValueDict(ValueDict const &other) : KeyedTable<K>(other) { this->copyElements(1); }
    ValueDict &operator=(ValueDict const &other) = default;
    ~ValueDict() override { this->clear(1); }

    void *copyElement(void *element, int) override
    {
        ValueAssoc<K, V> const *assoc = static_cast<ValueAssoc<K, V> *>(element);
        return new ValueAssoc<K, V>{assoc->key, assoc->value};
    }
    void destroyElement(void *element, int) override { delete static_cast<ValueAssoc<K, V> *>(element); }

    void put(K const &key, V const &value)
    {
        int slot = this->findSlot(&key);
        if (ValueAssoc<K, V> *assoc = static_cast<ValueAssoc<K, V> *>(this->at(slot)))
            assoc->value = value;
        else
            this->insertAt(slot, new ValueAssoc<K, V>{key, value});
    }
    // The stored value, null when the key is absent.
    V *find(K const &key) const
    {
        ValueAssoc<K, V> *assoc = findAssoc(key);
        return assoc ? &assoc->value : nullptr;
    }
    ValueAssoc<K, V> *findAssoc(K const &key) const
    {
        return static_cast<ValueAssoc<K, V> *>(this->at(this->findSlot(&key)));
    }
    int contains(K const &key) const { return findAssoc(key) != nullptr; }
    // 1 when the key was there.
    int remove(K const &key) { return this->removeKey(key); }
};

template <class K, class V>
class ValueDictIter : public TypedTableIter<ValueAssoc<K, V>> {
public:
    explicit ValueDictIter(ValueDict<K, V> const &dict) : TypedTableIter<ValueAssoc<K, V>>(dict) {}

    K const *key() const { ValueAssoc<K, V> *a = this->current(); return a ? &a->key : nullptr; }
    V *value() const { ValueAssoc<K, V> *a = this->current(); return a ? &a->value : nullptr; }
};

// A set of values; the set holds its own copies.
template <class T>
class ValueSet : public KeyedTable<T> {
public:
    typedef typename KeyedTable<T>::HashFunction HashFunction;

    ValueSet(HashFunction keyHash, int size) : KeyedTable<T>(keyHash, size) {}
    ValueSet(ValueSet const &other) : KeyedTable<T>(other) { this->copyElements(1); }
    ValueSet &operator=(ValueSet const &other) = default;
    ~ValueSet() override { this->clear(1); }

    void *copyElement(void *element, int) override { return new T(*static_cast<T const *>(element)); }
    void destroyElement(void *element, int) override { delete static_cast<T *>(element); }

    // 1 when the value was new.
    int add(T const &value)
    {
        int slot = this->findSlot(&value);
        if (this->at(slot))
            return 0;
        this->insertAt(slot, new T(value));
        return 1;
    }
    T const *find(T const &value) const { return static_cast<T const *>(this->at(this->findSlot(&value))); }
    int contains(T const &value) const { return find(value) != nullptr; }
    int remove(T const &value) { return this->removeKey(value); }
};

template <class T>
class ValueSetIter : public TypedTableIter<T const> {
public:
    explicit ValueSetIter(ValueSet<T> const &set) : TypedTableIter<T const>(set) {}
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
class IdentSetIter : public TypedTableIter<T> {
public:
    explicit IdentSetIter(IdentSet<T> const &set) : TypedTableIter<T>(set) {}
};
