/*
 * Pins down the behaviour of an open-addressing hash table and of the dictionaries, value sets,
 * pointer sets and iterators that go with it. The table leaves hashing, comparing, copying and
 * releasing to virtual functions, so small derived tables here supply them and count or log the
 * calls. Work on a key takes two steps: findSlot gives the slot that holds it, or the empty one
 * where its probe ended, and at, insertAt or removeAt then acts on that slot before anything else
 * changes the table. Mode numbers passed along decide whether pointers are stored or copied, and
 * what a removal deletes.
 */
#include "base/hashtab.h"

#include "base/string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// Has to stay standard-layout with key in front: keyOf hands out the element's own address, and
// hash and equal read an int there. A virtual function would put something else at that address.
struct Item {
    int key;  // first: the element is its own key
};

uint32_t identity(int key) { return static_cast<uint32_t>(key); }
// Five home slots at most: long clusters that wrap around slot 0.
uint32_t fewHomes(int key) { return static_cast<uint32_t>(key % 5); }

// A table of Items with a chosen hash; it logs each release with its mode.
class ItemTable : public HashTable {
public:
    explicit ItemTable(int size, uint32_t (*fn)(int) = identity) : HashTable(size), fn_(fn) {}
    // The elements are copied in this body, not by the base constructor, because a virtual call
    // made there would not reach this class's copyElement. Without this step both tables would own
    // the same Items and delete them twice.
    ItemTable(ItemTable const &other) : HashTable(other), fn_(other.fn_) { copyElements(1); }
    // Must be done here: once the base destructor runs, destroyElement no longer dispatches to
    // this class.
    ~ItemTable() override { clear(1); }

    uint32_t hash(void const *key) const override { return fn_(*static_cast<int const *>(key)); }
    void const *keyOf(void *element) const override { return element; }
    int equal(void const *a, void const *b) const override
    {
        ++compares;
        return *static_cast<int const *>(a) == *static_cast<int const *>(b);
    }
    void *copyElement(void *element, int) override { return new Item(*static_cast<Item *>(element)); }
    void destroyElement(void *element, int mode) override
    {
        log += std::to_string(static_cast<Item *>(element)->key) + ":" + std::to_string(mode) + " ";
        delete static_cast<Item *>(element);
    }

    // An absent key leads findSlot to an empty slot, where at gives null. The same lookup serves
    // put and drop, with opposite preconditions: put needs the key absent, so that the slot is
    // free, and drop needs it present.
    Item *find(int key) const { return static_cast<Item *>(at(findSlot(&key))); }
    void put(int key) { insertAt(findSlot(&key), new Item{key}); }
    void drop(int key) { removeAt(findSlot(&key), 1); }

    // One "key:mode " entry per released element, so releasing key 5 with mode 2 appends "5:2 ".
    std::string log;
    // Every key comparison: the work of the probes.
    mutable unsigned long compares = 0;

private:
    uint32_t (*fn_)(int);
};

// Every element is reached from its home slot without crossing an empty
// slot, and the count is right.
void expectWhole(ItemTable const &table)
{
    uint32_t seen = 0;
    for (uint32_t s = 0; s < table.slots(); ++s) {
        Item *item = static_cast<Item *>(table.at(static_cast<int>(s)));
        if (!item)
            continue;
        ++seen;
        // The element serves as its own lookup key. If an empty slot lay between its home and s,
        // the probe would stop there and return that slot instead; a duplicate key met earlier
        // would show up the same way.
        EXPECT_EQ(static_cast<int>(s), table.findSlot(item)) << "key " << item->key;
    }
    EXPECT_EQ(table.count(), seen);
}

// Keys in 0.. whose home slot in `table` is `slot`.
int keyWithHome(ItemTable const &table, uint32_t slot, int after = -1)
{
    // Only fits tables that hash with identity, and the answer holds only for the table's present
    // size, since growth changes slotOf. Passing the previous result as `after` yields a different
    // key with the same home.
    for (int k = after + 1;; ++k)
        if (table.slotOf(identity(k)) == slot)
            return k;
}

