/*
 * Checks ORB_Sequence's growth, copying, faults and stream form through its chunk layout as well
 * as its elements. Growth and copy tests compare chunksOf() with literal pairs, so a changed
 * growth rule shows even when the elements are right. Stream tests compare encoded bytes with
 * hand-built ones, and decode such bytes back. Death tests match the text printed as the process
 * dies, while the static_asserts stop the build if const access becomes writable.
 */
#include "orb/sequence.h"

#include "orb/obid.h"
#include "orb/orbmsgs.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// (start, slots) of every chunk, first to last.
template <class T>
std::vector<std::pair<int, int>> chunksOf(ORB_Sequence<T> const &sequence) {
    std::vector<std::pair<int, int>> result;
    // Slots are counted whether or not they hold an element, so a sequence of length 1 can give
    // {0, 4}.
    for (auto const *c = sequence.firstChunk(); c != nullptr; c = c->next())
        result.emplace_back(c->range().start(), c->range().length());
    return result;
}

using Chunks = std::vector<std::pair<int, int>>;

}  // namespace

TEST(ORB_Sequence, AppendingDoublesTheSpaceChunkByChunk) {
    ORB_Sequence<int> sequence(0);
    EXPECT_EQ(nullptr, sequence.firstChunk());
    // The second argument 1 lets elementAt() extend the sequence to the index; with 0, the same
    // call on an empty sequence is fatal.
    sequence.elementAt(0, 1) = 10;
    EXPECT_EQ(1, sequence.length());
    EXPECT_EQ((Chunks{{0, 4}}), chunksOf(sequence));
    for (int i = 1; i < 4; ++i)
        sequence.elementAt(i, 1) = 10 + i;
    EXPECT_EQ((Chunks{{0, 4}}), chunksOf(sequence));
    // Index 4 is the first without a slot. The length is 4 by then, so the new chunk gets 4 slots;
    // likewise index 8 later brings a chunk of 8.
    sequence.elementAt(4, 1) = 14;
    EXPECT_EQ((Chunks{{0, 4}, {4, 4}}), chunksOf(sequence));
    for (int i = 5; i < 9; ++i)
        sequence.add(10 + i);
    EXPECT_EQ((Chunks{{0, 4}, {4, 4}, {8, 8}}), chunksOf(sequence));
    EXPECT_EQ(9, sequence.length());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(10 + i, sequence[i]);
}

TEST(ORB_Sequence, ExtendingInsideTheLengthKeepsTheLength) {
    int values[] = {1, 2, 3, 4, 5};
    ORB_Sequence<int> sequence(values, 5);
    EXPECT_EQ(3, sequence.elementAt(2, 1));
    EXPECT_EQ(5, sequence.length());
    EXPECT_EQ((Chunks{{0, 5}}), chunksOf(sequence));
}

TEST(ORB_Sequence, ExtendingFarPastTheEndStillCoversTheIndex) {
    // The new chunk is as large as the length, but never too small for the
    // index it is made for.
    ORB_Sequence<int> sequence(0);
    sequence.elementAt(0, 1) = 1;
    // The new chunk starts at 4, where the first chunk's slots end, not at the length 1. Doubling
    // alone would not reach index 100, so it gets 100 - 4 + 1 = 97 slots.
    sequence.elementAt(100, 1) = 2;
    EXPECT_EQ(101, sequence.length());
    EXPECT_EQ(2, sequence[100]);
    EXPECT_EQ((Chunks{{0, 4}, {4, 97}}), chunksOf(sequence));
}

TEST(ORB_Sequence, InitialSizeMakesOneChunk) {
    // A count given alone reserves slots and leaves the length 0, so the first add() fills slot 0
    // and needs no new chunk.
    ORB_Sequence<int> sequence(10);
    EXPECT_EQ(0, sequence.length());
    EXPECT_EQ((Chunks{{0, 10}}), chunksOf(sequence));
    sequence.add(1);
    EXPECT_EQ((Chunks{{0, 10}}), chunksOf(sequence));
}

