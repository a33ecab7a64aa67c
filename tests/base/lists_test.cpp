/*
 * Exercises the pointer containers: the slot array, the compact list built on growing storage, the
 * linked list with its iterator, and the typed CList and SList that can also delete their
 * elements. Lists of letters are built by small helpers, edited, and read back as words, so one
 * string comparison checks both content and order. Deletions are followed through a log that dying
 * elements write to. Bad indexes and failed growth end the process, so those cases run as death
 * tests.
 */
#include "base/clist.h"
#include "base/flexarray.h"
#include "base/slist.h"

#include "tests/support/handler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Items are the letters of a static text, so a list reads back as a word.
char const LETTERS[] = "abcdefghijklmnopqrstuvwxyz";
// The same letter gives the same address each time, which is what lets remove, find and indexOf
// match an item by pointer. The cast drops const because the lists take plain pointers; the tests
// read through them and write nothing.
char *item(char c) { return const_cast<char *>(&LETTERS[c - 'a']); }

std::string word(CompactList const &list)
{
    std::string out;
    for (unsigned int i = 0; i < list.count(); ++i)
        out += *static_cast<char *>(list.at(static_cast<int>(i)));
    return out;
}

CompactList listOf(char const *letters)
{
    CompactList list;
    for (char const *p = letters; *p; ++p)
        list.append(item(*p));
    return list;
}

std::string word(SingleLinkedList const &list)
{
    std::string out;
    SingleLinkedListIterator iter(list);
    // A null from next() ends the walk, so this helper suits lists without null items.
    while (void *p = iter.next())
        out += *static_cast<char *>(p);
    return out;
}

SingleLinkedList linkedOf(char const *letters)
{
    SingleLinkedList list;
    for (char const *p = letters; *p; ++p)
        list.append(item(*p));
    return list;
}

// Counts its deletions; an element may take itself out of a list as it dies.
struct Tracked {
    // The log gets one character per deletion, so ids have to stay within 0 to 9 to be readable.
    explicit Tracked(int id, std::string *log = nullptr) : id(id), log(log) {}
    ~Tracked()
    {
        if (log)
            *log += static_cast<char>('0' + id);
        // Calls back into the list while that list may be in the middle of deleting this very
        // element. The deleting operations must therefore cope with a removal that arrives from
        // inside a destructor.
        if (leaveList)
            leaveList->remove(this);
        if (leaveSList)
            leaveSList->remove(this);
    }
    int id;
    std::string *log;
    CList<Tracked> *leaveList = nullptr;
    SList<Tracked> *leaveSList = nullptr;
};

// These are regular expressions for EXPECT_DEATH, so the square brackets of the message are
// escaped.
char const INDEX_FAULT[] = "\\[INDEXRANGE\\] Index out of range in FlexibleArray";
char const ALLOC_FAULT[] = "\\[ALLOCFAILED\\] Memory allocation failed for FlexibleArray";

}  // namespace

TEST(FlexibleArray, ResizeKeepsSlotsAndNullsNewOnes)
{
    // Two filled slots grow to five: the first two keep x and the three new ones are null.
    // Shrinking the original to nothing afterwards must not reach the copy.
    FlexibleArray array(2);
    array.fill(item('x'));
    array.resize(5);
    EXPECT_EQ(5u, array.capacity());
    FlexibleArray copy(array);
    array.resize(0);
    EXPECT_EQ(0u, array.capacity());

    // The copy has its own storage with every slot of the original.
    struct Peek : FlexibleArray {
        // Deriving from the array gives the test access to slots_, which it needs to look at
        // single slots. The constructor makes one more copy, so the null slots are checked after
        // two copies.
        explicit Peek(FlexibleArray const &a) : FlexibleArray(a) {}
        void *slot(int i) const { return slots_[i]; }
    } peek(copy);
    EXPECT_EQ(item('x'), peek.slot(0));
    EXPECT_EQ(item('x'), peek.slot(1));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(nullptr, peek.slot(i));
}

TEST(CompactList, DoublingListGetsStorageOnFirstAppend)
{
    // Capacity 0 with growth -1 allocates nothing up front. The first append makes two slots, and
    // the list then doubles when an append finds it full, so the third, fifth and ninth appends
    // give 4, 8 and 16.
    CompactList list(0, -1);
    EXPECT_EQ(0u, list.capacity());
    unsigned int expected[] = {2, 2, 4, 4, 8, 8, 8, 8, 16};
    for (unsigned int want : expected) {
        ASSERT_NE(nullptr, list.append(item('a')));
        EXPECT_EQ(want, list.capacity()) << "after " << list.count();
    }
}