// Reports its destruction to a counter outside the object, so a test can still read the count
// after the object is gone. The counter must outlive every instance.
struct Tracked {
    explicit Tracked(int *deaths) : deaths(deaths) {}
    virtual ~Tracked() { ++*deaths; }
    int *deaths;
};

}  // namespace

TEST(HashTable, SizeIsTwiceThePowerOfTwoNotBelowRequest)
{
    // A request is rounded up to a power of two and doubled: 5 becomes 8, hence 16 slots. Zero and
    // negative requests get 4 slots, more than a request of 1 does.
    struct { int request; uint32_t slots; } cases[] = {
        {0, 4}, {1, 2}, {2, 4}, {3, 8}, {4, 8}, {5, 16}, {8, 16}, {9, 32}, {-3, 4}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.request);
        ItemTable table(c.request);
        EXPECT_EQ(c.slots, table.slots());
        EXPECT_EQ(0u, table.count());
    }
}

TEST(HashTable, GrowsWhenMoreThanHalfFull)
{
    ItemTable one(1);
    one.put(10);
    EXPECT_EQ(2u, one.slots());
    // One element in 2 slots is exactly half and stays; the second makes it more than half, so the
    // table doubles.
    one.put(11);
    EXPECT_EQ(4u, one.slots());

    ItemTable four(2);
    four.put(1);
    four.put(2);
    EXPECT_EQ(4u, four.slots());
    four.put(3);
    EXPECT_EQ(8u, four.slots());
    for (int k = 1; k <= 3; ++k)
        ASSERT_NE(nullptr, four.find(k));
    expectWhole(four);

    four.resize(2);  // not above the count: nothing
    EXPECT_EQ(8u, four.slots());
    // 40 rounds up to 64, which doubled is 128.
    four.resize(40);
    EXPECT_EQ(128u, four.slots());
    expectWhole(four);
}

TEST(HashTable, HomeSlotIsFibonacciHash)
{
    ItemTable table(4);  // 8 slots, 3 bits
    EXPECT_EQ(0u, table.slotOf(0));
    // The product wraps modulo 2^32 and its top 3 bits pick one of 8 slots, hence the shift by 32
    // - 3 = 29. For 1 the top byte is 0x9E, binary 10011110, whose leading 100 means slot 4.
    EXPECT_EQ((1u * 0x9E3779B9u) >> 29, table.slotOf(1));
    EXPECT_EQ((12345u * 0x9E3779B9u) >> 29, table.slotOf(12345));
}

TEST(HashTable, AddLeavesPresentElement)
{
    ItemTable table(2);
    // Mode 0 stores the pointer itself, so this Item belongs to the table and its destructor
    // deletes it. `offered` lives on the stack and must not become an element in that mode.
    Item *first = new Item{7};
    table.add(first, 0);
    Item offered{7};
    EXPECT_EQ(first, table.add(&offered, 0));
    EXPECT_EQ(first, table.add(&offered, 1));
    EXPECT_EQ(1u, table.count());
    EXPECT_EQ(first, table.find(7));
    // An empty log shows that the refused adds released neither the stored element nor the offered
    // one.
    EXPECT_EQ("", table.log);

    Item other{8};
    Item *stored = static_cast<Item *>(table.add(&other, 1));
    EXPECT_NE(&other, stored);  // a copy made by the table
    EXPECT_EQ(stored, table.find(8));
}

