/*
 * Looks up methods in two hand-made class tables, by number and by signature. A number is matched
 * against the index stored in an entry, and a miss gives a fatal message plus a null result; a
 * signature is matched as a whole, and a miss gives null without a message.
 */
#include "orb/classdesc.h"

#include "orb/orbmsgs.h"
#include "tests/support/handler.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Indices are protocol, not positions: entries 1 and 2 carry each other's.
ORB_MethodEntry const fileMethods[] = {
    {"_packObject()", 0, 0},
    {"int upload(String const & path)", 2, 0},
    {"int download(String const & path)", 1, 0},
};
ORB_ClassDescriptor const fileClass = {"RemoteThing", "RemoteThing", 3, fileMethods};
// No entries and a null table: lookups must go by the count and not touch the pointer.
ORB_ClassDescriptor const emptyClass = {"ORB_class", "ORB", 0, nullptr};

class ClassDescriptor : public HandlerTest {};

}  // namespace

TEST_F(ClassDescriptor, FindMethodByIndexFollowsTheIndexNotThePosition) {
    struct {
        unsigned long index;
        ORB_MethodEntry const *entry;
    } cases[] = {{0, &fileMethods[0]}, {1, &fileMethods[2]}, {2, &fileMethods[1]}};
    // Index 1 gives the third entry and 2 the second, as those entries carry these numbers.
    for (auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.entry, fileClass.findMethod(c.index));
    }
    EXPECT_EQ(0, messageCount());
}

TEST_F(ClassDescriptor, MissingIndexIsFatalWithIndexAndClass) {
    struct {
        ORB_ClassDescriptor const *descriptor;
        unsigned long index;
        char const *text;
    } cases[] = {{&fileClass, 3, "Method index 3 not in class 'RemoteThing'."},
                 {&fileClass, 0x100000000ul, nullptr},  // no wrap to 0
                 {&emptyClass, 0, "Method index 0 not in class 'ORB_class'."}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.index);
        handler().clear();
        // The test handler returns even from a fatal message, so the null result can be checked
        // here.
        EXPECT_EQ(nullptr, c.descriptor->findMethod(c.index));
        EXPECT_EQ(std::vector<int>{ORB_MSG_NO_METHOD}, numbers());
        EXPECT_EQ(std::vector<int>{FATAL}, severities());
        if (c.text) {
            EXPECT_NE(nullptr, std::strstr(messageText(0).chars(), c.text)) << messageText(0).chars();
        }
    }
}

TEST_F(ClassDescriptor, FindMethodBySignatureIsExactAndQuiet) {
    struct {
        char const *signature;
        ORB_MethodEntry const *entry;
    } cases[] = {
        {"_packObject()", &fileMethods[0]},
        {"int download(String const & path)", &fileMethods[2]},
        {"int download(String const &path)", nullptr},
        {"download", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.signature ? c.signature : "(null)");
        // Blanks count in the comparison: the signature with "& path" is found, the one with
        // "&path" is not.
        EXPECT_EQ(c.entry, fileClass.findMethod(c.signature));
    }
    EXPECT_EQ(nullptr, emptyClass.findMethod("_packObject()"));
    EXPECT_EQ(0, messageCount());
}
