/*
 * Exercises String, its reference-counted buffers and its SubString views through what a caller
 * can observe: text, length, buffer identity and counts. Many tests keep a copy beside the String
 * they change, so that a write reaching a shared buffer shows up in the copy. Where results are
 * tedious to state by hand, the same edit is made on a std::string or an independent copy and
 * compared. Misuse is covered by death tests that match the message printed, and the const rules
 * by static_asserts that stop the build.
 */
#include "base/string.h"

#include "base/msgids.h"
#include "tests/base/shipped_messages.h"
#include "tests/support/handler.h"

#include <gtest/gtest.h>

#include <new>

#include <cstdio>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Taken from emptyString, which holds the buffer for the whole run: a
// pointer kept from a temporary String would dangle as soon as a default
// String stopped sharing the static buffer, the very fault these tests
// look for.
StringBuffer const *sharedEmptyBuffer() {
    return emptyString.buffer();
}

}  // namespace

TEST(String, EmptyTextsShareTheStaticBuffer) {
    StringBuffer const *shared = sharedEmptyBuffer();
    // Other empty Strings alive in the process may hold this buffer too, so the test compares with
    // the count found here and not with a fixed number.
    unsigned int before = shared->refCount();
    {
        String a;
        String b("");
        String c("x");
        // Assigning an empty text must drop the buffer holding "x" and go back to the static one,
        // which makes c one of the four extra holders counted below.
        c = "";
        // The cast selects the plain text constructor; a null pointer is taken as an empty text.
        String d(static_cast<char const *>(nullptr));
        EXPECT_EQ(shared, a.buffer());
        EXPECT_EQ(shared, b.buffer());
        EXPECT_EQ(shared, c.buffer());
        EXPECT_EQ(shared, d.buffer());
        EXPECT_EQ(before + 4, shared->refCount());
        EXPECT_STREQ("", d);
    }
    // The four destructors at the end of the block must each have given back their share.
    EXPECT_EQ(before, shared->refCount());
    EXPECT_GE(shared->refCount(), 2u);  // emptyString and the never-freed count
}

// An append that wrote into the static buffer in place would change the text of every String
// sharing it, so emptyString and a fresh String are looked at afterwards.
TEST(String, AppendingToEmptyLeavesStaticBufferEmpty) {
    String s;
    s += "abc";
    EXPECT_STREQ("abc", s);
    EXPECT_NE(sharedEmptyBuffer(), s.buffer());
    EXPECT_STREQ("", emptyString);
    EXPECT_EQ(0u, emptyString.length());
    String t;
    t += 'x';
    EXPECT_STREQ("x", t);
    EXPECT_STREQ("", String());
}