TEST(HashTable, RemovalKeepsWrappedClusterFindable)
{
    ItemTable table(4);  // 8 slots
    // The probe walks downwards and goes from slot 0 to slot 7. The keys found are a = 0, b = 5, d
    // = 8 and c = 13, so d, whose home is 7, finds it taken by b, and c passes all three.
    int a = keyWithHome(table, 0);
    int b = keyWithHome(table, 0, a);
    int d = keyWithHome(table, 7);
    int c = keyWithHome(table, 0, b);
    for (int k : {a, b, d, c})
        table.put(k);
    // Four elements are just half of 8 slots, so nothing has grown; at another size the chosen
    // home slots would no longer hold.
    ASSERT_EQ(8u, table.slots());
    // a at 0, b wrapped to 7, d pushed to 6, c to 5.
    EXPECT_EQ(0, table.findSlot(&a));
    EXPECT_EQ(7, table.findSlot(&b));
    EXPECT_EQ(6, table.findSlot(&d));
    EXPECT_EQ(5, table.findSlot(&c));

    // Slot 0 is home to b and c as well. Left empty, it would end their probes at the first step,
    // so removal has to move later elements back into the gap.
    table.drop(a);
    EXPECT_EQ(nullptr, table.find(a));
    for (int k : {b, c, d})
        EXPECT_NE(nullptr, table.find(k)) << k;
    expectWhole(table);
    EXPECT_EQ(0, table.findSlot(&b));

    table.drop(d);
    EXPECT_NE(nullptr, table.find(b));
    EXPECT_NE(nullptr, table.find(c));
    expectWhole(table);
    EXPECT_EQ(2u, table.count());
}

TEST(HashTable, RandomEditsKeepEveryElementFindable)
{
    for (uint32_t (*fn)(int) : {fewHomes, identity}) {
        ItemTable table(2, fn);
        std::set<int> model;
        // The fixed seed restarts the same sequence for both hash functions, so they face
        // identical edits.
        std::srand(7);
        for (int step = 0; step < 3000; ++step) {
            int key = std::rand() % 48;
            // A present key is always dropped; an absent one is looked up a third of the time and
            // otherwise inserted. That keeps the preconditions of put and drop, since put runs
            // only for absent keys and drop only for present ones.
            if (std::rand() % 3 == 0 || model.count(key)) {
                if (model.erase(key))
                    table.drop(key);
                else
                    EXPECT_EQ(nullptr, table.find(key));
            } else {
                model.insert(key);
                table.put(key);
            }
            ASSERT_EQ(model.size(), table.count());
            // Holds after every edit: the table is at most half full, so a probe always has an
            // empty slot to end at.
            ASSERT_LE(2 * table.count(), table.slots());
        }
        for (int k = 0; k < 48; ++k)
            EXPECT_EQ(model.count(k) != 0, table.find(k) != nullptr) << k;
        expectWhole(table);
    }
}

TEST(HashTable, ClearWithAndWithoutRelease)
{
    Item kept[3] = {{1}, {2}, {3}};
    ItemTable table(8);
    for (Item &item : kept)
        table.add(&item, 0);
    // Mode 0 forgets the elements without releasing them. This has to happen before the table
    // dies, as its destructor would call delete on these stack Items.
    table.clear(0);
    EXPECT_EQ(0u, table.count());
    // Clearing also gives up the 16 slots asked for at the start and falls back to 4.
    EXPECT_EQ(4u, table.slots());
    EXPECT_EQ("", table.log);
    EXPECT_EQ(2, kept[1].key);  // still alive, still ours

    table.put(5);
    table.put(6);
    table.clear(2);
    // Searched for rather than compared as a whole, so the test does not depend on the order of
    // release.
    EXPECT_NE(std::string::npos, table.log.find("5:2"));
    EXPECT_NE(std::string::npos, table.log.find("6:2"));
    EXPECT_EQ(0u, table.count());
}

