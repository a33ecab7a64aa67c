#pragma once

#include <cstdint>
#include <ostream>

// A start and a length, the part of a text that a SubString or a message
// field covers. The default length -1 means "to the end" for the users that
// give it that sense; a String view rejects it.
class Range {
public:
    Range() : start_(0), length_(-1) {}
    Range(int start, int length) : start_(start), length_(length) {}

    int start() const { return start_; }
    int length() const { return length_; }
    void setStart(int start) { start_ = start; }
    void setLength(int length) { length_ = length; }

    bool operator==(Range const &other) const {
        return start_ == other.start_ && length_ == other.length_;
    }
    bool operator!=(Range const &other) const { return !(*this == other); }

private:
    int32_t start_;
    int32_t length_;
};

// start:length, as in 3:5.
inline std::ostream &operator<<(std::ostream &os, Range const &range) {
    return os << range.start() << ':' << range.length();
}