TEST(String, CopiesAreUntouchedByChangesToTheOriginal) {
    // Each row changes a String by a different writing route. The view row, for example, replaces
    // the four characters from position 1, "ello", by "i", which leaves "Hi".
    struct {
        char const *name;
        void (*change)(String &);
        char const *changed;
    } cases[] = {
        {"append", [](String &s) { s += "!"; }, "Hello!"},
        {"truncate", [](String &s) { s.truncate(2); }, "He"},
        {"lower", [](String &s) { s.toLower(); }, "hello"},
        {"upper", [](String &s) { s.toUpper(); }, "HELLO"},
        {"index", [](String &s) { s[0u] = 'J'; }, "Jello"},
        {"view", [](String &s) { s(Range(1, 4)) = "i"; }, "Hi"},
        {"uniqueChars", [](String &s) { s.uniqueChars()[4] = '0'; }, "Hell0"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        String original("Hello");
        String copy(original);
        // Without this check the test could pass for Strings that never shared a buffer, and the
        // later checks would prove nothing.
        EXPECT_TRUE(copy.sharesBufferWith(original));
        c.change(original);
        EXPECT_STREQ(c.changed, original);
        EXPECT_STREQ("Hello", copy);
        EXPECT_FALSE(copy.sharesBufferWith(original));
        // The changed String must also have released the old buffer, leaving the copy as its sole
        // owner.
        EXPECT_EQ(1u, copy.buffer()->refCount());
    }
}

TEST(String, AssignmentSharesAndReleases) {
    String a("one");
    String b("two");
    b = a;
    EXPECT_TRUE(a.sharesBufferWith(b));
    EXPECT_EQ(2u, a.buffer()->refCount());
    // Self-assignment must leave the count at 2; releasing the old buffer without taking it again
    // would lose a holder.
    b = b;
    EXPECT_EQ(2u, a.buffer()->refCount());
    b = 'z';
    EXPECT_STREQ("z", b);
    EXPECT_EQ(1u, a.buffer()->refCount());
}

TEST(String, AssignsItsOwnCharactersAndViews) {
    String s("abcdef");
    // The source lies inside the buffer that the assignment replaces, so its characters must be
    // read before that buffer is released.
    s = s.chars() + 2;
    EXPECT_STREQ("cdef", s);
    s = s(Range(1, 2));
    EXPECT_STREQ("de", s);
    s += s;
    EXPECT_STREQ("dede", s);
    s += s.chars() + 1;
    EXPECT_STREQ("dedeede", s);
    String shared(s);
    s += s.chars() + 5;  // text of a buffer that s is about to leave
    EXPECT_STREQ("dedeedede", s);
    EXPECT_STREQ("dedeede", shared);
    String abc("abc");
    // The view and the source are the same String: "a", then the whole of "abc", then "c" gives
    // "aabcc".
    abc(Range(1, 1)) = abc;
    EXPECT_STREQ("aabcc", abc);
    String sharedAbc(abc);
    // The buffer is now shared as well, so the replacement has to build a new text while its
    // source is still the old one: "aabcc" takes the place of "aa" and "bcc" follows.
    abc(Range(0, 2)) = abc;
    EXPECT_STREQ("aabccbcc", abc);
    EXPECT_STREQ("aabcc", sharedAbc);
    abc(Range(0, 1)) = abc.chars() + 7;
    EXPECT_STREQ("cabccbcc", abc);
}

TEST(String, RepeatedCharacterConstructor) {
    EXPECT_STREQ("xxx", String('x', 3));
    // A count of zero gives an empty String with a buffer of its own, unlike String(""). Comparing
    // with the static buffer is therefore no test for emptiness.
    String none('x', 0);
    EXPECT_STREQ("", none);
    EXPECT_NE(sharedEmptyBuffer(), none.buffer());
}

// Valid indexes run from 0 to the length inclusive, on const and non-const Strings and with
// different integer types as the index.
TEST(String, IndexUpToLengthIsTheTerminatingNul) {
    String s("abc");
    EXPECT_EQ('c', s[2u]);
    EXPECT_EQ('\0', s[3u]);
    String const &c = s;
    EXPECT_EQ('\0', c[3]);
    size_t i = 1;
    long l = 2;
    EXPECT_EQ('b', s[i]);
    EXPECT_EQ('c', c[l]);
    String copy(s);
    // Writing through an index has to detach s from the copy first.
    s[0] = 'X';
    EXPECT_STREQ("Xbc", s);
    EXPECT_STREQ("abc", copy);
}

TEST(String, TruncateKeepsPrefix) {
    // A length beyond the end leaves the text as it is: "hello" cut to 9 stays "hello" and is not
    // padded.
    struct { char const *in; unsigned n; char const *out; } cases[] = {
        {"hello", 3, "hel"}, {"hello", 9, "hello"}, {"hello", 5, "hello"}, {"", 0, ""}, {"hello", 0, ""}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        String s(c.in);
        s.truncate(c.n);
        EXPECT_STREQ(c.out, s);
        EXPECT_EQ(std::strlen(c.out), s.length());
    }
}

// A text starts in its buffer's own allocation and moves out when it
// grows; shortened first, it must still move before it outgrows the room
// it was made with. Each step is checked against std::string.
TEST(String, EditsAcrossTheFirstStorageKeepTheText) {
    // Lengths about where a text fills its smallest block.
    for (char const *start : {"", "a", "abcdef", "abcdefg", "abcdefgh"}) {
        SCOPED_TRACE(start);
        String s(start);
        std::string model(start);
        // Captures s and the model by reference, so each call compares their current state. The
        // text is built from pointer and length, which catches a wrong length as well as wrong
        // characters.
        auto check = [&](char const *step) {
            SCOPED_TRACE(step);
            EXPECT_EQ(model, std::string(s.chars(), s.length()));
            EXPECT_EQ('\0', s.chars()[s.length()]);
        };
        // The comma runs the same edit on both sides. A resize to 1 would lengthen an empty model
        // by a NUL, which truncate does not do, hence the test of its size.
        s.truncate(1), model.resize(model.size() < 1 ? model.size() : 1);
        check("truncate");
        s += "0123456789", model += "0123456789";
        check("append after truncate");
        // Nothing reads this copy; it is there to keep the buffer shared, so that the next
        // replacement cannot work in place.
        String copy(s);
        s(Range(2, 3)) = "a much longer middle", model.replace(2, 3, "a much longer middle");
        check("replace growing a shared text");
        // From an empty start the text is 27 characters long here, 10 minus 3 plus 20, so removing
        // 20 leaves 7.
        s(Range(0, 20)) = "", model.erase(0, 20);
        check("replace shrinking");
        s += s, model += model;
        check("append to itself");
    }
    EXPECT_STREQ("String", String("String(text, n)", 6));
    EXPECT_EQ(emptyString.buffer(), String("abc", 0).buffer());
}

TEST(String, IndexAndRindex) {
    String abc("abc");
    EXPECT_EQ(1, abc.index('b'));
    EXPECT_EQ(1, abc.index('b', 1));
    EXPECT_EQ(-1, abc.index('b', 2));
    EXPECT_EQ(-1, abc.index('b', 3));
    EXPECT_EQ(-1, abc.index('b', 4));
    // The terminating NUL is not part of the text being searched, although s[length] may be read.
    EXPECT_EQ(-1, abc.index('\0'));
    EXPECT_EQ(-1, abc.index('z'));
    // A start past the end is allowed and means the last character; a smaller one limits the
    // search, so from 2 the final 'a' of "abca" is not seen and the result is 0.
    EXPECT_EQ(3, String("abca").rindex('a', 100));
    EXPECT_EQ(0, String("abca").rindex('a', 2));
    EXPECT_EQ(-1, abc.rindex('c', 1));
    EXPECT_EQ(2, abc.rindex('c'));
    EXPECT_EQ(-1, String().rindex('a'));
}

// The hash starts at 12798 and, for each character, multiplies by 33 and adds the character: "a"
// gives 12798 * 33 + 97 = 422431.
TEST(String, HashIsTheSystemsTextHash) {
    struct { char const *text; uint32_t hash; } cases[] = {
        {"", 12798u},
        {"a", 422431u},
        {"ab", 422431u * 33u + 98u},
        // A byte above 127 counts as negative: 12798 * 33 - 23.
        {"\xe9", 422311u},
        // Long texts wrap around at 32 bits.
        {"abcdefghijklmnop", 0},
    };
    // Computes the expected value in 64 bits and cuts it to 32 at each step, independently of how
    // the tested code wraps.
    uint32_t wrap = 12798;
    for (char const *p = "abcdefghijklmnop"; *p; ++p)
        wrap = static_cast<uint32_t>((uint64_t(wrap) * 33 + uint64_t(*p)) & 0xffffffffu);
    // Fills in the 0 left in the last row. The index is fixed, so a row inserted before that one
    // must move it.
    cases[4].hash = wrap;
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.hash, String(c.text).hash());
        // A plain text and a String with the same characters must hash alike.
        EXPECT_EQ(c.hash, hashChars(c.text));
    }
    // Only the part before an embedded NUL counts.
    String embedded("ab");
    embedded += '\0';
    embedded += 'c';
    EXPECT_EQ(4u, embedded.length());
    EXPECT_EQ(String("ab").hash(), embedded.hash());
    EXPECT_TRUE(embedded == "ab");
}