TEST(HashTable, CompareAddAllRemoveAll)
{
    ItemTable a(2), b(2);
    for (int k : {1, 2, 3, 4})
        a.put(k);
    for (int k : {4, 3, 2, 1})
        b.put(k);
    // Both hold the same keys, put in opposite orders; equality must not depend on where
    // collisions placed them.
    EXPECT_EQ(1, a.equals(b));
    EXPECT_EQ(1, a.equals(a));
    b.drop(4);
    EXPECT_EQ(0, a.equals(b));
    // Now both count four elements, but b has 9 where a has 4, so comparing counts is not enough.
    b.put(9);
    EXPECT_EQ(0, a.equals(b));

    // A different hash gives c other home slots than a and b, so slots cannot be carried over from
    // one table to the other.
    ItemTable c(2, fewHomes);
    c.addAll(a, 1);
    c.addAll(b, 1);
    EXPECT_EQ(5u, c.count());
    // Source and target are the same table: each key is already there, so nothing is added while
    // it is walked.
    c.addAll(c, 1);
    EXPECT_EQ(5u, c.count());

    c.removeAll(b, 1);  // 1, 2, 3, 9 go; 4 stays
    EXPECT_EQ(1u, c.count());
    EXPECT_NE(nullptr, c.find(4));
    expectWhole(c);
    // Here the removals empty the very table that supplies the keys. It must still lose every
    // element, and it ends with 4 slots as after clear.
    c.removeAll(c, 1);
    EXPECT_EQ(0u, c.count());
    EXPECT_EQ(4u, c.slots());
}

// A merge walks the larger table in slot order, which is ascending order
// of home slot: into a table that doubled on the way, the keys piled up in
// one run and each probed past all before it.
TEST(HashTable, AddAllOfALargerTableStaysLinear)
{
    const int n = 20000;
    struct { int targetKeys; int firstShared; } cases[] = {
        {0, 0},          // into an empty table
        {n / 2, n / 4},  // half the keys already there
        {n, 0},          // every key there: nothing to add
    };
    ItemTable source(1);
    // 7919 shares no factor with 20000, so the products modulo n visit each key from 0 to n - 1
    // once, in scattered order. put relies on that, as it needs absent keys.
    for (int k = 0; k < n; ++k)
        source.put((k * 7919) % n);
    for (auto &c : cases) {
        SCOPED_TRACE(c.targetKeys);
        ItemTable target(1), alone(1);
        // In the middle case k runs from 5000 to 14999 and is shifted by 10000, giving keys 15000
        // to 24999. Of these, 15000 to 19999 are also in the source, so the merged table holds
        // 25000.
        for (int k = c.firstShared; k < c.firstShared + c.targetKeys; ++k) {
            target.put(k + (c.targetKeys == n ? 0 : n / 2));
            alone.put(k + (c.targetKeys == n ? 0 : n / 2));
        }
        // `alone` receives the same keys one put at a time and so gives the count and size the
        // merge has to match.
        for (int k = 0; k < n; ++k)
            if (!alone.find(k))
                alone.put(k);
        // Drops the comparisons spent on filling the target, so the bound covers the merge alone:
        // 160,000 for 20,000 source keys, where one ever longer run would cost about n * n / 2 =
        // 200,000,000.
        target.compares = 0;
        target.addAll(source, 1);
        EXPECT_LT(target.compares, 8ul * n);
        EXPECT_EQ(alone.count(), target.count());
        EXPECT_EQ(alone.slots(), target.slots());  // the size doubling reaches
        for (int k = 0; k < n; ++k)
            ASSERT_NE(nullptr, target.find(k)) << k;
        expectWhole(target);
    }
}

TEST(HashTable, RemoveAllAcrossWrappedCluster)
{
    // Every key of one home slot: removing them moves the survivors around
    // slot 0, which a single pass in slot order would miss.
    ItemTable table(16, fewHomes), doomed(16, fewHomes);
    for (int k = 0; k < 16; ++k) {
        table.put(k);
        if (k % 2)
            doomed.put(k);
    }
    // Keys 0, 5, 10 and 15 share home slot 0 and lie at 0, 31, 30 and 29 of the 32 slots. Taking
    // out 5 forces 10 up from 30 to 31, behind or ahead of a walk depending on its direction.
    table.removeAll(doomed, 1);
    EXPECT_EQ(8u, table.count());
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(k % 2 == 0, table.find(k) != nullptr) << k;
    expectWhole(table);
}