TEST(CompactList, GrowthArgumentSetsTheRule)
{
    // In these cases a positive growth g adds 2 * g slots, while a negative one multiplies the
    // capacity by 1 - g, so -2 triples it. Both start from the two slots of the first append.
    struct { int growth; unsigned int afterSeven; } cases[] = {
        {3, 8},    // adds 6: 2 -> 8
        {1, 8},    // adds 2: 2 -> 4 -> 6 -> 8
        {-2, 18},  // triples: 2 -> 6 -> 18
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.growth);
        CompactList list(0, c.growth);
        for (int i = 0; i < 7; ++i)
            list.append(item('a'));
        EXPECT_EQ(c.afterSeven, list.capacity());
    }
}

TEST(CompactList, EditsKeepOrder)
{
    CompactList list = listOf("acd");
    list.insert(1, item('b'));
    list.insert(4, item('e'));  // at the count: an append
    list.insert(0, item('z'));
    EXPECT_EQ("zabcde", word(list));
    list.removeAt(0);
    // Both ends are positions and both are included: from "abcde" this takes b at 1 and c at 2,
    // leaving "ade".
    list.removeRange(1, 2);
    EXPECT_EQ("ade", word(list));
    list.remove(item('q'));  // absent: nothing
    list.remove(item('d'));
    list.removeLast();
    EXPECT_EQ("a", word(list));
    EXPECT_EQ(0, list.indexOf(item('a')));
    EXPECT_EQ(-1, list.indexOf(item('e')));
}

TEST(CompactList, ListIntoListKeepsOrder)
{
    struct { char const *into; int at; char const *other; char const *out; } cases[] = {
        {"ad", 1, "bc", "abcd"},
        {"cd", 0, "ab", "abcd"},
        {"ab", 2, "cd", "abcd"},
        {"ab", 1, "", "ab"},
        {"", 0, "ab", "ab"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.out);
        CompactList list = listOf(c.into);
        // The source is a temporary that dies at the end of this statement, so the target must
        // have taken over the pointers by then. The cases cover front, middle and end, and an
        // empty list on either side.
        list.insertList(c.at, listOf(c.other));
        EXPECT_EQ(c.out, word(list));
    }
    CompactList list = listOf("ab");
    // Nine items arrive at once, so the storage has to reach eleven slots, whatever a single
    // growth step would add.
    list.appendList(listOf("cdefghijk"));
    EXPECT_EQ("abcdefghijk", word(list));
}

TEST(CompactList, ListIntoItselfTakesItAsItWas)
{
    // Opening the gap moves slots that are also the source. For position 1 the result has to be a,
    // then the old "abc", then the old tail "bc"; reading the slots after the shift would pick up
    // moved items.
    struct { int at; char const *out; } cases[] = {
        {0, "abcabc"}, {1, "aabcbc"}, {2, "ababcc"}, {3, "abcabc"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.at);
        CompactList list = listOf("abc");
        list.insertList(c.at, list);
        EXPECT_EQ(c.out, word(list));
    }
    CompactList list = listOf("ab");
    list.appendList(list);
    EXPECT_EQ("abab", word(list));
}

TEST(CompactList, CopySharesElementsNotSlots)
{
    CompactList list = listOf("ab");
    CompactList copy(list);
    copy.append(item('c'));
    // Removing from the original leaves the copy at "abc", since the two have separate slots and
    // share just the pointed-to letters.
    list.removeAt(0);
    EXPECT_EQ("b", word(list));
    EXPECT_EQ("abc", word(copy));
    list = copy;
    // Self-assignment has to keep the items, so the old slots may not be given up before they are
    // read.
    list = list;
    EXPECT_EQ("abc", word(list));
    // clear() drops the items but keeps the four slots, whereas reset(0) gives up the storage as
    // well. An append afterwards starts from nothing again.
    list.clear();
    EXPECT_EQ(0u, list.count());
    EXPECT_EQ(4u, list.capacity());
    list.reset(0);
    EXPECT_EQ(0u, list.capacity());
    list.append(item('z'));
    EXPECT_EQ("z", word(list));
}

