/*
 * Carries Windows Sockets calls over to the host's sockets, where a SOCKET is the host's file
 * descriptor itself. A call checks its arguments, translates flags, options and addresses, makes
 * the host call (written with a leading ::) and translates the answer back. Socket calls end in
 * fail() or succeed(), which set the Sockets error, while an ErrnoKeeper gives the caller's errno
 * back. Host, service and dotted-address answers point into static storage that the next answer of
 * the same kind overwrites. The socket sets are plain lists with a count, which select turns into
 * a poll.
 */
#include "platform/winsock.h"

#include "platform/hostlookup.h"
#include "platform/winerr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace win {
namespace {

// Windows Sockets keeps its error apart from errno; so does every call here.
class ErrnoKeeper {
public:
    // Stands at the top of a call. Its destructor runs after the return expression has been
    // evaluated, so failErrno() still reads the host's errno and the caller finds the old one.
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    // A copy would write the saved value back a second time, at some other moment.
    ErrnoKeeper(ErrnoKeeper const &) = delete;
    ErrnoKeeper &operator=(ErrnoKeeper const &) = delete;

private:
    int saved_;
};

// The Win32 error is cleared as well: a system-error message looks at it
// first, and a stale one would hide the socket's reason.
int fail(int code) {
    WSASetLastError(code);
    SetLastError(0);
    // Also the failing answer of socket and accept, whose good answers are descriptors from 0 up.
    return SOCKET_ERROR;
}

// The code of the same name as the host's errno (one table for the whole
// platform layer, in winerr).
int failErrno() { return fail(socketErrorFromErrno(errno)); }

// Passes the result through, so a call can end in one return. The Win32 error is left as it is.
int succeed(int result) {
    WSASetLastError(0);
    return result;
}

// Starts not yet matched by a cleanup. The other calls here do not look at it, so they work
// without a start as well.
int startups = 0;

// A Windows Sockets address into the host's form. Only the Internet family
// exists in Windows Sockets 1.1.
int toNative(sockaddr const *name, int namelen, ::sockaddr_in &out) {
    // A longer length is accepted and the rest ignored.
    if (name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in)))
        return WSAEFAULT;
    // Copied into a local of the right type, since the caller's generic pointer promises neither
    // that type nor its alignment.
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != WS_AF_INET)
        return WSAEAFNOSUPPORT;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    // Port and address are in network byte order in both forms, so they are copied and not
    // swapped.
    out.sin_port = in.sin_port;
    out.sin_addr.s_addr = in.sin_addr.s_addr;
    return 0;
}

// Writes a whole sockaddr_in without looking at *namelen, so callers test roomForAddr first. For
// another address family it leaves name and length untouched.
int fromNative(::sockaddr_storage const &native, sockaddr *name, int *namelen) {
    if (native.ss_family != AF_INET)
        return WSAEAFNOSUPPORT;
    ::sockaddr_in const *n = reinterpret_cast<::sockaddr_in const *>(&native);
    sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = WS_AF_INET;
    out.sin_port = n->sin_port;
    out.sin_addr.s_addr = n->sin_addr.s_addr;
    std::memcpy(name, &out, sizeof out);
    *namelen = sizeof out;
    return 0;
}

bool roomForAddr(sockaddr const *name, int const *namelen) {
    return name != nullptr && namelen != nullptr &&
           *namelen >= static_cast<int>(sizeof(sockaddr_in));
}

// The host answers EPIPE both for a stream socket that was never connected
// and for one whose connection went; Windows Sockets tells the two apart.
int sendFailure(SOCKET s) {
    // Must be called with the errno of the send still in place. Errors other than EPIPE go through
    // the common table.
    if (errno != EPIPE)
        return failErrno();
    ::sockaddr_in local;
    socklen_t len = sizeof local;
    // Connecting gives a socket a local port, so port 0 tells that it never was connected. The
    // errno of this question does not matter, because the code is chosen from its answer.
    bool bound = ::getsockname(s, reinterpret_cast<::sockaddr *>(&local), &len) == 0 &&
                 local.sin_port != 0;
    return fail(bound ? WSAECONNRESET : WSAENOTCONN);
}

// One receive, through recvmsg so that what the host knows of the socket
// comes with the bytes and need not be asked apart at every call: a
// datagram arrives with its sender's address (fromLen > 0) and is marked
// cut (MSG_TRUNC in msgFlags) when the buffer was short, while a stream's
// bytes bring neither. The answer is recvmsg's.
ssize_t receive(SOCKET s, char *buf, int len, int nflags, ::sockaddr_storage &from, socklen_t &fromLen,
                int &msgFlags) {
    ::iovec part;
    part.iov_base = buf;
    part.iov_len = static_cast<size_t>(len);
    ::msghdr message;
    // Zero also means no room for control data, which is not asked for.
    std::memset(&message, 0, sizeof message);
    std::memset(&from, 0, sizeof from);
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t n = ::recvmsg(s, &message, nflags);
    // On failure the host's fields say nothing, so both extras are 0 and callers may test them
    // without looking at n.
    fromLen = n < 0 ? 0 : message.msg_namelen;
    msgFlags = n < 0 ? 0 : message.msg_flags;
    return n;
}