TEST(HashTable, CopyHasItsOwnElements)
{
    ItemTable table(2);
    table.put(1);
    table.put(2);
    ItemTable copy(table);
    EXPECT_NE(table.find(1), copy.find(1));
    // Deletes the table's own Item; if the copy shared it, the next lookup there would read freed
    // memory.
    table.drop(1);
    EXPECT_NE(nullptr, copy.find(1));
    EXPECT_EQ(1, copy.equals(copy));
}

TEST(HashTableIter, WalksSlotOrderThenStaysAtEnd)
{
    ItemTable empty(2);
    // A new iterator already stands on the first element, or at the end if there is none, so
    // current is valid without calling first.
    HashTableIter none(empty);
    EXPECT_EQ(nullptr, none.current());
    EXPECT_EQ(nullptr, none.next());
    EXPECT_EQ(nullptr, none.first());

    ItemTable table(8);
    for (int k = 0; k < 6; ++k)
        table.put(k * 11);
    HashTableIter iter(table);
    std::string order;
    int seen = 0;
    // Each element doubles as its key, so findSlot tells which slot the iterator is on.
    for (void *e = iter.current(); e; e = iter.next()) {
        ++seen;
        order += std::to_string(table.findSlot(e)) + " ";
    }
    EXPECT_EQ(6, seen);
    std::string want;
    for (uint32_t s = 0; s < table.slots(); ++s)
        if (table.at(static_cast<int>(s)))
            want += std::to_string(s) + " ";
    EXPECT_EQ(want, order);
    EXPECT_EQ(nullptr, iter.next());
    EXPECT_EQ(nullptr, iter.current());
    // first rewinds even from the end. The iterator copied next therefore starts on a real
    // element, and the comparison is not merely null with null.
    EXPECT_NE(nullptr, iter.first());
    HashTableIter again(iter);
    EXPECT_EQ(iter.current(), again.current());
}

TEST(HashFunctions, StandardHashes)
{
    EXPECT_EQ(static_cast<uint32_t>(-2), hashPointer(reinterpret_cast<void const *>(static_cast<intptr_t>(-8))));
    // The results are those of a signed 32-bit division by 4 that rounds towards zero: -7 / 4 is
    // -1, while an arithmetic shift by two would give -2.
    EXPECT_EQ(static_cast<uint32_t>(-1), hashPointer(reinterpret_cast<void const *>(static_cast<intptr_t>(-7))));
    EXPECT_EQ(1u, hashPointer(reinterpret_cast<void const *>(static_cast<uintptr_t>(7))));
    // Only the low 32 bits of a 64-bit pointer count.
    EXPECT_EQ(4u, hashPointer(reinterpret_cast<void const *>(static_cast<uintptr_t>(0x700000010ull))));
    EXPECT_EQ(static_cast<uint32_t>(-5), hashInt(-5));
    EXPECT_EQ(12798u, hashString(String("")));
    EXPECT_EQ(422431u, hashString(String("a")));
}

