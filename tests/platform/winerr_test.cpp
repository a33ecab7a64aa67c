#include "platform/winerr.h"

#include <cerrno>

#include <gtest/gtest.h>

TEST(WinErr, ThreeValuesStayApart) {
    win::SetLastError(2);
    win::WSASetLastError(10061);
    errno = 13;
    EXPECT_EQ(2u, win::GetLastError());
    EXPECT_EQ(10061, win::WSAGetLastError());
    EXPECT_EQ(13, errno);
    win::SetLastError(0);
    EXPECT_EQ(10061, win::WSAGetLastError());
    win::WSASetLastError(0);
}