// Once a connection looks interactive the host holds each acknowledgement
// back, up to 40 ms, hoping to send it with data. A peer that writes a
// reply in two pieces with Nagle's algorithm on keeps its second piece
// until the first is acknowledged, so every such call would wait that long
// while this side sends nothing. Quick acknowledgement does not stay on by
// itself: it is armed again after each receive. A socket that is no TCP
// one refuses it, which changes nothing.
void rearmQuickAck(SOCKET s) {
    int on = 1;
    (void)::setsockopt(s, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// Flags Windows Sockets knows for the call; others are refused.
bool nativeFlags(int flags, int allowed, int &out) {
    // The allowed set depends on the call: WS_MSG_DONTROUTE passes for send but is refused for
    // recv. When refused, out stays unset and must not be used.
    if (flags & ~allowed)
        return false;
    out = 0;
    if (flags & WS_MSG_OOB) out |= MSG_OOB;
    if (flags & WS_MSG_PEEK) out |= MSG_PEEK;
    if (flags & WS_MSG_DONTROUTE) out |= MSG_DONTROUTE;
    return true;
}

// Storage of the look-up answers, as Windows Sockets keeps one per thread.
constexpr int MAX_ADDRS = 35;

// The entry's pointers lead into the other members, so the store is filled in place and handed out
// by address; a copy would still point into the first one.
struct HostStore {
    hostent entry;
    std::string name;
    // Room for the closing null alone: aliases are never reported.
    char *aliases[1];
    char addrs[MAX_ADDRS][4];
    // One more than the addresses, for the null that ends the list.
    char *list[MAX_ADDRS + 1];
};
HostStore hostStore;

hostent *fillHost(std::string const &name, std::vector<uint32_t> const &addrs) {
    HostStore &h = hostStore;
    h.name = name;
    h.aliases[0] = nullptr;
    size_t n = 0;
    // Addresses beyond the 35th are dropped. Their bytes are already in network order and are
    // copied as they stand.
    for (; n < addrs.size() && n < MAX_ADDRS; ++n) {
        std::memcpy(h.addrs[n], &addrs[n], 4);
        h.list[n] = h.addrs[n];
    }
    h.list[n] = nullptr;
    // Taken after the name was assigned, since an assignment may move the string's characters.
    h.entry.h_name = &h.name[0];
    h.entry.h_aliases = h.aliases;
    h.entry.h_addrtype = WS_AF_INET;
    h.entry.h_length = 4;
    h.entry.h_addr_list = h.list;
    return &h.entry;
}

// Serves both the host look-up and getnameinfo, which share these result codes.
int wsaFromGai(int rc) {
    switch (rc) {
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    // The name exists but has no address of the family asked for, which Windows Sockets tells as
    // "no data".
    case EAI_ADDRFAMILY: return WSANO_DATA;
#endif
    case EAI_MEMORY: return WSAENOBUFS;
    // Reads errno, so it must follow the look-up directly.
    case EAI_SYSTEM: return socketErrorFromErrno(errno);
    default: return WSANO_RECOVERY;
    }
}

// Like HostStore, a record whose pointers lead into its own strings.
struct ServStore {
    servent entry;
    std::string name;
    std::string proto;
    char *aliases[1];
};
ServStore servStore;

char ntoaBuffer[16];

// The socket-level options that carry one int the same way on both sides.
int plainOption(int wsName) {
    // An answer of -1 means no such option. Linger, time-outs, type and pending error are missing
    // on purpose: their values need translating, so the option calls treat them before they come
    // here.
    switch (wsName) {
    case WS_SO_DEBUG: return SO_DEBUG;
    case WS_SO_ACCEPTCONN: return SO_ACCEPTCONN;
    case WS_SO_REUSEADDR: return SO_REUSEADDR;
    case WS_SO_KEEPALIVE: return SO_KEEPALIVE;
    case WS_SO_DONTROUTE: return SO_DONTROUTE;
    case WS_SO_BROADCAST: return SO_BROADCAST;
    case WS_SO_OOBINLINE: return SO_OOBINLINE;
    case WS_SO_SNDBUF: return SO_SNDBUF;
    case WS_SO_RCVBUF: return SO_RCVBUF;
    default: return -1;
    }
}

int readOption(SOCKET s, int level, int name, void *value, socklen_t size) {
    socklen_t len = size;
    return ::getsockopt(s, level, name, value, &len);
}

// getsockname and getpeername differ only in the host call that fills the
// address.
int askAddress(int (*hostCall)(int, ::sockaddr *, socklen_t *), SOCKET s, sockaddr *name, int *namelen) {
    // The caller's room is tested before the host is asked, and the answer goes through local
    // storage, so name and length change only on success.
    ErrnoKeeper keep;
    if (!roomForAddr(name, namelen))
        return fail(WSAEFAULT);
    ::sockaddr_storage native;
    socklen_t len = sizeof native;
    if (hostCall(s, reinterpret_cast<::sockaddr *>(&native), &len) != 0)
        return failErrno();
    if (int err = fromNative(native, name, namelen))
        return fail(err);
    return succeed(0);
}

}  // namespace

// Failures come back as the return value and not through WSAGetLastError, because the Sockets
// rules do not let a program rely on that before a successful start.
int WSAStartup(WORD versionRequested, WSADATA *data) {
    // The low byte is the major version: 0x0101 asks for 1.1 and 0x0002 for 2.0.
    unsigned major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
    if (major < 1)
        return WSAVERNOTSUPPORTED;
    if (data == nullptr)
        return WSAEFAULT;
    WORD granted = versionRequested;
    // Anything above 2.2 is granted as 2.2, so 2.3 and 3.0 both come down to it; 1.1 is granted as
    // asked.
    if (major > 2 || (major == 2 && minor > 2))
        granted = MAKEWORD(2, 2);
    std::memset(data, 0, sizeof *data);
    data->wVersion = granted;
    data->wHighVersion = MAKEWORD(2, 2);
    std::snprintf(data->szDescription, sizeof data->szDescription, "WinSock 2.0");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    data->iMaxSockets = 32767;
    data->iMaxUdpDg = 65467;
    ++startups;
    return 0;
}

int WSACleanup() {
    // A cleanup without a start fails, and the count never goes below zero.
    if (startups == 0)
        return fail(WSANOTINITIALISED);
    --startups;
    return succeed(0);
}

SOCKET socket(int af, int type, int protocol) {
    ErrnoKeeper keep;
    if (af != WS_AF_INET)
        return fail(WSAEAFNOSUPPORT);
    // Types are translated by name, and one that is not listed is refused before the host sees it.
    int nativeType;
    switch (type) {
    case WS_SOCK_STREAM: nativeType = SOCK_STREAM; break;
    case WS_SOCK_DGRAM: nativeType = SOCK_DGRAM; break;
    case WS_SOCK_RAW: nativeType = SOCK_RAW; break;
    default: return fail(WSAESOCKTNOSUPPORT);
    }
    // Not inherited by programs this one starts.
    int fd = ::socket(AF_INET, nativeType | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return failErrno();
    return succeed(fd);
}

int closesocket(SOCKET s) {
    ErrnoKeeper keep;
    // Catches a failed socket() answer that is passed on unchecked.
    if (s < 0)
        return fail(WSAENOTSOCK);
    // EBADF would be 10009 by the common table; for a socket argument Windows Sockets says "not a
    // socket", 10038.
    if (::close(s) != 0)
        return errno == EBADF ? fail(WSAENOTSOCK) : failErrno();
    return succeed(0);
}

int bind(SOCKET s, sockaddr const *name, int namelen) {
    ErrnoKeeper keep;
    ::sockaddr_in native;
    // The conversion answers 0 or a Sockets code, so a bad address is reported without asking the
    // host.
    if (int err = toNative(name, namelen, native))
        return fail(err);
    if (::bind(s, reinterpret_cast<::sockaddr *>(&native), sizeof native) != 0)
        return failErrno();
    return succeed(0);
}

int connect(SOCKET s, sockaddr const *name, int namelen) {
    ErrnoKeeper keep;
    ::sockaddr_in native;
    // Converted into a full host address first; its length is then the host structure's size and
    // not the caller's.
    if (int err = toNative(name, namelen, native))
        return fail(err);
    if (::connect(s, reinterpret_cast<::sockaddr *>(&native), sizeof native) != 0) {
        // The kernel goes on connecting after a signal; the caller of a
        // blocking socket waits for the outcome, as on Windows.
        if (errno == EINTR)
            return finishConnect(s);
        // A connect that goes on in the background is "would block" there.
        return errno == EINPROGRESS ? fail(WSAEWOULDBLOCK) : failErrno();
    }
    return succeed(0);
}

// Waits without limit until a connect under way has ended, then reports how it ended.
int finishConnect(SOCKET s) {
    ErrnoKeeper keep;
    ::pollfd wanted = {s, POLLOUT, 0};
    int ready;
    // A signal ends the poll early with EINTR, and the wait simply starts again.
    while ((ready = ::poll(&wanted, 1, -1)) < 0 && errno == EINTR) {
    }
    if (ready < 0)
        return failErrno();
    // The socket turns writable whether the connect succeeded or failed, so poll alone cannot
    // tell. SO_ERROR holds the outcome, and reading it clears it on the socket.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return failErrno();
    if (error != 0) {
        // Put into errno so that the common table translates it; the keeper restores the caller's
        // value afterwards.
        errno = error;
        return failErrno();
    }
    return succeed(0);
}

int listen(SOCKET s, int backlog) {
    ErrnoKeeper keep;
    if (::listen(s, backlog) != 0)
        return failErrno();
    return succeed(0);
}

SOCKET accept(SOCKET s, sockaddr *addr, int *addrlen) {
    ErrnoKeeper keep;
    if (addr != nullptr && !roomForAddr(addr, addrlen))
        return fail(WSAEFAULT);  // checked first: an accepted peer can't be put back
    ::sockaddr_storage native;
    socklen_t len = sizeof native;
    // The close-on-exec flag is not inherited from the listening socket, so it is asked for again
    // here.
    int fd = ::accept4(s, reinterpret_cast<::sockaddr *>(&native), &len, SOCK_CLOEXEC);
    if (fd < 0)
        return failErrno();
    // The answer may be ignored: the sockets made here are all of the Internet family, and for
    // another family the caller's address would just stay unchanged.
    if (addr != nullptr)
        fromNative(native, addr, addrlen);
    return succeed(fd);
}

int shutdown(SOCKET s, int how) {
    ErrnoKeeper keep;
    int nativeHow;
    // The three directions are translated by name, and another value is refused without touching
    // the connection.
    switch (how) {
    case WS_SD_RECEIVE: nativeHow = SHUT_RD; break;
    case WS_SD_SEND: nativeHow = SHUT_WR; break;
    case WS_SD_BOTH: nativeHow = SHUT_RDWR; break;
    default: return fail(WSAEINVAL);
    }
    if (::shutdown(s, nativeHow) != 0)
        return failErrno();
    return succeed(0);
}

int send(SOCKET s, char const *buf, int len, int flags) {
    ErrnoKeeper keep;
    int nflags;
    if (!nativeFlags(flags, WS_MSG_OOB | WS_MSG_DONTROUTE, nflags))
        return fail(WSAEOPNOTSUPP);
    // A null buffer is fine when there is nothing to send.
    if (len < 0 || (buf == nullptr && len > 0))
        return fail(WSAEFAULT);
    // Without MSG_NOSIGNAL a write to a closed connection would raise SIGPIPE and by default end
    // the process; with it the call fails with EPIPE, which sendFailure sorts out.
    ssize_t n = ::send(s, buf, static_cast<size_t>(len), nflags | MSG_NOSIGNAL);
    if (n < 0)
        return sendFailure(s);
    // May be less than len, above all on a non-blocking socket, so the caller sends the rest
    // itself.
    return succeed(static_cast<int>(n));
}

int recv(SOCKET s, char *buf, int len, int flags) {
    ErrnoKeeper keep;
    int nflags;
    if (!nativeFlags(flags, WS_MSG_OOB | WS_MSG_PEEK, nflags))
        return fail(WSAEOPNOTSUPP);
    if (len < 0 || (buf == nullptr && len > 0))
        return fail(WSAEFAULT);
    ::sockaddr_storage from;
    socklen_t fromLen;
    int msgFlags;
    ssize_t n = receive(s, buf, len, nflags, from, fromLen, msgFlags);
    if (n < 0)
        return failErrno();
    // A datagram longer than the buffer is a failure although bytes did arrive: of 100 bytes read
    // into 40, the first 40 are in the buffer, the rest is lost unless the call was a peek, and
    // the answer is WSAEMSGSIZE.
    if (msgFlags & MSG_TRUNC)
        return fail(WSAEMSGSIZE);
    // Bytes that came without a sender's address came over a stream: an
    // Internet datagram always brings one.
    if (n > 0 && fromLen == 0)
        rearmQuickAck(s);
    // 0 stands for a stream the peer has closed, for an empty datagram, or for a buffer of length
    // 0.
    return succeed(static_cast<int>(n));
}

int sendto(SOCKET s, char const *buf, int len, int flags, sockaddr const *to, int tolen) {
    // Stands before the keeper because send brings its own.
    if (to == nullptr)  // a connected socket needs no address
        return send(s, buf, len, flags);
    ErrnoKeeper keep;
    int nflags;
    if (!nativeFlags(flags, WS_MSG_OOB | WS_MSG_DONTROUTE, nflags))
        return fail(WSAEOPNOTSUPP);
    if (len < 0 || (buf == nullptr && len > 0))
        return fail(WSAEFAULT);
    ::sockaddr_in native;
    if (int err = toNative(to, tolen, native))
        return fail(err);
    ssize_t n = ::sendto(s, buf, static_cast<size_t>(len), nflags | MSG_NOSIGNAL,
                         reinterpret_cast<::sockaddr *>(&native), sizeof native);
    if (n < 0)
        return sendFailure(s);
    return succeed(static_cast<int>(n));
}

int recvfrom(SOCKET s, char *buf, int len, int flags, sockaddr *from, int *fromlen) {
    ErrnoKeeper keep;
    int nflags;
    if (!nativeFlags(flags, WS_MSG_OOB | WS_MSG_PEEK, nflags))
        return fail(WSAEOPNOTSUPP);
    if (len < 0 || (buf == nullptr && len > 0))
        return fail(WSAEFAULT);
    // Tested before receiving, since a datagram taken from the queue could not be put back. With a
    // null from, fromlen is not looked at.
    if (from != nullptr && !roomForAddr(from, fromlen))
        return fail(WSAEFAULT);
    ::sockaddr_storage native;
    socklen_t nlen;
    int msgFlags;
    ssize_t n = receive(s, buf, len, nflags, native, nlen, msgFlags);
    if (n < 0)
        return failErrno();
    // A stream's bytes come with no address; its sender stays unsaid.
    if (from != nullptr && nlen > 0)
        fromNative(native, from, fromlen);
    // Comes after the address is stored, so the caller learns who sent a datagram that was cut.
    if (msgFlags & MSG_TRUNC)
        return fail(WSAEMSGSIZE);
    return succeed(static_cast<int>(n));
}

// The first argument, a descriptor count elsewhere, is not used: the sets carry their own counts.
// Failures return before a set is rewritten, so the caller's sets are then unchanged.
int select(int, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, timeval const *timeout) {
    ErrnoKeeper keep;
    fd_set *sets[3] = {readfds, writefds, exceptfds};
    short const wanted[3] = {POLLIN, POLLOUT, POLLPRI};
    // Hang-up and error count as ready for reading and writing, because such a call would return
    // at once and not block. An error also marks the third set, which is how a failed connect
    // shows there.
    short const ready[3] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLHUP | POLLERR,
                            POLLPRI | POLLERR};
    std::vector<::pollfd> fds;
    // Gives each socket one poll entry, shared by all three sets. The reference is good only until
    // the next entry is added, so it is used at once. In the second pass every socket already has
    // its entry and none is added.
    auto slot = [&fds](SOCKET s) -> ::pollfd & {
        for (auto &p : fds)
            if (p.fd == s)
                return p;
        fds.push_back(::pollfd{s, 0, 0});
        return fds.back();
    };
    for (int i = 0; i < 3; ++i) {
        if (sets[i] == nullptr)
            continue;
        // A larger count would lead past the end of fd_array.
        if (sets[i]->fd_count > WS_FD_SETSIZE)
            return fail(WSAEINVAL);
        for (u_int k = 0; k < sets[i]->fd_count; ++k) {
            // poll skips negative descriptors without a word, so they are refused here.
            if (sets[i]->fd_array[k] < 0)
                return fail(WSAENOTSOCK);
            slot(sets[i]->fd_array[k]).events |= wanted[i];
        }
    }
    ::timespec ts;
    ::timespec *tsp = nullptr;
    if (timeout != nullptr) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
            return fail(WSAEINVAL);
        // Whole seconds inside tv_usec are carried over, because the host refuses a nanosecond
        // part of a full second or more: 1 s and 2500000 us become 3 s and 500000000 ns. With a
        // null timeout tsp stays null and the wait has no limit.
        ts.tv_sec = timeout->tv_sec + timeout->tv_usec / 1000000;
        ts.tv_nsec = static_cast<long>(timeout->tv_usec % 1000000) * 1000;
        tsp = &ts;
    }
    // ppoll takes nanoseconds, so a wait shorter than a millisecond is not rounded. A signal ends
    // it as a failure, with the code for EINTR. With no sockets at all it just waits out the time.
    if (::ppoll(fds.data(), fds.size(), tsp, nullptr) < 0)
        return failErrno();
    // One descriptor that is not open fails the whole call, before the sets are touched.
    for (auto const &p : fds)
        if (p.revents & POLLNVAL)
            return fail(WSAENOTSOCK);
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        if (sets[i] == nullptr)
            continue;
        // Built apart, because the old list is still being read.
        fd_set out;
        out.fd_count = 0;
        for (u_int k = 0; k < sets[i]->fd_count; ++k) {
            SOCKET s = sets[i]->fd_array[k];
            // A socket listed twice in one set comes back once.
            if ((slot(s).revents & ready[i]) && !fdIsSet(s, &out))
                out.fd_array[out.fd_count++] = s;
        }
        // A socket ready in two sets counts twice.
        total += static_cast<int>(out.fd_count);
        *sets[i] = out;
    }
    return succeed(total);
}

