/*
 * Pins down the outward forms of an identity (XDR words, text and a 12-byte key) together with its
 * ordering, its hash and the making of new ones. sample() and sampleWire() give the same identity
 * as a value and as hand-built bytes, so encoding and decoding are each held against a form that
 * neither produced. compare() passes over the extra word, which is why several tests look at
 * extra() separately. The last tests cover ObjectDelta, an identity followed by a kind word.
 */
#include "orb/obid.h"

#include "orb/memrec.h"
#include "orb/orbmsgs.h"
#include "platform/files.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <ctime>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Every word with its top bit set somewhere, so a sign-extension or a
// 64-bit `long` on the wire shows.
OBID sample() { return OBID(0x80000001u, 0x7F000001u, 0x5F000000u, "Config", 0x00010002u, 0xFFFFFFFFu); }

Bytes sampleWire() {
    return words({0x80000001u, 0x7F000001u, 0x5F000000u}) + xdrText("Config") +
           words({0x00010002u, 0xFFFFFFFFu});
}

}  // namespace

TEST(OBID, WireFormIsSixFieldsInOrder) {
    EncodeStream out;
    out << sample();
    EXPECT_EQ(sampleWire(), out.bytes());
}

TEST(OBID, WordsAbove2To31SurviveTheWire) {
    DecodeStream in(sampleWire());
    OBID id;
    in >> id;
    ASSERT_EQ(0u, in.state());
    EXPECT_EQ(0x80000001u, id.serial());
    EXPECT_EQ(0x7F000001u, id.host());
    EXPECT_EQ(0x5F000000u, id.time());
    EXPECT_STREQ("Config", id.className());
    EXPECT_EQ(0x00010002u, id.implem());
    EXPECT_EQ(0xFFFFFFFFu, id.extra());
}

// Serials count up from the process id in the high half, so they pass
// 2^31 and reach all ones; each must come back as the same 32-bit word in
// the wire form and in the text form.
TEST(OBID, SerialsOfMinusOneAndAbove2To31RoundTrip) {
    uint32_t serials[] = {0xFFFFFFFFu, 0x80000000u, 0xFFFF0000u, 0x7FFFFFFFu};
    for (uint32_t serial : serials) {
        SCOPED_TRACE(serial);
        OBID id(serial, 1, 2, "C", 3, 4);
        Bytes wire = words({serial, 1, 2}) + xdrText("C") + words({3, 4});
        EncodeStream out;
        out << id;
        EXPECT_EQ(wire, out.bytes());

        DecodeStream in(wire);
        OBID back;
        in >> back;
        ASSERT_EQ(0u, in.state());
        EXPECT_EQ(serial, back.serial());
        EXPECT_EQ(0, back.compare(id));

        OBID fromText;
        ASSERT_EQ(0, fromText.fromString(id.asString()));
        EXPECT_EQ(serial, fromText.serial());
        EXPECT_EQ(0, fromText.compare(id));
    }
    // The difference 0xFFFFFFFF - 0 is -1 when read as a signed word, so the largest unsigned
    // serial sorts below 0.
    OBID minusOne(0xFFFFFFFFu, 1, 2, "C", 3, 4), zero(0, 1, 2, "C", 3, 4);
    EXPECT_LT(minusOne.compare(zero), 0);  // -1 comes just before 0
}

TEST(OBID, HostileWireFormsFailTheStream) {
    // 0x43000000 is the letter C with three pad bytes, so only four bytes follow the announced
    // lengths. A length of 9 takes 12 bytes with XDR padding, so that name is cut short.
    struct {
        char const *what;
        Bytes bytes;
    } cases[] = {
        {"huge class name length", words({1, 2, 3, 0xFFFFFFF0u, 0x43000000})},
        {"class name over the limit", words({1, 2, 3, ORB_MAX_STRING + 1, 0x43000000})},
        {"class name cut", words({1, 2, 3, 9, 0x43000000})},
        {"no extra word", words({1, 2, 3}) + xdrText("C") + words({4})},
        {"nothing", Bytes{}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        DecodeStream in(c.bytes);
        OBID id;
        in >> id;
        EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), in.state());
    }
}

TEST(OBID, TruncatedWireFormFailsTheStream) {
    Bytes bytes = sampleWire();
    // The whole form is 12 + 12 + 8 = 32 bytes; cutting two leaves the extra word half there.
    bytes.resize(bytes.size() - 2);
    DecodeStream in(bytes);
    OBID id;
    in >> id;
    EXPECT_NE(0u, in.state());
}

