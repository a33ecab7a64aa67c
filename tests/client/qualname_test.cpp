/*
 * Tests how the client builds qualified names and file kinds on its own from object images it
 * loads from a repository peer. The fixture's put helpers store images on that peer, then a test
 * wraps an id in a client reference, asks for the answer and looks at the traffic and messages it
 * caused. Fetch counts show that an object is loaded once and reused, while stubsCalled() shows
 * that no remote form did the work. Images must be put before the first question, since the first
 * question is what loads them.
 */
#include "client/qualname.h"

#include "model/model.h"
#include "orb/obid.h"
#include "tests/client/ctxfixture.h"
#include "tests/support/loopconn.h"
#include "tests/support/handler.h"
#include "tests/support/repoids.h"
#include "tests/support/repopeer.h"
#include "tests/support/xdrbytes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ctx::fresh;
using ctx::obid;
using ctx::rootSection;
using peer::Section;
using peer::WireObid;

using peer::REPOSITORY;

// The repository server holding items, work items and files in the
// images' order of sections; the client reaches it over TCP.
class QualifiedNames : public HandlerTest {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a server that
    // did not start.
    void SetUp() override { ASSERT_TRUE(server.ok()); }

    // The name goes both into the root section and into the first text of the Item section. The
    // qualifier is the second of the two ids there; left out, it is nil and the item is the
    // outermost of its chain.
    void putItem(WireObid const &id, std::string const &name, WireObid const &qualifier = WireObid()) {
        WireObid const nil;
        server.put(id, {rootSection(name), {"Item", xdrText(name) + xdrText("second") + nil.bytes() + qualifier.bytes()}});
    }
    // Items named as given, each qualified by the one before; the last
    // (innermost) comes first in the answer.
    std::vector<WireObid> chain(std::vector<std::string> const &names) {
        std::vector<WireObid> ids;
        // Nil at first, so the first name gets no qualifier. For {"a", "b", "c"}, b is then
        // qualified by a and c by b, and the answer is c, b, a.
        WireObid outer;
        for (std::string const &name : names) {
            WireObid id = fresh("Item");
            putItem(id, name, outer);
            ids.insert(ids.begin(), id);
            outer = id;
        }
        return ids;
    }
    // The item id has nil ids on both sides, so its place in the File section matters: moved by
    // one field, it would be read as something else.
    void putFile(WireObid const &id, int32_t fileClass, WireObid const &item = WireObid()) {
        WireObid const nil;
        server.put(id, {rootSection("file"),
                        {"PropertyObject", {}},
                        {"Controlled", words({0x15u}) + xdrInt(3) + nil.bytes()},
                        {"ControlledObject", {}},
                        {"Versionable", nil.bytes()},
                        {"File", xdrText("main") + xdrText("c") + xdrInt(fileClass) + nil.bytes() + nil.bytes() +
                                     item.bytes() + nil.bytes()}});
    }
    void putWorkItem(WireObid const &id, WireObid const &item = WireObid()) {
        WireObid const nil;
        server.put(id, {rootSection("work"),
                        {"WorkItem", xdrText("first") + xdrText("second") + xdrInt(1) + xdrInt(2) + peer::xdrDate(10) +
                                         peer::xdrDate(20) + nil.bytes() + item.bytes() + nil.bytes()}});
    }
    // Whether any of the remote forms the client half stands in for went out.
    bool stubsCalled() const {
        // One recorded call under any of these five pairs is enough; the tests ask after their
        // names are computed and expect false.
        return !server.calls("Item", 2).empty() || !server.calls("WorkItem", 2).empty() ||
               !server.calls("File", 2).empty() || !server.calls("File", 5).empty() ||
               !server.calls("File", 6).empty();
    }

    // Must stay declared before the router, whose initializer uses server.orb(); members are built
    // in this order and destroyed in reverse.
    peer::RepoPeer server;
    LoopbackRouter router{server.orb(), loopServer(REPOSITORY, "repository", "tcp")};
};

