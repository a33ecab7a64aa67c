#include "orb/typestream.h"

#include "base/date.h"
#include "base/pathname.h"
#include "base/versionnum.h"
#include "tests/orb/wire.h"

#include <gtest/gtest.h>

#include <functional>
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

TEST(LocationStream, EmptyTextGivesDot) {
    Location back("old");
    DecodeStream in(xdrText(""));
    in >> back;
    EXPECT_STREQ(".", back.text());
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

TEST(VersionNumberStream, TravelsAsItsText) {
    // blanks removed as for any version text
    expectTravelsAsText(VersionNumber("1.2.3"), "1.2.3", VersionNumber("9"), " 1. 2", "1.2");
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

// Each value read from cut-off bytes fails the stream and keeps what it
// held before, or, for a path, the parts that did not read.
TEST(TypeStream, FailedReadsKeepWhatWasNotRead) {
    struct {
        char const *name;
        Bytes wire;
        std::function<std::string(DecodeStream &)> read;  // what the value holds afterwards
        char const *held;
    } const cases[] = {
        {"location: text cut short", words({9, 0x61626364}),
         [](DecodeStream &in) {
             Location kept("old");
             in >> kept;
             return std::string(kept.text());
         },
         "old"},
        {"path: base name missing", xdrText("new") + words({7}),
         [](DecodeStream &in) {
             PathName kept(Location("old"), "base", "ext");
             in >> kept;
             return std::string(kept.directory().text()) + "|" + kept.baseName().chars() + "|" +
                    kept.extension().chars();
         },
         "new|base|ext"},
        {"version: text cut short", words({5, 0x312E3200}),
         [](DecodeStream &in) {
             VersionNumber kept("9");
             in >> kept;
             return std::string(kept.text().chars());
         },
         "9"},
        {"date: half a word", Bytes{0x00, 0x01},
         [](DecodeStream &in) {
             Date kept(42);
             in >> kept;
             return std::to_string(kept.seconds());
         },
         "42"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeStream in(c.wire);
        EXPECT_EQ(c.held, c.read(in));
        EXPECT_NE(0u, in.state());
    }
}