TEST(OBID, CompareOrdersWordsAsSigned32BitDifferences) {
    // The sign is that of a's word minus the other's: host 2 - 1 gives 1, time 3 - 4 gives -1.
    // Because differences wrap, the order means something only between words less than 2^31 apart.
    OBID a(1, 2, 3, "A", 4, 5);
    struct {
        char const *what;
        OBID other;
        int sign;  // of a.compare(other)
    } cases[] = {
        {"extra word only", OBID(1, 2, 3, "A", 4, 99), 0},
        {"serial", OBID(2, 2, 3, "A", 4, 5), -1},
        {"serial wraps", OBID(0x80000002u, 2, 3, "A", 4, 5), 1},  // 1 - 0x80000002 wraps positive
        {"host", OBID(1, 1, 3, "A", 4, 5), 1},
        {"time", OBID(1, 2, 4, "A", 4, 5), -1},
        {"implementation", OBID(1, 2, 3, "A", 3, 5), 1},
        {"class name", OBID(1, 2, 3, "B", 4, 5), -1},
        {"same text, other buffer", OBID(1, 2, 3, String("A"), 4, 5), 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        int result = a.compare(c.other);
        EXPECT_EQ(c.sign, (result > 0) - (result < 0));
    }
    EXPECT_EQ(0, a.compare(a));
    EXPECT_TRUE(OBID().isNil());
    EXPECT_FALSE(a.isNil());
    EXPECT_TRUE(OBID::nil().isNil());
}

TEST(OBID, HashIsTheExclusiveOrOfTheFirstThreeWords) {
    // 0x80000001 ^ 0x7F000001 is 0xFF000000, and ^ 0x5F000000 makes 0xA0000000. The extra word
    // must stay out of the hash, since identities that differ in it alone compare equal and have
    // to hash alike.
    EXPECT_EQ(0x80000001u ^ 0x7F000001u ^ 0x5F000000u, hashOBID(sample()));
}

TEST(OBID, UniqueKeyIsTwelveBigEndianBytes) {
    UniqueKey key = sample().uniqueKey();
    ASSERT_EQ(12u, key.length());
    EXPECT_EQ(words({0x80000001u, 0x7F000001u, 0x5F000000u}), Bytes(key.bytes(), key.bytes() + 12));
    UniqueKey copy(key);
    copy = copy;
    UniqueKey other("ab", 2);
    other = key;
    EXPECT_EQ(0, memcmp(other.bytes(), key.bytes(), 12));
    EXPECT_NE(key.bytes(), other.bytes());  // each key owns its bytes
}

TEST(OBID, EmptyUniqueKeyHasNoBytes) {
    UniqueKey empty("", 0);
    EXPECT_EQ(0u, empty.length());
    EXPECT_EQ(nullptr, empty.bytes());
    UniqueKey copy(empty);
    EXPECT_EQ(nullptr, copy.bytes());
}

TEST(OBID, TextOfTheNilIdentity) {
    // 20 zero bytes: the length character of 20 and 28 characters of value 0.
    String text = OBID().asString();
    // Twenty bytes make seven groups of three with one pad byte, hence 7 * 4 = 28 characters; U is
    // 20 counting from A = 0. The empty class name leaves nothing before the colon.
    EXPECT_STREQ(":UAAAAAAAAAAAAAAAAAAAAAAAAAAAA", text);
    OBID back(sample());
    EXPECT_EQ(0, back.fromString(text));
    EXPECT_TRUE(back.isNil());
    EXPECT_STREQ("", back.className());
    EXPECT_EQ(0u, back.extra());
}

TEST(OBID, TextHoldsHostTimeSerialImplementationExtra) {
    // Bytes 01 00 00 00 | 00*4 | 00*4 | 00*4 | 00 00 00 02: the first group
    // 01 00 00 gives A Q A A, the last group (bytes 18, 19 and a zero pad) 00 02 00
    // gives A A I A.
    OBID id(0, 0x01000000u, 0, "Obj", 0, 2);
    EXPECT_STREQ("Obj:UAQAAAAAAAAAAAAAAAAAAAAAAAAIA", id.asString());
    OBID back;
    EXPECT_EQ(0, back.fromString(id.asString()));
    EXPECT_EQ(0, back.compare(id));
    EXPECT_EQ(2u, back.extra());

    OBID full;
    EXPECT_EQ(0, full.fromString(sample().asString()));
    EXPECT_EQ(0, full.compare(sample()));
    EXPECT_EQ(0xFFFFFFFFu, full.extra());
}

TEST(OBID, BadTextsChangeNothing) {
    char const *texts[] = {
        "NoColonHere",
        "Cls:UAAAA",                          // shorter than 20 bytes need
        "Cls:MAAAAAAAAAAAAAAAA",              // announces 12 bytes
        "Cls:!AAAAAAAAAAAAAAAAAAAAAAAAAAAA",  // not in the alphabet
        "Cls:",
    };
    for (char const *text : texts) {
        SCOPED_TRACE(text);
        // Every failure must be found before the first field is stored: id holds the sample going
        // in and must still hold it, extra word included, after the -1.
        OBID id(sample());
        EXPECT_EQ(-1, id.fromString(text));
        EXPECT_EQ(0, id.compare(sample()));
        EXPECT_EQ(0xFFFFFFFFu, id.extra());
    }
}

TEST(OBID, ClassNameEndsAtTheFirstColon) {
    OBID id;
    // The second colon and what follows it are ignored. The first group AQAA decodes to 01 00 00,
    // which puts 0x01 in the host's top byte.
    EXPECT_EQ(0, id.fromString("Cls:UAQAAAAAAAAAAAAAAAAAAAAAAAAIA:trailing"));
    EXPECT_STREQ("Cls", id.className());
    EXPECT_EQ(0x01000000u, id.host());
}

TEST(OBID, StandardStreamsUseTheTextForm) {
    std::ostringstream out;
    out << sample();
    EXPECT_EQ(std::string(sample().asString().chars()), out.str());

    std::istringstream in(out.str() + "\nnot an identity\n");
    OBID id;
    in >> id;
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(0, id.compare(sample()));
    in >> id;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(0, id.compare(sample()));
}

TEST(OBID, GenerateCountsWithinOneTimeStamp) {
    // A serial carries the low 16 bits of the process id in its upper half and a running count in
    // its lower half.
    uint32_t pidHalf = (static_cast<uint32_t>(win::GetCurrentProcessId()) & 0xFFFF) << 16;
    OBID first = OBID::generate("Thing", 7, 9);
    EXPECT_EQ(pidHalf, first.serial() & 0xFFFF0000u);
    EXPECT_STREQ("Thing", first.className());
    EXPECT_EQ(7u, first.implem());
    EXPECT_EQ(9u, first.extra());
    EXPECT_EQ(uint32_t(OBID::hostId()), first.host());

    OBID second = OBID::generate("Thing", 7, 9);
    EXPECT_EQ(first.serial() + 1, second.serial());
    // The time stamp belongs to the run of serials, not to the call, so it stays put even if the
    // clock ticks in between; the serial alone tells the two apart.
    EXPECT_EQ(first.time(), second.time());
    EXPECT_NE(0, first.compare(second));

    // Run the lower half round: the next identity starts a new run with a
    // fresh time stamp and lower half 0.
    uint32_t left = 0x10000u - (second.serial() & 0xFFFF);
    OBID last;
    // With second's lower half at 1, left is 0xFFFF and the loop makes 0xFFFE identities, so last
    // ends on 1 + 0xFFFE = 0xFFFF, one short of the wrap.
    for (uint32_t i = 0; i + 1 < left; ++i)
        last = OBID::generate("Thing", 0, 0);
    EXPECT_EQ(0xFFFFu, last.serial() & 0xFFFF);
    uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    OBID wrapped = OBID::generate("Thing", 0, 0);
    // The count drops to 0 without carrying into the process id half; the fresh time stamp is what
    // sets a reused serial apart from its earlier use.
    EXPECT_EQ(pidHalf, wrapped.serial());
    EXPECT_GE(wrapped.time(), before);
    OBID next = OBID::generate("Thing", 0, 0);
    EXPECT_EQ(pidHalf | 1, next.serial());
}

TEST(OBID, HeapIdentitiesReuseFreedSlots) {
    std::vector<OBID *> ids;
    for (int i = 0; i < 3000; ++i)
        ids.push_back(new OBID(i, 0, 0, "X", 0, 0));
    for (int i = 0; i < 3000; ++i)
        EXPECT_EQ(uint32_t(i), ids[i]->serial());
    OBID *freed = ids.back();
    ids.pop_back();
    delete freed;
    OBID *again = new OBID(sample());
    // The slot freed last is handed out first. sample() is a temporary and takes no heap slot in
    // between.
    EXPECT_EQ(freed, again);
    delete again;
    for (OBID *id : ids)
        delete id;
}

class ObjectDeltaTest : public HandlerTest {};

TEST_F(ObjectDeltaTest, WireFormIsIdentityThenKind) {
    EncodeStream out;
    out << ObjectDelta(sample(), ObjectDelta::CHANGED);
    EXPECT_EQ(sampleWire() + words({3}), out.bytes());
}

TEST_F(ObjectDeltaTest, KindsFiveAndAboveAreRejected) {
    // 4 is the last kind accepted and 5 the first refused; 0xFFFFFFFF would slip through as -1 if
    // the kind were checked as a signed word against the upper bound alone.
    struct {
        uint32_t kind;
        bool good;
    } cases[] = {{0, true}, {3, true}, {4, true}, {5, false}, {0xFFFFFFFFu, false}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.kind);
        handler().clear();
        DecodeStream in(sampleWire() + words({c.kind}));
        // 2 is in no case, so a stored kind and an untouched one can be told apart.
        ObjectDelta delta(OBID(), 2);
        in >> delta;
        if (c.good) {
            EXPECT_EQ(0u, in.state());
            EXPECT_EQ(c.kind, delta.kind());
            EXPECT_EQ(0, delta.id().compare(sample()));
            EXPECT_EQ(0, messageCount());
        } else {
            EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), in.state());
            EXPECT_EQ(2u, delta.kind());
            EXPECT_EQ(std::vector<int>{ORB_MSG_MARSHAL}, numbers());
        }
    }
}

TEST_F(ObjectDeltaTest, MissingKindIsNotStored) {
    DecodeStream in(sampleWire());
    // A stream that ends before the kind fails without a message, unlike a kind that is out of
    // range; the 1 set here must stay.
    ObjectDelta delta(OBID(), 1);
    in >> delta;
    EXPECT_NE(0u, in.state());
    EXPECT_EQ(1u, delta.kind());
    EXPECT_EQ(0, messageCount());
}
