#include "orb/args.h"

#include "orb/obid.h"
#include "tests/orb/wire.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records the order in which the list reaches its arguments, and counts
// releases of the value.
std::vector<std::string> trail;

struct Probe {
    int *releases;
};

class ProbeArg : public ORB_AbstractArgument {
public:
    ProbeArg(int direction, char const *name) : ORB_AbstractArgument(direction), name_(name) {}
    void write(ORB_ostream &out) override {
        trail.push_back(std::string("write ") + name_);
        out << name_;
    }
    void read(ORB_istream &in) override {
        trail.push_back(std::string("read ") + name_);
        int value = 0;
        in >> value;
    }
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

enum Colour { RED = 1, GREEN = 2 };

}  // namespace

TEST(ORB_Args, MarshalTakesTheArgumentsOfTheMaskInArrayOrder) {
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
    DecodeStream in(Bytes{0, 0});
    args.unmarshal(in, 1);
    EXPECT_EQ(std::vector<std::string>{"read a"}, trail);

    trail.clear();
    EncodeStream failed;
    failed.setState(ORB_streamBase::TRANSPORT_FAILED);
    args.marshal(failed, 1);
    EXPECT_TRUE(trail.empty());

    ORB_Args none(nullptr, ORB_Args::OWNS_VALUES);
    EncodeStream out;
    none.marshal(out, 1);
    EXPECT_EQ(0u, out.state());
}

TEST(ORB_Args, OnlyAnOwningListReleasesTheValues) {
    int releases = 0;
    Probe probe{&releases};
    {
        ProbeArg a(1, "a");
        a.value = &probe;
        ORB_AbstractArgument *array[] = {&a, nullptr};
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
    ORB_Args(array, 0).marshal(out, 1);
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
    DecodeStream in(Bytes{0, 0});
    colourArg.read(in);
    EXPECT_EQ(RED, colour);
}

TEST(ORB_Args, PackedObjectArgumentCarriesTheImage) {
    ORB_Arg<PackedObject> imageArg(2);
    imageArg.value = new PackedObject(MemRecStream::DECODE);
    Bytes record = words({0x80000004u, 9});
    DecodeStream in(words({8}) + record);
    imageArg.read(in);
    EXPECT_EQ(0u, in.state());
    EXPECT_EQ(8u, imageArg.value->unread());
    ORB_AbstractArgument *array[] = {&imageArg, nullptr};
    ORB_Args owner(array, ORB_Args::OWNS_VALUES);
    owner.releaseAll();  // deletes the image through its virtual destructor
    EXPECT_EQ(nullptr, imageArg.value);
}
