/*
 * Checks the three separate error values, errno, the Win32 last error and the socket error, and
 * the tables that translate between them. The setters are tried with the other values filled
 * beforehand, which shows what each one touches and what it leaves alone. The last test walks the
 * translated codes to see that each has a message text.
 */
#include "platform/winerr.h"
#include "tests/support/errorvalues.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>

#include <gtest/gtest.h>

namespace {

// The tests change error values that belong to the whole thread, hence the fixture.
class WinErr : public SavedErrorValues {};

}  // namespace

TEST_F(WinErr, ThreeValuesStayApart) {
    win::SetLastError(2);
    win::WSASetLastError(10061);
    errno = 13;
    EXPECT_EQ(2u, win::GetLastError());
    EXPECT_EQ(10061, win::WSAGetLastError());
    EXPECT_EQ(13, errno);
    // Clearing one value must not reach the other two.
    win::SetLastError(0);
    EXPECT_EQ(10061, win::WSAGetLastError());
    EXPECT_EQ(13, errno);
}

TEST_F(WinErr, ErrnoToWin32) {
    // Several errno values may share one code: EACCES, EPERM and EISDIR all become access denied,
    // so the way back is not unique.
    struct {
        int err;
        win::DWORD code;
    } cases[] = {
        {0, win::ERROR_SUCCESS},
        {ENOENT, win::ERROR_FILE_NOT_FOUND},
        {ENOTDIR, win::ERROR_PATH_NOT_FOUND},
        {EACCES, win::ERROR_ACCESS_DENIED},
        {EPERM, win::ERROR_ACCESS_DENIED},
        {EISDIR, win::ERROR_ACCESS_DENIED},
        {EEXIST, win::ERROR_FILE_EXISTS},
        {EMFILE, win::ERROR_TOO_MANY_OPEN_FILES},
        {EBADF, win::ERROR_INVALID_HANDLE},
        {ENOMEM, win::ERROR_NOT_ENOUGH_MEMORY},
        {EXDEV, win::ERROR_NOT_SAME_DEVICE},
        {ENOSPC, win::ERROR_DISK_FULL},
        {ENOTEMPTY, win::ERROR_DIR_NOT_EMPTY},
        {EINVAL, win::ERROR_INVALID_PARAMETER},
        {ENAMETOOLONG, win::ERROR_FILENAME_EXCED_RANGE},
        {ERANGE, win::ERROR_INSUFFICIENT_BUFFER},
        {EROFS, win::ERROR_WRITE_PROTECT},
        {EDOM, win::ERROR_INVALID_FUNCTION},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        EXPECT_EQ(c.code, win::errorFromErrno(c.err));
    }
    // Win32 has two codes for an existing name, and the caller picks the one that suits; without a
    // choice it is ERROR_FILE_EXISTS, as in the table.
    EXPECT_EQ(win::ERROR_ALREADY_EXISTS, win::errorFromErrno(EEXIST, win::ERROR_ALREADY_EXISTS));
    // the choice only concerns EEXIST
    EXPECT_EQ(win::ERROR_FILE_NOT_FOUND, win::errorFromErrno(ENOENT, win::ERROR_ALREADY_EXISTS));
}

TEST_F(WinErr, SetErrorFromErrnoSetsOnlyWin32) {
    win::WSASetLastError(10054);
    errno = ENOENT;
    // Without an argument it takes the current errno, and it answers the code it has just stored.
    EXPECT_EQ(win::ERROR_FILE_NOT_FOUND, win::setErrorFromErrno());
    EXPECT_EQ(win::ERROR_FILE_NOT_FOUND, win::GetLastError());
    EXPECT_EQ(10054, win::WSAGetLastError());
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(win::ERROR_ALREADY_EXISTS, win::setErrorFromErrno(EEXIST, win::ERROR_ALREADY_EXISTS));
    EXPECT_EQ(win::ERROR_ALREADY_EXISTS, win::GetLastError());
    // Clears the Win32 value only; the socket error set at the start is still there.
    win::clearLastError();
    EXPECT_EQ(0u, win::GetLastError());
    EXPECT_EQ(10054, win::WSAGetLastError());
}

