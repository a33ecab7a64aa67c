/*
 * Plays one side of a chunked file transfer on its own thread, following a script that picks the
 * direction and the point of failure. The constructor binds the listening socket and starts run(),
 * which accepts one client and hands it to sendFile() or receiveFile(). Both record what the
 * client sent under mutex_, so a test can read it while the transfer is still going. Waits for
 * input also watch the stop pipe, which is how the destructor ends the thread early.
 */
#include "tests/support/datapeer.h"

#include "tests/support/orbpeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace peer {

namespace {

uint32_t const CODE_MORE = 0;
uint32_t const CODE_LAST = 1;
uint32_t const CODE_FAILED = 3;
uint32_t const CODE_UNKNOWN = 7;

}  // namespace

// An early return leaves ok_ false and no thread running; descriptors opened so far stay in the
// members for the destructor to close.
DataPeer::DataPeer(char const *ip, Script script) : script_(std::move(script)) {
    ::in_addr a;
    if (::inet_pton(AF_INET, ip, &a) != 1 || ::pipe(stop_) != 0)
        return;
    address_ = ntohl(a.s_addr);
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ::sockaddr_in s;
    // The zeroed port lets the kernel choose a free one, which portOf() reads back after the bind.
    std::memset(&s, 0, sizeof s);
    s.sin_family = AF_INET;
    s.sin_addr = a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<::sockaddr *>(&s), sizeof s) != 0 ||
        ::listen(listen_, 4) != 0)
        return;
    port_ = portOf(listen_);
    ok_ = true;
    // Started last: address_, port_ and ok_ are written before the thread exists and not
    // afterwards, so they are read without the mutex.
    thread_ = std::thread([this] { run(); });
}

DataPeer::~DataPeer() {
    // The byte is never read back, so the pipe stays readable and every later waitReadable() fails
    // at once, not just the current one.
    if (stop_[1] >= 0) {
        char x = 1;
        if (::write(stop_[1], &x, 1) < 0) {
        }
    }
    // Join before closing, since the thread still polls listen_ and stop_[0].
    if (thread_.joinable())
        thread_.join();
    if (listen_ >= 0)
        ::close(listen_);
    for (int fd : stop_)
        if (fd >= 0)
            ::close(fd);
}

Bytes DataPeer::acceptance() const { return xdrInt(0) + peer::addrDescriptor(address_, port_); }

bool DataPeer::waitDone(int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
}

int DataPeer::connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

std::vector<uint32_t> DataPeer::answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
}

std::vector<DataPeer::Chunk> DataPeer::chunks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return chunks_;
}

std::string DataPeer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void DataPeer::run() {
    if (waitReadable(listen_, stop_[0])) {
        int c = ::accept(listen_, nullptr, nullptr);
        if (c >= 0) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++connections_;
            }
            serve(c);
            ::close(c);
        }
    }
    // Reached on every path, even when no client came. The connection is closed by then, so a true
    // waitDone() means that the results are final.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
}

void DataPeer::serve(int c) {
    switch (script_.cue) {
    case RECEIVE:
    case NEVER_ACK_END:
    case RECEIVE_STALL:
    case EARLY_END:
        receiveFile(c);
        break;
    default:
        sendFile(c);
        break;
    }
}