TEST(CompactListDeathTest, BadIndexEndsTheProcess)
{
    CompactList list = listOf("abc");
    CompactList empty;
    // With three items, position 3 is still a valid place to insert and 4 is the first bad one.
    // For removal and access, 3 is already out of range.
    EXPECT_DEATH(list.insert(4, item('x')), INDEX_FAULT);
    EXPECT_DEATH(list.insert(-1, item('x')), INDEX_FAULT);
    EXPECT_DEATH(list.insertList(4, list), INDEX_FAULT);
    EXPECT_DEATH(list.removeAt(3), INDEX_FAULT);
    // A reversed range is a fault, not an empty one. Each death statement runs in a child process,
    // so the list here keeps its three items from one check to the next.
    EXPECT_DEATH(list.removeRange(2, 1), INDEX_FAULT);
    EXPECT_DEATH(list.removeRange(1, 3), INDEX_FAULT);
    EXPECT_DEATH(list.at(3), INDEX_FAULT);
    EXPECT_DEATH(list.at(-1), INDEX_FAULT);
    EXPECT_DEATH(empty.removeLast(), INDEX_FAULT);
}

// The fault's line is all that is written: messages still pending on the
// handler stay unprinted.
TEST(CompactListDeathTest, FaultWritesItsTextAlone)
{
    HandlerGuard guard;
    guard->raise(ERROR, "raised before the fault");
    CompactList list;
    // Anchoring the pattern at both ends makes any extra output fail the test, such as the message
    // raised above.
    EXPECT_DEATH(list.at(0), std::string("^") + INDEX_FAULT + "\n$");
    // One slot and growth 0 make a list that is full after a single item, so the second append
    // reaches the allocation fault.
    CompactList fixed(1, 0);
    fixed.append(item('a'));
    EXPECT_DEATH(fixed.append(item('b')), std::string("^") + ALLOC_FAULT + "\n$");
}

TEST(CompactListDeathTest, FixedListCannotGrow)
{
    CompactList list(2, 0);
    list.append(item('a'));
    list.append(item('b'));
    EXPECT_DEATH(list.append(item('c')), ALLOC_FAULT);
}

TEST(CList, DeletingOperations)
{
    std::string log;
    CList<Tracked> list;
    for (int i = 0; i < 6; ++i)
        list.append(new Tracked(i, &log));

    // Deleting at a bad position does nothing, unlike removeAt, which ends the process for the
    // same mistake.
    list.destroyAt(-1);
    list.destroyAt(6);
    EXPECT_EQ("", log);
    // Takes 1 from the middle and then 5 from the end, leaving 0, 2, 3 and 4.
    list.destroyAt(1);
    list.destroyLast();
    EXPECT_EQ("15", log);
    EXPECT_EQ(4u, list.count());

    // Not in the list, and still deleted.
    list.destroy(new Tracked(9, &log));
    list.destroy(nullptr);
    EXPECT_EQ("159", log);

    list.destroyRange(1, 2);  // 2 and 3, in list order
    EXPECT_EQ("15923", log);
    EXPECT_EQ(0, list.at(0)->id);
    EXPECT_EQ(4, list.at(1)->id);
    list.destroyAll();
    EXPECT_EQ("1592304", log);
    EXPECT_EQ(0u, list.count());

    CList<Tracked> empty;
    // An empty list is accepted here, while removeLast on an empty CompactList is fatal.
    empty.destroyLast();
    empty.destroyAll();
}

TEST(CList, ElementLeavingItsListAsItDies)
{
    std::string log;
    CList<Tracked> list;
    for (int i = 0; i < 4; ++i) {
        Tracked *t = new Tracked(i, &log);
        // Each destructor now calls remove on the list that is deleting it. The final log "0123"
        // shows that no element was skipped or deleted twice when the list shrank underneath the
        // loop.
        t->leaveList = &list;
        list.append(t);
    }
    list.destroyAt(0);
    list.destroyRange(0, 1);
    list.destroyAll();
    EXPECT_EQ("0123", log);
    EXPECT_EQ(0u, list.count());
}

TEST(CListDeathTest, DestroyingABadRangeIsFatal)
{
    CList<Tracked> list;
    // The element lives on the stack, so the list must not get to delete it in this process. The
    // range 0 to 1 reaches one past the single item and is a fault, where a single bad position
    // would be ignored.
    Tracked a(1);
    list.append(&a);
    EXPECT_DEATH(list.destroyRange(0, 1), INDEX_FAULT);
}

TEST(CList, SortOrdersByComparator)
{
    int values[] = {5, 3, 9, 1, 7, 3};
    CList<int> list;
    for (int &v : values)
        list.append(&v);
    // The comparator gets the elements themselves and returns a negative, zero or positive number.
    // The value 3 occurs twice, so equal elements must both survive; the sort moves pointers and
    // leaves the values array alone.
    list.sort([](int const *a, int const *b) { return *a - *b; });
    std::string out;
    for (unsigned int i = 0; i < list.count(); ++i)
        out += static_cast<char>('0' + *list[static_cast<int>(i)]);
    EXPECT_EQ("133579", out);
    list.sort([](int const *a, int const *b) { return *b - *a; });
    EXPECT_EQ(9, *list.first());
    EXPECT_EQ(1, *list.last());
}

