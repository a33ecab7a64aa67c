/*
 * Holds the emulated Win32 and Sockets errors in two variables beside errno and translates host
 * error numbers into either kind. The ...From... functions compute a code and store nothing; the
 * set..., clear... and fail... functions change the stored values. A failing socket or
 * runtime-style call also clears the values that would hide it, so the order in which a reader
 * looks at the three still finds the right one. Message texts come from a constant table sorted by
 * code.
 */
#include "platform/winerr.h"

#include <cerrno>

#include <netdb.h>

namespace win {
namespace {
// Both values are shared by the whole process and start as "no error".
DWORD lastError = 0;
int lastSocketError = 0;

// One row of the text table. A new row goes in by its number, not by its place in the header: 203
// stands before 206 and 1113 before 1117, though the header lists them the other way round. A row
// out of order could make the search miss its neighbours too.
struct SystemText {
    DWORD code;
    char const *text;
};

// Sorted by code: looked up by binary search.
SystemText const SYSTEM_TEXTS[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_CURRENT_DIRECTORY, "The directory cannot be removed."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of "
     "the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    // No account for a user id; the file and user emulations report it.
    {1332, "No mapping between account names and security IDs was done."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};
}  // namespace

// Reading does not clear the value; it stays until another call sets or clears it.
DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

int WSAGetLastError() { return lastSocketError; }
void WSASetLastError(int code) { lastSocketError = code; }

// Halves the range until the code is met or the range is empty. With 39 rows, code 5 is compared
// with 80, 16, 4 and 6 before it is found; code 317 has no row, so the range runs empty and the
// answer is null.
char const *systemMessageText(DWORD code) {
    int low = 0;
    int high = int(sizeof SYSTEM_TEXTS / sizeof SYSTEM_TEXTS[0]) - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        if (SYSTEM_TEXTS[mid].code == code)
            return SYSTEM_TEXTS[mid].text;
        if (SYSTEM_TEXTS[mid].code < code)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

// Several host errors may share one Win32 code, so the way back to errno is not unique.
DWORD errorFromErrno(int errnoValue, DWORD existsCode) {
    switch (errnoValue) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENODEV:
    case ENXIO: return ERROR_NOT_READY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // A lock that another process holds leaves EAGAIN when the caller does not wait. The same
    // errno on a socket means "would block" and is translated by socketErrorFromErrno instead.
    case EAGAIN: return ERROR_LOCK_VIOLATION;
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
    // Where both names have the same value, as on Linux, a second label would be a duplicate case
    // and not compile.
    case EOPNOTSUPP:
#endif
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case EEXIST: return existsCode;
    case EINVAL:
    case ESPIPE: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case ERANGE: return ERROR_INSUFFICIENT_BUFFER;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    case EIO: return ERROR_IO_DEVICE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    // EINTR, for one, ends here.
    default: return ERROR_INVALID_FUNCTION;
    }
}

// The default argument errno is read at the call itself, so nothing that can change errno may run
// between the failed host call and this one. The Sockets error is left alone.
DWORD setErrorFromErrno(int errnoValue, DWORD existsCode) {
    DWORD code = errorFromErrno(errnoValue, existsCode);
    lastError = code;
    return code;
}

void clearLastError() { lastError = 0; }

int failRuntime(int error) {
    // The error comes by value and errno is written last, so failRuntime(errno) works and the
    // clearing cannot disturb the result.
    clearLastError();
    WSASetLastError(0);
    errno = error;
    return -1;
}

// These are the codes of socket calls; a failed name look-up has its own two functions below, with
// codes from 11001 on.
int socketErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
#if EWOULDBLOCK != EAGAIN
    // Needed only where the two names differ; with equal values the label would stand twice.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return 10035;
    // A connect going on in the background does not get this code: connect in the socket layer
    // tests for EINPROGRESS first and reports 10035.
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
    // The label of ENOTSUP is added only where it is a value of its own; otherwise EOPNOTSUPP
    // covers it.
    case ENOTSUP:
#endif
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    // A write to a connection the peer has closed: Windows Sockets reports
    // the reset, there is no separate broken-pipe code.
    case EPIPE:
    case ECONNRESET: return 10054;
    case ENOMEM:
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return 10022;
    }
}

// For a failure still in errno; the socket layer's fail() does the same for a code already known.
int setSocketErrorFromErrno(int errnoValue) {
    int code = socketErrorFromErrno(errnoValue);
    lastSocketError = code;
    lastError = 0;
    return code;
}

int socketErrorFromHostError(int hostError) {
    switch (hostError) {
    case 0: return 0;
    case HOST_NOT_FOUND: return 11001;
    case TRY_AGAIN: return 11002;
    case NO_DATA: return 11004;
    // Takes NO_RECOVERY and unknown values together.
    default: return 11003;
    }
}

int socketErrorFromAddrInfo(int addrInfoError) {
    switch (addrInfoError) {
    case 0: return 0;
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
#ifdef EAI_NODATA
    // A GNU extension, which the headers may leave undefined.
    case EAI_NODATA: return 11004;
#endif
    // Failures that are not about the name itself get the general Sockets codes.
    case EAI_MEMORY: return 10055;
    case EAI_FAMILY: return 10047;
    case EAI_SOCKTYPE: return 10044;
    case EAI_SERVICE: return 10109;
    // The real reason is in errno, so this must run before another call changes it.
    case EAI_SYSTEM: return socketErrorFromErrno(errno);
    default: return 11003;
    }
}

void clearSocketError() { lastSocketError = 0; }

void clearErrors() {
    lastError = 0;
    lastSocketError = 0;
    // C library calls leave errno as it was when they succeed, so an old value would otherwise
    // look like a new failure.
    errno = 0;
}

}  // namespace win
