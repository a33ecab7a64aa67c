#pragma once

#include "base/string.h"

#include <cstdint>

// A point in time: seconds since 1 January 1970 UTC, 0 when not set. The
// value travels as a 32-bit count, so it is kept as one.
class Date {
public:
    Date() : time_(0) {}
    Date(Date const &other) = default;
    Date(long seconds) : time_(static_cast<int32_t>(seconds)) {}
    virtual ~Date();

    Date &operator=(Date const &other) = default;
    Date &operator=(long seconds) {
        time_ = static_cast<int32_t>(seconds);
        return *this;
    }

    long seconds() const { return time_; }
    bool isSet() const { return time_ != 0; }

    // The local time in the form of dateFormat(), at most 99 characters;
    // empty when the time cannot be shown in that room.
    String asString() const;

    bool operator==(Date const &other) const { return time_ == other.time_; }
    bool operator!=(Date const &other) const { return time_ != other.time_; }
    bool operator<(Date const &other) const { return time_ < other.time_; }

private:
    int32_t time_;
};

// The strftime format of dates: DATE_FORMAT from the process environment
// when set and not empty, else "%a %b %e %H:%M:%S %Y".
char const *dateFormat();