int setsockopt(SOCKET s, int level, int optname, char const *optval, int optlen) {
    ErrnoKeeper keep;
    // Every option is given at least an int, so the value can be read before the option is known.
    if (optval == nullptr || optlen < static_cast<int>(sizeof(int)))
        return fail(WSAEFAULT);
    int value;
    std::memcpy(&value, optval, sizeof value);
    int rc;
    if (level == WS_IPPROTO_TCP) {
        if (optname != WS_TCP_NODELAY)
            return fail(WSAENOPROTOOPT);
        // Any non-zero value turns the option on, so it is brought to 1 first.
        value = value != 0;
        rc = ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
    } else if (level == WS_SOL_SOCKET) {
        switch (optname) {
        case WS_SO_LINGER: {
            linger w;
            std::memcpy(&w, optval, sizeof w);
            ::linger n{w.l_onoff != 0, w.l_linger};
            rc = ::setsockopt(s, SOL_SOCKET, SO_LINGER, &n, sizeof n);
            break;
        }
        case WS_SO_DONTLINGER: {
            ::linger n{0, 0};
            // The present setting is read first so that turning lingering on or off keeps its
            // interval.
            readOption(s, SOL_SOCKET, SO_LINGER, &n, sizeof n);
            // The option says "don't linger", so its sense is the reverse: a non-zero value
            // switches lingering off.
            n.l_onoff = value == 0;
            rc = ::setsockopt(s, SOL_SOCKET, SO_LINGER, &n, sizeof n);
            break;
        }
        case WS_SO_SNDTIMEO:
        case WS_SO_RCVTIMEO: {
            uint32_t ms;
            std::memcpy(&ms, optval, sizeof ms);
            ::timeval tv;
            // Windows Sockets counts time-outs in milliseconds, the host in a timeval: 1500
            // becomes 1 s and 500000 us. 0 means no time-out on both sides.
            tv.tv_sec = ms / 1000;
            tv.tv_usec = static_cast<long>(ms % 1000) * 1000;
            rc = ::setsockopt(s, SOL_SOCKET, optname == WS_SO_SNDTIMEO ? SO_SNDTIMEO : SO_RCVTIMEO,
                              &tv, sizeof tv);
            break;
        }
        default: {
            int nativeName = plainOption(optname);
            // Whether a socket listens can be read but not set.
            if (nativeName < 0 || optname == WS_SO_ACCEPTCONN)
                return fail(WSAENOPROTOOPT);
            rc = ::setsockopt(s, SOL_SOCKET, nativeName, &value, sizeof value);
            break;
        }
        }
    } else {
        return fail(WSAEINVAL);
    }
    // Each branch that got this far left the host's answer in rc, so one test serves them all.
    if (rc != 0)
        return failErrno();
    return succeed(0);
}