TEST(String, CaseConversion) {
    String s("MiXeD 123 _");
    s.toLower();
    EXPECT_STREQ("mixed 123 _", s);
    s.toUpper();
    EXPECT_STREQ("MIXED 123 _", s);
}

TEST(String, Comparisons) {
    String a("abc");
    String b("abd");
    EXPECT_TRUE(a == String("abc"));
    EXPECT_TRUE(a == "abc");
    EXPECT_TRUE("abc" == a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a != "abd");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a >= a);
    // A null pointer compares as an empty text: unequal to "abc", equal to an empty String.
    EXPECT_FALSE(a == static_cast<char const *>(nullptr));
    EXPECT_TRUE(String() == static_cast<char const *>(nullptr));
}

TEST(String, ConcatenationOfEveryOperandPair) {
    String s("ab");
    String holder("xcdx");
    SubString v = holder(Range(1, 2));  // "cd"
    char const *p = "ef";
    // In the names S stands for a String, V for a view, p for a plain text and c for a character.
    // The sums are computed while the table is built, before the loop starts.
    struct { char const *name; String result; char const *expected; } cases[] = {
        {"S+S", s + s, "abab"},       {"S+V", s + v, "abcd"},   {"S+p", s + p, "abef"},
        {"S+c", s + 'g', "abg"},      {"p+S", p + s, "efab"},   {"c+S", 'g' + s, "gab"},
        {"V+V", v + v, "cdcd"},       {"V+S", v + s, "cdab"},   {"V+p", v + p, "cdef"},
        {"V+c", v + 'g', "cdg"},      {"p+V", p + v, "efcd"},   {"c+V", 'g' + v, "gcd"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.expected, c.result);
        EXPECT_EQ(std::strlen(c.expected), c.result.length());
    }
}