TEST_F(WinErr, SocketErrorClearsStaleWin32) {
    // A leftover from an earlier call. Setting a socket error has to clear it, or a caller asking
    // GetLastError first would report the wrong failure.
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(10061, win::setSocketErrorFromErrno(ECONNREFUSED));
    EXPECT_EQ(10061, win::WSAGetLastError());
    EXPECT_EQ(0u, win::GetLastError());
    win::clearSocketError();
    EXPECT_EQ(0, win::WSAGetLastError());

    // EPIPE and ECONNRESET both become 10054, a connection reset. EAGAIN and EWOULDBLOCK are one
    // number on Linux.
    struct {
        int err;
        int code;
    } cases[] = {
        {0, 0},
        {EINTR, 10004},
        {EWOULDBLOCK, 10035},
        {EAGAIN, 10035},
        {EINPROGRESS, 10036},
        {ENOTSOCK, 10038},
        {EADDRINUSE, 10048},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {ENOTCONN, 10057},
        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},
        {EHOSTUNREACH, 10065},
        {EDOM, 10022},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        EXPECT_EQ(c.code, win::socketErrorFromErrno(c.err));
    }
}

// The resolver has two sets of codes, those of h_errno and the EAI_ ones of getaddrinfo. Their
// numbers differ, so each has its own translation, though both lead to the same socket errors.
TEST_F(WinErr, HostLookupErrors) {
    EXPECT_EQ(0, win::socketErrorFromHostError(0));
    EXPECT_EQ(11001, win::socketErrorFromHostError(HOST_NOT_FOUND));
    EXPECT_EQ(11002, win::socketErrorFromHostError(TRY_AGAIN));
    EXPECT_EQ(11003, win::socketErrorFromHostError(NO_RECOVERY));
    EXPECT_EQ(11004, win::socketErrorFromHostError(NO_DATA));
    EXPECT_EQ(0, win::socketErrorFromAddrInfo(0));
    EXPECT_EQ(11001, win::socketErrorFromAddrInfo(EAI_NONAME));
    EXPECT_EQ(11002, win::socketErrorFromAddrInfo(EAI_AGAIN));
    EXPECT_EQ(11003, win::socketErrorFromAddrInfo(EAI_FAIL));
}

TEST_F(WinErr, ClearErrorsClearsAllThree) {
    win::SetLastError(5);
    win::WSASetLastError(10054);
    errno = EACCES;
    win::clearErrors();
    EXPECT_EQ(0u, win::GetLastError());
    EXPECT_EQ(0, win::WSAGetLastError());
    EXPECT_EQ(0, errno);
}

TEST(WinErrText, SystemTexts) {
    EXPECT_STREQ("The system cannot find the file specified.",
                 win::systemMessageText(win::ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ("Access is denied.", win::systemMessageText(win::ERROR_ACCESS_DENIED));
    // A code without a text answers null, not an empty string, so callers have to check.
    EXPECT_EQ(nullptr, win::systemMessageText(999999));
    EXPECT_EQ(nullptr, win::systemMessageText(7));
    // the account lookups report ERROR_NONE_MAPPED
    EXPECT_STREQ("No mapping between account names and security IDs was done.",
                 win::systemMessageText(1332));
    // every code that an errno maps to has a text, and none ends in a line end
    for (int err = 0; err < 134; ++err) {
        // EEXIST takes the caller's choice here, which brings the text of ERROR_ALREADY_EXISTS
        // into the check.
        win::DWORD code = win::errorFromErrno(err, err == EEXIST ? win::ERROR_ALREADY_EXISTS
                                                                 : win::ERROR_FILE_EXISTS);
        char const *text = win::systemMessageText(code);
        ASSERT_NE(nullptr, text) << err;
        size_t n = std::strlen(text);
        // Has to stop the test, since text[n - 1] would lie before the start of an empty text.
        ASSERT_GT(n, 0u);
        EXPECT_NE('\n', text[n - 1]) << code;
        EXPECT_NE('\r', text[n - 1]) << code;
    }
}
