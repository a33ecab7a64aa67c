#pragma once

#include <cstdint>

// Windows Sockets 1.1 as the system calls it, over the host's BSD sockets.
// The types and values are Windows Sockets' own (a 64-slot fd_set with a
// count, a 32-bit timeval, SOL_SOCKET 0xffff, FIONBIO 0x8004667e); each call
// converts them to the host's forms and back. A failed call answers
// SOCKET_ERROR (or a null pointer, INVALID_SOCKET, INADDR_NONE) and leaves
// the Windows Sockets code (WSAECONNREFUSED 10061 ...) in WSAGetLastError(),
// the code of the same name as the host's errno (an errno without one is
// WSAEINVAL), and clears the last Win32 error, which would otherwise be
// reported in its place; a call that succeeds clears the Sockets code.
// errno is left as it was: it belongs to the runtime library, not to the
// socket interface.
//
// The calls work without WSAStartup: nothing in the system relies on a
// refusal before start-up, and the host's sockets need no start-up.
//
// The host's headers define most Windows Sockets constant names as macros
// (AF_INET, SOCK_STREAM, SOL_SOCKET, INADDR_NONE ...; the XDR header pulls
// them in), so those constants are spelled with a WS_ prefix here: write
// win::WS_AF_INET. Their values are Windows Sockets', which is what these
// calls take. A file that also includes a system socket header includes
// this one first.
namespace win {

using SOCKET = int;
using WORD = uint16_t;
using u_char = unsigned char;
using u_short = uint16_t;
using u_int = uint32_t;
using u_long = uint32_t;  // a Win32 long is 32 bits

enum : int {
    WS_INVALID_SOCKET = -1,
    WS_SOCKET_ERROR = -1,
    WS_FD_SETSIZE = 64,

    WS_AF_UNSPEC = 0,
    WS_AF_INET = 2,
    WS_PF_INET = 2,
    WS_SOCK_STREAM = 1,
    WS_SOCK_DGRAM = 2,
    WS_SOCK_RAW = 3,
    WS_IPPROTO_IP = 0,
    WS_IPPROTO_TCP = 6,
    WS_IPPROTO_UDP = 17,

    WS_MSG_OOB = 1,
    WS_MSG_PEEK = 2,
    WS_MSG_DONTROUTE = 4,

    WS_SD_RECEIVE = 0,
    WS_SD_SEND = 1,
    WS_SD_BOTH = 2,