TEST(String, ConcatenationEndsAtAnEmbeddedNulAndSharesEmpty) {
    EXPECT_EQ(sharedEmptyBuffer(), (String() + String()).buffer());
    EXPECT_EQ(sharedEmptyBuffer(), (String() + "").buffer());
    String withNul("a");
    withNul += '\0';
    withNul += 'b';
    // The operands are read as plain texts, so the sum is cut at the first NUL: the "b" behind it
    // is dropped, and so is the added "c".
    String joined = withNul + "c";
    EXPECT_EQ(1u, joined.length());
    EXPECT_STREQ("a", joined);
    // Adding a NUL with + leaves the length at 1, whereas += stores it and counts it.
    EXPECT_EQ(1u, (String("a") + '\0').length());
}

TEST(SubString, ViewMayEndOnTheTerminatingNul) {
    String abc("abc");
    // Start 1 and length 3 reach position 4, one past the length of "abc", so the view takes in
    // the terminating NUL. That is the furthest a view may end.
    SubString v = abc(Range(1, 3));
    EXPECT_EQ(1, v.start());
    EXPECT_EQ(3, v.length());
    String copy(abc(Range(1, 2)));
    EXPECT_STREQ("bc", copy);
    EXPECT_STREQ("", String(abc(Range(3, 0))));
    // Start 4 is still accepted with length 0, since the end stays within the same limit.
    EXPECT_STREQ("", String(abc(Range(4, 0))));
}

TEST(SubString, CompareAgainstTextsAndViews) {
    String holder("abc");
    SubString ab = holder(Range(0, 2));
    // When one side is a prefix of the other the result is exactly -1 or 1; for differing
    // characters only the sign is checked.
    EXPECT_EQ(-1, ab.compare("abc"));
    EXPECT_EQ(0, ab.compare("ab"));
    EXPECT_GT(ab.compare("a"), 0);
    EXPECT_LT(ab.compare("b"), 0);
    EXPECT_EQ(-1, ab.compare(String("abc")));
    EXPECT_EQ(0, ab.compare(String("ab")));
    SubString abc = holder(Range(0, 3));
    EXPECT_EQ(-1, ab.compare(abc));
    EXPECT_EQ(1, abc.compare(ab));
    EXPECT_EQ(0, ab.compare(holder(Range(0, 2))));
    EXPECT_LT(ab.compare(holder(Range(1, 2))), 0);
    EXPECT_TRUE(ab == "ab");
    EXPECT_TRUE(ab != abc);
    // In the default locale collation is the byte order.
    EXPECT_EQ(-1, ab.collate("abc"));
    EXPECT_EQ(0, ab.collate(String("ab")));
    EXPECT_GT(ab.collate("a"), 0);
    EXPECT_EQ(1, abc.collate(ab));
    // Only the first two characters count, so the differing third one is ignored.
    EXPECT_EQ(0, collateN("abX", "abY", 2));
}

TEST(SubString, AssignmentReplacesTheRange) {
    struct { char const *text; int start, length; char const *with; char const *out; } cases[] = {
        {"abc", 1, 1, "xyz", "axyzc"}, {"abc", 0, 3, "", ""},       {"abc", 0, 0, "x", "xabc"},
        {"abc", 3, 0, "de", "abcde"},  {"abcdef", 1, 4, "X", "aXf"}, {"abc", 1, 2, "QR", "aQR"},
        // A view ending on the NUL: the NUL itself is not replaced.
        {"abc", 1, 3, "xyz", "axyz"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " <- " + c.with);
        String s(c.text);
        String copy(s);
        s(Range(c.start, c.length)) = c.with;
        EXPECT_STREQ(c.out, s);
        EXPECT_EQ(std::strlen(c.out), s.length());
        EXPECT_STREQ(c.text, copy);
        // The same replacement again with a String as the source, which is a separate assignment
        // from the one taking a plain text.
        String t(c.text);
        t(Range(c.start, c.length)) = String(c.with);
        EXPECT_STREQ(c.out, t);
    }
}

