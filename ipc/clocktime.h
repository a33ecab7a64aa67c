#pragma once

#include "platform/winsock.h"

#include <cstdint>

// A point in time (seconds since 1 January 1970) or a duration: seconds and
// microseconds, always normalised, so that the microseconds stay within a
// second and carry the sign of the seconds when these are not 0:
// (1, 1500000) is (2, 500000), (1, -1) is (0, 999999), (-1, 500000) is
// (0, -500000). Seconds that would pass the 32-bit range stop at its ends.
class Clock_Time {
public:
    Clock_Time(int32_t seconds = 0, int32_t microseconds = 0);

    int32_t sec() const { return sec_; }
    int32_t usec() const { return usec_; }
    void set(int32_t seconds, int32_t microseconds);

    Clock_Time operator+(Clock_Time const &other) const;
    Clock_Time operator-(Clock_Time const &other) const;
    Clock_Time &operator+=(Clock_Time const &other);
    Clock_Time &operator-=(Clock_Time const &other);

    // By seconds, then microseconds.
    bool operator==(Clock_Time const &other) const;
    bool operator!=(Clock_Time const &other) const { return !(*this == other); }
    bool operator<(Clock_Time const &other) const;
    bool operator>(Clock_Time const &other) const { return other < *this; }
    bool operator<=(Clock_Time const &other) const { return !(other < *this); }
    bool operator>=(Clock_Time const &other) const { return !(*this < other); }

    // The value as select's time-out; a negative duration waits not at all.
    win::timeval asTimeval() const;

    // The clock, to the millisecond.
    static Clock_Time now();

    static Clock_Time const zero;

private:
    void normalise(int64_t seconds, int64_t microseconds);

    int32_t sec_;
    int32_t usec_;
};