int getsockopt(SOCKET s, int level, int optname, char *optval, int *optlen) {
    ErrnoKeeper keep;
    if (optval == nullptr || optlen == nullptr || *optlen < static_cast<int>(sizeof(int)))
        return fail(WSAEFAULT);
    // The branches leave their answer here and the end of the function copies it out. Linger,
    // being a structure, is copied in its own case and returns there.
    int value = 0;
    int rc;
    if (level == WS_IPPROTO_TCP) {
        if (optname != WS_TCP_NODELAY)
            return fail(WSAENOPROTOOPT);
        rc = readOption(s, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
    } else if (level == WS_SOL_SOCKET) {
        int nativeName;
        switch (optname) {
        case WS_SO_LINGER:
        case WS_SO_DONTLINGER: {
            ::linger n{0, 0};
            if (readOption(s, SOL_SOCKET, SO_LINGER, &n, sizeof n) != 0)
                return failErrno();
            if (optname == WS_SO_DONTLINGER) {
                // The reverse of the host's linger switch: lingering off answers 1.
                value = n.l_onoff == 0;
                break;
            }
            linger w{static_cast<u_short>(n.l_onoff != 0), static_cast<u_short>(n.l_linger)};
            std::memcpy(optval, &w, sizeof w);
            *optlen = sizeof w;
            return succeed(0);
        }
        case WS_SO_SNDTIMEO:
        case WS_SO_RCVTIMEO: {
            ::timeval tv{0, 0};
            if (readOption(s, SOL_SOCKET, optname == WS_SO_SNDTIMEO ? SO_SNDTIMEO : SO_RCVTIMEO,
                           &tv, sizeof tv) != 0)
                return failErrno();
            // Back to milliseconds: 2 s and 250000 us give 2250.
            value = static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
            break;
        }
        case WS_SO_ERROR:
            if (readOption(s, SOL_SOCKET, SO_ERROR, &value, sizeof value) != 0)
                return failErrno();
            // The pending error is a host errno and is translated as if a call had just failed
            // with it; 0 stays 0. Reading it has cleared it on the socket.
            value = socketErrorFromErrno(value);
            break;
        case WS_SO_TYPE:
            if (readOption(s, SOL_SOCKET, SO_TYPE, &value, sizeof value) != 0)
                return failErrno();
            // The type goes back to the Windows Sockets number; one without a counterpart is
            // passed on as the host gives it.
            value = value == SOCK_STREAM ? WS_SOCK_STREAM
                  : value == SOCK_DGRAM  ? WS_SOCK_DGRAM
                  : value == SOCK_RAW    ? WS_SOCK_RAW : value;
            break;
        default:
            nativeName = plainOption(optname);
            if (nativeName < 0)
                return fail(WSAENOPROTOOPT);
            if (readOption(s, SOL_SOCKET, nativeName, &value, sizeof value) != 0)
                return failErrno();
            break;
        }
        // Host failures in the cases above have already returned.
        rc = 0;
    } else {
        return fail(WSAEINVAL);
    }
    if (rc != 0)
        return failErrno();
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return succeed(0);
}

int getsockname(SOCKET s, sockaddr *name, int *namelen) {
    return askAddress(::getsockname, s, name, namelen);
}

int getpeername(SOCKET s, sockaddr *name, int *namelen) {
    return askAddress(::getpeername, s, name, namelen);
}

int ioctlsocket(SOCKET s, int32_t cmd, u_long *argp) {
    ErrnoKeeper keep;
    if (argp == nullptr)
        return fail(WSAEFAULT);
    if (cmd == WS_FIONBIO) {
        // The host's own FIONBIO sets or clears O_NONBLOCK in one call, the
        // other status flags left as they are: no read of them first.
        int on = *argp != 0;
        // As in closesocket, a descriptor that is not open is told as "not a socket".
        if (::ioctl(s, FIONBIO, &on) != 0)
            return errno == EBADF ? fail(WSAENOTSOCK) : failErrno();
        return succeed(0);
    }
    if (cmd == WS_FIONREAD) {
        // The host writes an int, so it goes through a local of that type before it is stored in
        // the caller's u_long.
        int n = 0;
        if (::ioctl(s, FIONREAD, &n) != 0)
            return failErrno();
        *argp = static_cast<u_long>(n);
        return succeed(0);
    }
    if (cmd == WS_SIOCATMARK) {
        int mark = ::sockatmark(s);
        if (mark < 0)
            return failErrno();
        *argp = mark ? 0 : 1;  // Windows Sockets: true when no urgent data waits
        return succeed(0);
    }
    return fail(WSAEINVAL);
}

int gethostname(char *name, int namelen) {
    ErrnoKeeper keep;
    char buf[256];
    if (name == nullptr || namelen <= 0)
        return fail(WSAEFAULT);
    if (::gethostname(buf, sizeof buf) != 0)
        return failErrno();
    // A host name that just fills the buffer may come without its zero.
    buf[sizeof buf - 1] = '\0';
    size_t n = std::strlen(buf);
    // The name is given whole or not at all: "box" needs a namelen of 4, and with less nothing is
    // written.
    if (n + 1 > static_cast<size_t>(namelen))
        return fail(WSAEFAULT);
    std::memcpy(name, buf, n + 1);
    return succeed(0);
}

hostent *gethostbyname(char const *name) {
    ErrnoKeeper keep;
    char local[256];
    // An empty or null name is this host, as Windows Sockets answers it.
    if (name == nullptr || *name == '\0') {
        if (::gethostname(local, sizeof local) != 0) {
            // fail() answers an int, so it is called for its effect and null is returned apart.
            failErrno();
            return nullptr;
        }
        local[sizeof local - 1] = '\0';
        name = local;
    }
    std::string canon;
    std::vector<uint32_t> addrs;
    int rc = platform::lookUpHost(name, canon, addrs);
    if (rc != 0) {
        fail(wsaFromGai(rc));
        return nullptr;
    }
    WSASetLastError(0);
    // The look-up's canonical name becomes h_name, which need not be the name that was asked for.
    return fillHost(canon, addrs);
}

hostent *gethostbyaddr(char const *addr, int len, int type) {
    ErrnoKeeper keep;
    // The address is four raw bytes in network order, not text; a greater length is accepted and
    // the rest ignored.
    if (addr == nullptr || len < 4) {
        fail(WSAEFAULT);
        return nullptr;
    }
    if (type != WS_AF_INET) {
        fail(WSAEAFNOSUPPORT);
        return nullptr;
    }
    ::sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    std::memcpy(&sa.sin_addr.s_addr, addr, 4);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; without the flag the host would answer its
    // digits as if they were a name.
    int rc = ::getnameinfo(reinterpret_cast<::sockaddr *>(&sa), sizeof sa, host, sizeof host,
                           nullptr, 0, NI_NAMEREQD);
    if (rc != 0) {
        fail(wsaFromGai(rc));
        return nullptr;
    }
    WSASetLastError(0);
    // Lists just the address that was asked about.
    return fillHost(host, {sa.sin_addr.s_addr});
}

servent *getservbyname(char const *name, char const *proto) {
    ErrnoKeeper keep;
    if (name == nullptr) {
        fail(WSAEFAULT);
        return nullptr;
    }
    ::servent result;
    ::servent *found = nullptr;
    std::vector<char> buf(4096);
    int rc;
    // A null proto matches any protocol. The buffer grows from 4096 bytes by doubling, up to 1
    // MiB, as long as the entry does not fit.
    while ((rc = ::getservbyname_r(name, proto, &result, buf.data(), buf.size(), &found)) == ERANGE &&
           buf.size() < 1 << 20)
        buf.resize(buf.size() * 2);
    if (rc != 0 || found == nullptr) {
        fail(WSANO_DATA);
        return nullptr;
    }
    ServStore &st = servStore;
    // The strings found lie in buf, which goes away on return, so they are copied into the static
    // store before pointers to them are handed out.
    st.name = found->s_name;
    st.proto = found->s_proto ? found->s_proto : "";
    st.aliases[0] = nullptr;
    st.entry.s_name = &st.name[0];
    st.entry.s_aliases = st.aliases;
    st.entry.s_port = static_cast<int16_t>(found->s_port);  // already network order
    st.entry.s_proto = &st.proto[0];
    WSASetLastError(0);
    return &st.entry;
}

u_long inet_addr(char const *cp) {
    ErrnoKeeper keep;
    ::in_addr a;
    // inet_aton also takes the short forms, so "127.1" is 127.0.0.1. A text it refuses gives
    // WS_INADDR_NONE and sets no Sockets error.
    if (cp == nullptr || ::inet_aton(cp, &a) == 0)
        return WS_INADDR_NONE;
    return a.s_addr;
}

char *inet_ntoa(in_addr in) {
    unsigned char b[4];
    // Network order puts the first octet at the lowest address, so the bytes print in memory order
    // on any host. Two results in one expression show the same text, as they share the buffer.
    std::memcpy(b, &in.s_addr, 4);
    std::snprintf(ntoaBuffer, sizeof ntoaBuffer, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return ntoaBuffer;
}

// Written with bytes, so they hold on any host byte order.
u_long(htonl)(u_long hostlong) {
    // The highest byte goes first in memory: 0x7F000001 is laid down as 7F 00 00 01. The
    // parentheses around the function's name keep a macro of that name from being expanded here.
    unsigned char b[4] = {static_cast<unsigned char>(hostlong >> 24),
                          static_cast<unsigned char>(hostlong >> 16),
                          static_cast<unsigned char>(hostlong >> 8),
                          static_cast<unsigned char>(hostlong)};
    u_long r;
    std::memcpy(&r, b, 4);
    return r;
}

u_short(htons)(u_short hostshort) {
    // Port 80, 0x0050, is laid down as 00 50.
    unsigned char b[2] = {static_cast<unsigned char>(hostshort >> 8),
                          static_cast<unsigned char>(hostshort)};
    u_short r;
    std::memcpy(&r, b, 2);
    return r;
}

u_long(ntohl)(u_long netlong) {
    unsigned char b[4];
    std::memcpy(b, &netlong, 4);
    // Each byte is widened before the shift; as an int, a first octet of 128 or more would be
    // shifted into the sign bit.
    return (u_long(b[0]) << 24) | (u_long(b[1]) << 16) | (u_long(b[2]) << 8) | u_long(b[3]);
}

u_short(ntohs)(u_short netshort) {
    unsigned char b[2];
    std::memcpy(b, &netshort, 2);
    return static_cast<u_short>((b[0] << 8) | b[1]);
}

// Entries beyond the count are never read, so the array itself need not be cleared.
void fdZero(fd_set *set) { set->fd_count = 0; }

void fdSet(SOCKET s, fd_set *set) {
    // A socket already listed, or one too many, is left out silently; fdIsSet tells whether it
    // went in.
    if (fdIsSet(s, set) || set->fd_count >= WS_FD_SETSIZE)
        return;
    set->fd_array[set->fd_count++] = s;
}

void fdClr(SOCKET s, fd_set *set) {
    for (u_int i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s) {
            // The later entries move down and keep their order: removing 7 from {4, 7, 9} moves
            // one entry and leaves {4, 9}. For the last entry nothing is moved.
            std::memmove(&set->fd_array[i], &set->fd_array[i + 1],
                         (set->fd_count - i - 1) * sizeof(SOCKET));
            --set->fd_count;
            return;
        }
    }
}

int fdIsSet(SOCKET s, fd_set const *set) {
    u_int const limit = WS_FD_SETSIZE;
    // A count above the array's size, as in a set never zeroed, is cut to the limit so that the
    // search stays inside the array.
    u_int n = set->fd_count < limit ? set->fd_count : limit;
    for (u_int i = 0; i < n; ++i)
        if (set->fd_array[i] == s)
            return 1;
    return 0;
}

}  // namespace win