TEST_F(QualifiedNames, ItemChainsJoinOutermostFirst) {
    // An empty name still gets its separator: {"", "c"} gives "/c" and {"a", "", "c"} with '.'
    // gives "a..c".
    struct {
        std::vector<std::string> names;  // outermost first
        char separator;
        char const *expected;
    } cases[] = {
        {{"pkg"}, '/', "pkg"},      {{"pkg"}, ':', "pkg"},      {{"a", "b", "c"}, '/', "a/b/c"},
        {{"a", "b", "c"}, ':', "a:b:c"}, {{"", "c"}, '/', "/c"}, {{"a", "", "c"}, '.', "a..c"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.expected);
        Item item(obid(chain(c.names).front()));
        EXPECT_STREQ(c.expected, item->qualifiedName(c.separator));
    }
    EXPECT_TRUE(numbers().empty());
    EXPECT_FALSE(stubsCalled());
}

TEST_F(QualifiedNames, EachUnloadedItemCostsOneLoad) {
    std::vector<WireObid> ids = chain({"a", "b", "c"});  // c, b, a
    // Loading the middle item first means the walk from c meets both loaded and unloaded items,
    // and b must still show one fetch at the end.
    Item middle(obid(ids[1]));
    EXPECT_STREQ("b", middle->itemName());  // loaded before the chain is asked

    Item inner(obid(ids[0]));
    EXPECT_STREQ("a:b:c", inner->qualifiedName(':'));
    for (WireObid const &id : ids)
        EXPECT_EQ(1u, server.fetches(id));

    // From here on the whole chain is loaded, so neither a new separator nor a start further out
    // may cause any call.
    size_t before = server.calls().size();
    EXPECT_STREQ("a/b/c", inner->qualifiedName('/'));
    EXPECT_STREQ("a/b", middle->qualifiedName('/'));
    EXPECT_EQ(before, server.calls().size());
    EXPECT_TRUE(numbers().empty());
}

TEST_F(QualifiedNames, FilesAndWorkItemsTakeTheirItemsName) {
    std::vector<WireObid> abc = chain({"a", "b", "c"});
    WireObid const withItem = fresh("File"), withoutItem = fresh("File");
    WireObid const workWithItem = fresh("WorkItem"), workWithoutItem = fresh("WorkItem");
    putFile(withItem, 3, abc.front());
    putFile(withoutItem, 3);
    putWorkItem(workWithItem, abc.front());
    putWorkItem(workWithoutItem);

    File file(obid(withItem)), bare(obid(withoutItem));
    WorkItem work(obid(workWithItem)), bareWork(obid(workWithoutItem));
    struct {
        char const *what;
        // Filled while the table is built, so every name has been asked for before the loop
        // compares the first one.
        String got;
        char const *expected;
    } cases[] = {
        {"file with an item", file->qualifiedName(':'), "a:b:c"},
        {"the same, '/'", file->qualifiedName('/'), "a/b/c"},
        {"file without an item", bare->qualifiedName(':'), ""},
        {"work item with an item", work->qualifiedName('/'), "a/b/c"},
        {"work item without an item", bareWork->qualifiedName('/'), ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(c.expected, c.got);
    }
    EXPECT_TRUE(numbers().empty());
    EXPECT_FALSE(stubsCalled());
    // Three of the names run through the same a, b, c chain, yet each object is fetched once.
    for (WireObid const &id : {withItem, withoutItem, workWithItem, workWithoutItem, abc[0], abc[1], abc[2]})
        EXPECT_EQ(1u, server.fetches(id));
}

TEST_F(QualifiedNames, FileClassesTellDiagramsFromExternals) {
    // Classes 1 and 2 are diagrams, 3 and 4 externals; 0 and the values just outside the range, 5
    // and -1, are neither.
    struct {
        int32_t fileClass;
        int diagram;
        int external;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 1}, {4, 0, 1}, {5, 0, 0}, {-1, 0, 0}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.fileClass);
        WireObid const id = fresh("File");
        putFile(id, c.fileClass);
        File file(obid(id));
        EXPECT_EQ(c.external, file->isExternal());
        EXPECT_EQ(c.diagram, file->isDiagram());
        // Asked again after isDiagram() to show that neither question disturbs the other's answer
        // or loads the file anew.
        EXPECT_EQ(c.external, file->isExternal());
        EXPECT_EQ(1u, server.fetches(id));
    }
    EXPECT_TRUE(numbers().empty());
    EXPECT_FALSE(stubsCalled());
}

