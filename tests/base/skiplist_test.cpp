#include "base/skiplist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

int liveNodes = 0;

struct IntNode : SkipNode {
    IntNode(int key, void *value) : key(key), held(value) { ++liveNodes; }
    ~IntNode() override { --liveNodes; }
    int hasValue(void *value) const override { return value == held; }
    void *value() const override { return held; }
    int key;
    void *held;
};

// Keys are ints; mode 1 orders them downwards, to show the mode arrives.
class IntSkipList : public GSkipList {
public:
    explicit IntSkipList(int allowEqual = 0, int mode = 0) : GSkipList(allowEqual, mode) {}
    ~IntSkipList() override { clear(); }

    SkipNode *makeNode(void const *key, void *value, unsigned short levels) override
    {
        if (failMake)
            return nullptr;
        lastLevels = levels;
        return new (levels) IntNode(*static_cast<int const *>(key), value);
    }
    int compare(SkipNode *node, void const *key, int mode) const override
    {
        int a = static_cast<IntNode *>(node)->key, b = *static_cast<int const *>(key);
        int c = a < b ? -1 : a > b ? 1 : 0;
        return mode == 1 ? -c : c;
    }

    int add(int key, void *value = nullptr) { return insert(&key, value); }
    void *take(int key, void *value = nullptr) { return remove(&key, value); }
    std::string keys() const
    {
        std::string out;
        for (SkipNode *n = first(); n; n = n->next())
            out += std::to_string(static_cast<IntNode *>(n)->key) + " ";
        return out;
    }
    // The nodes reaching a level, in order.
    std::vector<SkipNode *> onLevel(int level) const
    {
        std::vector<SkipNode *> nodes;
        for (SkipNode *n = header()->forward(level); n; n = n->forward(level))
            nodes.push_back(n);
        return nodes;
    }

    bool failMake = false;
    unsigned short lastLevels = 0;

};

int A, B, C;  // distinct addresses for values

// Node levels come from rand(), which the list seeds with the time at its
// first draw. Making that first draw here, then seeding, gives every test
// the same levels on every run.
void seedLevels(unsigned seed)
{
    IntSkipList first;
    first.randomLevel();
    std::srand(seed);
}

// The shape every operation must leave: level 0 in key order, each level a
// subsequence of the one below, nothing linked at or above level(), and
// level() tight, that is the top level in use holds a node (or the list
// is empty and at level 1).
void expectWellFormed(IntSkipList const &list)
{
    unsigned short level = list.level();
    ASSERT_GE(level, 1);
    ASSERT_LE(level, GSkipList::MAX_LEVELS);
    for (int l = level; l < GSkipList::MAX_LEVELS; ++l)
        ASSERT_EQ(nullptr, list.header()->forward(l)) << "level " << l;
    if (level > 1) {
        EXPECT_FALSE(list.onLevel(level - 1).empty()) << "level " << level << " not tight";
    }
    std::vector<SkipNode *> below = list.onLevel(0);
    for (size_t i = 1; i < below.size(); ++i)
        ASSERT_LE(static_cast<IntNode *>(below[i - 1])->key, static_cast<IntNode *>(below[i])->key);
    for (int l = 1; l < level; ++l) {
        std::vector<SkipNode *> here = list.onLevel(l);
        size_t at = 0;
        for (SkipNode *n : here) {
            while (at < below.size() && below[at] != n)
                ++at;
            ASSERT_LT(at, below.size()) << "a node on level " << l << " is missing below it";
        }
        below = here;
    }
}

std::string keysOf(std::set<int> const &keys)
{
    std::string out;
    for (int k : keys)
        out += std::to_string(k) + " ";
    return out;
}

}  // namespace

