/*
 * Finds a text by its code in up to three steps: two arrays cover the runs of close codes and are
 * indexed by the code less the run's first, and a switch takes the few codes that lie apart. A
 * code outside these and a code on an empty slot both give null, so the caller has one case to
 * test. The texts are string literals, so the pointer stays valid and must not be freed.
 */
#include "base/sockerr.h"

namespace {

// The dense runs are indexed directly; a null slot is a code of the run
// that has no text.
char const *const RUN_10004[] = {
    "Interrupted system call",  // 10004
    nullptr, nullptr, nullptr, nullptr,
    "Bad file number",  // 10009
    nullptr, nullptr, nullptr,
    "Permission denied",         // 10013
    "Network operation failed",  // 10014
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Invalid argument",  // 10022
    nullptr,
    "Too many file open files",  // 10024
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Device temporarily unavailable",                   // 10035
    "Operation now in progress",                        // 10036
    "Operation already in progress",                    // 10037
    "Socket operation on non-socket",                   // 10038
    "Destination address required",                     // 10039
    "Message too long",                                 // 10040
    "Protocol wrong type for socket",                   // 10041
    "Protocol not available",                           // 10042
    "Protocol not supported",                           // 10043
    "Socket type not supported",                        // 10044
    "Operation not supported on socket",                // 10045
    "Protocol family not supported",                    // 10046
    "Address famaly not supported by protocol famaly",  // 10047
    "Address already in use",                           // 10048
    "Can't assign requested address",                   // 10049
    "Network is down",                                  // 10050
    "Network is unreachable",                           // 10051
    "Network dropped connection because of reset",      // 10052
    "Software caused connection abort",                 // 10053
    "Connection reset by peer",                         // 10054
    "No buffer space available",                        // 10055
    "Socket is already connected",                      // 10056
    "Socket is not connected",                          // 10057
    "Can't send after socket shutdown",                 // 10058
    "Too many references: can't splice",                // 10059
    "Connection timed out",                             // 10060
    "Connection refused",                               // 10061
    "Symbolic link loop",                               // 10062
    "Path name is too long",                            // 10063
    "Host is down",                                     // 10064
    "No route to host",                                 // 10065
    "Directory not empty",                              // 10066
    "Too many processes",                               // 10067
    "Too many users",                                   // 10068
    "Disk quota exceeded",                              // 10069
    "Stale NFS file handle",                            // 10070
    "The object is remote",                             // 10071
};

// The code follows from the position alone: 11003 lies at slot 2, so a text put in between would
// move those after it to other codes.
char const *const RUN_11001[] = {
    "Host was not found",                     // 11001
    "Recoverable server failure, try again",  // 11002
    "Unrecoverable winsock error",            // 11003
    "No data record of requested type",       // 11004
};

constexpr int RUN_10004_FIRST = 10004;
// Taken from the array, so the bound in the lookup follows its size; the cast keeps the comparison
// with the signed code free of unsigned conversion.
constexpr int RUN_10004_COUNT = int(sizeof RUN_10004 / sizeof RUN_10004[0]);
// The 68 slots give 10004 + 68 - 1 = 10071. A dropped null, or a missing comma that joins two
// literals into one, would shift the later texts onto wrong codes; the changed count stops the
// build here.
static_assert(RUN_10004_FIRST + RUN_10004_COUNT - 1 == 10071, "run ends at 10071");
constexpr int RUN_11001_FIRST = 11001;
constexpr int RUN_11001_COUNT = int(sizeof RUN_11001 / sizeof RUN_11001[0]);

}  // namespace

char const *socketErrorText(int code) {
    // Both bounds are tested before the difference serves as an index: 10013 gives slot 9, 10072
    // is the first code too high, and zero or a negative code fails the lower bound.
    if (code >= RUN_10004_FIRST && code < RUN_10004_FIRST + RUN_10004_COUNT)
        return RUN_10004[code - RUN_10004_FIRST];
    if (code >= RUN_11001_FIRST && code < RUN_11001_FIRST + RUN_11001_COUNT)
        return RUN_11001[code - RUN_11001_FIRST];
    // Taking these four into the first array would need thirty more slots, 10072 to 10101, 26 of
    // them null.
    switch (code) {
    case 10091: return "Network not ready";
    case 10092: return "Requested version of winsock not supported";
    case 10093: return "Winsock not initialized";
    case 10101: return "Socket was disconnected";
    default: return nullptr;
    }
}