TEST(SingleLinkedList, AppendPrependRemoveKeepTail)
{
    SingleLinkedList list;
    list.append(item('b'));
    list.prepend(item('a'));
    list.append(item('c'));
    EXPECT_EQ("abc", word(list));
    list.remove(item('c'));  // the tail goes: the tail moves back
    // Appending straight after removing the last link tests the tail: if it still pointed at the
    // link of c, d would not show up in the walk.
    list.append(item('d'));
    EXPECT_EQ("abd", word(list));
    list.remove(item('x'));
    list.remove(item('a'));
    list.remove(item('b'));
    list.remove(item('d'));
    EXPECT_TRUE(list.isEmpty());
    // Taking out the last remaining item must clear the tail too, or the next append would hang
    // its link on a removed one.
    EXPECT_EQ(nullptr, list.last());
    list.append(item('e'));
    EXPECT_EQ("e", word(list));
    EXPECT_EQ(item('e'), list.first());
    EXPECT_EQ(item('e'), list.last());
    EXPECT_EQ(item('e'), list.find(item('e')));
    EXPECT_EQ(nullptr, list.find(item('a')));

    SingleLinkedList other;
    other.prepend(item('z'));  // the first link of an empty list is its tail
    other.append(item('y'));
    EXPECT_EQ("zy", word(other));
}

TEST(SingleLinkedList, IteratorStaysOnLastLink)
{
    SingleLinkedList list = linkedOf("ab");
    SingleLinkedListIterator iter(list);
    // A new iterator stands before the first link, so it has no current item until next() is
    // called.
    EXPECT_EQ(nullptr, iter.current());
    EXPECT_EQ(item('a'), iter.next());
    EXPECT_EQ(item('b'), iter.next());
    EXPECT_EQ(nullptr, iter.next());
    EXPECT_EQ(nullptr, iter.next());
    EXPECT_EQ(item('b'), iter.current());
    list.append(item('c'));  // the walk picks up where it stayed
    EXPECT_EQ(item('c'), iter.next());

    SingleLinkedList empty;
    SingleLinkedListIterator none(empty);
    EXPECT_EQ(nullptr, none.next());
    EXPECT_EQ(nullptr, none.first());
}

TEST(SingleLinkedList, RemoveThroughIteratorStepsToFollower)
{
    SingleLinkedList list = linkedOf("abcd");
    SingleLinkedListIterator iter(list);
    iter.next();
    iter.next();  // on b
    // The iterator steps back from b to a, so that the following next() yields c and a loop that
    // removes as it walks skips nothing.
    list.removeAt(iter);
    EXPECT_EQ(item('a'), iter.current());
    EXPECT_EQ(item('c'), iter.next());

    // The first link: the iterator is left on the head.
    SingleLinkedListIterator front(list);
    front.next();
    list.removeAt(front);
    EXPECT_EQ(nullptr, front.current());
    EXPECT_EQ(item('c'), front.next());
    EXPECT_EQ("cd", word(list));

    // The last link: the tail moves back.
    front.next();
    list.removeAt(front);
    list.append(item('e'));
    EXPECT_EQ("ce", word(list));

    // Before the first step there is nothing to remove.
    SingleLinkedListIterator fresh(list);
    list.removeAt(fresh);
    EXPECT_EQ("ce", word(list));

    SingleLinkedList only = linkedOf("a");
    SingleLinkedListIterator it(only);
    it.next();
    only.removeAt(it);
    EXPECT_TRUE(only.isEmpty());
    EXPECT_EQ(nullptr, it.next());
    only.append(item('b'));
    EXPECT_EQ("b", word(only));
}

