/*
 * Checks the reader of custom files, which cuts text into records and '|' fields and converts them
 * through stream operators. The tests feed it string buffers first, then files and descriptors,
 * then sources that fail, and at the end try the file buffer alone. An error shows in three
 * places: the stream's state, the message numbers the handler collected, and the target variable,
 * which has to keep its value. Messages add up within a test, so a test with several errors clears
 * the handler in between. Files carry the process id in their names and are removed by the test
 * that wrote them.
 */
#include "base/custfile.h"

#include "base/filebuffer.h"
#include "base/msgids.h"
#include "base/pathname.h"
#include "base/string.h"
#include "platform/files.h"
#include "tests/base/shipped_messages.h"
#include "tests/support/handler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using Records = std::vector<std::vector<std::string>>;

// Every record of text, field by field, empty fields allowed.
Records readAll(std::streambuf *source) {
    Records records;
    CustomInput in(source);
    while (in.good()) {
        in >> allowEmpty;
        std::vector<std::string> fields;
        for (;;) {
            // A negative length means that no field could be read, while 0 is an empty field and
            // is kept.
            int n = in.getField();
            if (n < 0)
                break;
            // The length is passed along because a field may hold NUL bytes, as the case `a\0b`
            // below does.
            fields.push_back(std::string(in.fieldText(), static_cast<size_t>(n)));
            if (in.endOfRecord())
                break;
        }
        // At the end of input a round has read nothing; without this test it would add an empty
        // record, and the case of empty input would fail.
        if (!in.good())
            break;
        records.push_back(fields);
        in >> nextRecord;
    }
    return records;
}

Records readAll(std::string const &text) {
    std::stringbuf source(text);
    return readAll(&source);
}

// The process id keeps runs of other checkouts at the same time apart.
std::string tempPath(char const *name) {
    return testing::TempDir() + "custfile_" + std::to_string(win::GetCurrentProcessId()) + "_" + name;
}

void writeFile(std::string const &path, std::string const &bytes) {
    // Binary mode keeps CR and LF as given, and the stream closes on return, so the reader finds
    // the whole file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class CustomInputTest : public HandlerTest {
    ShippedMessages texts_;
};

}  // namespace

TEST_F(CustomInputTest, SplitsRecordsIntoFields) {
    struct { std::string in; Records out; } cases[] = {
        {"a | b c |d\n", {{"a", "b c", "d"}}},
        {"a \\| b", {{"a | b"}}},
        {"x\\\\y", {{"x\\y"}}},
        {"a\\\nb|c\nd", {{"a\nb", "c"}, {"d"}}},
        {"a   # note\n", {{"a"}}},
        {"# note\n   \n\n\t\n# more", {}},
        {"", {}},
        {"| b", {{"", "b"}}},
        {"a||b", {{"a", "", "b"}}},
        {"a|", {{"a", ""}}},
        {"a!b", {{"a", "b"}}},
        {"a\\ \n", {{"a "}}},
        {"a  \\ b", {{"a   b"}}},
        {"\\#x", {{"#x"}}},
        {"a\vb", {{"a"}, {"b"}}},
        {"a\fb|c", {{"a\fb", "c"}}},
        {"\xe9t\xe9|\x80\xff", {{"\xe9t\xe9", "\x80\xff"}}},
        {std::string("a\0b|c", 5), {{std::string("a\0b", 3), "c"}}},
        {"one\ntwo|2\n\n# c\nthree", {{"one"}, {"two", "2"}, {"three"}}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.out, readAll(c.in));
    }
    EXPECT_EQ(0, messageCount());
}

