#pragma once

#include "ipc/clocktime.h"

#include <cstdio>

class SOCK_Stream;

// Moves one file over the data connection of a remote file transfer, one
// chunk at a time. Every chunk starts with a 4-byte header in network order,
// (code * 65536) + count: the count of data bytes that follow (0 .. 65535),
// and the code 0 (more follows), 1 (the last chunk) or 3 (the sender failed).
// After each chunk the receiver answers with a header of count 0 whose code
// is its own state, and the transfer goes on while that answer says 0.
//
// Neither the file nor the socket is owned. Every wait on the socket is
// bounded by the time-out: a peer that stalls in the middle of a header or
// of a chunk's data fails the filter (state 2) with "Connection timed out"
// and ERROR 120013, instead of holding the client for ever.
class RFFilter {
public:
    // The state, and the codes a header carries.
    enum : int {
        GO_ON = 0,        // the transfer goes on
        LAST = 1,         // the last chunk went or came, or the peer is done
        FAILED = 2,       // a local failure (file, memory, socket); sent as 3
        PEER_FAILED = 3,  // the peer sent a code other than 0 and 1
    };
    // The most data bytes this side puts in one chunk, and the most a
    // header can announce.
    static const int CHUNK_SIZE = 512;
    static const int MAX_COUNT = 65535;

    // Mode 0 and mode 1 both give a TransparentFilter: this system never
    // converts line ends in a transfer. Any other mode: null, no message.
    // The caller destroys the filter; file and socket must outlive it.
    static RFFilter *create(int mode, FILE *file, SOCK_Stream *socket);

    RFFilter(RFFilter const &) = delete;
    RFFilter &operator=(RFFilter const &) = delete;
    virtual ~RFFilter();

    // One chunk from the file to the socket (an upload); the state after it.
    // A failure reading the file is told to the peer as code 3.
    virtual int send() = 0;
    // One header and its data from the socket into the file (a download);
    // the state after it.
    virtual int receive() = 0;

    // Sends a header with the state as code (2 goes as 3) and the count; the
    // state after it: 2 with the system error and ERROR 120013 when the
    // header did not go. A count outside 0 .. 65535 would spill into the
    // code: it raises ERROR 120035 and goes as code 3, count 0.
    int sendHeader(int count);
    // Receives a header: code 0 or 1 become the state, with the count from
    // the low half; any other code raises ERROR 120035 and gives state 3 and
    // count 0; a header cut short or not complete within the time-out gives
    // the system error, ERROR 120013, state 2 and count 0.
    int receiveHeader(int &count);

    int state() const { return state_; }

    // The longest that one header, or one piece of a chunk's data (512
    // bytes at a time for the transparent filter, the whole chunk for the
    // converting one), may take from its first byte to its last. The
    // transfer sets the implementation's time-out. A limit not above zero
    // means the default of 60 seconds, as an implementation reads a
    // time-out of 0, so that no setting makes the filter wait for ever or
    // not at all.
    void setTimeout(Clock_Time const &limit);
    Clock_Time const &timeout() const { return timeout_; }

protected:
    RFFilter(FILE *file, SOCK_Stream *socket);

    // The header (the state as code) and count bytes of data (at most 512)
    // in one send; the state after it, 2 with the system error and ERROR
    // 120013 when it did not all go. A header sent apart from its data
    // would wait at every chunk of a stop-and-wait upload for the peer's
    // delayed acknowledgement of the header.
    int sendChunk(char const *data, int count);
    // The 4 header bytes for the state and count, in network order.
    void encodeHeader(int count, char *bytes) const;
    // Exactly count bytes to or from the socket within the time-out: 0, or
    // -1 with the reason as the last Sockets error (WSAETIMEDOUT when the
    // time ran out, WSAECONNRESET when the peer closed) and no message.
    int sendBytes(void const *bytes, int count);
    int receiveBytes(void *bytes, int count);
    // The system error of a failed socket exchange, then ERROR 120013;
    // the state becomes 2.
    void socketFailed();
    // The file's error as the system error (errno, not a stale socket or
    // Win32 code left behind by an earlier call).
    static void addFileError();
    // A write to the file that stored less than asked: the file's error,
    // or ERROR 120023 when its error flag is clear; the state becomes 2.
    void fileWriteFailed();

    FILE *file_;           // not owned
    SOCK_Stream *socket_;  // not owned
    int state_;
    Clock_Time timeout_;
};

// Moves the bytes unchanged, in chunks of at most 512 bytes.
class TransparentFilter : public RFFilter {
public:
    TransparentFilter(FILE *file, SOCK_Stream *socket) : RFFilter(file, socket) {}

    int send() override;
    int receive() override;
};

// Converts line ends between LF alone in the local file and the network
// virtual terminal's convention on the wire: an end of line travels as
// CR LF, a lone CR as CR NUL. A converted pair never straddles two chunks;
// a CR that ends a received chunk is decided by the first byte of the next
// one, and one still pending when the transfer ends is dropped.
class UnixRFFilter : public RFFilter {
public:
    UnixRFFilter(FILE *file, SOCK_Stream *socket);
    ~UnixRFFilter() override;

    int send() override;
    int receive() override;

private:
    // The buffer grown to n bytes: 0, or -1 with FATAL 10000 and ERROR
    // 120023; on failure the old buffer is freed too (capacity 0).
    int reserve(unsigned int n);
    // One local byte into the buffer at fill, converted.
    void put(int byte, unsigned int &fill);

    char *buffer_;           // owned: malloc, grown with realloc
    unsigned int capacity_;
    int carry_;              // a byte read that did not fit the last chunk, or -1
    int pendingCR_;          // 1: the last byte received was a CR still undecided
};
