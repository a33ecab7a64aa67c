#pragma once

namespace win {

struct timeval;  // platform/winsock.h

// The clock of the original runtime: seconds and milliseconds (reported as
// milliseconds * 1000 microseconds), no time zone, no result.
void gettimeofday(timeval *now);

}  // namespace win
