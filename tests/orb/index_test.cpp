#include "orb/index.h"

#include "base/string.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Item {
    String name;
    int rank;
};

String const *nameOf(Item const *item) { return &item->name; }
int const *rankOf(Item const *item) { return &item->rank; }

typedef Index<Item, String> ByName;
typedef Index<Item, int> ByRank;

// An index by rank whose nodes can be refused, as when memory runs out.
class FailingByRank : public ByRank {
public:
    FailingByRank() : ByRank(&rankOf, 0, 1) {}
    SkipNode *makeNode(void const *key, void *value, unsigned short levels) override {
        return failMake ? nullptr : ByRank::makeNode(key, value, levels);
    }
    bool failMake = false;
};

// The names of an index's values, in its order.
template <class K>
std::string names(Index<Item, K> &index) {
    std::string out;
    for (IndexIter<Item, K> it(index); it.current() != nullptr; it.next())
        out += std::string(it.current()->name) + " ";
    return out;
}

template <class K>
std::string namesFrom(Index<Item, K> &index, K const &key) {
    std::string out;
    for (IndexIter<Item, K> it(index, key); it.current() != nullptr; it.next())
        out += std::string(it.current()->name) + " ";
    return out;
}

class NamePrefix : public IndexProbe<Item> {
public:
    explicit NamePrefix(char c) : c_(c) {}
    int accepts(Item *item) override {
        ++asked;
        return item->name.length() > 0 && item->name[0u] == c_;
    }
    int asked = 0;

private:
    char c_;
};

int sign(int n) { return n < 0 ? -1 : n > 0 ? 1 : 0; }

}  // namespace

TEST(IndexKeyOrder, TextsAreOneKeyOnlyWhenTheirBytesAre) {
    String shared("host");
    struct {
        String a, b;
        int order;
    } cases[] = {
        {"abc", "abc", 0},
        {shared, shared, 0},
        {"", "", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "a", -1},
        // Collation stops at a NUL and may call these equal: the bytes decide.
        {String("a\0b", 3), String("a\0c", 3), -1},
        {String("a\0", 2), String("a", 1), 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.a.chars(), c.a.length()) + "|" + std::string(c.b.chars(), c.b.length()));
        EXPECT_EQ(c.order, sign(IndexKeyOrder<String>::compare(c.a, c.b)));
        EXPECT_EQ(-c.order, sign(IndexKeyOrder<String>::compare(c.b, c.a)));
    }
    // Letter case makes another key, whatever the collation puts first.
    EXPECT_NE(0, IndexKeyOrder<String>::compare("localhost", "LOCALHOST"));
}

// Texts that differ go by the locale's collation, not their bytes.
TEST(IndexKeyOrder, DifferentTextsFollowTheCollation) {
    std::string saved = std::setlocale(LC_COLLATE, nullptr);
    if (std::setlocale(LC_COLLATE, "en_US.UTF-8") == nullptr)
        GTEST_SKIP() << "no en_US.UTF-8 locale";
    Item upper{"B", 1}, a{"a", 2}, c{"c", 3};
    ByName up(&nameOf, 0, 1);
    for (Item *item : {&c, &upper, &a})
        EXPECT_EQ(0, up.insertAll(item));
    std::string order = names(up);
    std::setlocale(LC_COLLATE, saved.c_str());
    EXPECT_EQ("a B c ", order);
}

TEST(Index, KeyOrderFollowsTheMode) {
    Item b{"b", 2}, a{"a", 1}, c{"c", 3}, upper{"B", 4};
    ByName up(&nameOf, 0, 1), down(&nameOf, 0, 0);
    for (Item *item : {&b, &a, &c}) {
        EXPECT_EQ(0, up.insertAll(item));
        EXPECT_EQ(0, down.insertAll(item));
    }
    EXPECT_EQ("a b c ", names(up));
    EXPECT_EQ("c b a ", names(down));

    // Refused duplicates are refused by the key's bytes, not its letters.
    Item again{"b", 9};
    EXPECT_EQ(1, up.insertAll(&again));
    EXPECT_EQ(0, up.insertAll(&upper));
    EXPECT_EQ(&b, up.lookup("b"));
    EXPECT_EQ(&upper, up.lookup("B"));
    EXPECT_EQ(nullptr, up.lookup("d"));

    ByName dups(&nameOf, 1, 1);
    EXPECT_EQ(0, dups.insertAll(&b));
    EXPECT_EQ(0, dups.insertAll(&again));
    EXPECT_EQ("b b ", names(dups));
    EXPECT_EQ(&again, dups.remove(&again));  // that very value, not the first of the key
    EXPECT_EQ(&b, dups.lookup("b"));
}

