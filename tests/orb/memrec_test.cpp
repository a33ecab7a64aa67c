/*
 * Drives record-marked memory streams in both directions and compares the results with exact
 * bytes. Encoding tests write values, close the record with endRecord and look at the buffer
 * through unreadOf. Decoding tests fill the buffer through load or readFrom, position the stream
 * with skipRecord or findRecord, and only then extract values. Failures show up in three places
 * that the tests check separately: return values, the bits of state(), and the message numbers
 * that the HandlerTest fixture collects.
 */
#include "orb/memrec.h"

#include "orb/obid.h"
#include "orb/orbmsgs.h"
#include "orb/sequence.h"
#include "base/msgids.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Copies the bytes not yet consumed and leaves the stream's read position alone, so a test can
// compare the buffer and still go on using it.
Bytes unreadOf(MemRecStream const &stream) {
    auto const *p = reinterpret_cast<unsigned char const *>(stream.unreadBytes());
    return Bytes(p, p + stream.unread());
}

// A memory record loaded with hand-written record bytes, ready to decode.
void load(MemRecStream &stream, Bytes const &record) {
    // The count holds the record's size before padding. A 2-byte record gives the count 2, the two
    // bytes and two zeros, 8 bytes in all.
    Bytes counted = words({static_cast<uint32_t>(record.size())}) + record;
    while (counted.size() % 4)
        counted.push_back(0);
    DecodeStream source(counted);
    // A failed ASSERT here returns from load only; the calling test carries on with whatever the
    // stream then holds.
    ASSERT_EQ(0, stream.readFrom(source));
}

// Top bit of a fragment mark, set on the final fragment of a record. The bits below it carry the
// fragment's length, so LAST | 12 is 0x8000000C.
const uint32_t LAST = 0x80000000u;

}  // namespace

class MemRecStreamTest : public HandlerTest {};

TEST_F(MemRecStreamTest, RecordIsMarkedAsOneLastFragment) {
    MemRecStream stream(MemRecStream::ENCODE);
    stream << 7 << String("ab");
    EXPECT_EQ(0u, stream.unread());  // still in the record layer
    EXPECT_EQ(0, stream.endRecord());
    // The 12 content bytes are 4 for the integer 7, 4 for the text length 2, and 4 for "ab" padded
    // with two zeros.
    EXPECT_EQ(words({LAST | 12, 7, 2, 0x61620000}), unreadOf(stream));
    EXPECT_EQ(0u, stream.state());
}

TEST_F(MemRecStreamTest, EmptyRecordIsJustItsMark) {
    MemRecStream stream(MemRecStream::ENCODE);
    EXPECT_EQ(0, stream.endRecord());
    EXPECT_EQ(words({LAST}), unreadOf(stream));
}

