#pragma once

// The data server of a remote file transfer: it listens on a loopback
// address, accepts the client's data connection and moves one file over it
// in the chunk protocol, or fails on cue. Written on the host's sockets with
// its own byte handling, apart from the client's filters, so that a fault
// in them shows up as a difference.
//
// Chunk protocol (both directions): a 4-byte header, big-endian
// (code << 16) | count, then count data bytes. Code 0: more follows; 1: the
// last chunk; 3: the sender failed. After each chunk the receiver answers
// with a header of count 0 whose code is its own state (0 go on, 1 all
// arrived, 3 failed).
//
// The server runs in its own thread from construction, serves one
// connection and then ends; the destructor stops and joins it. Every wait is
// bounded (WAIT_MS).

#include "tests/support/loopback_peer.h"
#include "tests/support/xdrbytes.h"

#include <condition_variable>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peer {

class DataPeer {
public:
    enum Cue {
        // Downloads (the server sends).
        SEND,            // the file in chunks, then the last chunk; reads the last answer
        SENDER_FAILURE,  // the first failAfter bytes, then a header of code 3
        UNKNOWN_CODE,    // the first failAfter bytes, then a header of code 7
        BREAK_MID_FILE,  // the first failAfter bytes, then a full chunk's header, half its data, close
        STALL,           // the first failAfter bytes, then silence until the client goes
        ENDLESS_EMPTY,   // the first failAfter bytes, then empty chunks of code 0 while answered
        ENDLESS,         // chunks of 65535 bytes of code 0 for as long as the client answers 0 (bounded)
        // Uploads (the server receives).
        RECEIVE,         // answers 0 to each chunk and 1 to the last
        NEVER_ACK_END,   // answers 0 to every chunk, the last ones too, while the client sends
        RECEIVE_STALL,   // reads chunks and never answers
        EARLY_END,       // answers 1 ("all there") to the first chunk, the file's end not yet sent
    };

    struct Script {
        Cue cue = SEND;
        std::string file;       // downloads: the bytes to send
        size_t chunkSize = 512; // downloads: data bytes per chunk, at most 65535
        bool lastEmpty = false; // SEND: every data chunk has code 0, an empty code-1 chunk ends
        size_t failAfter = 0;   // downloads: bytes sent before the fault
        // Downloads: run on the server's thread once the client has answered
        // the first chunk, so that a test acts while the transfer is under
        // way (the client has made its files) at a point it knows.
        std::function<void()> afterFirstAnswer;
    };

    // One chunk as it came, and the answer headers the client sent.
    struct Chunk {
        uint32_t code;
        uint32_t count;
    };

    // ip: a loopback address of this machine ("127.0.0.2" for another host).
    DataPeer(char const *ip, Script script);
    DataPeer(DataPeer const &) = delete;
    DataPeer &operator=(DataPeer const &) = delete;
    ~DataPeer();

    bool ok() const { return ok_; }
    uint16_t port() const { return port_; }
    uint32_t address() const { return address_; }  // host order
    // The file request's accepting results: result 0 and this address.
    Bytes acceptance() const;

    // Waits, bounded, until the script has run to its end; false if not.
    bool waitDone(int ms = WAIT_MS) const;
    int connections() const;
    // Downloads: the client's answer headers, (code << 16) | count each.
    std::vector<uint32_t> answers() const;
    // Uploads: the chunks' headers and their data joined.
    std::vector<Chunk> chunks() const;
    std::string received() const;

private:
    void run();
    void serve(int c);
    void sendFile(int c);
    void receiveFile(int c);
    // Exactly n bytes from the client, within the bound; false when they did
    // not come (closed, stopped, or the bound passed).
    bool readExact(int c, void *to, size_t n);
    bool sendHeader(int c, uint32_t code, uint32_t count);
    bool sendChunk(int c, uint32_t code, char const *data, size_t n);
    bool readAnswer(int c, uint32_t &answer);

    Script script_;
    uint32_t address_ = 0;
    uint16_t port_ = 0;
    bool ok_ = false;
    int listen_ = -1;
    int stop_[2] = {-1, -1};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool done_ = false;
    int connections_ = 0;
    std::vector<uint32_t> answers_;
    std::vector<Chunk> chunks_;
    std::string received_;

    std::thread thread_;  // last: starts when everything above is made
};

}  // namespace peer
