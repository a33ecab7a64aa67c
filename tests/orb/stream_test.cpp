/*
 * Pins the exact bytes that ORB_ostream writes and ORB_istream reads, and what both do when a
 * value cannot be coded. Encoding tests run writes through an in-memory stream and compare its
 * bytes and state; decoding tests feed in words built by hand and check the targets, the state and
 * how far the position moved. Failure tests expect CODING_FAILED with targets left as they were.
 * The tests of counted bytes that pass countingAlloc share one counter, which each sets to 0
 * before the call it measures.
 */
#include "orb/stream.h"

#include "orb/orbmsgs.h"
#include "base/msgids.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One row of the encoding table: a label for the trace, the write to perform and the whole output
// expected. The callback takes an ORB_ostream, so the operators tried are the ones that type
// offers.
struct EncodeCase {
    char const *what;
    std::function<void(ORB_ostream &)> write;
    Bytes expected;
};

// Lives as long as the program, so a count left by an earlier test would spoil the next one unless
// it is reset first.
int allocations = 0;
// The block comes from malloc, so a test that receives one must release it with free.
void *countingAlloc(unsigned int size) {
    ++allocations;
    return malloc(size);
}

}  // namespace

// Integers narrower than a word are widened by their own sign: short(-2) becomes 0xFFFFFFFE, but
// unsigned short 65535 becomes 0x0000FFFF. A double takes two words, the high one first. Text is
// its length, its characters and zero bytes up to a multiple of 4, so "abc" needs one pad byte and
// "abcd" none.
TEST(ORB_ostream, EachValueTakesItsXdrSize) {
    EncodeCase cases[] = {
        {"char", [](ORB_ostream &o) { o << 'A'; }, words({0x41})},
        {"negative char", [](ORB_ostream &o) { o << char(-1); }, words({0xFFFFFFFF})},
        {"short", [](ORB_ostream &o) { o << short(-2); }, words({0xFFFFFFFE})},
        {"unsigned short", [](ORB_ostream &o) { o << static_cast<unsigned short>(65535); },
         words({0x0000FFFF})},
        {"unsigned char", [](ORB_ostream &o) { o << static_cast<unsigned char>(200); }, words({200})},
        {"int", [](ORB_ostream &o) { o << -1; }, words({0xFFFFFFFF})},
        {"long is 32-bit", [](ORB_ostream &o) { o << -2L; }, words({0xFFFFFFFE})},
        {"unsigned int", [](ORB_ostream &o) { o << 0x80000001u; }, words({0x80000001})},
        {"unsigned long is 32-bit", [](ORB_ostream &o) { o << 0xFFFFFFFFul; }, words({0xFFFFFFFF})},
        {"float", [](ORB_ostream &o) { o << 1.0f; }, words({0x3F800000})},
        {"double", [](ORB_ostream &o) { o << -2.0; }, words({0xC0000000, 0})},
        {"string padded", [](ORB_ostream &o) { o << String("abc"); }, words({3, 0x61626300})},
        {"string aligned", [](ORB_ostream &o) { o << String("abcd"); }, words({4, 0x61626364})},
        {"empty string", [](ORB_ostream &o) { o << String(); }, words({0})},
        {"plain text", [](ORB_ostream &o) { o << "hello"; }, words({5, 0x68656C6C, 0x6F000000})},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new stream for each row keeps a failure in one case from silencing the cases after it.
        EncodeStream out;
        c.write(out);
        EXPECT_EQ(0u, out.state());
        EXPECT_EQ(c.expected, out.bytes());
    }
}

