/*
 * Prints the last socket error's text, or errno's when there is none; errno is saved first and
 * restored for the caller.
 */
#include "ipc/perror.h"

#include "base/sockerr.h"
#include "platform/winerr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void sockPerror(char const *text) {
    int saved = errno;
    char const *reason = nullptr;
    if (int code = win::WSAGetLastError())
        reason = socketErrorText(code);
    if (reason == nullptr)
        reason = std::strerror(saved);
    std::fprintf(stderr, "%s: %s\n", text, reason);
    errno = saved;
}