// In the row 1, 2, 5, 3 the "bc" gives way to "fgh" and the result is "afghdefgh". The tail moves
// right by one to make room, after which position 5 holds 'e', so code that moves the tail first
// must not read the source from its old place.
TEST(SubString, ReplacingByTextOfTheSameStringMatchesAnIndependentCopy) {
    // Sources before, overlapping and after the replaced range, growing and
    // shrinking.
    struct { int start, length, from, n; } cases[] = {
        {4, 2, 0, 3}, {4, 2, 0, 1}, {2, 3, 1, 4}, {2, 3, 3, 1}, {1, 2, 5, 3},
        {1, 4, 6, 2}, {3, 0, 3, 5}, {0, 8, 0, 8}, {0, 1, 7, 1}, {6, 2, 2, 6},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ':' << c.length << " from " << c.from << ':' << c.n);
        String expected("abcdefgh");
        // The source is cut from a separate text, so the expected result involves no overlap at
        // all.
        String source(std::string("abcdefgh").substr(c.from, c.n).c_str());
        expected(Range(c.start, c.length)) = source;

        String s("abcdefgh");
        // The buffer is edited directly below, without the String's own detaching, so it must have
        // no other holder.
        s.makeUnique();
        StringBuffer *buffer = const_cast<StringBuffer *>(s.buffer());
        buffer->replace(Range(c.start, c.length), s.chars() + c.from, c.n);
        EXPECT_STREQ(expected, s);

        String v("abcdefgh");
        // The same edit through two views of one String, the route that callers use.
        v(Range(c.start, c.length)) = v(Range(c.from, c.n));
        EXPECT_STREQ(expected, v);
    }
}

TEST(SubString, OutputAndDebugPrint) {
    String s("abcdef");
    std::ostringstream out;
    out << s(Range(1, 3));
    EXPECT_EQ("bcd", out.str());
    std::ostringstream debug;
    s(Range(1, 3)).debugPrint(debug);
    // The debug form gives the viewed characters, then the whole text with the start and length of
    // the view.
    EXPECT_EQ("bcd[abcdef(1:3)]", debug.str());
}

TEST(String, StreamOutputStopsAtNul) {
    String s("ab");
    s += '\0';
    s += 'c';
    std::ostringstream out;
    out << s << '|' << String() << '|' << emptyString;
    EXPECT_EQ("ab||", out.str());
    std::ostringstream bad;
    // A stream that has already failed must receive nothing.
    bad.setstate(std::ios::failbit);
    bad << String("x");
    EXPECT_EQ("", bad.str());
    std::ostringstream padded;
    // The field width applies as it does for a plain text, padding on the left by default.
    padded.width(4);
    padded << String("ab");
    EXPECT_EQ("  ab", padded.str());
}

TEST(String, StreamInputReadsLines) {
    std::istringstream in("x\ny\n");
    String s;
    in >> s;
    EXPECT_STREQ("x", s);
    in >> s;
    EXPECT_STREQ("y", s);
    // A read at the end of the input leaves the String alone and reports only through the stream
    // state.
    s = "kept";
    in >> s;
    EXPECT_STREQ("kept", s);
    EXPECT_FALSE(in.good());
}

TEST(String, StreamInputEdgeLines) {
    std::string longLine(1000, 'q');
    std::string exact(512, 'e');
    struct { char const *name; std::string input; std::vector<std::string> lines; } cases[] = {
        {"long line whole", longLine + "\nz\n", {longLine, "z"}},
        {"piece-sized line", exact + "\n" + exact, {exact, exact}},
        {"first empty line lost", "\nx\n", {"x"}},
        {"inner empty line kept", "a\n\nb\n", {"a", "", "b"}},
        {"last line without newline", "a\nb", {"a", "b"}},
        {"no whitespace skipping", "  a b \n", {"  a b "}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.input);
        std::vector<std::string> got;
        String s("unchanged");
        // The bound keeps a stream that never reports its end from looping forever; no case has
        // more than three lines.
        for (int i = 0; i < 10; ++i) {
            String before(s);
            in >> s;
            // The input is over when the stream has failed and s still shares its buffer with the
            // copy taken before the read. Failure alone is not enough, because a last line without
            // a newline may still have delivered text.
            if (s.sharesBufferWith(before) && !in)
                break;
            got.push_back(std::string(s.chars()));
        }
        EXPECT_EQ(c.lines, got);
    }
}