// A value that one index of the ring lacks stays wherever it was, from
// whichever index the removal starts.
TEST(Index, RemoveAllOfALackingValueChangesNoIndex) {
    Item x{"x", 1}, y{"y", 2}, z{"z", 3}, none{"n", 4};
    for (int startAt = 0; startAt < 3; ++startAt) {
        SCOPED_TRACE(startAt);
        ByName first(&nameOf, 0, 1);
        ByRank second(&rankOf, 0, 0, first);
        ByName third(&nameOf, 0, 0, second);
        ASSERT_EQ(0, first.insertAll(&x));
        ASSERT_EQ(0, first.insertAll(&y));
        // z is in the first two only.
        ASSERT_EQ(0, first.insert(&z));
        ASSERT_EQ(0, second.insert(&z));

        IndexOn<Item> *start[] = {&first, &second, &third};
        EXPECT_EQ(nullptr, start[startAt]->removeAll(&z));
        EXPECT_EQ(nullptr, start[startAt]->removeAll(&none));
        EXPECT_EQ("x y z ", names(first));
        EXPECT_EQ("z y x ", names(second));
        EXPECT_EQ("y x ", names(third));

        // The ring still works after the failed walk.
        EXPECT_EQ(&y, start[startAt]->removeAll(&y));
        EXPECT_EQ("x z ", names(first));
        EXPECT_EQ("z x ", names(second));
        EXPECT_EQ("x ", names(third));
    }
}

// A value refused by a later index of the ring leaves the earlier ones
// again, whether the refusal is a duplicate key or a node not made.
TEST(Index, InsertAllTakesARefusedValueOutAgain) {
    Item a{"a", 1}, b{"b", 1}, c{"c", 2};
    {
        ByName names1(&nameOf, 0, 1);
        ByRank ranks(&rankOf, 0, 1, names1);
        ASSERT_EQ(0, names1.insertAll(&a));
        EXPECT_EQ(1, names1.insertAll(&b));  // rank 1 is taken
        EXPECT_EQ("a ", names(names1));
        EXPECT_EQ(1, ranks.insertAll(&b));  // refused at once
        EXPECT_EQ("a ", names(names1));
        EXPECT_EQ("a ", names(ranks));
        EXPECT_EQ(0, ranks.insertAll(&c));
        EXPECT_EQ("a c ", names(names1));
    }
    {
        ByName names1(&nameOf, 0, 1);
        ByName names2(&nameOf, 1, 0, names1);
        FailingByRank ranks;
        ASSERT_EQ(0, ranks.link(names2));
        ASSERT_EQ(0, names1.insertAll(&a));
        ranks.failMake = true;
        EXPECT_EQ(-1, names1.insertAll(&c));
        EXPECT_EQ("a ", names(names1));
        EXPECT_EQ("a ", names(names2));
        EXPECT_EQ("a ", names(ranks));
        ranks.failMake = false;
        EXPECT_EQ(0, names2.insertAll(&c));
        EXPECT_EQ("a c ", names(names1));
        EXPECT_EQ("c a ", names(names2));
        EXPECT_EQ("a c ", names(ranks));
    }
}

TEST(Index, LinkTakesTheValuesInItsOwnOrder) {
    Item a{"a", 3}, b{"b", 1}, c{"c", 2}, d{"d", 0};
    ByName byName(&nameOf, 0, 1);
    for (Item *item : {&c, &a, &b})
        ASSERT_EQ(0, byName.insertAll(item));

    ByRank byRank(&rankOf, 0, 1);
    ASSERT_EQ(0, byRank.insertAll(&d));  // dropped by the link: never owned
    EXPECT_EQ(0, byRank.link(byName));
    EXPECT_EQ("b c a ", names(byRank));
    EXPECT_EQ("a b c ", names(byName));

    // The constructor form, and values through either end reach both.
    ByName backwards(&nameOf, 0, 0, byRank);
    EXPECT_EQ("c b a ", names(backwards));
    EXPECT_EQ(0, byName.insertAll(&d));
    EXPECT_EQ("d b c a ", names(byRank));
    EXPECT_EQ("d c b a ", names(backwards));
    EXPECT_EQ(&c, backwards.removeAll(&c));
    EXPECT_EQ("a b d ", names(byName));
    EXPECT_EQ("d b a ", names(byRank));
}