TEST_F(MemRecStreamTest, LargeRecordIsSplitInto1020ByteFragments) {
    MemRecStream stream(MemRecStream::ENCODE);
    // 300 integers of 4 bytes make 1200 bytes, which split into 1020 and 180. With a 4-byte mark
    // before each fragment the buffer holds 1208 bytes.
    for (int i = 0; i < 300; ++i)
        stream << i;
    stream.endRecord();
    Bytes bytes = unreadOf(stream);
    ASSERT_EQ(4u + 1020 + 4 + 180, bytes.size());
    EXPECT_EQ(words({1020}), Bytes(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(words({LAST | 180}), Bytes(bytes.begin() + 1024, bytes.begin() + 1028));
    // The first fragment holds 255 integers, 0 to 254, so its last one sits just before the second
    // mark at offset 1024.
    EXPECT_EQ(words({254}), Bytes(bytes.begin() + 1020, bytes.begin() + 1024));

    // And the fragments read back as one record.
    MemRecStream copy(MemRecStream::DECODE);
    load(copy, bytes);
    copy.skipRecord();
    for (int i = 0; i < 300; ++i) {
        int value = -1;
        copy >> value;
        ASSERT_EQ(i, value);
    }
    EXPECT_EQ(0u, copy.state());
}

TEST_F(MemRecStreamTest, ReaderAcceptsAnyFragmentation) {
    MemRecStream stream(MemRecStream::DECODE);
    // One record in three fragments holding one, one and two integers. Only the last mark carries
    // the LAST bit, so the reader must cross two marks unnoticed by the caller.
    load(stream, words({4, 42, 4, 43, LAST | 8, 44, 45}));
    EXPECT_EQ(0, stream.skipRecord());
    int a = 0, b = 0, c = 0, d = 0;
    stream >> a >> b >> c >> d;
    EXPECT_EQ(0u, stream.state());
    EXPECT_EQ(42, a);
    EXPECT_EQ(43, b);
    EXPECT_EQ(44, c);
    EXPECT_EQ(45, d);
}

TEST_F(MemRecStreamTest, ReadingPastTheContentFailsInsteadOfWaiting) {
    struct {
        char const *what;
        Bytes record;
    } cases[] = {
        {"record ends", words({LAST | 4, 42})},
        {"fragment announces more than there is", words({LAST | 16, 42})},
        {"fragment mark cut short", Bytes{0x80, 0}},
        {"nothing", Bytes{}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemRecStream stream(MemRecStream::DECODE);
        // The "nothing" case leaves the stream never filled, rather than loading a block whose
        // count is zero.
        if (!c.record.empty())
            load(stream, c.record);
        stream.skipRecord();
        int first = 0, second = 5;
        stream >> first >> second;
        // The second integer is missing in every case, and a failed extraction must leave its
        // target untouched. The first is not checked because some cases hold it and others don't.
        EXPECT_EQ(5, second);
        EXPECT_NE(0u, stream.state() & ORB_streamBase::CODING_FAILED);
    }
}

TEST_F(MemRecStreamTest, WriteToThenReadFromReproducesTheRecord) {
    MemRecStream stream(MemRecStream::ENCODE);
    stream << 1 << String("xyz");
    stream.endRecord();

    EncodeStream carrier;
    EXPECT_EQ(0, stream.writeTo(carrier));
    Bytes record = words({LAST | 12, 1, 3, 0x78797A00});
    // writeTo puts a byte count before the record: 4 bytes of mark plus 12 of content give 16.
    EXPECT_EQ(words({16}) + record, carrier.bytes());

    MemRecStream copy(MemRecStream::DECODE);
    DecodeStream source(carrier.bytes());
    EXPECT_EQ(0, copy.readFrom(source));
    EXPECT_EQ(record, unreadOf(copy));
}

TEST_F(MemRecStreamTest, WriteToAFailedStreamAnswersMinusOne) {
    MemRecStream stream(MemRecStream::ENCODE);
    stream.endRecord();
    EncodeStream carrier;
    carrier.setState(ORB_streamBase::TRANSPORT_FAILED);
    EXPECT_EQ(-1, stream.writeTo(carrier));
}

// A count must be backed by bytes that really arrive. The truncated case announces 100 but only 8
// follow; the limit case exceeds MAX_CONTENT by 4, so it stays a multiple of four and fails for
// its size alone.
TEST_F(MemRecStreamTest, ReadFromRejectsBadCountsWithoutAllocating) {
    struct {
        char const *what;
        Bytes bytes;
    } cases[] = {
        {"truncated", words({100, 1, 2})},
        {"huge count", words({0xFFFFFFFF, 1})},
        {"count over the limit", words({MemRecStream::MAX_CONTENT + 4, 1})},
        {"no count", Bytes{0, 0}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemRecStream stream(MemRecStream::DECODE);
        DecodeStream source(c.bytes);
        EXPECT_EQ(-1, stream.readFrom(source));
        EXPECT_NE(0u, stream.state() & ORB_streamBase::CODING_FAILED);
        // 64 KiB bounds what a false count may make the stream reserve before the failure is
        // noticed.
        EXPECT_LE(stream.capacity(), 64u << 10);
    }
}

// The same limits hold when the lengths come out of a record: the record
// layer hands over what the fragments hold and no more.
TEST_F(MemRecStreamTest, HostileLengthsInsideARecordFailWithoutAllocating) {
    struct {
        char const *what;
        uint32_t length;
        std::function<void(MemRecStream &)> read;
    } cases[] = {
        {"text", 0xFFFFFFF0u,
         [](MemRecStream &s) {
             String text("keep");
             s >> text;
             // A text that fails to decode keeps its former value.
             EXPECT_STREQ("keep", text);
         }},
        {"text over the limit", ORB_MAX_STRING + 1, [](MemRecStream &s) { String text; s >> text; }},
        {"sequence", 0x7FFFFFFFu,
         [](MemRecStream &s) {
             ORB_Sequence<String> texts;
             s >> texts;
             EXPECT_EQ(0, texts.length());
         }},
        {"counted bytes", 0xFFFFFFF0u,
         [](MemRecStream &s) {
             void *buffer = nullptr;
             unsigned int length = 0;
             // The caller's own limit is set as high as it goes, so the refusal has to come from
             // the bytes missing in the record. The buffer must stay null, leaving the caller
             // nothing to free.
             s.readCountedBytes(&buffer, &length, 0xFFFFFFFFu);
             EXPECT_EQ(nullptr, buffer);
         }},
        {"nested image", 0xFFFFFFF0u,
         [](MemRecStream &s) {
             PackedObject inner(MemRecStream::DECODE);
             s >> inner;
             EXPECT_LE(inner.capacity(), 64u << 10);
         }},
        {"identity", 0xFFFFFFF0u,
         [](MemRecStream &s) {
             OBID id;
             s >> id;  // serial 1, host 2, time 3, then the class name's length
         }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemRecStream stream(MemRecStream::DECODE);
        // The 24 content bytes are three leading words, the false length and 8 bytes of data, far
        // fewer than any of the lengths claims.
        load(stream, words({LAST | 24, 1, 2, 3, c.length, 0x41414141, 0x41414141}));
        ASSERT_EQ(0, stream.skipRecord());
        // The std::string makes this a comparison of the text; two char pointers would compare
        // addresses.
        if (std::string(c.what) != "identity") {
            int skipped[3];  // an identity's first three words; others pass them
            stream >> skipped[0] >> skipped[1] >> skipped[2];
        }
        c.read(stream);
        EXPECT_NE(0u, stream.state() & ORB_streamBase::CODING_FAILED);
    }
}

TEST_F(MemRecStreamTest, ReadFromWithCountZeroAppendsNothing) {
    MemRecStream stream(MemRecStream::DECODE);
    DecodeStream source(words({0}));
    EXPECT_EQ(0, stream.readFrom(source));
    EXPECT_EQ(0u, stream.capacity());
    EXPECT_EQ(0u, stream.state());
}

// Growing first discards what has been consumed, so the capacity follows from old size plus n
// minus the bytes dropped.
TEST_F(MemRecStreamTest, GrowDropsReadBytesAndAddsExactlyN) {
    MemRecStream stream(MemRecStream::DECODE);
    load(stream, words({LAST | 8, 1, 2}));
    EXPECT_EQ(12u, stream.capacity());  // an empty buffer gets exactly what is needed
    stream.skipRecord();
    int value = 0;
    stream >> value;  // the record layer takes all 12 bytes at once
    EXPECT_EQ(0u, stream.unread());
    EXPECT_EQ(0, stream.grow(20));
    EXPECT_EQ(20u, stream.capacity());  // 12 + 20 - 12 dropped
    EXPECT_EQ(0, stream.grow(0));
}

TEST_F(MemRecStreamTest, ResetDiscardsContentAndRelease) {
    MemRecStream stream(MemRecStream::ENCODE);
    stream << 1;
    stream.endRecord();
    stream.setState(ORB_streamBase::TRANSPORT_FAILED);
    // Resetting clears the failure set above and the content but keeps the buffer for reuse, as
    // the nonzero capacity shows. RELEASE below gives the buffer up too, and the stream must still
    // be able to encode afterwards.
    stream.reset(MemRecStream::DECODE);
    EXPECT_EQ(0u, stream.state());
    EXPECT_EQ(0u, stream.unread());
    EXPECT_TRUE(stream.decoding());
    EXPECT_NE(0u, stream.capacity());

    stream.reset(MemRecStream::RELEASE);
    EXPECT_EQ(0u, stream.capacity());
    EXPECT_TRUE(stream.decoding());  // the direction stays

    stream.reset(MemRecStream::ENCODE);
    stream << 9;
    stream.endRecord();
    EXPECT_EQ(words({LAST | 4, 9}), unreadOf(stream));
}

TEST_F(MemRecStreamTest, ResetForgetsBytesTheRecordLayerHeld) {
    MemRecStream stream(MemRecStream::DECODE);
    // Two records are loaded but only the first is read. If the record layer kept the rest across
    // the reset, the final read would yield 2 instead of 3.
    load(stream, words({LAST | 4, 1, LAST | 4, 2}));
    stream.skipRecord();
    int value = 0;
    stream >> value;
    stream.reset(MemRecStream::DECODE);
    load(stream, words({LAST | 4, 3}));
    stream.skipRecord();
    stream >> value;
    EXPECT_EQ(3, value);
}

TEST_F(MemRecStreamTest, EndRecordOnADecodingStreamFails) {
    MemRecStream stream(MemRecStream::DECODE);
    EXPECT_EQ(-1, stream.endRecord());
    // The whole state is compared, not just one bit, so no other failure may be set along with
    // this one.
    EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), stream.state());
}

// The marks count the class name as well: "Base" takes 4 + 4 bytes and its integer 4, making 12;
// "Derived" takes 4 + 8 and its integer 4, making 16.
TEST_F(MemRecStreamTest, SectionsAreFoundInTheOrderWritten) {
    // Two class sections as the packing of a derived class writes them.
    Bytes image = words({LAST | 12}) + xdrText("Base") + words({11}) +
                  words({LAST | 16}) + xdrText("Derived") + words({22});
    {
        MemRecStream stream(MemRecStream::DECODE);
        load(stream, image);
        int base = 0, derived = 0;
        // A successful search also consumes the class name, so the next extraction gets the
        // section's first value.
        EXPECT_EQ(1, stream.findRecord("Base"));
        stream >> base;
        EXPECT_EQ(1, stream.findRecord("Derived"));
        stream >> derived;
        EXPECT_EQ(11, base);
        EXPECT_EQ(22, derived);
        EXPECT_EQ(0, messageCount());
    }
    {
        MemRecStream stream(MemRecStream::DECODE);
        load(stream, image);
        // The search runs forward only. Finding "Derived" passes over "Base" without complaint,
        // but "Base" then lies behind, so looking for it reaches the end, raises a message and
        // fails the stream.
        EXPECT_EQ(1, stream.findRecord("Derived"));
        EXPECT_EQ(0, messageCount());
        EXPECT_EQ(0, stream.findRecord("Base"));
        EXPECT_EQ(std::vector<int>{ORB_MSG_PACKED_IMAGE}, numbers());
        EXPECT_NE(0u, stream.state() & ORB_streamBase::CODING_FAILED);
    }
}

TEST_F(MemRecStreamTest, SectionsWrittenByBeginAndEndRecord) {
    MemRecStream stream(MemRecStream::ENCODE);
    // beginRecord writes the class name as the record's first text; the result is the same image
    // the previous test builds by hand.
    stream.beginRecord("Base");
    stream << 11;
    stream.endRecord();
    stream.beginRecord("Derived");
    stream << 22;
    stream.endRecord();
    EXPECT_EQ(words({LAST | 12}) + xdrText("Base") + words({11}) + words({LAST | 16}) +
                  xdrText("Derived") + words({22}),
              unreadOf(stream));
}

TEST_F(MemRecStreamTest, FindRecordOnAnEncodingStreamFindsNothing) {
    MemRecStream stream(MemRecStream::ENCODE);
    EXPECT_EQ(0, stream.findRecord("Base"));
    // Unlike a search that runs out of sections while decoding, this one raises no message.
    EXPECT_EQ(0, messageCount());
}

TEST_F(MemRecStreamTest, PackedObjectTravelsAsCountedBytes) {
    PackedObject image(MemRecStream::ENCODE);
    image.beginRecord("A");
    image << 5;
    image.endRecord();
    EncodeStream carrier;
    carrier << image;
    Bytes record = words({LAST | 12}) + xdrText("A") + words({5});
    EXPECT_EQ(words({16}) + record, carrier.bytes());

    PackedObject back(MemRecStream::DECODE);
    DecodeStream source(carrier.bytes());
    source >> back;
    EXPECT_EQ(0u, source.state());
    EXPECT_EQ(record, unreadOf(back));
    EXPECT_EQ(0, messageCount());
}

TEST_F(MemRecStreamTest, PackedObjectThatCannotBeCarriedRaises120025) {
    PackedObject back(MemRecStream::DECODE);
    // The count announces 40 bytes but only 4 follow.
    DecodeStream source(words({40, 1}));
    source >> back;
    EXPECT_NE(0u, source.state() & ORB_streamBase::CODING_FAILED);
    EXPECT_EQ(std::vector<int>{ORB_MSG_PACKED_IMAGE}, numbers());

    PackedObject image(MemRecStream::ENCODE);
    image.endRecord();
    // The image needs 8 bytes, 4 for the count and 4 for the empty record's mark, which is more
    // than the 4 given here.
    EncodeStream tooSmall(4);
    tooSmall << image;
    EXPECT_NE(0u, tooSmall.state() & ORB_streamBase::CODING_FAILED);
    // The numbers add up over the test: the first entry is from the failed decoding, the second
    // from the failed encoding.
    EXPECT_EQ((std::vector<int>{ORB_MSG_PACKED_IMAGE, ORB_MSG_PACKED_IMAGE}), numbers());
}

TEST_F(MemRecStreamTest, PackedObjectOnAFailedStreamDoesNothing) {
    PackedObject image(MemRecStream::ENCODE);
    image.endRecord();
    EncodeStream carrier;
    carrier.setState(ORB_streamBase::TRANSPORT_FAILED);
    carrier << image;
    EXPECT_TRUE(carrier.bytes().empty());
    // A carrier that had already failed is no new error, so it raises no message, in contrast to
    // one that fails while carrying the image.
    EXPECT_EQ(0, messageCount());
}

TEST(ORB_streamBase, VisitsAreCountedOnlyWhileObjectsAreCarried) {
    EncodeStream stream;
    OBID id(1, 2, 3, "X", 4, 5);
    // Before carryObjects is called no object counts as a first visit, even one never marked.
    EXPECT_EQ(0, stream.firstVisit(id));
    stream.carryObjects(0);
    EXPECT_EQ(1, stream.firstVisit(id));
    stream.markVisited(id);
    stream.markVisited(id);
    EXPECT_EQ(0, stream.firstVisit(id));
    EXPECT_EQ(1, stream.firstVisit(OBID(9, 2, 3, "X", 4, 5)));
    // Passing 0 keeps the marks already made, so the identity is still known; passing 1 below
    // forgets them and it counts as new again.
    stream.carryObjects(0);
    EXPECT_EQ(0, stream.firstVisit(id));
    stream.carryObjects(1);
    EXPECT_EQ(1, stream.firstVisit(id));
}

TEST_F(MemRecStreamTest, PackedObjectWithInitialRoom) {
    PackedObject image(64, MemRecStream::ENCODE);
    EXPECT_EQ(64u, image.capacity());
    EXPECT_TRUE(image.encoding());
    image << 1;
    image.endRecord();
    // The 8 bytes of mark and integer fit in the initial room, so the buffer does not grow.
    EXPECT_EQ(64u, image.capacity());
    EXPECT_EQ(words({LAST | 4, 1}), unreadOf(image));
    EXPECT_EQ(0u, image.visitedParts().count());
}

TEST_F(MemRecStreamTest, ReadFromTakesABlockOfManyPiecesWhole) {
    // Several pieces of the reader and an odd tail: the content arrives
    // unchanged and the buffer is exactly as large as the block.
    const uint32_t size = (200u << 10) + 12;
    Bytes block;
    for (uint32_t i = 0; i < size; ++i)
        block.push_back(static_cast<unsigned char>(i * 7 + (i >> 10)));
    MemRecStream stream(MemRecStream::DECODE);
    DecodeStream source(words({size}) + block);
    EXPECT_EQ(0, stream.readFrom(source));
    EXPECT_EQ(0u, source.state());
    EXPECT_EQ(size, stream.capacity());
    EXPECT_EQ(block, unreadOf(stream));
}

TEST_F(MemRecStreamTest, GrowThatCannotBeMetKeepsTheBufferAndReports) {
    MemRecStream stream(MemRecStream::DECODE);
    load(stream, words({LAST | 4, 5}));
    // The 8 unread bytes must be kept, and 8 + 0xFFFFFFFF does not fit in 32 bits; a wrapped sum
    // would ask for only 7.
    EXPECT_EQ(-1, stream.grow(0xFFFFFFFFu));
    EXPECT_EQ((std::vector<int>{GEN_MSG_OUT_OF_MEMORY, ORB_MSG_BUFFER_MEMORY}), numbers());
    EXPECT_EQ((std::vector<int>{ERROR, ERROR}), severities());
    // Lack of memory counts as a transport failure, not a coding failure, and the old buffer stays
    // readable with its size and content unchanged.
    EXPECT_EQ(uint32_t(ORB_streamBase::TRANSPORT_FAILED), stream.state());
    EXPECT_EQ(8u, stream.capacity());
    EXPECT_EQ(words({LAST | 4, 5}), unreadOf(stream));
}