TEST(ORB_Sequence, CopiesHoldOneChunk) {
    ORB_Sequence<String> sequence(0);
    for (char const *s : {"a", "b", "c", "d", "e", "f"})
        sequence.add(s);
    // The source has spread its six strings over two chunks of four slots; the copy is sized by
    // the length instead, giving {0, 6}.
    ORB_Sequence<String> copy(sequence);
    EXPECT_EQ((Chunks{{0, 6}}), chunksOf(copy));
    EXPECT_STREQ("f", copy[5]);

    ORB_Sequence<String> assigned(3);
    assigned = sequence;
    EXPECT_EQ((Chunks{{0, 6}}), chunksOf(assigned));
    // Self-assignment must not release the elements before they are copied.
    assigned = assigned;
    EXPECT_EQ(6, assigned.length());

    ORB_Sequence<String> empty;
    assigned = empty;
    EXPECT_EQ(0, assigned.length());
    EXPECT_EQ(nullptr, assigned.firstChunk());

    sequence.append(copy);
    EXPECT_EQ(12, sequence.length());
    EXPECT_STREQ("a", sequence[6]);
    // The source grows while it is being appended, so the copying has to stop at the 12 elements
    // it began with. The last one, index 23, is again "f" because 23 % 6 is 5.
    sequence.append(sequence);
    EXPECT_EQ(24, sequence.length());
    EXPECT_STREQ("f", sequence[23]);
}

TEST(ORB_Sequence, ClearLeavesNoChunk) {
    int values[] = {1, 2};
    ORB_Sequence<int> sequence(values, 2);
    sequence.clear();
    EXPECT_EQ(0, sequence.length());
    EXPECT_EQ(nullptr, sequence.firstChunk());
    sequence.set(values, 2);
    EXPECT_EQ(2, sequence[1]);
}

TEST(ORB_SequenceDeathTest, ReadingPastTheEndIsFatal) {
    ORB_Sequence<int> sequence(0);
    EXPECT_DEATH(sequence.elementAt(0, 0), "index 0");
    sequence.add(1);
    // One element was added, but its chunk covers indexes 0 to 3, so 4 lies outside the chunk as
    // well as past the length.
    EXPECT_DEATH(sequence.elementAt(4, 0), "index 4");
    // Permission to extend does not help a negative index.
    EXPECT_DEATH(sequence.elementAt(-1, 1), "index -1");
}

TEST(ORB_SequenceDeathTest, IndexFaultPrintsThePendingMessages) {
    HandlerGuard guard;
    ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
    ORB_Sequence<int> sequence(0);
    // The index text must come first and the pending message after it; the middle of the pattern
    // allows line breaks between them.
    EXPECT_DEATH(sequence.elementAt(3, 0), "index 3(.|\n)*Cannot encode request or decode results");
}

TEST(ORB_Sequence, StreamFormIsCountThenElements) {
    ORB_Sequence<int> sequence(0);
    for (int i = 0; i < 6; ++i)  // spread over two chunks
        sequence.add(i * 11);
    EncodeStream out;
    out << sequence;
    // Chunk boundaries leave no trace in the bytes: one count, 6, precedes all the elements.
    EXPECT_EQ(words({6, 0, 11, 22, 33, 44, 55}), out.bytes());

    ORB_Sequence<String> texts(0);
    texts.add("ab");
    texts.add("");
    EncodeStream textOut;
    textOut << texts;
    EXPECT_EQ(words({2}) + xdrText("ab") + xdrText(""), textOut.bytes());
}

TEST(ORB_Sequence, EmptySequenceIsFourZeroBytesAndReadingItClears) {
    ORB_Sequence<int> empty;
    EncodeStream out;
    out << empty;
    EXPECT_EQ(words({0}), out.bytes());

    int values[] = {1, 2, 3};
    ORB_Sequence<int> target(values, 3);
    DecodeStream in(words({0}));
    in >> target;
    EXPECT_EQ(0u, in.state());
    EXPECT_EQ(0, target.length());
    EXPECT_EQ(nullptr, target.firstChunk());
}

TEST(ORB_Sequence, ReadsIntoOneChunk) {
    ORB_Sequence<String> target;
    DecodeStream in(words({3}) + xdrText("one") + xdrText("two") + xdrText("three"));
    in >> target;
    // These checks are ASSERTs because reading target[2] from a shorter sequence would end the
    // whole test process.
    ASSERT_EQ(0u, in.state());
    ASSERT_EQ(3, target.length());
    EXPECT_STREQ("three", target[2]);
    EXPECT_EQ((Chunks{{0, 3}}), chunksOf(target));
}