TEST(Dictionary, PutFindReplaceRemove)
{
    int deaths = 0;
    Tracked *one = new Tracked(&deaths), *two = new Tracked(&deaths);
    {
        // The inner block ends the dictionary's life before the last count of deaths, so that
        // count includes whatever its destructor deletes.
        Dictionary<int, Tracked> dict(hashInt, 2);
        dict.put(1, one);
        dict.put(2, one);
        dict.put(2, two);  // replaces; the old value lives on
        EXPECT_EQ(2u, dict.count());
        EXPECT_EQ(one, dict.find(1));
        EXPECT_EQ(two, dict.find(2));
        EXPECT_EQ(nullptr, dict.find(3));
        EXPECT_EQ(0, deaths);

        // Without a mode, remove hands the value back alive, and the caller still has to delete
        // it. Null means the key was absent.
        EXPECT_EQ(one, dict.remove(1));
        EXPECT_EQ(nullptr, dict.remove(1));
        EXPECT_EQ(0, deaths);
        dict.put(3, new Tracked(&deaths));
        // Mode 2 deletes the value along with the entry, so null comes back instead of a dangling
        // pointer.
        EXPECT_EQ(nullptr, dict.remove(3, 2));  // and its value
        EXPECT_EQ(1, deaths);

        DictIter<int, Tracked> iter(dict);
        EXPECT_EQ(2, *iter.key());
        EXPECT_EQ(two, iter.value());
        EXPECT_EQ(nullptr, iter.next());
    }
    EXPECT_EQ(1, deaths);  // the entries went, the values did not
    delete one;
    delete two;
}

TEST(Dictionary, CopyAndAssignOwnTheirEntries)
{
    int deaths = 0;
    // Declared after the counter and before the dictionaries, so it outlives their entries and can
    // still count its own death. Many entries point to this one stack object, so none of them may
    // be cleared with mode 2.
    Tracked value(&deaths);
    Dictionary<String, Tracked> dict(hashString, 2);
    dict.put(String("alpha"), &value);
    dict.put(String("beta"), &value);
    Dictionary<String, Tracked> copy(dict);
    dict.remove(String("alpha"));
    EXPECT_EQ(&value, copy.find(String("alpha")));

    Dictionary<String, Tracked> other(hashString, 8);
    other.put(String("gamma"), &value);
    other = copy;  // gamma's entry goes (no leak), the copy's come in
    Dictionary<String, Tracked> &same = other;  // assigned to itself
    // Assignment that emptied its target before reading the source would lose both entries here.
    other = same;
    EXPECT_EQ(2u, other.count());
    EXPECT_EQ(nullptr, other.find(String("gamma")));
    EXPECT_EQ(&value, other.find(String("beta")));

    other.clear(1);
    EXPECT_EQ(0u, other.count());
    EXPECT_EQ(0, deaths);  // values go only with mode 2
    Dictionary<int, Tracked> owning(hashInt, 2);
    owning.put(1, new Tracked(&deaths));
    owning.put(2, new Tracked(&deaths));
    owning.clear(2);
    EXPECT_EQ(2, deaths);
}

TEST(ValueDict, HoldsValuesByValue)
{
    ValueDict<String, int> dict(hashString, 2);
    dict.put(String("a"), 1);
    dict.put(String("b"), 2);
    dict.put(String("a"), 3);
    EXPECT_EQ(2u, dict.count());
    ASSERT_NE(nullptr, dict.find(String("a")));
    EXPECT_EQ(3, *dict.find(String("a")));
    EXPECT_EQ(nullptr, dict.find(String("c")));

    ValueDict<String, int> copy(dict);
    *dict.find(String("b")) = 20;
    // find points at the stored value itself, so writing through it changed `dict`; the copy keeps
    // its own 2.
    EXPECT_EQ(2, *copy.find(String("b")));
    EXPECT_EQ(1, dict.remove(String("b")));
    EXPECT_EQ(0, dict.remove(String("b")));

    int sum = 0;
    ValueDictIter<String, int> iter(copy);
    for (ValueAssoc<String, int> *e = iter.current(); e; e = iter.next())
        sum += e->value;
    // The copy still has a = 3 and b = 2, untouched by the edits to `dict`.
    EXPECT_EQ(5, sum);
    copy = dict;
    EXPECT_EQ(1u, copy.count());
}