// A load that fails is tried once: its messages stay for the caller, and an
// item never loaded gives an empty name and ends the chain.
TEST_F(QualifiedNames, FailedLoadIsTriedOnceAndEndsTheChain) {
    WireObid const missing = fresh("Item"), inner = fresh("Item");
    putItem(inner, "c", missing);  // the server holds no image of its qualifier
    // The missing qualifier counts as an empty name but keeps its separator, hence ":c" and not
    // "c".
    EXPECT_STREQ(":c", Item(obid(inner))->qualifiedName(':'));
    EXPECT_EQ(1u, server.fetches(missing));
    EXPECT_LT(0, messageCount());

    int before = messageCount();
    WireObid const lost = fresh("File"), lostWork = fresh("WorkItem"), lostItem = fresh("Item");
    EXPECT_STREQ("", File(obid(lost))->qualifiedName(':'));
    EXPECT_EQ(0, File(obid(fresh("File")))->isExternal());
    EXPECT_STREQ("", WorkItem(obid(lostWork))->qualifiedName(':'));
    EXPECT_STREQ("", Item(obid(lostItem))->qualifiedName(':'));
    for (WireObid const &id : {lost, lostWork, lostItem})
        EXPECT_EQ(1u, server.fetches(id));
    // Four loads failed since the count was taken, each leaving at least one message; a failure
    // may leave more, so this is a lower bound.
    EXPECT_LE(before + 4, messageCount());
    EXPECT_FALSE(stubsCalled());
}

TEST_F(QualifiedNames, ChainsThatNeverEndGiveAMessage) {
    WireObid const self = fresh("Item");
    putItem(self, "self", self);

    WireObid const a = fresh("Item"), b = fresh("Item"), c = fresh("Item");
    // The walk from c goes round a and b without coming back to c, so comparing only with the
    // starting item would not find this loop.
    putItem(c, "c", a);  // c in a in b in a ...
    putItem(a, "a", b);
    putItem(b, "b", a);

    // Exactly as many names as the limit allows. Were the limit 3, the expected text would be
    // "top.n.n".
    std::vector<std::string> longest(QUALIFIER_DEPTH_LIMIT, "n");
    longest.front() = "top";
    std::vector<std::string> tooLong(QUALIFIER_DEPTH_LIMIT + 1, "n");
    // The last name is the innermost, the item that is asked, and the message must name it.
    tooLong.back() = "deep";
    std::string longestName = "top";
    for (int i = 1; i < QUALIFIER_DEPTH_LIMIT; ++i)
        longestName += ".n";

    WireObid const longestId = chain(longest).front(), tooLongId = chain(tooLong).front();
    WireObid const file = fresh("File");
    putFile(file, 1, a);

    struct {
        char const *what;
        WireObid id;
        std::string expected;
        // A loop gives 112270 and a chain that is merely too long gives 112271; in both cases the
        // name comes back empty rather than cut short.
        std::vector<int> messages;
        char const *named;  // in the message
    } cases[] = {
        {"its own qualifier", self, "", {112270}, "self"},
        {"a loop above the item", c, "", {112270}, "c"},
        {"a file whose item loops", file, "", {112270}, "a"},
        {"as deep as allowed", longestId, longestName, {}, nullptr},
        {"one deeper", tooLongId, "", {112271}, "deep"},
    };
    // This c hides the item id c above, which the table has already copied.
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the numbers compared are that case's alone.
        HandlerGuard guard;
        String got = c.id.className == "File" ? File(obid(c.id))->qualifiedName('.')
                                              : Item(obid(c.id))->qualifiedName('.');
        EXPECT_STREQ(c.expected.c_str(), got);
        EXPECT_EQ(c.messages, guard.numbers());
        // The count is checked because a failed EXPECT_EQ does not stop the test, and text(0)
        // needs a message to read.
        if (c.named != nullptr && guard.count() > 0) {
            EXPECT_NE(nullptr, std::strstr(guard.text(0), c.named)) << guard.text(0).chars();
        }
    }
    // Both a and b were passed in two cases, from c and from the file, and going round the loop
    // must not load them again.
    EXPECT_EQ(1u, server.fetches(a));
    EXPECT_EQ(1u, server.fetches(b));
}

}  // namespace