TEST_F(CustomInputTest, BackslashAtEndOfInputIsDropped) {
    // The blank in `b \` stays although the backslash behind it is dropped, and a lone backslash
    // makes a record with one empty field where empty input makes none.
    struct { std::string in; Records out; } cases[] = {
        {"a\\", {{"a"}}},
        {"a|b \\", {{"a", "b "}}},
        {"\\", {{""}}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        Records got = readAll(c.in);
        EXPECT_EQ(c.out, got);
        // End of input is -1 in a stream buffer and becomes the byte 0xff when stored as a char,
        // so finding one here would mean that it got into the field.
        for (auto &record : got)
            for (auto &field : record)
                EXPECT_EQ(std::string::npos, field.find('\xff'));
    }
}

TEST_F(CustomInputTest, TracksLineAndColumnOfEachField) {
    struct { std::string in; int skip; CustomPosition at; } cases[] = {
        {"x", 0, {1, 0, 1}},
        {"   \tx", 0, {1, 8, 1}},        // tab at column 3
        {"\t\tx", 0, {1, 16, 1}},        // tab at column 8
        {"a\nb", 0, {1, 0, 1}},
        {"\n\n  b", 0, {3, 2, 1}},
        {"a\f|b", 1, {2, 1, 2}},         // form feed counts a line
        {"a|  b", 1, {1, 4, 2}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        std::stringbuf source(c.in);
        CustomInput in(&source);
        for (int i = 0; i <= c.skip; ++i)
            ASSERT_GT(in.getField(), 0);
        EXPECT_EQ(c.at.line, in.position().line);
        EXPECT_EQ(c.at.column, in.position().column);
        EXPECT_EQ(c.at.field, in.position().field);
    }
    std::ostringstream printed;
    printed << CustomPosition(3, 0, 2);
    EXPECT_EQ("line 3, column 0, field 2", printed.str());
}

TEST_F(CustomInputTest, VerticalTabEndsRecordWithoutNewLine) {
    std::stringbuf source("a\vb");
    CustomInput in(&source);
    String a, b;
    in >> a >> nextRecord >> b;
    EXPECT_STREQ("b", b);
    // The vertical tab counts as one column on the same line: a is at 0, the tab at 1, b at 2.
    EXPECT_EQ(1u, in.position().line);
    EXPECT_EQ(2u, in.position().column);
}

TEST_F(CustomInputTest, NextRecordWithUnreadFieldsFails) {
    std::stringbuf source("x\na|b\n");
    CustomInput in(&source);
    String s;
    in >> s >> nextRecord >> s >> nextRecord;
    EXPECT_FALSE(in.good());
    EXPECT_EQ((std::vector<int>{CUST_MSG_POSITION, CUST_MSG_UNREAD_FIELDS}), numbers());
    EXPECT_EQ(2u, in.position().field);
    EXPECT_EQ(2u, in.position().line);
    EXPECT_EQ(2u, in.position().column);
}

TEST_F(CustomInputTest, ReadingPastLastFieldNeedsEmptyFields) {
    {
        std::stringbuf source("a | b c |d\n");
        CustomInput in(&source);
        String a, b, c, d("keep");
        in >> a >> b >> c >> d;
        EXPECT_STREQ("d", c);
        EXPECT_STREQ("keep", d);
        EXPECT_EQ((std::vector<int>{CUST_MSG_POSITION, CUST_MSG_EMPTY_FIELD}), numbers());
        EXPECT_EQ(4u, in.position().field);
        EXPECT_TRUE(in.fail());
    }
    handler().clear();
    {
        std::stringbuf source("a|b\nc\n");
        CustomInput in(&source);
        String a, b, extra("keep"), c;
        // With allowEmpty a read past the last field is quiet but still leaves the target alone,
        // for strings and numbers alike.
        int n = 7;
        in >> allowEmpty >> a >> b >> extra >> n >> nextRecord >> c >> nextRecord;
        EXPECT_STREQ("keep", extra);
        EXPECT_EQ(7, n);
        EXPECT_STREQ("c", c);
        EXPECT_EQ(0, messageCount());
        // The flag held for one record only.
        EXPECT_FALSE(in.flags() & emptyFieldsFlag);
    }
}

TEST_F(CustomInputTest, EmptyFieldRejectedUnlessAllowed) {
    std::stringbuf source("a||b\n");
    CustomInput in(&source);
    String a, b("keep");
    in >> a >> b;
    EXPECT_STREQ("keep", b);
    EXPECT_EQ((std::vector<int>{CUST_MSG_POSITION, CUST_MSG_EMPTY_FIELD}), numbers());
}

TEST_F(CustomInputTest, ConvertsNumbersAndReportsBadOnes) {
    struct Case {
        const char *in;
        int kind;              // 0 int, 1 unsigned, 2 short, 3 ushort, 4 long, 5 ulong,
                               // 6 double, 7 float, 8 char
        bool ok;
        // One type serves for every kind. The largest unsigned long is no exact double, but both
        // sides of the comparison round to the same value.
        double value;
        int second;            // the message after 11006
        // Where the error is, counted from the start of the field: at the first character that
        // does not fit, as 2 for `12x`, or at 0 when the whole number is out of range.
        unsigned column;
    };
    // By default the prefix picks the radix, so `0x1A` is 26 and `010` is 8. Limits are tried at
    // the value that just fits and at the next one, such as 32767 and 32768 for short.
    Case cases[] = {
        {"42", 0, true, 42, 0, 0},
        {"-17", 0, true, -17, 0, 0},
        {"0x1A", 0, true, 26, 0, 0},
        {"010", 0, true, 8, 0, 0},
        {"12x", 0, false, 0, CUST_MSG_BAD_NUMBER, 2},
        {"x", 0, false, 0, CUST_MSG_BAD_NUMBER, 0},
        {"2147483647", 0, true, 2147483647.0, 0, 0},
        {"2147483648", 0, false, 0, CUST_MSG_BAD_NUMBER, 0},
        {"-2147483649", 0, false, 0, CUST_MSG_BAD_NUMBER, 0},
        {"99999999999999999999", 4, false, 0, CUST_MSG_BAD_NUMBER, 0},
        {"-9223372036854775808", 4, true, -9223372036854775808.0, 0, 0},
        {"32767", 2, true, 32767, 0, 0},
        {"32768", 2, false, 0, CUST_MSG_BAD_NUMBER, 0},
        {"-5", 1, false, 0, CUST_MSG_BAD_UNSIGNED, 0},
        {"4294967295", 1, true, 4294967295.0, 0, 0},
        {"4294967296", 1, false, 0, CUST_MSG_BAD_UNSIGNED, 0},
        {"65536", 3, false, 0, CUST_MSG_BAD_UNSIGNED, 0},
        {"18446744073709551615", 5, true, 18446744073709551615.0, 0, 0},
        {"18446744073709551616", 5, false, 0, CUST_MSG_BAD_UNSIGNED, 0},
        {"7u", 5, false, 0, CUST_MSG_BAD_UNSIGNED, 1},
        {"2.5", 6, true, 2.5, 0, 0},
        {"1e999", 6, false, 0, CUST_MSG_BAD_NUMBER, 0},
        {"2.5.1", 6, false, 0, CUST_MSG_BAD_NUMBER, 3},
        {"1e39", 7, false, 0, CUST_MSG_BAD_NUMBER, 0},
        {"0.25", 7, true, 0.25, 0, 0},
        {"q", 8, true, 'q', 0, 0},
        {"ab", 8, false, 0, CUST_MSG_BAD_CHAR, 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        handler().clear();
        // A first field of one character puts the tested one at field 2, column 2, so a position
        // counted from the field instead of the line would show.
        std::stringbuf source(std::string("z|") + c.in + "\n");
        CustomInput in(&source);
        String z;
        in >> z;
        double got = -1;
        // These start values are repeated in `kept` below, in the order of the kinds; change both
        // together.
        int i = -1; unsigned u = 1; short s = -1; unsigned short us = 1; long l = -1;
        unsigned long ul = 1; double d = -1; float f = -1; char ch = '?';
        switch (c.kind) {
        case 0: in >> i; got = i; break;
        case 1: in >> u; got = u; break;
        case 2: in >> s; got = s; break;
        case 3: in >> us; got = us; break;
        case 4: in >> l; got = static_cast<double>(l); break;
        case 5: in >> ul; got = static_cast<double>(ul); break;
        case 6: in >> d; got = d; break;
        case 7: in >> f; got = f; break;
        case 8: in >> ch; got = ch; break;
        }
        if (c.ok) {
            EXPECT_TRUE(in.good());
            EXPECT_EQ(c.value, got);
            EXPECT_EQ(0, messageCount());
        } else {
            EXPECT_TRUE(in.fail());
            // the target keeps its value
            const double kept[] = {-1, 1, -1, 1, -1, 1, -1, -1, '?'};
            EXPECT_EQ(kept[c.kind], got);
            EXPECT_EQ((std::vector<int>{CUST_MSG_POSITION, c.second}), numbers());
            EXPECT_EQ(2u, in.position().field);
            EXPECT_EQ(2 + c.column, in.position().column);
        }
    }
}

TEST_F(CustomInputTest, BaseFlagsChooseTheRadix) {
    std::stringbuf source("1A|17|10\n");
    CustomInput in(&source);
    int a = 0, b = 0, c = 0;
    // The second argument clears the base set before; without it two base flags could be on at
    // once.
    in.setf(std::ios::hex, std::ios::basefield);
    in >> a;
    in.setf(std::ios::oct, std::ios::basefield);
    in >> b;
    in.setf(std::ios::dec, std::ios::basefield);
    in >> c;
    EXPECT_EQ(26, a);
    EXPECT_EQ(15, b);
    EXPECT_EQ(10, c);
}

// The bad number x1 accounts for the two messages; the later reads, nextRecord and getField() add
// none and leave b at 0.
TEST_F(CustomInputTest, AfterAnErrorEveryReadFailsQuietly) {
    std::stringbuf source("x1|2|3\n4\n");
    CustomInput in(&source);
    int a = 0, b = 0;
    in >> a;
    ASSERT_EQ(2, messageCount());
    in >> b >> nextRecord >> b;
    EXPECT_EQ(-1, in.getField());
    EXPECT_EQ(0, b);
    EXPECT_EQ(2, messageCount());
}

TEST_F(CustomInputTest, LongFieldIsReadWhole) {
    std::string big(2000, 'k');
    big[700] = '\\';  // escape of the following k
    std::stringbuf source(big + "|" + std::string(5000, 'm') + "\n");
    CustomInput in(&source);
    String a, b;
    in >> a >> b >> nextRecord;
    // 2000 characters less the backslash, which is dropped while the k behind it stays.
    EXPECT_EQ(1999u, a.length());
    EXPECT_EQ(5000u, b.length());
    EXPECT_EQ(0, messageCount());
}

TEST_F(CustomInputTest, EndOfInputSetsEofAndStopsQuietly) {
    std::stringbuf source("7|seven\n");
    CustomInput in(&source);
    int n = 0;
    String s;
    in >> n >> s >> nextRecord;
    // nextRecord itself finds that nothing follows, so eof is set as soon as the last record is
    // done, without a further read.
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(-1, in.getField());
    EXPECT_EQ(0, messageCount());
}

TEST_F(CustomInputTest, StringWidthIsAnUpperLimit) {
    std::stringbuf source("abc|abcd\n");
    CustomInput in(&source);
    String a, b("keep");
    in.width(3);
    in >> a;
    in.width(3);
    in >> b;
    EXPECT_STREQ("abc", a);
    EXPECT_STREQ("keep", b);
    EXPECT_EQ((std::vector<int>{CUST_MSG_POSITION, CUST_MSG_BAD_STRING}), numbers());
    // `abcd` starts at column 4 and three characters fit, so the error points at column 7, the
    // first one too many.
    EXPECT_EQ(3u + 4u, in.position().column);
}

TEST_F(CustomInputTest, CallersParserIsNotDeleted) {
    std::stringbuf source("a\n");
    CustomInput *in = new CustomInput(&source, nullptr);
    CustomInputParser *given = new CustomInputParser(in);
    in->setParser(given);  // the own parser goes, the given one stays
    EXPECT_EQ(given, in->parser());
    delete in;
    delete given;  // still ours: ASan reports a double delete otherwise
}

// ------------------------------------------------------------------ files

TEST_F(CustomInputTest, FileWithCrLfReadsWithoutCarriageReturns) {
    std::string path = tempPath("crlf");
    // The blank before the CR LF of the second record has to go as well, so the CR must not count
    // as text that protects it.
    writeFile(path, "12|first\r\n# note\r\n13|second \r\nlone\rcr\r\n");
    CustomInputFile in{PathName(path.c_str())};
    ASSERT_TRUE(in.good());
    int n = 0;
    String a, b, c;
    in >> n >> a >> nextRecord;
    EXPECT_EQ(12, n);
    EXPECT_STREQ("first", a);
    in >> n >> b >> nextRecord >> c >> nextRecord;
    EXPECT_EQ(13, n);
    EXPECT_STREQ("second", b);
    EXPECT_STREQ("lone\rcr", c);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(0, messageCount());

    CustomInputFile raw{PathName(path.c_str()), std::ios::binary};
    raw >> n >> a;
    EXPECT_STREQ("first\r", a);
    std::remove(path.c_str());
}

TEST_F(CustomInputTest, MissingFileIsBadWithoutMessage) {
    CustomInputFile in{PathName(tempPath("does_not_exist").c_str())};
    EXPECT_TRUE(in.bad());
    String s("keep");
    in >> s >> nextRecord;
    EXPECT_EQ(-1, in.getField());
    EXPECT_STREQ("keep", s);
    EXPECT_EQ(0, messageCount());

    CustomInputFile closed;
    EXPECT_EQ(-1, closed.getField());
    EXPECT_EQ(0, messageCount());
}

TEST_F(CustomInputTest, ReopeningRewindsTheParser) {
    std::string first = tempPath("first"), second = tempPath("second");
    writeFile(first, "1|one\n2|two\n");
    writeFile(second, "\n\n  9|nine\n");
    CustomInputFile in{PathName(first.c_str())};
    int n = 0;
    String s;
    in >> n >> s;  // an error midway: the parser is at end of input
    in >> s;
    EXPECT_TRUE(in.fail());
    handler().clear();

    // Closing and opening again has to clear the failed state as well as the line count and end of
    // input kept by the parser.
    in.close();
    in.open(PathName(first.c_str()));
    ASSERT_TRUE(in.good());
    in >> n >> s >> nextRecord;
    EXPECT_EQ(1, n);
    EXPECT_EQ(1u, in.position().line);

    in.close();
    in.open(PathName(second.c_str()));
    in >> n >> s >> nextRecord;
    EXPECT_EQ(9, n);
    EXPECT_STREQ("nine", s);
    EXPECT_EQ(3u, in.position().line);
    EXPECT_EQ(0, messageCount());
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST_F(CustomInputTest, ReadsFromDescriptor) {
    FILE *f = tmpfile();
    ASSERT_NE(nullptr, f);
    fputs("5|five\r\n", f);
    // The reader works on the descriptor, not the FILE: the bytes have to be flushed out to it and
    // its offset set back to the start first.
    fflush(f);
    rewind(f);
    {
        CustomInputFile in(fileno(f));  // takes the descriptor over
        int n = 0;
        String s;
        in >> n >> s >> nextRecord;
        EXPECT_EQ(5, n);
        EXPECT_STREQ("five", s);
        EXPECT_TRUE(in.eof());
    }
    fclose(f);  // the descriptor is gone already; the FILE is released
    CustomInputFile bad(-1);
    EXPECT_TRUE(bad.bad());
}

// ------------------------------------------------------- read failures

namespace {

// The bytes of a file, read back with the C library.
std::string fileBytes(std::string const &path) {
    std::string bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            bytes.append(block, n);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

// Root opens every file, so a permission bit makes no unreadable one here:
// a directory opens and fails at its first read, and reading the process's
// own memory from address 0 fails with an I/O error.
TEST_F(CustomInputTest, UnreadableFileIsBadWithoutMessage) {
    std::string folder = tempPath("folder");
    ASSERT_EQ(0, win::_mkdir(folder.c_str()));
    struct { std::string path; int error; } cases[] = {
        {folder, EISDIR},
        {"/proc/self/mem", EIO},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        // The directory opens and fails on reading, so the constructor itself has to try a first
        // read for the error to be known here.
        CustomInputFile in{PathName(c.path.c_str())};
        EXPECT_EQ(c.error, errno);  // left for the caller's system error
        EXPECT_TRUE(in.bad());
        String s("keep");
        int n = 7;
        in >> n >> s >> nextRecord;
        EXPECT_EQ(-1, in.getField());
        EXPECT_EQ(7, n);
        EXPECT_STREQ("keep", s);
        EXPECT_EQ(0, messageCount());
    }
    win::_rmdir(folder.c_str());
}

// The source fails after a first block of good records: the records before
// it are read, and the one it cut short is not handed out as if whole.
TEST_F(CustomInputTest, ReadErrorMidFileFailsTheCutRecord) {
    long page = sysconf(_SC_PAGESIZE);
    // Two pages are mapped and the second is given back, so that the first has unmapped memory
    // right behind it.
    char *memory = static_cast<char *>(
        mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, static_cast<void *>(memory));
    ASSERT_EQ(0, munmap(memory + page, size_t(page)));  // reading on from the page fails
    std::string text;
    int records = 0;
    // A whole record is shorter than 16 bytes here, so the loop cannot run past the page.
    while (text.size() + 16 < size_t(page)) {
        text += std::to_string(records++) + "|whole\n";
    }
    text += std::to_string(records) + "|cut";
    // Fills or cuts the text to exactly one page. The last field then reaches the final byte, and
    // the reader has to read on to find its end.
    text.resize(size_t(page), 'x');
    std::memcpy(memory, text.data(), size_t(page));

    int fd = open("/proc/self/mem", O_RDONLY);
    ASSERT_GE(fd, 0);
    // Offsets in this file are addresses of the process, so reading starts at the first byte of
    // the page.
    ASSERT_EQ(off_t(reinterpret_cast<uintptr_t>(memory)),
              lseek(fd, off_t(reinterpret_cast<uintptr_t>(memory)), SEEK_SET));
    {
        CustomInputFile in(fd);
        int read = 0;
        for (;;) {
            int n = -1;
            String s;
            in >> n >> s >> nextRecord;
            if (!in.good())
                break;
            EXPECT_EQ(read, n);
            EXPECT_STREQ("whole", s);
            ++read;
        }
        EXPECT_EQ(records, read);
        EXPECT_TRUE(in.bad());
        EXPECT_EQ(EIO, errno);
        EXPECT_EQ(-1, in.getField());
        EXPECT_EQ(0, messageCount());
    }
    munmap(memory, size_t(page));
}

// Wherever a block of the reader ends, a CR before a LF is dropped: the
// pads move the pairs across every offset of the blocks.
TEST_F(CustomInputTest, CrLfSplitAcrossBlocksIsStillALineEnd) {
    const int LINES = 60000;  // more than two blocks of the reader
    std::string path = tempPath("blocks");
    // `a\r\n` is three bytes long, so for a block end at any place one of the three pads puts it
    // between CR and LF. The pad blanks are skipped as leading blanks of the first field.
    for (int pad = 0; pad < 3; ++pad) {
        SCOPED_TRACE(pad);
        std::string bytes(size_t(pad), ' ');
        for (int i = 0; i < LINES; ++i)
            bytes += "a\r\n";
        bytes += "end\r";
        writeFile(path, bytes);
        CustomInputFile in{PathName(path.c_str())};
        int plain = 0;
        String s;
        for (;;) {
            in >> s >> nextRecord;
            // The last nextRecord sets eof, so the loop ends with `end\r` in s; a CR left in an
            // earlier line would give `a\r` and end it too soon.
            if (!in.good() || s != "a")
                break;
            ++plain;
        }
        EXPECT_EQ(LINES, plain);
        EXPECT_STREQ("end\r", s);  // a lone CR at the end stays
        EXPECT_TRUE(in.eof());
        EXPECT_EQ(0, messageCount());
    }
    std::remove(path.c_str());
}

// Copying a field that grows in fixed steps takes time in the square of
// its length: this one would keep a test run busy for minutes.
TEST_F(CustomInputTest, MultiMegabyteFieldIsReadWhole) {
    std::string big(8u << 20, 'k');
    // Other letters at a step that is no power of two help a lost, repeated or swapped block to
    // show up in the comparison.
    for (size_t i = 0; i < big.size(); i += 4099)
        big[i] = char('a' + i % 26);
    std::string path = tempPath("big");
    writeFile(path, "1|" + big + "|2\n");
    CustomInputFile in{PathName(path.c_str())};
    int a = 0, b = 0;
    String s;
    in >> a >> s >> b >> nextRecord;
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    ASSERT_EQ(big.size(), s.length());
    // Compared as a bool, so that a failure does not print megabytes of text.
    EXPECT_TRUE(big == s.chars());
    std::remove(path.c_str());
}

// The writer opens its files through the same buffer, with the modes of
// the stream library's file buffer.
TEST(CustomFileBuffer, OpensWithTheLibrarysModes) {
    using M = std::ios;
    // The file starts as `old` and one x is written: truncating modes leave `x`, appending ones
    // `oldx`, and plain in and out overwrites the first byte, giving `xld`. `trunc` without `out`
    // is refused and has to leave the file as it was.
    struct { char const *name; std::ios::openmode mode; bool opens; char const *after; } cases[] = {
        {"out", M::out, true, "x"},
        {"out trunc", M::out | M::trunc, true, "x"},
        {"app", M::app, true, "oldx"},
        {"out app", M::out | M::app, true, "oldx"},
        {"in out", M::in | M::out, true, "xld"},
        {"in out trunc", M::in | M::out | M::trunc, true, "x"},
        {"in app", M::in | M::app, true, "oldx"},
        {"out binary ate", M::out | M::binary | M::ate, true, "x"},
        {"trunc alone", M::trunc, false, "old"},
        {"in trunc", M::in | M::trunc, false, "old"},
    };
    std::string path = tempPath("modes");
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, "old");
        CustomFileBuffer buffer;
        EXPECT_EQ(c.opens, buffer.open(path.c_str(), c.mode));
        if (c.opens) {
            EXPECT_EQ('x', buffer.sputc('x'));
            EXPECT_TRUE(buffer.close());
        }
        EXPECT_FALSE(buffer.close());  // nothing open any more
        // Read after close(), so that a byte still held in the buffer has been written out.
        EXPECT_EQ(c.after, fileBytes(path));
    }
    std::remove(path.c_str());
}