// An index that cannot take every value of the ring stays out of it, so
// that no removal through the ring fails for good.
TEST(Index, LinkThatFailsLeavesTheIndexAloneAndEmpty) {
    Item a{"a", 1}, b{"b", 1};
    ByName byName(&nameOf, 0, 1);
    ASSERT_EQ(0, byName.insertAll(&a));
    ASSERT_EQ(0, byName.insertAll(&b));

    ByRank byRank(&rankOf, 0, 1);
    EXPECT_EQ(1, byRank.link(byName));
    EXPECT_TRUE(byRank.alone());
    EXPECT_TRUE(byName.alone());
    EXPECT_EQ("", names(byRank));
    EXPECT_EQ("a b ", names(byName));
    EXPECT_EQ(&a, byName.removeAll(&a));

    ByRank built(&rankOf, 0, 1, byName);  // now it fits
    EXPECT_FALSE(built.alone());
    EXPECT_EQ("b ", names(built));
}

TEST(Index, RemoveKeyAloneAndInARing) {
    Item a{"a", 1}, b{"b", 2}, c{"c", 3};
    ByName lone(&nameOf, 0, 1);
    ASSERT_EQ(0, lone.insertAll(&a));
    ASSERT_EQ(0, lone.insertAll(&b));
    EXPECT_EQ(&a, lone.removeKey("a"));
    EXPECT_EQ(nullptr, lone.removeKey("a"));
    EXPECT_EQ(nullptr, lone.removeKey("A"));
    EXPECT_EQ("b ", names(lone));

    ByName byName(&nameOf, 0, 1);
    ByRank byRank(&rankOf, 0, 1, byName);
    for (Item *item : {&a, &b})
        ASSERT_EQ(0, byName.insertAll(item));
    ASSERT_EQ(0, byName.insert(&c));  // not in the rank index
    EXPECT_EQ(&b, byRank.removeKey(2));
    EXPECT_EQ("a c ", names(byName));
    EXPECT_EQ("a ", names(byRank));
    EXPECT_EQ(nullptr, byName.removeKey("c"));
    EXPECT_EQ("a c ", names(byName));
    EXPECT_EQ(nullptr, byRank.removeKey(7));
    EXPECT_EQ(&a, byName.removeKey("a"));
    EXPECT_EQ("c ", names(byName));
    EXPECT_EQ("", names(byRank));
}

TEST(Index, IterationAndFindFromAKey) {
    Item b{"b", 1}, d{"d", 2}, f{"f", 3};
    ByName up(&nameOf, 0, 1), down(&nameOf, 0, 0);
    for (Item *item : {&d, &f, &b}) {
        ASSERT_EQ(0, up.insertAll(item));
        ASSERT_EQ(0, down.insertAll(item));
    }
    struct {
        char const *key;
        char const *up, *down;
    } cases[] = {
        {"", "b d f ", ""},       {"a", "b d f ", ""},    {"b", "b d f ", "b "},
        {"c", "d f ", "b "},      {"d", "d f ", "d b "}, {"f", "f ", "f d b "},
        {"g", "", "f d b "},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.up, namesFrom(up, String(c.key)));
        EXPECT_EQ(c.down, namesFrom(down, String(c.key)));
    }

    NamePrefix wantsD('d'), wantsB('b');
    EXPECT_TRUE(up.find(wantsD));
    EXPECT_EQ(2, wantsD.asked);
    EXPECT_FALSE(up.find(wantsB, "c"));
    EXPECT_EQ(2, wantsB.asked);
    EXPECT_TRUE(down.find(wantsB, "c"));

    // The current value may leave while walking; the walk goes on.
    for (IndexIter<Item, String> it(up); it.current() != nullptr; it.next())
        EXPECT_EQ(it.current(), up.removeAll(it.current()));
    EXPECT_EQ("", names(up));
    IndexIter<Item, String> empty(up);
    EXPECT_EQ(nullptr, empty.current());
    EXPECT_EQ(nullptr, empty.next());
}

TEST(Index, UnlinkAndDestructionLeaveTheRing) {
    Item a{"a", 1}, b{"b", 2}, c{"c", 3};
    ByName byName(&nameOf, 0, 1);
    ByRank byRank(&rankOf, 0, 0, byName);
    ASSERT_EQ(0, byName.insertAll(&a));
    {
        ByName third(&nameOf, 0, 0, byRank);
        ASSERT_EQ(0, byRank.insertAll(&b));
        EXPECT_EQ("b a ", names(third));
    }
    // The ring closed up behind the destroyed index.
    EXPECT_EQ(0, byName.insertAll(&c));
    EXPECT_EQ("c b a ", names(byRank));

    byRank.unlink();
    EXPECT_TRUE(byRank.alone());
    EXPECT_TRUE(byName.alone());
    EXPECT_EQ("c b a ", names(byRank));  // keeps what it held
    EXPECT_EQ(&b, byName.removeAll(&b));
    EXPECT_EQ("a c ", names(byName));
    EXPECT_EQ("c b a ", names(byRank));
    byRank.unlink();  // alone already: nothing changes
    EXPECT_TRUE(byRank.alone());
}