    WS_SOL_SOCKET = 0xffff,
    WS_SO_DEBUG = 0x0001,
    WS_SO_ACCEPTCONN = 0x0002,
    WS_SO_REUSEADDR = 0x0004,
    WS_SO_KEEPALIVE = 0x0008,
    WS_SO_DONTROUTE = 0x0010,
    WS_SO_BROADCAST = 0x0020,
    WS_SO_LINGER = 0x0080,
    WS_SO_OOBINLINE = 0x0100,
    WS_SO_DONTLINGER = ~0x0080,
    WS_SO_SNDBUF = 0x1001,
    WS_SO_RCVBUF = 0x1002,
    WS_SO_SNDTIMEO = 0x1005,  // milliseconds, as a 32-bit count
    WS_SO_RCVTIMEO = 0x1006,
    WS_SO_ERROR = 0x1007,     // answered as a Windows Sockets code
    WS_SO_TYPE = 0x1008,
    WS_TCP_NODELAY = 0x0001,
};

constexpr SOCKET INVALID_SOCKET = WS_INVALID_SOCKET;
constexpr int SOCKET_ERROR = WS_SOCKET_ERROR;
constexpr uint32_t WS_INADDR_NONE = 0xffffffffU;
constexpr uint32_t WS_INADDR_ANY = 0;
constexpr uint32_t WS_INADDR_LOOPBACK = 0x7f000001U;  // host order

constexpr int32_t WS_FIONREAD = 0x4004667f;
constexpr int32_t WS_FIONBIO = static_cast<int32_t>(0x8004667eU);
constexpr int32_t WS_SIOCATMARK = 0x40047307;

// Windows Sockets error codes (WSABASEERR + the BSD number).
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETOOMANYREFS = 10059,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAELOOP = 10062,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAENOTEMPTY = 10066,
    WSAEPROCLIM = 10067,
    WSAEUSERS = 10068,
    WSAEDQUOT = 10069,
    WSAESTALE = 10070,
    WSAEREMOTE = 10071,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAEDISCON = 10101,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// Windows Sockets' select set: a count and the handles in insertion order,
// not the host's bit mask.
struct fd_set {
    u_int fd_count;
    SOCKET fd_array[WS_FD_SETSIZE];
};

// The 32-bit time value of select.
struct timeval {
    int32_t tv_sec;
    int32_t tv_usec;
};

struct in_addr {
    uint32_t s_addr;  // network order
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

// 16 bytes: family (host order), port and address (network order), 8 zeros.
struct sockaddr_in {
    int16_t sin_family;
    u_short sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};

struct linger {
    u_short l_onoff;
    u_short l_linger;
};

struct hostent {
    char *h_name;
    char **h_aliases;
    int16_t h_addrtype;
    int16_t h_length;
    char **h_addr_list;  // null-terminated; each h_length bytes, network order
};

struct servent {
    char *s_name;
    char **s_aliases;
    int16_t s_port;  // network order
    char *s_proto;
};

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    u_short iMaxSockets;
    u_short iMaxUdpDg;
    char *lpVendorInfo;
};

constexpr WORD MAKEWORD(unsigned low, unsigned high) {
    return static_cast<WORD>((low & 0xff) | ((high & 0xff) << 8));
}
constexpr unsigned LOBYTE(WORD w) { return w & 0xff; }
constexpr unsigned HIBYTE(WORD w) { return (w >> 8) & 0xff; }

// Start-up grants the version asked for up to 2.2; below 1.1 it answers
// WSAVERNOTSUPPORTED. The result is the error code itself (0 on success).
int WSAStartup(WORD versionRequested, WSADATA *data);
// SOCKET_ERROR with WSANOTINITIALISED when there was no matching start-up.
int WSACleanup();

SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, sockaddr const *name, int namelen);
// A blocking connect that a signal interrupts is not given up: as on
// Windows, the call waits for the connection the kernel goes on making and
// answers how it ended.
int connect(SOCKET s, sockaddr const *name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr *addr, int *addrlen);
int shutdown(SOCKET s, int how);
// Never raises SIGPIPE: a send to a closed peer is WSAECONNRESET.
int send(SOCKET s, char const *buf, int len, int flags);
// On a datagram socket a datagram longer than len fills the buffer and
// answers SOCKET_ERROR with WSAEMSGSIZE, as Windows Sockets does. On a
// stream socket each receive that brings data re-arms the host's quick
// acknowledgement, so that what was read is acknowledged at once rather
// than held back for data this side may never send.
int recv(SOCKET s, char *buf, int len, int flags);
int sendto(SOCKET s, char const *buf, int len, int flags, sockaddr const *to, int tolen);
int recvfrom(SOCKET s, char *buf, int len, int flags, sockaddr *from, int *fromlen);
// nfds is ignored, as in Windows Sockets; a null timeout blocks. The sets
// come back holding only the ready handles; the answer is their total.
int select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds,
           timeval const *timeout);
int setsockopt(SOCKET s, int level, int optname, char const *optval, int optlen);
int getsockopt(SOCKET s, int level, int optname, char *optval, int *optlen);
int getsockname(SOCKET s, sockaddr *name, int *namelen);
int getpeername(SOCKET s, sockaddr *name, int *namelen);
int ioctlsocket(SOCKET s, int32_t cmd, u_long *argp);

// The answers point at storage of the layer, overwritten by the next call.
// A name once found is answered from the layer's memory for the rest of
// the process, a name not found is asked of the resolver again each time
// (platform/hostlookup.h).
hostent *gethostbyname(char const *name);
hostent *gethostbyaddr(char const *addr, int len, int type);
servent *getservbyname(char const *name, char const *proto);
int gethostname(char *name, int namelen);  // WSAEFAULT when it does not fit
u_long inet_addr(char const *cp);
char *inet_ntoa(in_addr in);

// Byte order. The host's <netinet/in.h> (which the XDR header includes)
// makes these names macros in an optimised build; in such a file call them
// as (win::htonl)(x), which no macro touches.
u_long(htonl)(u_long hostlong);
u_short(htons)(u_short hostshort);
u_long(ntohl)(u_long netlong);
u_short(ntohs)(u_short netshort);

// The FD_ macros of Windows Sockets, as functions (the host's FD_ macros
// are defined in nearly every file): set skips a handle already present
// and a full set; clear takes out the first occurrence and closes the gap.
void fdZero(fd_set *set);
void fdSet(SOCKET s, fd_set *set);
void fdClr(SOCKET s, fd_set *set);
int fdIsSet(SOCKET s, fd_set const *set);

// The end of a connect already under way on the socket: waits until it is
// made or has failed, and answers as connect does. The road of a connect a
// signal interrupted; the layer's tests reach it through a connect left
// under way on a non-blocking socket.
int finishConnect(SOCKET s);

}  // namespace win
