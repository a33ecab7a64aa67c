#include "orb/addrdesc.h"

#include "orb/stream.h"
#include "ipc/addr.h"
#include "tests/support/wire.h"

#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// A sockaddr_in as a broker sends it: family in its own byte order (here
// little-endian, as the original machines had it), then port and address in
// network order, then eight zeros.
Bytes inetBytes(unsigned short port, unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    Bytes bytes = {2, 0, static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port), a, b, c, d};
    bytes.resize(16, 0);
    return bytes;
}

std::string printed(AddrDescriptor const &descriptor) {
    std::ostringstream out;
    out << descriptor;
    return out.str();
}

Bytes held(AddrDescriptor const &descriptor) {
    return Bytes(descriptor.bytes(), descriptor.bytes() + descriptor.length());
}

// Reads one descriptor from the given wire bytes; answers whether the stream
// stayed good.
bool readFrom(Bytes const &wire, AddrDescriptor &descriptor) {
    DecodeStream in(wire);
    in >> descriptor;
    return in.good() != 0;
}

uint32_t networkOrder(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    unsigned char raw[4] = {a, b, c, d};
    uint32_t address = 0;
    std::memcpy(&address, raw, 4);
    return address;
}

}  // namespace

TEST(AddrDescriptor, DefaultRecordIsUnknownAndTheAnyAddress) {
    AddrDescriptor descriptor;
    EXPECT_EQ("Addr[(0): unknown]", printed(descriptor));
    EXPECT_EQ(&Addr::any, &descriptor.inetAddr());
    EXPECT_EQ(0, descriptor.length());
    EXPECT_EQ(nullptr, descriptor.bytes());

    EncodeStream out;
    out << descriptor;
    EXPECT_EQ(words({0, 0}), out.bytes());
}

