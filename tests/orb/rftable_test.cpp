// The remote file's method table is written by hand in orb/remotefile.cpp,
// and described in orb/remotefile.cls so that the model's file versions
// find its methods. The two must say the same: the same entries in the same
// order with the same ids, the two swapped ids where the swap line puts
// them, and every other id at its position. The description is read here
// with a reader of this test's own, not the generator's.

#include "orb/classdesc.h"
#include "orb/remotefile.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Entry {
    unsigned long index = 0;
    std::string signature;  // from the name to its ')', as it travels
};

struct Described {
    std::string name;
    std::vector<Entry> methods;
    std::vector<std::pair<unsigned long, unsigned long>> swaps;
    std::string fault;  // what could not be read; empty when all was
};

bool identifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The entry of a "method INDEX [RESULT] NAME(PARAMS) [FLAGS]" line's rest.
bool methodOf(std::string const &rest, Entry &e) {
    std::istringstream words(rest);
    std::string index;
    if (!(words >> index) || index.find_first_not_of("0123456789") != std::string::npos)
        return false;
    e.index = std::stoul(index);
    std::size_t const open = rest.find('(');
    std::size_t const close = rest.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    std::size_t start = open;
    while (start > 0 && identifierChar(rest[start - 1]))
        --start;
    if (start == open)
        return false;
    e.signature = rest.substr(start, close + 1 - start);
    return true;
}

Described readDescription(std::string const &path) {
    Described d;
    std::ifstream in(path);
    if (!in) {
        d.fault = "cannot open " + path;
        return d;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t const hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword))
            continue;
        std::string rest;
        std::getline(words, rest);
        if (keyword == "class") {
            std::istringstream(rest) >> d.name;
        } else if (keyword == "swap") {
            unsigned long a = 0, b = 0;
            if (!(std::istringstream(rest) >> a >> b))
                d.fault = "bad swap at line " + std::to_string(number);
            d.swaps.push_back({a, b});
        } else if (keyword == "method") {
            Entry e;
            if (!methodOf(rest, e))
                d.fault = "bad method at line " + std::to_string(number);
            d.methods.push_back(e);
        }
    }
    return d;
}

TEST(RemoteFileTable, DescriptionAndHandWrittenTableAgree) {
    Described const d = readDescription(VY_SOURCE_DIR "/orb/remotefile.cls");
    ASSERT_EQ("", d.fault);
    ORB_ClassDescriptor const &table = RemoteFile::_descriptor();
    EXPECT_EQ(d.name, table.name);
    EXPECT_EQ(d.name, table.key);
    ASSERT_EQ(d.methods.size(), static_cast<std::size_t>(table.methodCount));
    for (std::size_t i = 0; i < d.methods.size(); ++i) {
        SCOPED_TRACE(d.methods[i].signature);
        EXPECT_EQ(d.methods[i].signature, table.methods[i].signature);
        EXPECT_EQ(d.methods[i].index, table.methods[i].index);
        EXPECT_EQ(0u, table.methods[i].reserved);
        // The id that travels finds this very entry.
        EXPECT_EQ(&table.methods[i], table.findMethod(d.methods[i].index));
    }
}

// Every id sits at its position but the ones the swap lines trade, which
// is the one fact that makes this table differ from a generated one.
TEST(RemoteFileTable, OnlyTheSwappedIdsLeaveTheirPositions) {
    Described const d = readDescription(VY_SOURCE_DIR "/orb/remotefile.cls");
    ASSERT_EQ("", d.fault);
    ASSERT_FALSE(d.swaps.empty());
    std::map<unsigned long, unsigned long> expected;  // position: id
    for (auto const &s : d.swaps) {
        expected[s.first] = s.second;
        expected[s.second] = s.first;
    }
    ORB_ClassDescriptor const &table = RemoteFile::_descriptor();
    ASSERT_LT(0, table.methodCount);
    EXPECT_STREQ("_packObject()", table.methods[0].signature);
    for (int pos = 0; pos < table.methodCount; ++pos) {
        SCOPED_TRACE(pos);
        auto const it = expected.find(static_cast<unsigned long>(pos));
        EXPECT_EQ(it == expected.end() ? static_cast<unsigned long>(pos) : it->second, table.methods[pos].index);
    }
}

}  // namespace
