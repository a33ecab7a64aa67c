/*
 * Fills a timeval from the host's real-time clock, cut down to whole milliseconds: 123456789 ns
 * becomes 123000 microseconds.
 */
#include "platform/timeofday.h"

#include "platform/winsock.h"

#include <time.h>

namespace win {

void gettimeofday(timeval *now) {
    if (!now)
        return;
    struct timespec clock;
    clock_gettime(CLOCK_REALTIME, &clock);
    now->tv_sec = static_cast<int32_t>(clock.tv_sec);
    now->tv_usec = static_cast<int32_t>(clock.tv_nsec / 1000000 * 1000);
}

}  // namespace win