// A long of this build that 4 bytes cannot hold is refused, not cut to
// its low word: the stream fails with the marshalling error and the value
// after it is not written either.
TEST(ORB_ostream, LongsOutsideThirtyTwoBitsFailTheStream) {
    // An empty expected value can stand for refusal because an accepted long puts out 4 bytes.
    struct {
        char const *what;
        std::function<void(ORB_ostream &)> write;
        Bytes expected;  // empty: refused
    } cases[] = {
        {"largest long", [](ORB_ostream &o) { o << 0x7FFFFFFFL; }, words({0x7FFFFFFF})},
        {"smallest long", [](ORB_ostream &o) { o << -0x80000000L; }, words({0x80000000})},
        {"long above", [](ORB_ostream &o) { o << 0x80000000L; }, {}},
        {"long below", [](ORB_ostream &o) { o << -0x80000001L; }, {}},
        {"long with a high word", [](ORB_ostream &o) { o << 0x100000001L; }, {}},
        {"largest unsigned long", [](ORB_ostream &o) { o << 0xFFFFFFFFul; }, words({0xFFFFFFFF})},
        {"unsigned long above", [](ORB_ostream &o) { o << 0x100000000ul; }, {}},
        {"all bits", [](ORB_ostream &o) { o << ~0ul; }, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row, so the message numbers compared below belong to this row alone.
        HandlerGuard guard;
        EncodeStream out;
        c.write(out);
        // The 7 shows what happens to later writes: it must follow an accepted value directly and
        // leave nothing behind a refused one.
        out << 7;
        if (c.expected.empty()) {
            EXPECT_EQ(unsigned(ORB_streamBase::CODING_FAILED), out.state());
            EXPECT_EQ(Bytes(), out.bytes());
            // One message for two writes: the refused long reports the error, and the 7 sent to
            // the failed stream adds no second report.
            EXPECT_EQ((std::vector<int>{ORB_MSG_MARSHAL}), guard.numbers());
        } else {
            EXPECT_EQ(0u, out.state());
            EXPECT_EQ(c.expected + words({7}), out.bytes());
            EXPECT_EQ(0, guard.count());
        }
    }
}

TEST(ORB_istream, ThirtyTwoBitValuesSurviveOnA64BitBuild) {
    // One word for each target, in the order of the reads below. Short and unsigned short also
    // take a full word, so a wrong step in any read would shift the values after it.
    DecodeStream in(words({0xFFFFFFFF, 0x80000001, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFE, 0x0000FFFF}));
    long l = 0;
    unsigned long ul = 0;
    int i = 0;
    unsigned int ui = 0;
    short s = 0;
    unsigned short us = 0;
    in >> l >> ul >> i >> ui >> s >> us;
    EXPECT_EQ(0u, in.state());
    EXPECT_EQ(-1L, l);
    EXPECT_EQ(0x80000001ul, ul);  // not sign-extended
    EXPECT_EQ(-1, i);
    EXPECT_EQ(0x80000000u, ui);
    EXPECT_EQ(-2, s);
    EXPECT_EQ(65535, us);
}

TEST(ORB_istream, ReadsFloatsCharsAndStrings) {
    DecodeStream in(words({0x3F800000, 0xC0000000, 0, 0x41}) + xdrText("hello") + xdrText(""));
    float f = 0;
    double d = 0;
    char c = 0;
    // Both strings start non-empty, so the zero-length text must really replace the old contents
    // to pass.
    String text("old"), empty("old");
    in >> f >> d >> c >> text >> empty;
    EXPECT_EQ(0u, in.state());
    EXPECT_EQ(1.0f, f);
    EXPECT_EQ(-2.0, d);
    EXPECT_EQ('A', c);
    EXPECT_STREQ("hello", text);
    EXPECT_STREQ("", empty);
}

TEST(ORB_istream, WrongDirectionFailsAndLaterOperationsDoNothing) {
    EncodeStream stream;
    // A non-zero start value makes an unwanted store visible.
    int value = 7;
    stream >> value;
    EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), stream.state());
    EXPECT_EQ(7, value);
    stream << 5;  // right direction, but the stream is failed now
    EXPECT_TRUE(stream.bytes().empty());
    EXPECT_EQ(0, stream.writable());
}

TEST(ORB_ostream, WrongDirectionFails) {
    DecodeStream stream(words({1}));
    stream << 5;
    EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), stream.state());
    // The stream holds a 1 that could be read, so the 0 left here comes from the earlier failure
    // and not from missing data.
    int value = 0;
    stream >> value;
    EXPECT_EQ(0, value);
}

TEST(ORB_istream, BadStringsLeaveTheTargetUnchanged) {
    // The first row promises 5 characters, which take 8 bytes with padding, but only 4 follow. The
    // second stops inside the length word itself. The last is a single character over
    // ORB_MAX_STRING.
    struct {
        char const *what;
        Bytes bytes;
    } cases[] = {
        {"truncated characters", words({5, 0x61626300})},
        {"truncated length", Bytes{0, 0}},
        {"nothing at all", Bytes{}},
        {"huge length", words({0xFFFFFFF0, 0x61626364})},
        {"length just over the limit", words({ORB_MAX_STRING + 1, 0x61626364})},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        DecodeStream in(c.bytes);
        String text("keep");
        in >> text;
        EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), in.state());
        EXPECT_STREQ("keep", text);
    }
}