TEST(SingleLinkedList, InsertAroundIterator)
{
    // steps: how many steps the iterator takes before the insertion.
    struct { char const *list; int steps; char const *before; char const *after; } cases[] = {
        {"abc", 1, "xabc", "axbc"},
        {"abc", 2, "axbc", "abxc"},
        {"abc", 3, "abxc", "abcx"},
        {"abc", 0, "abcx", "xabc"},  // before the first step: on no link
        {"", 0, "x", "x"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.steps));
        SingleLinkedList before = linkedOf(c.list);
        SingleLinkedListIterator b(before);
        for (int i = 0; i < c.steps; ++i)
            b.next();
        before.insertBefore(b, item('x'));
        EXPECT_EQ(c.before, word(before));
        before.append(item('t'));  // proves the tail
        EXPECT_EQ(std::string(c.before) + "t", word(before));

        SingleLinkedList after = linkedOf(c.list);
        SingleLinkedListIterator a(after);
        for (int i = 0; i < c.steps; ++i)
            a.next();
        after.insertAfter(a, item('x'));
        EXPECT_EQ(c.after, word(after));
        after.append(item('t'));
        EXPECT_EQ(std::string(c.after) + "t", word(after));

        SingleLinkedList listBefore = linkedOf(c.list);
        SingleLinkedListIterator lb(listBefore);
        for (int i = 0; i < c.steps; ++i)
            lb.next();
        listBefore.insertListBefore(lb, linkedOf("x"));
        EXPECT_EQ(c.before, word(listBefore));

        SingleLinkedList listAfter = linkedOf(c.list);
        SingleLinkedListIterator la(listAfter);
        for (int i = 0; i < c.steps; ++i)
            la.next();
        listAfter.insertListAfter(la, linkedOf("xy"));
        std::string want(c.after);
        // Reuses the expected word for the two-item list: "axbc" becomes "axybc", with y directly
        // behind x. The t appended later checks that the tail moved to y when the pair went in at
        // the end.
        want.insert(want.find('x') + 1, "y");
        EXPECT_EQ(want, word(listAfter));
        listAfter.append(item('t'));
        EXPECT_EQ(want + "t", word(listAfter));
    }
}

TEST(SingleLinkedList, IteratorOfAnotherListAppends)
{
    SingleLinkedList list = linkedOf("ab");
    SingleLinkedList other = linkedOf("z");
    SingleLinkedListIterator foreign(other);
    foreign.next();
    // An iterator standing on a link of another list names no place in this one, so both
    // insertions fall back to the end and the other list stays untouched.
    list.insertBefore(foreign, item('c'));
    list.insertAfter(foreign, item('d'));
    EXPECT_EQ("abcd", word(list));
    EXPECT_EQ("z", word(other));
}

TEST(SingleLinkedList, ListOperationsAcceptThemselves)
{
    SingleLinkedList list = linkedOf("ab");
    list.appendList(list);
    EXPECT_EQ("abab", word(list));
    list.prependList(linkedOf("xy"));
    EXPECT_EQ("xyabab", word(list));

    SingleLinkedList self = linkedOf("ab");
    self.prependList(self);
    EXPECT_EQ("abab", word(self));
    SingleLinkedListIterator it(self);
    it.next();
    // The iterator is on the first a, so the old "abab" goes between it and "bab", giving
    // "aababbab". The walk over the source has to end at its old length, or it would chase the
    // links it is adding.
    self.insertListAfter(it, self);
    EXPECT_EQ("aababbab", word(self));

    SingleLinkedList copy(list);
    list.remove(item('x'));
    EXPECT_EQ("xyabab", word(copy));
    copy = list;
    copy = copy;
    EXPECT_EQ("yabab", word(copy));
    EXPECT_EQ(5u, copy.count());
}

TEST(SList, DeletingOperations)
{
    std::string log;
    SList<Tracked> list;
    for (int i = 0; i < 5; ++i)
        list.append(new Tracked(i, &log));

    SListIter<Tracked> iter(list);
    iter.next();
    iter.next();  // on 1
    list.destroyAt(iter);
    EXPECT_EQ("1", log);
    // The iterator fell back to 0 when 1 was deleted, so its next step gives 2.
    EXPECT_EQ(2, iter.next()->id);

    Tracked *three = iter.next();
    // Deleting by pointer does not involve the iterator that stood on 3, and the iterator is not
    // used again after this.
    list.destroy(three);
    EXPECT_EQ("13", log);
    EXPECT_EQ(nullptr, list.find(three));

    list.destroyAll();
    EXPECT_EQ("13024", log);
    EXPECT_TRUE(list.isEmpty());
    // Filling the list once more shows that destroyAll left a usable empty list.
    list.append(new Tracked(7, &log));
    list.destroyAll();
    EXPECT_EQ("130247", log);
}

TEST(SList, ItemsLeavingTheListAsTheyDie)
{
    std::string log;
    SList<Tracked> list;
    for (int i = 0; i < 3; ++i) {
        Tracked *t = new Tracked(i, &log);
        t->leaveSList = &list;
        list.append(t);
    }
    SListIter<Tracked> iter(list);
    iter.next();
    // Here the destructor removes the item from the list by pointer while destroyAt is removing it
    // through the iterator; the log must still show a single deletion.
    list.destroyAt(iter);
    list.destroyAll();
    EXPECT_EQ("012", log);
    EXPECT_TRUE(list.isEmpty());
}
