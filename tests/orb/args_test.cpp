/*
 * Checks how an argument list writes and reads its values, when it stops, and when it frees them.
 * A null-terminated array of arguments and a mask go in; the arguments whose direction shares a
 * bit with the mask are taken in turn, 1 for sending and 2 for results. Probe arguments record
 * those visits in the shared trail, which must be cleared before each pass, while the typed
 * arguments are checked through stream bytes and the caller's own variables.
 */
#include "orb/args.h"

#include "orb/obid.h"
#include "orb/orbmsgs.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records the order in which the list reaches its arguments, and counts
// releases of the value.
std::vector<std::string> trail;

struct Probe {
    // Points to a counter in the test, which can still be read after the probe is gone.
    int *releases;
};

class ProbeArg : public ORB_AbstractArgument {
public:
    ProbeArg(int direction, char const *name) : ORB_AbstractArgument(direction), name_(name) {}
    void write(ORB_ostream &out) override {
        trail.push_back(std::string("write ") + name_);
        out << name_;
    }
    // Takes one int off the stream, so a stream with fewer than four bytes left fails here. The
    // trail entry comes first and records the attempt even then.
    void read(ORB_istream &in) override {
        trail.push_back(std::string("read ") + name_);
        int value = 0;
        in >> value;
    }
    // Counts only a value that is there, then clears the pointer, so a second release does
    // nothing. The value must come from new.
    void release() override {
        if (value != nullptr)
            ++*value->releases;
        delete value;
        value = nullptr;
    }

    Probe *value = nullptr;

private:
    char const *name_;
};

enum Colour : int { RED = 1, GREEN = 2 };

}  // namespace

TEST(ORB_Args, MarshalTakesTheArgumentsOfTheMaskInArrayOrder) {
    // Direction 3 puts c in both passes. With mask 1, a and c match (1 & 1, 3 & 1) while result
    // and b do not; mask 2 takes result, b and c.
    ProbeArg result(2, "result"), a(1, "a"), b(2, "b"), c(3, "c");
    ORB_AbstractArgument *array[] = {&result, &a, &b, &c, nullptr};
    ORB_Args args(array, 0);

    trail.clear();
    EncodeStream out;
    args.marshal(out, 1);
    EXPECT_EQ((std::vector<std::string>{"write a", "write c"}), trail);
    EXPECT_EQ(xdrText("a") + xdrText("c"), out.bytes());

    trail.clear();
    DecodeStream in(words({1, 2, 3}));
    args.unmarshal(in, 2);
    EXPECT_EQ((std::vector<std::string>{"read result", "read b", "read c"}), trail);
}

TEST(ORB_Args, StopsAtTheFirstStreamFailure) {
    ProbeArg a(1, "a"), b(1, "b");
    ORB_AbstractArgument *array[] = {&a, &b, nullptr};
    ORB_Args args(array, 0);
    trail.clear();
    // Two bytes are too few for an int: the read of a is tried and fails, and b is never reached.
    DecodeStream in(Bytes{0, 0});
    args.unmarshal(in, 1);
    EXPECT_EQ(std::vector<std::string>{"read a"}, trail);

    trail.clear();
    EncodeStream failed;
    // The stream has failed before the list starts, so not even the first argument is written.
    failed.setState(ORB_streamBase::TRANSPORT_FAILED);
    args.marshal(failed, 1);
    EXPECT_TRUE(trail.empty());

    // A null array counts as an empty list, for marshal and again for the owning destructor at the
    // end of the test.
    ORB_Args none(nullptr, ORB_Args::OWNS_VALUES);
    EncodeStream out;
    none.marshal(out, 1);
    EXPECT_EQ(0u, out.state());
}

TEST(ORB_Args, OnlyAnOwningListReleasesTheValues) {
    int releases = 0;
    // On the stack, so a release would delete memory that did not come from new; flags 0 must
    // prevent it.
    Probe probe{&releases};
    {
        ProbeArg a(1, "a");
        a.value = &probe;
        ORB_AbstractArgument *array[] = {&a, nullptr};
        // Declared last and so destroyed first, while the array and the argument still exist.
        ORB_Args args(array, 0);
    }
    EXPECT_EQ(0, releases);
    {
        ProbeArg a(1, "a"), b(2, "b");
        a.value = new Probe{&releases};
        b.value = new Probe{&releases};
        ORB_AbstractArgument *array[] = {&a, &b, nullptr};
        ORB_Args args(array, ORB_Args::OWNS_VALUES);
        args.releaseAll();
        EXPECT_EQ(2, releases);
    }
    EXPECT_EQ(2, releases);  // the destructor found nothing left to release
}

