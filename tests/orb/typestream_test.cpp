#include "orb/typestream.h"

#include "base/date.h"
#include "base/pathname.h"
#include "base/versionnum.h"
#include "tests/support/wire.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A value that travels as one text: the bytes it writes, then the text it
// holds after reading `received` over `back`.
template <class T>
void expectTravelsAsText(T const &sent, char const *sentText, T back, char const *received, char const *held) {
    EncodeStream out;
    out << sent;
    EXPECT_EQ(xdrText(sentText), out.bytes());

    DecodeStream in(xdrText(received));
    in >> back;
    EXPECT_STREQ(held, back.text());
}

}  // namespace

TEST(LocationStream, TravelsAsItsDirectoryText) {
    expectTravelsAsText(Location("C:\\work\\src"), "C:\\work\\src", Location("old"), "a\\b", "a\\b");
}

TEST(LocationStream, EmptyTextGivesDotAndAFailedReadKeepsTheDirectory) {
    Location back("old");
    DecodeStream in(xdrText(""));
    in >> back;
    EXPECT_STREQ(".", back.text());

    Location kept("old");
    DecodeStream cut(words({9, 0x61626364}));
    cut >> kept;
    EXPECT_NE(0u, cut.state());
    EXPECT_STREQ("old", kept.text());
}

TEST(PathNameStream, DirectoryBaseAndExtensionWithoutTheCachedText) {
    PathName path(Location("dir"), "file", "txt");
    EncodeStream out;
    out << path;
    EXPECT_EQ(xdrText("dir") + xdrText("file") + xdrText("txt"), out.bytes());

    PathName back;
    DecodeStream in(out.bytes());
    in >> back;
    EXPECT_EQ(0u, in.state());
    EXPECT_STREQ("dir", back.directory().text());
    EXPECT_STREQ("file", back.baseName());
    EXPECT_STREQ("txt", back.extension());
}

TEST(PathNameStream, FailedReadKeepsThePartsNotRead) {
    PathName back(Location("old"), "base", "ext");
    DecodeStream in(xdrText("new") + words({7}));
    in >> back;
    EXPECT_NE(0u, in.state());
    EXPECT_STREQ("new", back.directory().text());
    EXPECT_STREQ("base", back.baseName());
    EXPECT_STREQ("ext", back.extension());
}

TEST(VersionNumberStream, TravelsAsItsText) {
    // blanks removed as for any version text
    expectTravelsAsText(VersionNumber("1.2.3"), "1.2.3", VersionNumber("9"), " 1. 2", "1.2");
}

TEST(VersionNumberStream, FailedReadLeavesTheVersionAsItWas) {
    VersionNumber back("9");
    DecodeStream in(words({5, 0x312E3200}));
    in >> back;
    EXPECT_NE(0u, in.state());
    EXPECT_STREQ("9", back.text());
}

TEST(VersionNumberStream, ALongVersionFromTheWireIsKeptWhole) {
    std::string deep = "1.2.3.4.5.6.7.8.9.10.11.12";  // 26 characters
    VersionNumber back("9");
    DecodeStream in(xdrText(" " + deep));
    in >> back;
    EXPECT_EQ(0u, in.state());
    EXPECT_EQ(deep, back.text().chars());
}

TEST(DateStream, TravelsAsItsSecondsInFourBytes) {
    struct { long seconds; Bytes bytes; } cases[] = {
        {0, {0, 0, 0, 0}},
        {1700000000, {0x65, 0x53, 0xF1, 0x00}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EncodeStream out;
        out << Date(c.seconds);
        EXPECT_EQ(c.bytes, out.bytes());

        Date back(5);
        DecodeStream in(c.bytes);
        in >> back;
        EXPECT_EQ(0u, in.state());
        EXPECT_EQ(c.seconds, back.seconds());
    }
}

TEST(DateStream, FailedReadKeepsTheDate) {
    Date kept(42);
    DecodeStream in(Bytes{0x00, 0x01});
    in >> kept;
    EXPECT_NE(0u, in.state());
    EXPECT_EQ(42, kept.seconds());
}