TEST(ValueSet, KeepsItsOwnCopies)
{
    ValueSet<String> set(hashString, 2);
    String text("x");
    // add answers 1 for a new value and 0 for one already there, judged by content and not by
    // address.
    EXPECT_EQ(1, set.add(text));
    EXPECT_EQ(0, set.add(String("x")));
    EXPECT_EQ(1, set.add(String("y")));
    EXPECT_NE(&text, set.find(text));
    EXPECT_EQ(1, set.contains(String("y")));
    ValueSet<String> copy(set);
    EXPECT_EQ(1, set.remove(String("x")));
    EXPECT_EQ(0, set.contains(text));
    EXPECT_EQ(1, copy.contains(text));
    EXPECT_EQ(1, copy.equals(copy));
    EXPECT_EQ(0, copy.equals(set));
}

namespace {

// Leaves its set as it dies, as the proxies of the object cache do.
struct Member : Tracked {
    Member(int *deaths, IdentSet<Member> *set) : Tracked(deaths), set(set) {}
    ~Member() override
    {
        // Null stands for a member that belongs to no set. This runs before the base destructor
        // counts the death, and calls back into the set even when the set itself is deleting the
        // member.
        if (set)
            set->remove(this);
    }
    IdentSet<Member> *set;
};

}  // namespace

TEST(IdentSet, KeepsPointersByIdentity)
{
    int deaths = 0;
    Member a(&deaths, nullptr), b(&deaths, nullptr);
    {
        IdentSet<Member> set(2);
        EXPECT_EQ(1, set.add(&a));
        EXPECT_EQ(0, set.add(&a));
        EXPECT_EQ(1, set.add(&b));
        EXPECT_EQ(1, set.contains(&a));
        // Copies the pointers, not the members, so both sets contain &a until one of them removes
        // it.
        IdentSet<Member> copy(set);
        EXPECT_EQ(1, set.remove(&a));
        EXPECT_EQ(0, set.remove(&a));
        EXPECT_EQ(0, set.contains(&a));
        EXPECT_EQ(1, copy.contains(&a));
        IdentSetIter<Member> iter(copy);
        int n = 0;
        for (Member *m = iter.current(); m; m = iter.next())
            ++n;
        EXPECT_EQ(2, n);
    }
    EXPECT_EQ(0, deaths);  // destroying a set deletes no member
}

TEST(IdentSet, MembersLeavingAsTheyAreReleased)
{
    int deaths = 0;
    IdentSet<Member> set(2);
    for (int i = 0; i < 12; ++i)
        set.add(new Member(&deaths, &set));
    Member *one = new Member(&deaths, &set);
    set.add(one);
    // Mode 1 deletes the member, whose destructor calls remove on the same set in the middle of
    // removeAt. The element must be out of its slot by then, or the inner call would find it
    // again.
    set.removeAt(set.findSlot(one), 1);
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(12u, set.count());
    // Each of the 12 members left calls remove while clear is under way. With the one released
    // before, that makes 13 deaths, each counted once.
    set.clear(1);
    EXPECT_EQ(13, deaths);
    EXPECT_EQ(0u, set.count());
}

namespace {

// Items that keep their key's hash, as the environment's records keep
// their name's: the table hashes a key only when it is looked up.
struct HashedItem {
    int key;
    // Must equal the table's hash function applied to key, or lookups by key would probe from
    // another home than the one the element was placed from.
    uint32_t hash;
};

class HashedTable : public HashTable {
public:
    explicit HashedTable(uint32_t (*fn)(int)) : HashTable(1), fn_(fn) {}
    ~HashedTable() override { clear(1); }

    uint32_t hash(void const *key) const override
    {
        ++hashes;
        return fn_(*static_cast<int const *>(key));
    }
    void const *keyOf(void *element) const override { return element; }
    int equal(void const *a, void const *b) const override
    {
        ++compares;
        return *static_cast<int const *>(a) == *static_cast<int const *>(b);
    }
    void *copyElement(void *element, int) override { return new HashedItem(*static_cast<HashedItem *>(element)); }
    void destroyElement(void *element, int) override { delete static_cast<HashedItem *>(element); }
    // Lets the table place an element anew without hashing its key again.
    uint32_t elementHash(void *element) const override { return static_cast<HashedItem *>(element)->hash; }
    int matches(void *element, void const *key, uint32_t keyHash) const override
    {
        // The && skips equal when the hashes differ, so compares counts only elements whose hash
        // agrees with the key's.
        return static_cast<HashedItem *>(element)->hash == keyHash && equal(element, key);
    }