// What the bytes of the wire give: the printed form and the address a
// connection would use. Bytes that are not there are never read: a family 2
// record too short for port and address is the any-address.
TEST(AddrDescriptor, WireFormsGiveAddressAndPrintedForm) {
    Bytes seven = inetBytes(7000, 10, 1, 2, 3);
    seven.resize(7);
    Bytes eight = inetBytes(7000, 10, 1, 2, 3);
    eight.resize(8);
    struct {
        char const *name;
        Bytes wire;
        bool good;
        int family;
        int length;
        char const *text;
        bool any;
    } cases[] = {
        {"inet", xdrInt(2) + xdrCounted(inetBytes(7000, 10, 1, 2, 3)), true, 2, 16,
         "Addr[AF_INET: 10.1.2.3, 7000]", false},
        {"high port and octets", xdrInt(2) + xdrCounted(inetBytes(65535, 255, 0, 128, 1)), true, 2, 16,
         "Addr[AF_INET: 255.0.128.1, 65535]", false},
        {"just port and address", xdrInt(2) + xdrCounted(eight), true, 2, 8, "Addr[AF_INET: 10.1.2.3, 7000]",
         false},
        {"inet without address", xdrInt(2) + xdrCounted(seven), true, 2, 7, "Addr[AF_INET: 0.0.0.0, 0]", true},
        {"inet without bytes", xdrInt(2) + xdrCounted({}), true, 2, 0, "Addr[AF_INET: 0.0.0.0, 0]", true},
        {"other family", xdrInt(5) + xdrCounted(inetBytes(7000, 10, 1, 2, 3)), true, 5, 16,
         "Addr[(5): unknown]", true},
        {"negative family", xdrInt(-1) + xdrCounted({}), true, -1, 0, "Addr[(-1): unknown]", true},
        {"110 bytes", xdrInt(2) + xdrCounted(inetBytes(7000, 10, 1, 2, 3) + Bytes(94, 0)), true, 2, 110,
         "Addr[AF_INET: 10.1.2.3, 7000]", false},
        {"111 bytes", xdrInt(2) + xdrCounted(inetBytes(7000, 10, 1, 2, 3) + Bytes(95, 0)), false, 2, 0,
         "Addr[AF_INET: 0.0.0.0, 0]", true},
        {"huge count", xdrInt(2) + words({0xFFFFFFFFu}), false, 2, 0, "Addr[AF_INET: 0.0.0.0, 0]", true},
        {"bytes cut short", xdrInt(2) + words({16}) + eight, false, 2, 0, "Addr[AF_INET: 0.0.0.0, 0]", true},
        {"no count", xdrInt(2), false, 2, 0, "Addr[AF_INET: 0.0.0.0, 0]", true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        AddrDescriptor descriptor;
        EXPECT_EQ(c.good, readFrom(c.wire, descriptor));
        EXPECT_EQ(c.family, descriptor.family());
        EXPECT_EQ(c.length, descriptor.length());
        EXPECT_EQ(c.length == 0, descriptor.bytes() == nullptr);
        EXPECT_EQ(c.text, printed(descriptor));
        Addr const &addr = descriptor.inetAddr();
        EXPECT_EQ(c.any, &addr == &Addr::any);
        if (!c.any) {
            INET_Addr const &inet = static_cast<INET_Addr const &>(addr);
            EXPECT_EQ(2, inet.family());
            EXPECT_EQ(Bytes(c.wire.begin() + 10, c.wire.begin() + 12),
                      (Bytes{static_cast<unsigned char>(inet.port() >> 8), static_cast<unsigned char>(inet.port())}));
            EXPECT_EQ(networkOrder(c.wire[12], c.wire[13], c.wire[14], c.wire[15]), inet.ipAddress());
        }
    }
}

TEST(AddrDescriptor, WrittenAsFamilyAndCountedBytesAndReadBack) {
    AddrDescriptor sent;
    ASSERT_TRUE(readFrom(xdrInt(2) + xdrCounted(inetBytes(7000, 10, 1, 2, 3)), sent));
    Bytes bytes = inetBytes(7000, 10, 1, 2, 3);
    bytes.resize(6);  // a length that needs padding on the wire
    AddrDescriptor odd;
    ASSERT_TRUE(readFrom(xdrInt(9) + xdrCounted(bytes), odd));

    for (AddrDescriptor const *d : {&sent, &odd}) {
        EncodeStream out;
        out << *d;
        Bytes expected = xdrInt(d->family()) + xdrCounted(held(*d));
        EXPECT_EQ(expected, out.bytes());
        AddrDescriptor back;
        ASSERT_TRUE(readFrom(out.bytes(), back));
        EXPECT_EQ(d->family(), back.family());
        EXPECT_EQ(held(*d), held(back));
    }
}

// A record read over one that was used drops its cached address with its
// bytes: the next connection goes to the new address, not the old one.
TEST(AddrDescriptor, ReadingOverAUsedRecordForgetsItsAddress) {
    AddrDescriptor descriptor;
    ASSERT_TRUE(readFrom(xdrInt(2) + xdrCounted(inetBytes(7000, 10, 1, 2, 3)), descriptor));
    EXPECT_EQ(7000, static_cast<INET_Addr const &>(descriptor.inetAddr()).port());

    ASSERT_TRUE(readFrom(xdrInt(2) + xdrCounted(inetBytes(7001, 10, 9, 9, 9)), descriptor));
    INET_Addr const &inet = static_cast<INET_Addr const &>(descriptor.inetAddr());
    EXPECT_EQ(7001, inet.port());
    EXPECT_EQ(networkOrder(10, 9, 9, 9), inet.ipAddress());

    // A failed read leaves no bytes and no address behind either.
    EXPECT_FALSE(readFrom(xdrInt(2) + xdrCounted(Bytes(111, 0)), descriptor));
    EXPECT_EQ(&Addr::any, &descriptor.inetAddr());
    EXPECT_EQ(0, descriptor.length());
}

TEST(AddrDescriptor, MadeFromASocketAddressGivesItBack) {
    INET_Addr socket(7000, networkOrder(10, 1, 2, 3));
    AddrDescriptor descriptor(socket);
    EXPECT_EQ(2, descriptor.family());
    ASSERT_EQ(16, descriptor.length());
    Bytes expected = inetBytes(7000, 10, 1, 2, 3);
    // Bytes 0-1 hold the family in this machine's order: not compared.
    EXPECT_EQ(Bytes(expected.begin() + 2, expected.end()), Bytes(descriptor.bytes() + 2, descriptor.bytes() + 16));
    EXPECT_TRUE(descriptor.inetAddr() == socket);
    EXPECT_EQ("Addr[AF_INET: 10.1.2.3, 7000]", printed(descriptor));

    AddrDescriptor plain(Addr::any);
    EXPECT_EQ(0, plain.family());
    EXPECT_EQ(0, plain.length());
    EXPECT_EQ(&Addr::any, &plain.inetAddr());
}

// Copies own their bytes and build their own address: assigning a record
// over a used one makes it give the new address.
TEST(AddrDescriptor, CopyAndAssignmentOwnTheirBytes) {
    AddrDescriptor first;
    ASSERT_TRUE(readFrom(xdrInt(2) + xdrCounted(inetBytes(7000, 10, 1, 2, 3)), first));
    AddrDescriptor second;
    ASSERT_TRUE(readFrom(xdrInt(2) + xdrCounted(inetBytes(8000, 10, 4, 5, 6)), second));
    first.inetAddr();
    second.inetAddr();

    AddrDescriptor copy(first);
    EXPECT_NE(first.bytes(), copy.bytes());
    EXPECT_EQ(held(first), held(copy));
    EXPECT_NE(&first.inetAddr(), &copy.inetAddr());
    EXPECT_TRUE(first.inetAddr() == copy.inetAddr());

    copy = second;
    EXPECT_EQ(held(second), held(copy));
    EXPECT_EQ(8000, static_cast<INET_Addr const &>(copy.inetAddr()).port());

    unsigned char const *bytes = copy.bytes();
    Addr const *addr = &copy.inetAddr();
    AddrDescriptor &self = copy;
    copy = self;
    EXPECT_EQ(bytes, copy.bytes());
    EXPECT_EQ(addr, &copy.inetAddr());
    EXPECT_EQ(held(second), held(copy));

    copy = AddrDescriptor();
    EXPECT_EQ(0, copy.family());
    EXPECT_EQ(nullptr, copy.bytes());
    EXPECT_EQ(&Addr::any, &copy.inetAddr());
}

TEST(AddrDescriptor, NothingIsDoneOnABadStream) {
    AddrDescriptor descriptor;
    ASSERT_TRUE(readFrom(xdrInt(2) + xdrCounted(inetBytes(7000, 10, 1, 2, 3)), descriptor));

    std::ostringstream text;
    text.setstate(std::ios::failbit);
    text << descriptor;
    EXPECT_EQ("", text.str());

    DecodeStream wrongWay(words({5, 0}));
    wrongWay << descriptor;  // a decoding stream cannot be written
    EXPECT_FALSE(wrongWay.good());

    EncodeStream notReadable;
    notReadable >> descriptor;  // nor an encoding one read
    EXPECT_FALSE(notReadable.good());
    EXPECT_EQ(16, descriptor.length());
    EXPECT_EQ("Addr[AF_INET: 10.1.2.3, 7000]", printed(descriptor));
}
