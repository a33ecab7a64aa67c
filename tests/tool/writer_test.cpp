#include "tool/writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/tool/capture.h"

namespace {

std::string pattern(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 23);
    return text;
}

}  // namespace

// Whatever the sizes of the writes, every drain but the last is a whole
// block, so that its end is a multiple of 4096 of the output, and the
// bytes arrive whole and in order.
TEST(OutputWriter, DrainsWholeBlocks) {
    size_t const B = OutputWriter::BLOCK;
    struct { char const *what; std::vector<size_t> writes; std::vector<size_t> drains; } cases[] = {
        {"nothing", {}, {}},
        {"a byte", {1}, {1}},
        {"a block", {B}, {B}},
        {"a block and a byte", {B, 1}, {B, 1}},
        {"small writes across blocks", {B - 3, 5, 7, B, 2}, {B, B, 11}},
        {"one long write", {3 * B + 17}, {B, B, B, 17}},
        {"empty writes", {0, 4, 0}, {4}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        StringWriter out;
        std::string expected;
        for (size_t n : c.writes) {
            std::string text = pattern(n);
            if (n == 1)
                out.put(text[0]);
            else
                out.write(text.data(), n);
            expected += text;
            EXPECT_EQ(expected.size(), out.offset());
        }
        EXPECT_EQ(0, out.flush());
        EXPECT_EQ(0, out.flush());  // nothing waits: no drain
        EXPECT_EQ(c.drains, out.drains);
        EXPECT_TRUE(expected == out.text);
        EXPECT_EQ(0, out.error());
    }
}

// The first failure is kept: what comes after is dropped but counted, and
// every flush says so, with the errno of that failure.
TEST(OutputWriter, AFailureIsKept) {
    size_t const B = OutputWriter::BLOCK;
    StringWriter out(1);
    std::string text = pattern(3 * B);
    out.write(text.data(), text.size());
    out.write("tail");
    EXPECT_EQ(3 * B + 4, out.offset());
    EXPECT_EQ(1, out.failed());
    EXPECT_EQ(-1, out.flush());
    EXPECT_EQ(ENOSPC, out.error());
    EXPECT_EQ((std::vector<size_t>{B, B}), out.drains);  // no drain after the failed one
    EXPECT_TRUE(text.substr(0, B) == out.text);
    errno = 0;
    EXPECT_EQ(-1, out.flush());
    EXPECT_EQ(ENOSPC, out.error());

    StringWriter atFlush(0);
    atFlush.write("x");
    EXPECT_EQ(0, atFlush.failed());  // nothing written yet
    EXPECT_EQ(-1, atFlush.flush());
    EXPECT_EQ(ENOSPC, atFlush.error());
}