    void put(int key)
    {
        // Calls fn_ directly rather than hash, so the counter records only the hashing the table
        // itself asks for.
        uint32_t h = fn_(key);
        insertAt(findSlot(&key, h), new HashedItem{key, h});
    }

    mutable unsigned long hashes = 0;
    mutable unsigned long compares = 0;

private:
    uint32_t (*fn_)(int);
};

}  // namespace

// Growing and closing gaps take the kept hashes, and a probe compares keys
// only where the hashes agree; the slots are those the hashing table gives.
TEST(HashTable, KeptHashesServeGrowthRemovalAndProbes)
{
    // Distinct hashes: a new key is compared with none of the elements its
    // probe passes, a present one with itself only.
    HashedTable distinct(identity);
    for (int k = 0; k < 300; ++k)
        distinct.put(k);
    EXPECT_EQ(0ul, distinct.compares);
    for (int k = 0; k < 300; ++k)
        EXPECT_NE(nullptr, distinct.at(distinct.findSlot(&k)));
    EXPECT_EQ(300ul, distinct.compares);
    // Five homes: long clusters that wrap, placed as the hashing table
    // places them.
    HashedTable kept(fewHomes);
    ItemTable hashing(1, fewHomes);
    for (int k = 0; k < 300; ++k) {
        kept.put(k);
        hashing.put(k);
    }
    EXPECT_EQ(0ul, kept.hashes);
    for (int k = 0; k < 300; k += 3) {
        // Passing the hash in keeps findSlot from computing it; the count then stays at 0 unless
        // closing the gap hashes a key.
        kept.removeAt(kept.findSlot(&k, fewHomes(k)), 1);
        hashing.drop(k);
    }
    EXPECT_EQ(0ul, kept.hashes);
    // The loop below reads both tables by the same slot numbers, which makes sense only at equal
    // size.
    ASSERT_EQ(hashing.slots(), kept.slots());
    for (uint32_t s = 0; s < kept.slots(); ++s) {
        Item *expected = static_cast<Item *>(hashing.at(static_cast<int>(s)));
        HashedItem *item = static_cast<HashedItem *>(kept.at(static_cast<int>(s)));
        ASSERT_EQ(expected == nullptr, item == nullptr) << s;
        if (item) {
            EXPECT_EQ(expected->key, item->key) << s;
        }
    }
    for (int k = 0; k < 300; ++k) {
        int slot = kept.findSlot(&k);
        EXPECT_EQ(k % 3 != 0, kept.at(slot) != nullptr) << k;
    }
    EXPECT_EQ(300ul, kept.hashes);  // one per lookup by key alone
}

// reserve grows at once to the size the doubling would reach, and never
// shrinks.
TEST(HashTable, ReserveMatchesDoubling)
{
    for (int n : {1, 2, 3, 5, 100, 1000}) {
        SCOPED_TRACE(n);
        ItemTable grown(1);
        for (int k = 0; k < n; ++k)
            grown.put(k);
        ItemTable reserved(1);
        reserved.reserve(static_cast<uint64_t>(n));
        // Taken before the first put, so it is the size reserve alone chose. For n = 100 that is
        // 256: 128 slots would be more than half full.
        uint32_t slots = reserved.slots();
        for (int k = 0; k < n; ++k)
            reserved.put(k);
        EXPECT_EQ(grown.slots(), slots);
        EXPECT_EQ(slots, reserved.slots());
        reserved.reserve(1);
        EXPECT_EQ(slots, reserved.slots());
        expectWhole(reserved);
    }
}
