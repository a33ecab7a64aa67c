#include "ipc/clocktime.h"

#include "platform/timeofday.h"

Clock_Time const Clock_Time::zero(0, 0);

Clock_Time::Clock_Time(int32_t seconds, int32_t microseconds) { normalise(seconds, microseconds); }

void Clock_Time::set(int32_t seconds, int32_t microseconds) { normalise(seconds, microseconds); }

// The carrying loops (a second at a time while the microseconds are a
// second or more, or disagree in sign with the seconds) end where a
// truncating division of the whole count ends; the division is used so that
// a huge count costs nothing, in 64 bits so that a sum cannot overflow.
void Clock_Time::normalise(int64_t seconds, int64_t microseconds) {
    int64_t total = seconds * 1000000 + microseconds;
    int64_t s = total / 1000000;
    int64_t us = total % 1000000;
    if (s > INT32_MAX) {
        s = INT32_MAX;
        us = 999999;
    } else if (s < INT32_MIN) {
        s = INT32_MIN;
        us = -999999;
    }
    sec_ = static_cast<int32_t>(s);
    usec_ = static_cast<int32_t>(us);
}

Clock_Time Clock_Time::operator+(Clock_Time const &other) const {
    Clock_Time result;
    result.normalise(int64_t(sec_) + other.sec_, int64_t(usec_) + other.usec_);
    return result;
}

Clock_Time Clock_Time::operator-(Clock_Time const &other) const {
    Clock_Time result;
    result.normalise(int64_t(sec_) - other.sec_, int64_t(usec_) - other.usec_);
    return result;
}

Clock_Time &Clock_Time::operator+=(Clock_Time const &other) { return *this = *this + other; }

Clock_Time &Clock_Time::operator-=(Clock_Time const &other) { return *this = *this - other; }

bool Clock_Time::operator==(Clock_Time const &other) const {
    return sec_ == other.sec_ && usec_ == other.usec_;
}

bool Clock_Time::operator<(Clock_Time const &other) const {
    return sec_ < other.sec_ || (sec_ == other.sec_ && usec_ < other.usec_);
}

win::timeval Clock_Time::asTimeval() const {
    win::timeval tv{sec_, usec_};
    if (sec_ < 0 || usec_ < 0)
        tv = win::timeval{0, 0};
    return tv;
}

// The runtime's millisecond clock, as every other time of the system.
Clock_Time Clock_Time::now() {
    win::timeval tv{0, 0};
    win::gettimeofday(&tv);
    Clock_Time result;
    result.normalise(tv.tv_sec, tv.tv_usec);
    return result;
}
