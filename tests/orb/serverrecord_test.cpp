#include "orb/serverrecord.h"

#include "tests/support/wire.h"
#include "tests/support/xdrbytes.h"

#include <gtest/gtest.h>

namespace {

Bytes recordBytes(char const *host, uint32_t id, uint32_t version, uint32_t fullId) {
    return xdrText("repo") + words({id, version, fullId, 1}) + xdrText("tcp") + xdrText("repo.exe") +
           xdrText("-q") + xdrText(host) + xdrInt(2);
}

}  // namespace

TEST(ServerRecord, NumbersAndHostFollowEveryRoad) {
    String host("Build.Example.COM");
    ServerRecord made(String("repo"), 3, 2, 1, String("tcp"), String("repo.exe"), String("-q"), host,
                      ServerLifeTime(2));
    EXPECT_EQ((3u << 16) | 2u, made.fullId());
    EXPECT_STREQ("build.example.com", made.host());
    EXPECT_STREQ("Build.Example.COM", host);  // the caller's text keeps its letters

    ServerRecord set;
    EXPECT_EQ(0, set.set(String("repo"), 0xffff0007u, 1, String("tcp"), String("x"), String(""), String("HOST"),
                         ServerLifeTime(0)));
    EXPECT_EQ(65535, set.id());
    EXPECT_EQ(7, set.version());
    EXPECT_STREQ("host", set.host());

    EncodeStream out;
    out << made;
    EXPECT_EQ(recordBytes("build.example.com", 3, 2, (3u << 16) | 2u), out.bytes());

    // What is read is kept, a fullId that disagrees included; the host is
    // lowered.
    DecodeStream in(recordBytes("UPPER", 3, 2, 99));
    ServerRecord back;
    in >> back;
    EXPECT_TRUE(in.good());
    EXPECT_EQ(99u, back.fullId());
    EXPECT_EQ(3, back.id());
    EXPECT_STREQ("upper", back.host());
    EXPECT_EQ(ServerLifeTime(2), back.life());

    // Cut short after the policy: the fields before it are read, the rest
    // keep their values.
    Bytes whole = recordBytes("h", 4, 5, 6);
    DecodeStream cut(Bytes(whole.begin(), whole.begin() + 24));
    ServerRecord partial = made;
    cut >> partial;
    EXPECT_FALSE(cut.good());
    EXPECT_EQ(4, partial.id());
    EXPECT_STREQ("tcp", partial.protocol());
    EXPECT_STREQ("build.example.com", partial.host());
}
