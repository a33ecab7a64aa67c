/*
 * Checks socketErrorText against a table of expected texts, in both directions. One test walks the
 * table and wants the exact text for each code in it. The other wants a null pointer for codes the
 * table lacks, first for a hand-picked list and then for a sweep of neighbouring numbers. Both use
 * the same constant map, so a new row is tested by the first and skipped by the sweep of the
 * second.
 */
#include "base/sockerr.h"

#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

// Every row of the table, as users read it (the old spellings are kept on
// purpose: scripts match these texts).
std::map<int, std::string> const TABLE = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Network operation failed"},
    {10022, "Invalid argument"},
    {10024, "Too many file open files"},
    {10035, "Device temporarily unavailable"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address famaly not supported by protocol famaly"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection because of reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Symbolic link loop"},
    {10063, "Path name is too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disk quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "The object is remote"},
    {10091, "Network not ready"},
    {10092, "Requested version of winsock not supported"},
    {10093, "Winsock not initialized"},
    {10101, "Socket was disconnected"},
    {11001, "Host was not found"},
    {11002, "Recoverable server failure, try again"},
    {11003, "Unrecoverable winsock error"},
    {11004, "No data record of requested type"},
};

}  // namespace

TEST(SocketErrorText, EveryRowExactly) {
    for (auto const &row : TABLE) {
        SCOPED_TRACE(row.first);
        char const *text = socketErrorText(row.first);
        // A missing text ends the whole test here, while a wrong text is only recorded and the
        // loop goes on to the next row.
        ASSERT_NE(nullptr, text);
        EXPECT_STREQ(row.second.c_str(), text);
    }
}

// The hand-picked codes are not looked up in the table, so a row added for one of them, such as
// 10005, must also leave this list or the two tests contradict each other.
TEST(SocketErrorText, NothingOutsideTheTable) {
    // Gaps inside the runs (10005), the ends of the runs, 0 and 11005, and
    // codes far outside, which must not index past the runs.
    for (int code : {0, -1, -10004, 10003, 10005, 10072, 10090, 10094, 10100, 10102, 11000,
                     11005, 1 << 30, -(1 << 30)}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(nullptr, socketErrorText(code));
    }
    // The sweep reaches past both ends of the table, 14 codes below 10004 and 6 above 11004, so an
    // entry shifted by one at either end is noticed.
    for (int code = 9990; code <= 11010; ++code) {
        if (TABLE.count(code) == 0) {
            EXPECT_EQ(nullptr, socketErrorText(code)) << code;
        }
    }
}