TEST(String, ReadLineFromFile) {
    FILE *file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    std::string longLine(700, 'L');
    std::fputs(("one\n\n" + longLine + "\nlast").c_str(), file);
    std::rewind(file);
    String s("old");
    // The result is 0 for a line closed by a newline and -1 when the file ends first. The -1 may
    // still come with text, as for "last" below, so a caller has to look at the String before
    // stopping.
    EXPECT_EQ(0, readLine(s, file));
    EXPECT_STREQ("one", s);
    EXPECT_EQ(0, readLine(s, file));
    EXPECT_STREQ("", s);
    EXPECT_EQ(0, readLine(s, file));
    EXPECT_EQ(longLine, s.chars());
    EXPECT_EQ(-1, readLine(s, file));
    EXPECT_STREQ("last", s);
    EXPECT_EQ(-1, readLine(s, file));
    EXPECT_STREQ("", s);
    std::fclose(file);
}

// A NUL byte cuts the text of its line as in every plain text, but must not
// hide the newline after it and run two lines together.
TEST(String, ReadLineKeepsLinesApartAroundANulByte) {
    FILE *file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    char const bytes[] = "ab\0cd\nef\n";
    // Written by size because fputs would stop at the NUL inside; the - 1 leaves out the one that
    // closes the literal.
    std::fwrite(bytes, 1, sizeof bytes - 1, file);
    std::rewind(file);
    String s;
    EXPECT_EQ(0, readLine(s, file));
    EXPECT_STREQ("ab", s);
    EXPECT_EQ(0, readLine(s, file));
    EXPECT_STREQ("ef", s);
    EXPECT_EQ(-1, readLine(s, file));
    std::fclose(file);
}

TEST(String, RemoveSpaces) {
    // The limit counts the characters kept, not those read: "a b c" with 2 gives "ab", and -1
    // means no limit. When nothing is removed the result shares the buffer of its input.
    struct { char const *in; int max; char const *out; bool shared; } cases[] = {
        {"a b c", 2, "ab", false}, {"a b c", -1, "abc", false}, {"abc", -1, "abc", true},
        {"abc", 2, "ab", false},   {"abc", 3, "abc", true},     {" \t\n", -1, "", false},
        {"", -1, "", true},        {"a b", 0, "", false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.in << "\" " << c.max);
        String in(c.in);
        String out = removeSpaces(in, c.max);
        EXPECT_STREQ(c.out, out);
        EXPECT_EQ(c.shared, out.sharesBufferWith(in));
    }
}

TEST(String, CountSpacesAndStrip) {
    // Starting from -1 shows up a count that was never written.
    int leading = -1;
    int trailing = -1;
    countSpaces(String("  ab "), leading, trailing);
    EXPECT_EQ(2, leading);
    EXPECT_EQ(1, trailing);
    countSpaces(String("   "), leading, trailing);
    // A text of nothing but spaces counts them all as leading, which is why strip leaves it
    // unchanged when asked for the trailing side only.
    EXPECT_EQ(3, leading);
    EXPECT_EQ(0, trailing);

    struct { char const *in; int lead, trail; char const *out; bool shared; } cases[] = {
        {"  ab ", 1, 1, "ab", false}, {"  ab ", 1, 0, "ab ", false}, {"  ab ", 0, 1, "  ab", false},
        {"  ab ", 0, 0, "  ab ", true}, {"ab", 1, 1, "ab", true},    {"   ", 1, 1, "", false},
        {"   ", 0, 1, "   ", true},     {"", 1, 1, "", true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.in << "\" " << c.lead << c.trail);
        String in(c.in);
        String out = strip(in, c.lead, c.trail);
        EXPECT_STREQ(c.out, out);
        EXPECT_EQ(c.shared, out.sharesBufferWith(in));
    }
}

TEST(String, ReplaceChars) {
    String in("a/b:c");
    EXPECT_STREQ("a_b_c", replaceChars(in, String("/:"), '_'));
    EXPECT_STREQ("a/b:c", in);
    EXPECT_STREQ("a/b:c", replaceChars(in, String(), '_'));
}

// Misuse ends the process; the printed messages name the fault.
TEST(StringDeathTest, IndexPastTheEndIsFatal) {
    String s("abc");
    // Index 3 is the terminating NUL and still valid, so 4 is the first bad one. The pattern
    // accepts the message number with or without leading zeros.
    EXPECT_DEATH(s[4u], "FATAL \\[0*11002\\]");
    String const &c = s;
    EXPECT_DEATH(c[100u], "FATAL \\[0*11002\\]");
    EXPECT_DEATH(s[-1], "FATAL \\[0*11002\\]");
    // Cut to 32 bits this index would become 0 and pass as valid, so the check has to see its full
    // width.
    EXPECT_DEATH(c[size_t(1) << 32], "FATAL \\[0*11002\\]");
}

