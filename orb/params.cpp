/*
 * Reads and writes an implementation's tunable values as decimal text. A name is first turned into
 * a number by lookup, and a switch then picks the matching getter or setter of the implementation,
 * so no value is stored here. Those calls are judged by the current exception handler: if its
 * message count grew, the operation failed and a message naming the parameter is added.
 */
#include "orb/params.h"

#include "orb/implementation.h"
#include "orb/orbmsgs.h"
#include "base/exchandler.h"
#include "base/message.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// These numbers are what lookup answers and what both switches test. They are not positions in the
// table below: orb_report stands second there but has the value 2.
enum Name { LINGER = 0, TIMEOUT = 1, REPORT = 2, MAXINSTANCES = 3, MAXCLIENTS = 4 };

// A constant table: every implementation shares it and nothing fills it.
struct Entry {
    char const *name;
    Name value;
};
Entry const names[] = {
    {"orb_linger", LINGER},
    {"orb_report", REPORT},
    {"orb_timeout", TIMEOUT},
    {"orb_maxinstances", MAXINSTANCES},
    {"orb_maxclients", MAXCLIENTS},
};

}  // namespace

ORB_Parameters::ORB_Parameters(Implementation *implementation) : implementation_(implementation) {}

ORB_Parameters::~ORB_Parameters() = default;

int ORB_Parameters::lookup(String const &name) {
    // The lengths are compared first, so memcmp stays within both texts and a mere prefix such as
    // "orb_max" matches nothing.
    for (Entry const &e : names)
        if (std::strlen(e.name) == name.length() && std::memcmp(e.name, name, name.length()) == 0)
            return e.value;
    return -1;
}

String ORB_Parameters::get(String const &name) const {
    ExceptionHandler *handler = ExceptionHandler::instance();
    int which = lookup(name);
    if (which < 0) {
        handler->raise(ERROR, ORB_MSG_UNKNOWN_PARAMETER) << name;
        return String();
    }
    // Messages already pending must not count as a failure of this read, so only growth beyond
    // this number is tested.
    unsigned int before = handler->count();
    handler->setMark(int(before));
    long long value = 0;
    switch (which) {
    case LINGER: value = implementation_->linger(); break;
    case REPORT: value = implementation_->report(); break;
    case MAXINSTANCES: value = implementation_->maxInstances(); break;
    case MAXCLIENTS: value = implementation_->maxClients(); break;
    case TIMEOUT: {
        // 64 bits: a time-out of many seconds does not wrap in milliseconds.
        Clock_Time t = implementation_->timeout();
        // Whole milliseconds only: 2 s and 500000 us give 500 + 2000 = 2500, and a remainder below
        // 1000 us is dropped.
        value = t.usec() / 1000 + static_cast<long long>(t.sec()) * 1000;
        break;
    }
    }
    if (handler->count() > before) {
        handler->raise(ERROR, ORB_MSG_PARAMETER_READ) << name;
        return String();
    }
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    return String(text);
}

int ORB_Parameters::set(String const &name, String const &value) {
    ExceptionHandler *handler = ExceptionHandler::instance();
    int which = lookup(name);
    if (which < 0) {
        handler->raise(ERROR, ORB_MSG_UNKNOWN_PARAMETER) << name;
        return -1;
    }
    unsigned int before = handler->count();
    handler->setMark(int(before));
    int savedErrno = errno;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // look like a bad number. The caller's errno is put back afterwards.
    errno = 0;
    long long n = std::strtoll(value, nullptr, 10);
    // The limits matter beyond ERANGE: 3000000000 fits a long long but not the int32_t below.
    bool outOfRange = errno == ERANGE || n < INT32_MIN || n > INT32_MAX;
    errno = savedErrno;
    if (outOfRange) {  // refused whole: a wrapped number would be some other value
        handler->raise(ERROR, ORB_MSG_PARAMETER_SET) << name;
        return -1;
    }
    int32_t number = static_cast<int32_t>(n);
    switch (which) {
    case LINGER: implementation_->setLinger(number); break;
    case REPORT: implementation_->setReport(number); break;
    case MAXINSTANCES: implementation_->setMaxInstances(number); break;
    case MAXCLIENTS: implementation_->setMaxClients(number); break;
    // Milliseconds split into seconds and microseconds: 2500 becomes 2 and 500 * 1000 = 500000,
    // which get turns back into 2500.
    case TIMEOUT: implementation_->setTimeout(Clock_Time(number / 1000, (number % 1000) * 1000)); break;
    }
    if (handler->count() > before) {
        handler->raise(ERROR, ORB_MSG_PARAMETER_SET) << name;
        return -1;
    }
    return 0;
}