TEST(ORB_istream, LongValuesArriveWholeAcrossReadPieces) {
    // Longer than one piece of the reader, not a multiple of 4.
    std::string text;
    // 150001 is 4 * 37500 + 1, so the wire form ends with three pad bytes. The changing letters
    // help to show a piece that was lost or put in the wrong place.
    for (int i = 0; i < 150001; ++i)
        text += char('a' + i % 26);
    Bytes wire = xdrText(text.c_str());
    {
        DecodeStream in(wire);
        String value;
        in >> value;
        EXPECT_EQ(0u, in.state());
        EXPECT_EQ(text.size(), value.length());
        EXPECT_EQ(text, std::string(value.chars()));
        // The position covers the length word, the text and the padding: 4 + 150001 + 3 = 150008.
        EXPECT_EQ(wire.size(), in.position());
    }
    {
        DecodeStream in(wire);
        void *buffer = nullptr;
        unsigned int length = 0;
        allocations = 0;
        // The largest possible maximum means that this caller sets no bound of its own.
        in.readCountedBytes(&buffer, &length, 0xFFFFFFFFu, countingAlloc);
        ASSERT_EQ(0u, in.state());
        // The block is allocated once at full size, although the data arrives in several pieces.
        EXPECT_EQ(1, allocations);
        EXPECT_EQ(text.size(), length);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(0, memcmp(text.data(), buffer, text.size()));
        EXPECT_EQ(wire.size(), in.position());
        free(buffer);
    }
}

TEST(ORB_istream, FailedStreamKeepsStringValue) {
    // The leading 0 would decode as an empty string, so a read that ignored the failed state would
    // wipe out "old".
    DecodeStream in(words({0}) + xdrText("new"));
    in.setState(ORB_streamBase::TRANSPORT_FAILED);
    String text("old");
    in >> text;
    EXPECT_STREQ("old", text);
    EXPECT_EQ(0u, in.position());
}

TEST(ORB_istream, ShortIntLeavesTargetAndFails) {
    // One byte short of an integer: the target must not receive a value put together from the
    // three bytes present.
    DecodeStream in(Bytes{0, 0, 1});
    int value = 9;
    in >> value;
    EXPECT_EQ(9, value);
    EXPECT_NE(0u, in.state());
}

TEST(ORB_istream, CountedBytesOfLengthZeroKeepTheBuffer) {
    // The word after the zero count must stay unread, which the position of 4 confirms. The length
    // is still stored, replacing 99, while the null buffer stays null.
    DecodeStream in(words({0, 0x11223344}));
    void *buffer = nullptr;
    unsigned int length = 99;
    in.readCountedBytes(&buffer, &length, 400);
    EXPECT_EQ(0u, in.state());
    EXPECT_EQ(0u, length);
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(4u, in.position());
}

TEST(ORB_istream, CountedBytesAboveTheMaximumAreNotConsumed) {
    Bytes bytes = words({401});
    // 401 bytes pad to 404 and all of them are present, so the refusal comes from the maximum of
    // 400 and not from a short stream.
    bytes.resize(4 + 404, 0xAB);
    DecodeStream in(bytes);
    void *buffer = nullptr;
    unsigned int length = 0;
    in.readCountedBytes(&buffer, &length, 400);
    EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), in.state());
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(4u, in.position());
}

// A caller that allows any length still gets no block past the stream's
// own limit, even when the peer really sends it: the count is refused
// before a byte of it is read.
TEST(ORB_istream, CountedBytesPastTheStreamLimitAreRefusedWhateverTheMaximum) {
    Bytes bytes = words({ORB_MAX_COUNTED + 4});
    bytes.resize(4 + ORB_MAX_COUNTED + 4, 0xAB);
    DecodeStream in(bytes);
    void *buffer = nullptr;
    unsigned int length = 0;
    allocations = 0;
    in.readCountedBytes(&buffer, &length, 0xFFFFFFFFu, countingAlloc);
    EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), in.state());
    EXPECT_EQ(nullptr, buffer);
    // The limit is checked before the caller's allocator is called.
    EXPECT_EQ(0, allocations);
    EXPECT_EQ(4u, in.position());
}