TEST(ORB_Sequence, FailedReadsLeaveTheSequenceAsItWas) {
    // The first case fails late: "one" decodes, then a string announces 8 bytes and only 4 follow,
    // so elements already read must not reach the target. 0xFFFFFFFF is -1 as a signed count, and
    // the last case is one byte short of a count.
    struct {
        char const *what;
        Bytes bytes;
    } cases[] = {
        {"second string cut", words({3}) + xdrText("one") + words({8, 0x41424344})},
        {"negative count", words({0xFFFFFFFF}) + xdrText("one")},
        {"huge count, little data", words({0x7FFFFFFF}) + xdrText("one")},
        {"count over the limit", words({uint32_t(ORB_MAX_SEQUENCE) + 1}) + xdrText("one")},
        {"no count", Bytes{0, 0, 0}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ORB_Sequence<String> target;
        target.add("keep");
        DecodeStream in(c.bytes);
        in >> target;
        EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), in.state());
        ASSERT_EQ(1, target.length());
        EXPECT_STREQ("keep", target[0]);
    }
}

TEST(ORB_Sequence, DeltasTravelAsASequence) {
    ORB_Sequence<ObjectDelta> deltas;
    deltas.add(ObjectDelta(OBID(1, 2, 3, "C", 4, 5), 0));
    EncodeStream out;
    out << deltas;
    // The leading 1 is the element count; the identity follows in constructor order, then the
    // delta's own 0.
    EXPECT_EQ(words({1, 1, 2, 3}) + xdrText("C") + words({4, 5, 0}), out.bytes());

    ORB_Sequence<ObjectDelta> back;
    DecodeStream in(out.bytes());
    in >> back;
    ASSERT_EQ(1, back.length());
    EXPECT_EQ(0, back[0].id().compare(OBID(1, 2, 3, "C", 4, 5)));
}

// A const sequence hands out its elements for reading only, whether by
// index or through its chunks.
namespace {
using Ints = ORB_Sequence<int>;
// The expressions are only typed, never run, so no sequence is needed and firstChunk() is not
// really followed.
static_assert(!std::is_assignable<decltype(std::declval<Ints const &>()[0]), int>::value,
              "a const sequence's element is read-only");
static_assert(!std::is_assignable<decltype(std::declval<Ints const &>().at(0)), int>::value,
              "at() reads only");
static_assert(!std::is_assignable<decltype(std::declval<Ints const &>().firstChunk()->elements()[0]), int>::value,
              "a const sequence's chunk gives read-only elements");
// The writable counterparts show that the refusals above come from const and not from an
// expression that could never be assigned.
static_assert(std::is_assignable<decltype(std::declval<Ints &>()[0]), int>::value, "a sequence stays writable");
static_assert(std::is_assignable<decltype(std::declval<Ints &>().firstChunk()->elements()[0]), int>::value,
              "and so do its chunks");
}  // namespace

// Reading never changes a sequence: an index at or past the length is a
// fault even where a chunk already has a slot for it.
TEST(ORB_SequenceDeathTest, ReadingPastTheLengthIsAFaultEvenInsideAChunk) {
    Ints sequence(8);  // one chunk of 8 slots, length 0
    sequence.add(1);
    Ints const &reader = sequence;
    EXPECT_EQ(1, reader[0]);
    // Slot 1 exists in the chunk of 8, but the length is 1, and the length decides.
    EXPECT_DEATH(reader[1], "index 1 outside the sequence of length 1");
    EXPECT_DEATH(reader.at(-1), "index -1 outside");
    EXPECT_EQ(1, sequence.length());
    // Walking back and forth from the cursor still finds every element.
    for (int i = 1; i < 20; ++i)
        sequence.add(i + 1);
    // The order jumps from the last element to the first, then steps back over the first chunk's
    // end between 8 and 7, so a lookup that only moves forward from its last position would fail.
    for (int i : {19, 0, 8, 7, 19, 3})
        EXPECT_EQ(i + 1, reader[i]);
}