TEST(GSkipList, KeepsKeysInOrder)
{
    IntSkipList list;
    for (int k : {5, 1, 9, 3, 7})
        EXPECT_EQ(0, list.add(k));
    EXPECT_EQ("1 3 5 7 9 ", list.keys());

    SkipNode *found = nullptr;
    SkipNode *preds[GSkipList::MAX_LEVELS];
    int four = 4, seven = 7, ten = 10;
    EXPECT_EQ(0, list.search(&four, found, preds));
    EXPECT_EQ(5, static_cast<IntNode *>(found)->key);  // first not less
    EXPECT_EQ(3, static_cast<IntNode *>(preds[0])->key);
    EXPECT_EQ(1, list.search(&seven, found, nullptr));
    EXPECT_EQ(7, static_cast<IntNode *>(found)->key);
    EXPECT_EQ(0, list.search(&ten, found, nullptr));
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(1, list.search(nullptr, found, nullptr));
    EXPECT_EQ(list.first(), found);

    IntSkipList down(0, 1);
    for (int k : {5, 1, 9})
        down.add(k);
    EXPECT_EQ("9 5 1 ", down.keys());
}

TEST(GSkipList, EqualKeysOnlyWhenAllowed)
{
    IntSkipList unique;
    EXPECT_EQ(0, unique.add(4, &A));
    EXPECT_EQ(1, unique.add(4, &B));
    EXPECT_EQ("4 ", unique.keys());
    EXPECT_EQ(&A, static_cast<IntNode *>(unique.first())->held);

    IntSkipList multi(1);
    multi.add(2, &C);
    multi.add(4, &A);
    EXPECT_EQ(0, multi.add(4, &B));
    EXPECT_EQ(1, multi.lastLevels);
    multi.add(4, &C);
    EXPECT_EQ("2 4 4 4 ", multi.keys());
    // Each later node follows the first node of the key.
    SkipNode *second = multi.first()->next()->next();
    EXPECT_EQ(&C, second->value());
    EXPECT_EQ(&B, second->next()->value());

    SkipNode *found = nullptr;
    int four = 4;
    EXPECT_EQ(1, multi.search(&four, &B, found, nullptr));
    EXPECT_EQ(&B, found->value());
    EXPECT_EQ(0, multi.search(&four, &four, found, nullptr));

    EXPECT_EQ(&B, multi.take(4, &B));
    EXPECT_EQ(nullptr, multi.take(4, &B));
    EXPECT_EQ(&A, multi.take(4));  // the first node of the key
    EXPECT_EQ("2 4 ", multi.keys());
    EXPECT_EQ(&C, multi.take(4, &C));
    EXPECT_EQ(&C, multi.take(2, &C));
    EXPECT_EQ(nullptr, multi.first());
}

TEST(GSkipList, RemovingTopNodesLowersTheLevel)
{
    // Whatever the levels drawn: taking out the nodes of the top level one
    // by one keeps the level until the last of them goes, then lowers it to
    // the highest level still in use, which may lie several levels down.
    int sharedTop = 0, deepDrop = 0;
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(seed);
        seedLevels(seed);
        int before = liveNodes;
        IntSkipList list;
        for (int k = 0; k < 40; ++k)
            ASSERT_EQ(0, list.add(k));
        expectWellFormed(list);
        std::set<int> left;
        for (int k = 0; k < 40; ++k)
            left.insert(k);
        while (list.level() > 1) {
            unsigned short top = list.level();
            std::vector<SkipNode *> highest = list.onLevel(top - 1);
            ASSERT_FALSE(highest.empty());
            sharedTop += highest.size() > 1;
            for (size_t i = 0; i < highest.size(); ++i) {
                int key = static_cast<IntNode *>(highest[i])->key;
                left.erase(key);
                list.take(key);
                if (i + 1 < highest.size()) {
                    EXPECT_EQ(top, list.level());
                }
            }
            EXPECT_LT(list.level(), top);
            deepDrop += list.level() < top - 1;
            expectWellFormed(list);
            EXPECT_EQ(keysOf(left), list.keys());
        }
        while (list.first())
            list.take(static_cast<IntNode *>(list.first())->key);
        EXPECT_EQ(1, list.level());
        expectWellFormed(list);

        list.add(3);
        list.clear();
        EXPECT_EQ(nullptr, list.first());
        EXPECT_EQ(1, list.level());
        EXPECT_EQ(before, liveNodes);
        EXPECT_EQ(0, list.add(3));
        EXPECT_EQ("3 ", list.keys());
    }
    // The seeds did reach the cases that matter.
    EXPECT_GT(sharedTop, 0);
    EXPECT_GT(deepDrop, 0);
}