TEST(ORB_istream, CountedBytesAllocateWithTheCallersFunction) {
    // Three bytes and one pad byte follow the count, so the position ends at 8 although the length
    // is 3.
    DecodeStream in(words({3, 0x78797A00}));
    void *buffer = nullptr;
    unsigned int length = 0;
    allocations = 0;
    in.readCountedBytes(&buffer, &length, 400, countingAlloc);
    ASSERT_EQ(0u, in.state());
    EXPECT_EQ(1, allocations);
    EXPECT_EQ(3u, length);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(0, memcmp("xyz", buffer, 3));
    EXPECT_EQ(8u, in.position());
    free(buffer);
}

TEST(ORB_istream, CountedBytesIntoTheCallersBuffer) {
    DecodeStream in(words({2, 0x61620000}));
    // Zero-filled so that the two bytes received end in a null and can be compared as a string.
    char storage[8] = {};
    // A buffer that is not null is filled in place, and the pointer comes back unchanged.
    void *buffer = storage;
    unsigned int length = 0;
    in.readCountedBytes(&buffer, &length, sizeof storage);
    EXPECT_EQ(0u, in.state());
    EXPECT_EQ(storage, buffer);
    EXPECT_STREQ("ab", storage);
}

TEST(ORB_istream, TruncatedCountedBytesAllocateNothing) {
    // Each count promises more than the 4 bytes that follow; the last claims 1048576. The count
    // has to be checked against the data at hand before memory is requested for it.
    struct {
        char const *what;
        Bytes bytes;
    } cases[] = {
        {"short data", words({8, 0x61626364})},
        {"huge count", words({0xFFFFFFFF, 0x61626364})},
        {"large count, little data", words({1u << 20, 0x61626364})},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        DecodeStream in(c.bytes);
        void *buffer = nullptr;
        unsigned int length = 0;
        allocations = 0;
        in.readCountedBytes(&buffer, &length, 0xFFFFFFFFu, countingAlloc);
        EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), in.state());
        EXPECT_EQ(nullptr, buffer);
        EXPECT_EQ(0, allocations);
    }
}

TEST(ORB_ostream, CountedBytesAreLengthThenPaddedOpaque) {
    EncodeStream out;
    out.writeCountedBytes("xyz", 3);
    EXPECT_EQ(words({3, 0x78797A00}), out.bytes());
}

TEST(ORB_ostream, FullBufferFailsTheStream) {
    // Room for exactly one word: the 1 fits, the 2 fails the stream, and what was already written
    // stays.
    EncodeStream out(4);
    out << 1 << 2;
    EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), out.state());
    EXPECT_EQ(words({1}), out.bytes());
}

// A text goes out whole up to the length a reader takes, far past the
// 9000 bytes of the library's own string routine; one longer fails the
// stream before a byte of it is written.
TEST(ORB_ostream, LongTextsTravelUpToTheReadersLimit) {
    for (size_t length : {size_t(9000), size_t(9001), size_t(65536), size_t(1) << 20}) {
        SCOPED_TRACE(length);
        std::string text(length, 't');
        // The 8 extra bytes cover the length word and at most three pad bytes: 9001 characters
        // need 4 + 9004 = 9008 of the 9009 available.
        EncodeStream out(static_cast<unsigned int>(length + 8));
        out << String(text.c_str());
        ASSERT_EQ(0u, out.state());
        EXPECT_EQ(xdrText(text), out.bytes());
        DecodeStream in(out.bytes());
        String back;
        in >> back;
        EXPECT_EQ(0u, in.state());
        EXPECT_EQ(length, back.length());
    }
    std::string tooLong(ORB_MAX_STRING + 1, 't');
    // The length word alone would fit in 64 bytes, so empty output shows that the text was refused
    // before its length went out.
    EncodeStream out(64);
    out << tooLong.c_str();
    EXPECT_EQ(unsigned(ORB_streamBase::CODING_FAILED), out.state());
    EXPECT_TRUE(out.bytes().empty());
}