TEST(ORB_Args, PlainArgumentsWriteTheirValues) {
    int number = -3;
    String text("hi");
    int numbers[] = {7, 8};
    ORB_Sequence<int> sequence(numbers, 2);
    ORB_Sequence<String> texts;
    texts.add("x");
    OBID id(1, 2, 3, "C", 4, 5);
    Colour colour = GREEN;

    ORB_IntArg intArg(1);
    intArg.value = &number;
    ORB_StringArg stringArg(1);
    stringArg.value = &text;
    ORB_IntSeqArg intSeqArg(1);
    intSeqArg.value = &sequence;
    ORB_StringSeqArg stringSeqArg(1);
    stringSeqArg.value = &texts;
    ORB_Arg<OBID> idArg(1);
    idArg.value = &id;
    ORB_Arg<Colour> colourArg(1);
    colourArg.value = &colour;
    ORB_AbstractArgument *array[] = {&intArg, &stringArg, &intSeqArg, &stringSeqArg, &idArg, &colourArg,
                                     nullptr};
    EncodeStream out;
    // The temporary list is destroyed at the end of this statement; with flags 0 the locals stay
    // untouched.
    ORB_Args(array, 0).marshal(out, 1);
    // -3 travels as 0xFFFFFFFD, each sequence as its count and then its elements, the identity as
    // three words, its class name and two more words, and GREEN as 2.
    EXPECT_EQ(words({0xFFFFFFFD}) + xdrText("hi") + words({2, 7, 8}) + words({1}) + xdrText("x") +
                  words({1, 2, 3}) + xdrText("C") + words({4, 5}) + words({2}),
              out.bytes());
}

TEST(ORB_Args, ResultsAreReadIntoTheCallersObjects) {
    int number = -1;
    String text;
    Colour colour = RED;
    ORB_IntArg intArg(2);
    intArg.value = &number;
    ORB_StringArg stringArg(2);
    stringArg.value = &text;
    ORB_Arg<Colour> colourArg(2);
    colourArg.value = &colour;
    ORB_AbstractArgument *array[] = {&intArg, &stringArg, &colourArg, nullptr};
    DecodeStream in(words({42}) + xdrText("ok") + words({2}));
    ORB_Args(array, 0).unmarshal(in, 2);
    EXPECT_EQ(0u, in.state());
    EXPECT_EQ(42, number);
    EXPECT_STREQ("ok", text);
    EXPECT_EQ(GREEN, colour);
}

TEST(ORB_Args, EnumerationKeepsItsValueWhenTheReadFails) {
    Colour colour = RED;
    ORB_Arg<Colour> colourArg(2);
    colourArg.value = &colour;
    // The int is cut short, so nothing may be stored: the variable stays RED and does not take a
    // half-read number.
    DecodeStream in(Bytes{0, 0});
    colourArg.read(in);
    EXPECT_EQ(RED, colour);
}

TEST(ORB_Args, EnumerationTakesAnyNumberThePeerSends) {
    // Only enumerations with a fixed underlying type may travel, so a
    // number outside the enumerators is still a value, read back as sent.
    enum Plain { P0, P1 };
    static_assert(!ORB_FixedEnum<Plain>::value, "a plain enumeration has no fixed type");
    static_assert(ORB_FixedEnum<Colour>::value, "Colour is declared with one");
    Colour colour = RED;
    ORB_Arg<Colour> colourArg(2);
    colourArg.value = &colour;
    DecodeStream in(words({9}));
    colourArg.read(in);
    EXPECT_EQ(0u, in.state());
    EXPECT_EQ(9, static_cast<int>(colour));
    EncodeStream out;
    colourArg.write(out);
    EXPECT_EQ(words({9}), out.bytes());
}

TEST(ORB_Args, PackedObjectArgumentCarriesTheImage) {
    ORB_Arg<PackedObject> imageArg(2);
    imageArg.value = new PackedObject(MemRecStream::DECODE);
    Bytes record = words({0x80000004u, 9});
    DecodeStream in(words({8}) + record);
    imageArg.read(in);
    EXPECT_EQ(0u, in.state());
    // The count 8 covers both words of the record, and all of it is still unread.
    EXPECT_EQ(8u, imageArg.value->unread());
    ORB_AbstractArgument *array[] = {&imageArg, nullptr};
    ORB_Args owner(array, ORB_Args::OWNS_VALUES);
    owner.releaseAll();  // deletes the image through its virtual destructor
    EXPECT_EQ(nullptr, imageArg.value);
}

