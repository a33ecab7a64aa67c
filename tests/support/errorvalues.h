#pragma once

#include "platform/winerr.h"

#include <cerrno>

#include <gtest/gtest.h>

// A fixture that leaves the last Win32 error, the last Windows Sockets
// error and errno as it found them, for tests that set them on purpose.
class SavedErrorValues : public ::testing::Test {
protected:
    void SetUp() override {
        win_ = win::GetLastError();
        sock_ = win::WSAGetLastError();
        errno_ = errno;
    }
    void TearDown() override {
        win::SetLastError(win_);
        win::WSASetLastError(sock_);
        errno = errno_;
    }

private:
    win::DWORD win_ = 0;
    int sock_ = 0;
    int errno_ = 0;
};
