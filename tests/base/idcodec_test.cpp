/*
 * Checks the text form of byte strings: a length prefix, then groups of four characters for three
 * bytes. Known texts pin the format, round trips pair binaryToText with textToBinary and
 * encodeLength with decodeLength, and the other tests feed in cut texts, odd counts and small
 * buffers. Failure shows as -1 or a null pointer, with the caller's output left as it was.
 */
#include "base/idcodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Bytes go in by pointer and size, so zero bytes among them count; the result comes back as a C
// string.
std::string encode(std::string const &bytes) {
    return std::string(static_cast<char const *>(
        binaryToText(bytes.data(), static_cast<int>(bytes.size()))));
}

std::string prefixOf(int count) {
    char out[32];
    char *end = encodeLength(count, out);
    return std::string(out, end);
}

}  // namespace

TEST(IdCodec, EncodesKnownTexts) {
    // "ab" announces two bytes with C and pads its one group with zero bits, giving YWIA. Twenty
    // zero bytes need seven groups, hence U and 28 times A.
    struct { std::string in; const char *out; } cases[] = {
        {"abc", "DYWJj"},
        {"ab", "CYWIA"},
        {"a", "BYQAA"},
        {"", "A"},
        {std::string(20, '\0'), "UAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(c.out, encode(c.in));
    }
}

TEST(IdCodec, LengthPrefixRoundTrips) {
    // Above 62 the count is written in base 63, with one dot for each digit after the first: 100
    // is 1 * 63 + 37, so ".Bl".
    struct { int n; const char *prefix; } cases[] = {
        {0, "A"}, {20, "U"}, {62, "_"}, {63, ".BA"}, {100, ".Bl"}, {3969, "..BAA"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(c.prefix, prefixOf(c.n));
        int n = -1;
        char const *after = decodeLength(c.prefix, &n);
        ASSERT_NE(nullptr, after);
        EXPECT_EQ(c.n, n);
        EXPECT_EQ('\0', *after);
    }
    int n = -1;
    EXPECT_NE(nullptr, decodeLength(prefixOf(2147483647).c_str(), &n));
    EXPECT_EQ(2147483647, n);
}

TEST(IdCodec, RoundTripsEveryLengthAndByte) {
    for (int len = 0; len < 70; ++len) {
        std::string bytes;
        // With len 5 the last byte is 4 * 37 + 5 = 153, so values above 127 take part too. Lengths
        // up to 69 also cross the change to a longer prefix at 63.
        for (int i = 0; i < len; ++i)
            bytes += static_cast<char>((i * 37 + len) & 0xFF);
        String text = binaryToText(bytes.data(), len);
        char buf[80];
        memset(buf, 0x5A, sizeof buf);
        ASSERT_EQ(0, textToBinary(text, buf, len)) << len;
        EXPECT_EQ(bytes, std::string(buf, len));
        EXPECT_EQ(0x5A, buf[len]) << "wrote past the announced count";
    }
}

TEST(IdCodec, DecodeHonoursCapacityAndIgnoresTrailingText) {
    char buf[8];
    memset(buf, 'z', sizeof buf);
    EXPECT_EQ(-1, textToBinary(String("DYWJj"), buf, 2));
    EXPECT_EQ(std::string(8, 'z'), std::string(buf, 8)) << "buffer untouched";
    EXPECT_EQ(0, textToBinary(String("DYWJj"), buf, 3));
    EXPECT_EQ("abc", std::string(buf, 3));
    EXPECT_EQ(0, textToBinary(String("DYWJjgarbage"), buf, 8));
    EXPECT_EQ("abc", std::string(buf, 3));
}

TEST(IdCodec, MalformedTextsAreRejected) {
    // The high byte 0xC4 would become 0x44, the letter D, if its top bit were dropped.
    const char *cases[] = {
        "DYWJ",              // one character short
        "+YWJj",             // prefix outside the alphabet
        "",                  // no prefix at all
        ".B",                // prefix cut short
        "..",                // prefix cut short
        "\xc4YWJj",          // high byte that masks to a letter
        ".................................................BAAAA",  // nesting
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        char buf[16];
        memset(buf, 'z', sizeof buf);
        EXPECT_EQ(-1, textToBinary(String(text), buf, sizeof buf));
        EXPECT_EQ(std::string(16, 'z'), std::string(buf, 16));
    }
}

TEST(IdCodec, HugeAnnouncedCountIsRejectedWithoutReading) {
    // 2147483647 bytes announced, almost nothing behind it.
    std::string text = prefixOf(2147483647) + "AAAA";
    char buf[4];
    EXPECT_EQ(-1, textToBinary(String(text.c_str()), buf, sizeof buf));
    // The claimed capacity now equals the count, so the short text alone must cause the refusal.
    EXPECT_EQ(-1, textToBinary(String(text.c_str()), buf, 2147483647));

    // A prefix whose value does not fit an int is malformed, not wrapped.
    std::string overflow = "." + prefixOf(2147483647) + "B";
    int n = 5;
    EXPECT_EQ(nullptr, decodeLength(overflow.c_str(), &n));
    EXPECT_EQ(5, n);
    EXPECT_EQ(-1, textToBinary(String((overflow + "AAAA").c_str()), buf, sizeof buf));
}

TEST(IdCodec, NegativeCountEncodesAsEmpty) {
    EXPECT_STREQ("A", binaryToText("abc", -5));
    char out[4];
    EXPECT_EQ(out + 1, encodeLength(-7, out));
    EXPECT_EQ('A', out[0]);
}

TEST(IdCodec, ForeignGroupCharactersDecodeDeterministically) {
    char a[3], b[3];
    // A foreign character is refused as a prefix but accepted inside a group; the bytes it yields
    // are left open here.
    ASSERT_EQ(0, textToBinary(String("D*WJj"), a, 3));
    ASSERT_EQ(0, textToBinary(String("D*WJj"), b, 3));
    EXPECT_EQ(std::string(a, 3), std::string(b, 3));
}
