#include "orb/rffilter.h"

#include "orb/implementation.h"
#include "orb/orbmsgs.h"
#include "ipc/sock.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "base/msgids.h"
#include "platform/winerr.h"
#include "platform/winsock.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Moves exactly count bytes out of `out` or into `in` (one of them null)
// before the limit has passed, counted from now for the whole count: a
// peer that dribbles a byte at a time cannot stretch it. A short send or
// receive is continued, never taken as the end of a chunk.
int moveAll(int handle, char const *out, char *in, int count, Clock_Time const &limit) {
    if (handle < 0 && count > 0) {
        // select would only wait the whole time-out on a handle that is none.
        win::WSASetLastError(win::WSAENOTSOCK);
        win::SetLastError(0);
        return -1;
    }
    Clock_Time deadline = Clock_Time::now() + limit;
    int done = 0;
    while (done < count) {
        Clock_Time left = deadline - Clock_Time::now();
        int ready = waitOn(handle, out != nullptr, left);
        if (ready < 0)
            return -1;
        if (ready == 0) {
            if (left > Clock_Time::zero)
                continue;
            win::WSASetLastError(win::WSAETIMEDOUT);
            win::SetLastError(0);  // a stale Win32 code would be reported first
            return -1;
        }
        int n = out != nullptr ? win::send(handle, out + done, count - done, 0)
                               : win::recv(handle, in + done, count - done, 0);
        if (n == win::SOCKET_ERROR)
            return -1;
        if (n == 0) {
            win::WSASetLastError(win::WSAECONNRESET);  // the peer closed the connection
            win::SetLastError(0);
            return -1;
        }
        done += n;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// RFFilter

RFFilter *RFFilter::create(int mode, FILE *file, SOCK_Stream *socket) {
    switch (mode) {
    case 0:
    case 1:
        return new TransparentFilter(file, socket);
    default:
        return nullptr;
    }
}

RFFilter::RFFilter(FILE *file, SOCK_Stream *socket)
    : file_(file), socket_(socket), state_(GO_ON), timeout_(Implementation::defaultTimeout()) {
    assert(file != nullptr && socket != nullptr);
}

RFFilter::~RFFilter() = default;

void RFFilter::setTimeout(Clock_Time const &limit) {
    timeout_ = limit > Clock_Time::zero ? limit : Implementation::defaultTimeout();
}

int RFFilter::sendBytes(void const *bytes, int count) {
    return moveAll(socket_->handle(), static_cast<char const *>(bytes), nullptr, count, timeout_);
}

int RFFilter::receiveBytes(void *bytes, int count) {
    return moveAll(socket_->handle(), nullptr, static_cast<char *>(bytes), count, timeout_);
}

void RFFilter::socketFailed() {
    ExceptionHandler *handler = ExceptionHandler::instance();
    handler->add(Message::systemError());
    handler->raise(ERROR, ORB_MSG_DATA_CONNECTION);
    state_ = FAILED;
}

void RFFilter::addFileError() {
    // The system error looks at the Win32 and Sockets codes before errno.
    win::SetLastError(0);
    win::WSASetLastError(0);
    ExceptionHandler::instance()->add(Message::systemError());
}

void RFFilter::fileWriteFailed() {
    if (std::ferror(file_))
        addFileError();
    else
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_BUFFER_MEMORY);
    state_ = FAILED;
}

void RFFilter::encodeHeader(int count, char *bytes) const {
    uint32_t code = state_ == FAILED ? uint32_t(PEER_FAILED) : uint32_t(state_);
    uint32_t header = (code << 16) + uint32_t(count);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((header >> (24 - 8 * i)) & 0xffu);
}

int RFFilter::sendHeader(int count) {
    if (count < 0 || count > MAX_COUNT) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
        state_ = FAILED;
        count = 0;
    }
    char bytes[4];
    encodeHeader(count, bytes);
    if (sendBytes(bytes, 4) != 0)
        socketFailed();
    return state_;
}

int RFFilter::sendChunk(char const *data, int count) {
    assert(count >= 0 && count <= CHUNK_SIZE);
    char wire[4 + CHUNK_SIZE];
    encodeHeader(count, wire);
    if (count > 0)
        std::memcpy(wire + 4, data, size_t(count));
    if (sendBytes(wire, 4 + count) != 0)
        socketFailed();
    return state_;
}

int RFFilter::receiveHeader(int &count) {
    count = 0;
    unsigned char bytes[4];
    if (receiveBytes(bytes, 4) != 0) {
        socketFailed();
        return state_;
    }
    uint32_t header = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
                      uint32_t(bytes[3]);
    uint32_t code = header >> 16;
    if (code == GO_ON || code == LAST) {
        state_ = int(code);
        count = int(header & 0xffffu);
    } else {
        // The sender's own failure (3) included: the chunk is not taken.
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
        state_ = PEER_FAILED;
    }
    return state_;
}

