/*
 * Feeds short pieces of C++ declaration text to parseParam and parseDeclaration and compares the
 * parts they hand back. Both return a bool and fill their results through reference arguments,
 * with the reason for a refusal in a separate string. The parameter tests pin down one normal
 * spelling for types, and the declaration tests build on that with names, directions and the end
 * position.
 */
#include "stubgen/typetext.h"

#include <gtest/gtest.h>

using namespace stubgen;

// A leading const moves behind the type, so "const String &s" gives "String const &" and "s". A
// lone word is a type with an empty name, even "openType".
TEST(StubgenTypeText, ParamsSplitIntoTypeAndName) {
    struct {
        char const *in;
        char const *type;
        char const *name;
    } cases[] = {
        {"String const & host", "String const &", "host"},
        {"const String &s", "String const &", "s"},
        {"unsigned long", "unsigned long", ""},
        {"unsigned short vers", "unsigned short", "vers"},
        {"PathName", "PathName", ""},
        {"openType", "openType", ""},
        {"char const * openType", "char const *", "openType"},
        {"ORB_Sequence< Config > & out", "ORB_Sequence<Config> &", "out"},
        {"ORB_Sequence<ORB_Sequence<int>> const & nested", "ORB_Sequence<ORB_Sequence<int>> const &", "nested"},
        {"NameServer::LifeTime life", "NameServer::LifeTime", "life"},
        {"const String", "String const", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        TypeRef type;
        std::string name, why;
        ASSERT_TRUE(parseParam(c.in, type, name, why)) << why;
        EXPECT_EQ(c.type, type.text);
        EXPECT_EQ(c.name, name);
    }
}

// Each refusal must also give a reason, so why may not stay empty.
TEST(StubgenTypeText, RefusesWhatIsNoParameter) {
    char const *cases[] = {"String & & x", "String int", "A:B x", "ORB_Sequence<Config x", "ORB_Sequence<> x",
                           "String & x y", "9lives", "String$ x", "", "&"};
    for (char const *c : cases) {
        SCOPED_TRACE(c);
        TypeRef type;
        std::string name, why;
        EXPECT_FALSE(parseParam(c, type, name, why));
        EXPECT_FALSE(why.empty());
    }
}

TEST(StubgenTypeText, DeclarationDirectionsFollowTheReference) {
    Declaration d;
    std::string why;
    std::string text = "getAddrFor(OBID const & obj, methId_t meth, String const & proto, AddrDescriptor & descrip) tail";
    ASSERT_TRUE(parseDeclaration(text, 0, d, why)) << why;
    EXPECT_EQ("getAddrFor", d.name);
    // The end is the index just past the closing parenthesis, leaving " tail" unread.
    EXPECT_EQ(text.find(')') + 1, d.end);
    // Stops here on a wrong count, since the indexing below would overrun the vector.
    ASSERT_EQ(4u, d.params.size());
    // Only the reference without const is OUT; by-value and const reference parameters are IN.
    Direction expected[] = {Direction::IN, Direction::IN, Direction::IN, Direction::OUT};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], d.params[i].direction) << i;
    EXPECT_EQ("descrip", d.params[3].name);
}

TEST(StubgenTypeText, DeclarationRefusals) {
    char const *cases[] = {"f(int a,, int b)", "f(int (*p)(int))", "f(int a", "f(void x)", "(int a)", "f int a"};
    for (char const *c : cases) {
        SCOPED_TRACE(c);
        Declaration d;
        std::string why;
        EXPECT_FALSE(parseDeclaration(c, 0, d, why));
    }
    Declaration d;
    std::string why;
    // A lone void means no parameters, while "void x" is refused above.
    EXPECT_TRUE(parseDeclaration("f(void)", 0, d, why));
    EXPECT_TRUE(d.params.empty());
}