TEST(GSkipList, NodeThatCannotBeMadeChangesNothing)
{
    IntSkipList list;
    list.add(1);
    unsigned short level = list.level();
    list.failMake = true;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(-1, list.add(2));
    EXPECT_EQ("1 ", list.keys());
    EXPECT_EQ(level, list.level());  // a level drawn for no node stays unused
    EXPECT_EQ(nullptr, list.take(2));
}

TEST(GSkipList, RandomLevelIsHalvingUpToSixteen)
{
    seedLevels(5);
    IntSkipList list;
    int counts[17] = {};
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        int level = list.randomLevel();
        ASSERT_GE(level, 1);
        ASSERT_LE(level, 16);
        ++counts[level];
    }
    // About half stop at 1 and about a quarter at 2.
    EXPECT_NEAR(0.5, counts[1] / double(draws), 0.03);
    EXPECT_NEAR(0.25, counts[2] / double(draws), 0.03);
}

TEST(GSkipList, ManyKeysStayOrderedAndFindable)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        seedLevels(seed);
        IntSkipList list;
        std::vector<int> keys;
        for (int i = 0; i < 500; ++i) {
            int k = std::rand() % 2000;
            if (list.add(k) == 0)
                keys.push_back(k);
        }
        expectWellFormed(list);
        int last = -1;
        size_t n = 0;
        for (SkipNode *s = list.first(); s; s = s->next(), ++n) {
            EXPECT_LT(last, static_cast<IntNode *>(s)->key);
            last = static_cast<IntNode *>(s)->key;
        }
        EXPECT_EQ(keys.size(), n);
        for (size_t i = 0; i < keys.size(); i += 2)
            list.take(keys[i]);
        expectWellFormed(list);
        SkipNode *found;
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(i % 2 == 1, list.search(&keys[i], found, nullptr) == 1) << keys[i];
    }
}

TEST(GSkipList, EqualKeysFollowAModelUnderRandomEdits)
{
    // The model keeps, per key, the values in list order: a later node of a
    // key goes right after the first one, a removal by key takes the first,
    // a removal by value the first node of the key holding it.
    int values[4];
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        seedLevels(seed);
        IntSkipList list(1);
        std::vector<std::vector<void *>> model(12);
        for (int step = 0; step < 400; ++step) {
            int key = std::rand() % 12;
            void *value = &values[std::rand() % 4];
            std::vector<void *> &held = model[key];
            switch (std::rand() % 3) {
            case 0: {
                ASSERT_EQ(0, list.add(key, value));
                held.insert(held.empty() ? held.end() : held.begin() + 1, value);
                break;
            }
            case 1: {
                void *want = held.empty() ? nullptr : held.front();
                if (!held.empty())
                    held.erase(held.begin());
                ASSERT_EQ(want, list.take(key));
                break;
            }
            default: {
                auto at = std::find(held.begin(), held.end(), value);
                void *want = at == held.end() ? nullptr : value;
                if (at != held.end())
                    held.erase(at);
                ASSERT_EQ(want, list.take(key, value));
                break;
            }
            }
            std::vector<void *> order;
            for (SkipNode *n = list.first(); n; n = n->next())
                order.push_back(n->value());
            std::vector<void *> wantOrder;
            for (auto &h : model)
                wantOrder.insert(wantOrder.end(), h.begin(), h.end());
            ASSERT_EQ(wantOrder, order) << "step " << step;
            ASSERT_NO_FATAL_FAILURE(expectWellFormed(list));
        }
    }
}