// Loops because a stream may deliver the bytes in pieces. The bound applies afresh to each wait,
// not to the whole read.
bool DataPeer::readExact(int c, void *to, size_t n) {
    char *p = static_cast<char *>(to);
    while (n > 0) {
        if (!waitReadable(c, stop_[0]))
            return false;
        ssize_t k = ::recv(c, p, n, 0);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool DataPeer::sendHeader(int c, uint32_t code, uint32_t count) {
    // Only the low 16 bits of each value are sent: code 1 with count 512 becomes 00 01 02 00.
    unsigned char h[4] = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code),
                          static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
    ssize_t k = ::send(c, h, 4, MSG_NOSIGNAL);
    return k == 4;
}

// Header and data in one write: two small writes would wait on each other's
// acknowledgement, which slows a stop-and-wait transfer to a crawl.
bool DataPeer::sendChunk(int c, uint32_t code, char const *data, size_t n) {
    std::string chunk;
    chunk += static_cast<char>(code >> 8);
    chunk += static_cast<char>(code);
    chunk += static_cast<char>(n >> 8);
    chunk += static_cast<char>(n);
    chunk.append(data, n);
    ssize_t k = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (k < 0)
        return false;
    // The socket may take only part of the chunk; the rest follows from where it stopped.
    if (static_cast<size_t>(k) < chunk.size())
        writeAll(c, chunk.data() + k, chunk.size() - static_cast<size_t>(k));
    return true;
}

bool DataPeer::readAnswer(int c, uint32_t &answer) {
    unsigned char h[4];
    if (!readExact(c, h, 4))
        return false;
    answer = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
    // Recorded whatever its code, so answers() also shows the one that ended the transfer.
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
    return true;
}

void DataPeer::sendFile(int c) {
    std::string const &file = script_.file;
    // A size of 0 would make no progress and one above 65535 would not fit the 16-bit count, so
    // both become 512.
    size_t chunk = script_.chunkSize == 0 || script_.chunkSize > 65535 ? 512 : script_.chunkSize;
    // What goes in full before the fault; all of it for a plain send.
    size_t before = script_.cue == SEND ? file.size() : std::min(script_.failAfter, file.size());
    size_t at = 0;
    uint32_t answer = 0;
    bool first = true;
    // Runs without mutex_ held, so the callback may call the locking accessors.
    auto answered = [&] {
        if (first && script_.afterFirstAnswer)
            script_.afterFirstAnswer();
        first = false;
    };
    if (script_.cue == ENDLESS) {
        // Within the bound, so that a client that never stops fails its
        // test instead of hanging it.
        std::string full(65535, 'e');
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (std::chrono::steady_clock::now() < end && sendChunk(c, CODE_MORE, full.data(), full.size()) &&
               readAnswer(c, answer) && (answer >> 16) == 0)
            answered();
        return;
    }
    for (;;) {
        size_t n = std::min(chunk, before - at);
        // With 1024 bytes in chunks of 512, the second chunk reaches the end and carries code 1.
        // An empty file gives n 0 with last true, so one empty final chunk is still sent.
        bool last = script_.cue == SEND && !script_.lastEmpty && at + n == file.size();
        if (n == 0 && !last)
            break;
        if (!sendChunk(c, last ? CODE_LAST : CODE_MORE, file.data() + at, n))
            return;
        at += n;
        // The client's answer to every chunk, the last one's too.
        if (!readAnswer(c, answer))
            return;
        answered();
        // Any code but 0 from the client ends the transfer here, before a scripted fault is
        // played.
        if ((answer >> 16) != 0 || last)
            return;
    }
    switch (script_.cue) {
    case SEND:  // lastEmpty: the end comes on its own
        if (sendHeader(c, CODE_LAST, 0))
            readAnswer(c, answer);
        return;
    case SENDER_FAILURE:
    case UNKNOWN_CODE:
        if (sendHeader(c, script_.cue == SENDER_FAILURE ? CODE_FAILED : CODE_UNKNOWN, 0))
            readAnswer(c, answer);
        return;
    case BREAK_MID_FILE: {
        // With chunks of 512 the header promises 512 bytes but 256 follow; returning lets run()
        // close the connection.
        size_t n = std::min(chunk, size_t(65535));
        if (!sendHeader(c, CODE_MORE, static_cast<uint32_t>(n)))
            return;
        std::string half(n / 2, 'h');
        writeAll(c, half.data(), half.size());
        return;  // closed mid-chunk
    }
    case STALL: {
        // Silence; ends when the client closes (or the test stops the peer).
        char x;
        // Incoming bytes are dropped; a wait that reaches its bound ends the silence too.
        while (waitReadable(c, stop_[0]) && ::recv(c, &x, 1, 0) > 0) {
        }
        return;
    }
    case ENDLESS_EMPTY: {
        // For as long as the client answers "go on", within the bound: a
        // client that never gives up fails its test instead of hanging it.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (std::chrono::steady_clock::now() < end && sendHeader(c, CODE_MORE, 0) && readAnswer(c, answer) &&
               (answer >> 16) == 0) {
        }
        return;
    }
    default:
        return;
    }
}

void DataPeer::receiveFile(int c) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (std::chrono::steady_clock::now() < end) {
        unsigned char h[4];
        if (!readExact(c, h, 4))
            return;
        uint32_t header = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
        // A header of 0x00010200 splits into code 1 and count 512.
        Chunk chunk{header >> 16, header & 0xffff};
        std::string data(chunk.count, '\0');
        if (chunk.count > 0 && !readExact(c, &data[0], chunk.count))
            return;
        {
            // Stored only once the data is complete, so a chunk cut off midway appears in neither
            // chunks() nor received().
            std::lock_guard<std::mutex> lock(mutex_);
            chunks_.push_back(chunk);
            received_ += data;
        }
        // Skips the code check as well, so chunks of any code are just recorded.
        if (script_.cue == RECEIVE_STALL)
            continue;
        if (chunk.code != CODE_MORE && chunk.code != CODE_LAST) {
            sendHeader(c, CODE_FAILED, 0);
            return;
        }
        // For NEVER_ACK_END this stays false even on code 1, so the client gets 0 again and the
        // loop reads on.
        bool end = (chunk.code == CODE_LAST && script_.cue == RECEIVE) || script_.cue == EARLY_END;
        if (!sendHeader(c, end ? CODE_LAST : CODE_MORE, 0) || end)
            return;
    }
}

}  // namespace peer