TEST(StringDeathTest, BadRangesAreFatal) {
    String s("abc");
    EXPECT_DEATH(s(Range(1, 4)), "FATAL \\[0*11003\\]");
    // A negative length is reported as 11003 when the view is constructed directly, but as 11004
    // when it is asked for through the call operator.
    EXPECT_DEATH(SubString(s, Range(0, -2)), "FATAL \\[0*11003\\]");
    EXPECT_DEATH(s(Range(-1, 1)), "FATAL \\[0*11003\\]");
    EXPECT_DEATH(s(Range(0, -1)), "FATAL \\[0*11004\\]");
}

TEST(StringDeathTest, FatalMessagesCarryTheIndexTextAndRange) {
    ShippedMessages texts;
    String s("abc");
    EXPECT_DEATH(s[4u], "FATAL \\[0*11002\\].*4.*abc");
    // This index does not fit a signed 32-bit number, so the message must print it as unsigned.
    EXPECT_DEATH(s[4000000000u], "FATAL \\[0*11002\\].*4000000000.*abc");
    EXPECT_DEATH(s(Range(2, 3)), "FATAL \\[0*11003\\].*2:3");
    EXPECT_DEATH(s(Range(5, -2)), "FATAL \\[0*11004\\].*5:-2");
}

TEST(StringDeathTest, OutOfMemoryWithoutNewHandlerPrintsAndAborts) {
    // With no handler installed outOfMemory ends the process. That happens in the child of the
    // death test, so this process goes on to put the previous handler back.
    std::new_handler previous = std::set_new_handler(nullptr);
    EXPECT_DEATH(outOfMemory(), "ERROR \\[0*11001\\].*\\n.*FATAL \\[0*10000\\]");
    std::set_new_handler(previous);
}

namespace {
int newHandlerCalls = 0;
// A new handler is a plain function without arguments, so its count has to live outside it.
void countingNewHandler() { ++newHandlerCalls; }
}  // namespace

TEST(String, OutOfMemoryCallsTheNewHandlerOnce) {
    HandlerGuard guard;
    // The counter outlives the test and would carry over when tests are repeated in one process.
    newHandlerCalls = 0;
    std::new_handler previous = std::set_new_handler(countingNewHandler);
    // With a handler installed the call returns instead of aborting, and the handler is still
    // installed afterwards.
    outOfMemory();
    EXPECT_EQ(1, newHandlerCalls);
    EXPECT_EQ(countingNewHandler, std::get_new_handler());
    std::set_new_handler(previous);
    EXPECT_EQ((std::vector<int>{GEN_MSG_OUT_OF_MEMORY, STR_MSG_NO_MEMORY}), guard.numbers());
    // The two lists run in parallel and give the FATAL entry first, though the death test above
    // sees the ERROR line printed before the FATAL one.
    EXPECT_EQ((std::vector<int>{FATAL, ERROR}), guard.severities());
}

// A const String hands out no writable view of itself: not through a view,
// an element or its storage. Each line would compile on the old forms.
namespace {
// The type of the view that a String of type S hands out. S is passed as a reference type so that
// const and non-const Strings select their own operator.
template <class S>
using ViewOf = decltype(std::declval<S>()(0, 1));
template <class S>
using RangeViewOf = decltype(std::declval<S>()(Range(0, 1)));
// The general case answers no; the specialization below is chosen only when calling uniqueChars on
// an S compiles.
template <class S, class = void>
struct HasUniqueChars : std::false_type {};
template <class S>
struct HasUniqueChars<S, std::void_t<decltype(std::declval<S>().uniqueChars())>> : std::true_type {};

static_assert(!std::is_assignable<ViewOf<String const &>, char const *>::value, "a const String's view is read-only");
static_assert(!std::is_assignable<ViewOf<String const &>, String const &>::value, "for every kind of text");
static_assert(!std::is_assignable<RangeViewOf<String const &>, SubString const &>::value, "and by Range");
static_assert(!std::is_assignable<decltype(std::declval<String const &>()[0u]), char>::value, "elements too");
static_assert(!std::is_assignable<decltype(std::declval<String const &>()[0]), char>::value, "by any index type");
static_assert(!HasUniqueChars<String const &>::value, "and its storage");
// These positive checks give the negative ones their worth: a trait that was false for every type
// would fail here.
static_assert(std::is_assignable<ViewOf<String &>, char const *>::value, "a String's own view writes");
static_assert(std::is_assignable<RangeViewOf<String &>, SubString const &>::value, "by Range too");
static_assert(HasUniqueChars<String &>::value, "a String's storage is writable");
}  // namespace

