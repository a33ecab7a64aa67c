#include "stubgen/emitutil.h"

#include <gtest/gtest.h>

#include "stubgen/typetext.h"

using namespace stubgen;

// Both patterns declare their stubs and locals through these, so a blank
// too many or a const left on a local shows in every generated file.
TEST(StubgenEmitUtil, DeclaresParametersAndLocals) {
    struct {
        char const *param;
        char const *declared;
        char const *local;
    } cases[] = {
        {"String const & host", "String const &host", "String"},
        {"int pid", "int pid", "int"},
        {"ORB_Sequence<ORB_Sequence<Config>> & out", "ORB_Sequence<ORB_Sequence<Config>> &out",
         "ORB_Sequence<ORB_Sequence<Config>>"},
        {"NameServer::LifeTime const life", "NameServer::LifeTime const life", "NameServer::LifeTime"},
    };
    std::vector<Param> params;
    for (auto &c : cases) {
        SCOPED_TRACE(c.param);
        Param p;
        std::string why;
        ASSERT_TRUE(parseParam(c.param, p.type, p.name, why)) << why;
        EXPECT_EQ(c.declared, declare(p.type, p.name));
        EXPECT_EQ(c.local, valueType(p.type));
        params.push_back(p);
    }
    EXPECT_EQ("String const &host, int pid", paramList({params[0], params[1]}));
    EXPECT_EQ("", paramList({}));
}

// Signatures and names travel as C++ string literals: a quote or a
// backslash in them must not end the literal early.
TEST(StubgenEmitUtil, QuotesTextsAndReadsHeaderTables) {
    EXPECT_EQ("\"int f(String const & s)\"", quoted("int f(String const & s)"));
    EXPECT_EQ("\"a\\\"b\\\\c\"", quoted("a\"b\\c"));
    EXPECT_EQ("\"\"", quoted(""));

    ValueHeader const table[] = {{"String", "base/string.h"}, {"OBID", "orb/obid.h orb/obidstream.h"}};
    EXPECT_EQ(&table[1], findValueHeader(table, 2, "OBID"));
    EXPECT_EQ(nullptr, findValueHeader(table, 2, "Strin"));
    EXPECT_EQ(nullptr, findValueHeader(table, 0, "String"));

    std::set<std::string> headers = {"orb/stub.h"};
    addHeaders(headers, table[1].headers);
    addHeaders(headers, "orb/stub.h  ");
    EXPECT_EQ("#include \"orb/obid.h\"\n#include \"orb/obidstream.h\"\n#include \"orb/stub.h\"\n",
              includeLines(headers));
}