// A reply that goes bad at any argument fails the stream there; that
// argument and every later one keep the caller's values, and no count on
// the wire gets memory it did not bring.
TEST(ORB_Args, HostileRepliesLeaveTheRemainingResultsAlone) {
    Bytes goodInt = words({42});
    Bytes goodText = xdrText("ok");
    Bytes goodInts = words({1, 9});
    Bytes goodTexts = words({1}) + xdrText("t");
    Bytes goodId = words({1, 2, 3}) + xdrText("C") + words({4, 5});
    struct {
        char const *what;
        Bytes bytes;
        int read;  // arguments that arrive whole
        bool imageMessage;
    } cases[] = {
        {"empty reply", Bytes{}, 0, false},
        {"huge text length", goodInt + words({0xFFFFFFF0u, 0x41414141}), 1, false},
        {"text cut", goodInt + words({6, 0x41414141}), 1, false},
        {"huge int count", goodInt + goodText + words({0x7FFFFFFF, 1}), 2, false},
        {"negative int count", goodInt + goodText + words({0xFFFFFFFFu, 1}), 2, false},
        {"text count over the limit", goodInt + goodText + goodInts + words({uint32_t(ORB_MAX_SEQUENCE) + 1}),
         3, false},
        {"identity class name huge", goodInt + goodText + goodInts + goodTexts + words({1, 2, 3, 0xFFFFFFF0u}),
         4, false},
        {"image count huge", goodInt + goodText + goodInts + goodTexts + goodId + words({0xFFFFFFFFu, 1}), 5,
         true},
        {"image cut", goodInt + goodText + goodInts + goodTexts + goodId + words({64, 0x80000004u}), 5, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        HandlerGuard guard;
        int number = -1;
        String text("keep");
        int one[] = {5};
        ORB_Sequence<int> ints(one, 1);
        ORB_Sequence<String> texts;
        texts.add("keep");
        OBID id;
        PackedObject image(MemRecStream::DECODE);

        ORB_IntArg intArg(2);
        intArg.value = &number;
        ORB_StringArg textArg(2);
        textArg.value = &text;
        ORB_IntSeqArg intsArg(2);
        intsArg.value = &ints;
        ORB_StringSeqArg textsArg(2);
        textsArg.value = &texts;
        ORB_Arg<OBID> idArg(2);
        idArg.value = &id;
        ORB_Arg<PackedObject> imageArg(2);
        imageArg.value = &image;
        ORB_AbstractArgument *array[] = {&intArg, &textArg, &intsArg, &textsArg, &idArg, &imageArg, nullptr};

        DecodeStream in(c.bytes);
        ORB_Args(array, 0).unmarshal(in, 2);
        EXPECT_EQ(uint32_t(ORB_streamBase::CODING_FAILED), in.state());
        // The test c.read > n asks whether argument n, counting from 0, arrived whole. For "huge
        // int count" read is 2: number is 42 and text "ok", while ints keeps its 5, texts its
        // "keep" and id its 0.
        EXPECT_EQ(c.read > 0 ? 42 : -1, number);
        EXPECT_STREQ(c.read > 1 ? "ok" : "keep", text);
        // A bad count must not have emptied or grown the sequence, and the index below needs the
        // element to exist.
        ASSERT_EQ(1, ints.length());
        EXPECT_EQ(c.read > 2 ? 9 : 5, ints[0]);
        ASSERT_EQ(1, texts.length());
        EXPECT_STREQ(c.read > 3 ? "t" : "keep", texts[0]);
        EXPECT_EQ(c.read > 4 ? 5u : 0u, id.extra());
        EXPECT_EQ(0u, image.unread());
        // Even an image count of 0xFFFFFFFF may leave at most 65536 bytes of capacity, so memory
        // does not follow the claimed size.
        EXPECT_LE(image.capacity(), 64u << 10);
        // Only the two image cases report a message; the others show their failure through the
        // stream state alone.
        EXPECT_EQ(c.imageMessage ? std::vector<int>{ORB_MSG_PACKED_IMAGE} : std::vector<int>{},
                  guard.numbers());
    }
}