TEST(SubString, ViewOfAConstStringReadsOnly) {
    String const a("abcd");
    // The copy is no longer const, so the compiler would now accept an assignment to it. The view
    // itself has to remember that it may not write.
    SubString view = a(1, 2);  // a copy of the const view
    EXPECT_FALSE(view.writable());
    EXPECT_EQ(0, view.compare("bc"));
    EXPECT_STREQ("bc", String(view));
    EXPECT_STREQ("bcd", view + "d");
    EXPECT_FALSE(SubString(a, Range(0, 1)).writable());

    String b("abcd");
    EXPECT_TRUE(b(1, 2).writable());
    SubString copied = b(Range(1, 2));
    // Initializing a view copies the view, while assigning to one writes into the String behind
    // it. The next line therefore changes b through a copy of a copy.
    SubString again(copied);
    again = "X";
    EXPECT_STREQ("aXd", b);
    // A view taken through a const reference to b reads only, as a does.
    String const &ref = b;
    EXPECT_FALSE(ref(0, 1).writable());
}

TEST(StringDeathTest, WritingThroughACopyOfAConstViewIsFatal) {
    String const a("abc");
    SubString view = a(0, 1);
    EXPECT_DEATH(view = "X", "view of a const String cannot be written");
    EXPECT_DEATH(view = String("X"), "view of a const String cannot be written");
    // Assigning one view to another is a write as well and does not redirect the left one, so it
    // must be refused too.
    EXPECT_DEATH(view = a(1, 1), "view of a const String cannot be written");
    EXPECT_STREQ("abc", a);
}

TEST(String, SameIgnoringCase) {
    // The last row guards the case folding: '[' and '{' differ by the same single bit as 'A' and
    // 'a', but are not letters and must stay different.
    struct { char const *a, *b; bool same; } cases[] = {
        {"", "", true},         {"abc", "ABC", true},  {"Config.INI", "config.ini", true},
        {"abc", "abd", false},  {"abc", "ab", false},  {"ab", "abc", false},
        {"", "a", false},       {"a_1", "A_1", true},  {"[", "{", false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(c.same, sameIgnoringCase(c.a, c.b));
        // Both orders are tried, since a loop led by the first text alone could miss that the
        // second is longer.
        EXPECT_EQ(c.same, sameIgnoringCase(c.b, c.a));
    }
}

TEST(String, ShortTextsReleasedAndMadeAgainKeepTheirOwnCharacters) {
    // Every length around the sizes that short texts are kept by, made,
    // partly released and made again in between, then grown past and cut
    // back; the survivors must hold their own text throughout.
    std::vector<String> kept;
    std::vector<std::string> expected;
    for (int round = 0; round < 3; ++round) {
        for (unsigned int n = 1; n <= 160; ++n) {
            // Neighbouring lengths get different letters, so a text that spills into another's
            // storage becomes visible.
            std::string text(n, static_cast<char>('a' + (n + round) % 26));
            kept.push_back(String(text.c_str()));
            expected.push_back(text);
        }
        // Runs backwards so that erasing an element does not shift those still to be visited. Each
        // round drops the Strings at another remainder of 3.
        for (size_t i = kept.size(); i-- > 0;)
            if (i % 3 == static_cast<size_t>(round)) {
                kept.erase(kept.begin() + static_cast<long>(i));
                expected.erase(expected.begin() + static_cast<long>(i));
            }
    }
    for (size_t i = 0; i < kept.size(); i += 7) {
        kept[i] += std::string(200, 'z').c_str();
        expected[i] += std::string(200, 'z');
        // Takes the new length from the model, so it must come before the model is cut on the next
        // line. A text of 10 characters grows to 210 and is cut to 60, keeping its own characters
        // and 50 of the added ones.
        kept[i].truncate(static_cast<unsigned int>(expected[i].size() - 150));
        expected[i].resize(expected[i].size() - 150);
    }
    ASSERT_EQ(expected.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(expected[i], std::string(kept[i].chars()));
}