// ---------------------------------------------------------------------------
// TransparentFilter

int TransparentFilter::send() {
    char block[CHUNK_SIZE];
    size_t n = std::fread(block, 1, sizeof block, file_);
    if (std::ferror(file_)) {
        // What came before the error may not be the file's next bytes:
        // nothing of this chunk goes, and the peer hears code 3.
        addFileError();
        state_ = FAILED;
        return sendHeader(0);
    }
    state_ = std::feof(file_) ? LAST : GO_ON;
    return sendChunk(block, int(n));
}

int TransparentFilter::receive() {
    int count = 0;
    if (receiveHeader(count) >= FAILED)
        return state_;
    if (count == 0)
        return state_;
    // A whole chunk in one piece: read in 512-byte blocks, a server's large
    // chunks cost a hundred receives each.
    std::vector<char> block(static_cast<size_t>(count));
    if (receiveBytes(block.data(), count) != 0)
        socketFailed();
    else if (std::fwrite(block.data(), 1, block.size(), file_) != block.size())
        fileWriteFailed();
    return state_;
}

// ---------------------------------------------------------------------------
// UnixRFFilter

UnixRFFilter::UnixRFFilter(FILE *file, SOCK_Stream *socket)
    : RFFilter(file, socket), buffer_(nullptr), capacity_(0), carry_(-1), pendingCR_(0) {}

UnixRFFilter::~UnixRFFilter() {
    std::free(buffer_);
}

int UnixRFFilter::reserve(unsigned int n) {
    void *grown = buffer_ == nullptr ? std::malloc(n) : std::realloc(buffer_, n);
    if (grown == nullptr) {
        // realloc keeps the old block on failure; nothing else would free it.
        std::free(buffer_);
        buffer_ = nullptr;
        capacity_ = 0;
        ExceptionHandler *handler = ExceptionHandler::instance();
        handler->raise(FATAL, GEN_MSG_OUT_OF_MEMORY);
        handler->raise(ERROR, ORB_MSG_BUFFER_MEMORY);
        return -1;
    }
    buffer_ = static_cast<char *>(grown);
    capacity_ = n;
    return 0;
}

void UnixRFFilter::put(int byte, unsigned int &fill) {
    if (byte == '\n') {
        buffer_[fill++] = '\r';
        buffer_[fill++] = '\n';
    } else if (byte == '\r') {
        buffer_[fill++] = '\r';
        buffer_[fill++] = '\0';
    } else {
        buffer_[fill++] = static_cast<char>(byte);
    }
}

int UnixRFFilter::send() {
    if (capacity_ < unsigned(CHUNK_SIZE) && reserve(CHUNK_SIZE) != 0) {
        state_ = FAILED;
        return sendHeader(0);
    }
    // A buffer grown by receiving larger chunks still sends chunks of 512.
    const unsigned int limit = CHUNK_SIZE;
    unsigned int fill = 0;
    if (carry_ != -1) {
        put(carry_, fill);
        carry_ = -1;
    }
    if (std::feof(file_)) {
        state_ = LAST;
    } else {
        // Stopping one place short of the end leaves room for a converted
        // pair; the byte in hand then decides what the last place holds.
        int byte = std::getc(file_);
        while (byte != EOF && fill < limit - 1) {
            put(byte, fill);
            byte = std::getc(file_);
        }
        if (byte == EOF) {
            if (std::ferror(file_)) {
                addFileError();
                state_ = FAILED;
                return sendHeader(0);
            }
            state_ = LAST;
        } else {
            state_ = GO_ON;
            if (byte == '\n' || byte == '\r' || fill >= limit)
                carry_ = byte;
            else
                buffer_[fill++] = static_cast<char>(byte);
        }
    }
    return sendChunk(buffer_, int(fill));
}

int UnixRFFilter::receive() {
    int count = 0;
    if (receiveHeader(count) >= FAILED)
        return state_;
    if (unsigned(count) > capacity_ && reserve(unsigned(count)) != 0) {
        state_ = FAILED;
        return state_;
    }
    if (receiveBytes(buffer_, count) != 0) {
        socketFailed();
        return state_;
    }
    for (int i = 0; i < count; ++i) {
        int byte = static_cast<unsigned char>(buffer_[i]);
        if (!pendingCR_) {
            if (byte == '\r') {
                pendingCR_ = 1;
                continue;
            }
        } else {
            // CR NUL is a lone CR; after any other byte the CR was only
            // the first half of a line end, or carried nothing.
            pendingCR_ = 0;
            if (byte == '\0')
                byte = '\r';
        }
        if (std::putc(byte, file_) == EOF) {
            fileWriteFailed();
            break;
        }
    }
    return state_;
}
