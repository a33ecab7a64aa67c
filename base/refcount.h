#pragma once

#include <cstdint>

// The intrusive count of objects shared by handles (every proxy has it as
// a virtual base). The sharing classes call ref() when a handle takes the
// object and unref() when it lets go; the last unref() deletes the object.
// Counts are plain ints: objects are shared within one thread.
class RefCounted {
public:
    RefCounted() : count_(0) {}
    // A copy is a new object: nobody holds it yet.
    RefCounted(RefCounted const &) : count_(0) {}
    RefCounted &operator=(RefCounted const &) { return *this; }
    virtual ~RefCounted() {}

    // Called just before the object deletes itself in unref().
    virtual void onLastUnref() {}

    void ref() { ++count_; }
    // Lowers the count; at 0 calls onLastUnref() and deletes the object,
    // which the caller must not touch afterwards.
    void unref() {
        if (--count_ == 0) {
            onLastUnref();
            delete this;
        }
    }

    int refCount() const { return count_; }

private:
    int32_t count_;
};
