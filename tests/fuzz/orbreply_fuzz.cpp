// Replies as a server connection receives them. The first byte picks the
// transport and the request whose results the reply carries; the rest is
// what the server sent.
//
// Over TCP the bytes are a record-marked stream read through the record
// layer the connection uses, from memory instead of a socket: reply
// records until one answers the call (an information reply or another
// id is skipped, as the connection does), the accepted body's verifier,
// deltas and counted results, then the message-list record. Over UDP
// they are one datagram: the message-list offset word, the reply, its
// results, and the list at that offset.
//
// The results are decoded by a real request (an image request, or a call
// with a number and a sequence of handles among its results), so whatever
// a reply carries meets the readers that take it apart in a program.
#include "base/exchandler.h"
#include "orb/adminreq.h"
#include "orb/clientauth.h"
#include "orb/request.h"
#include "orb/serverconn.h"
#include "orb/stream.h"
#include "orb/typestream.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/fuzz/orbdecode.h"
#include "tests/support/handler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fault(char const *what) {
    std::fprintf(stderr, "orbreply: %s\n", what);
    std::abort();
}

// A connection with no transport: it holds the credentials that a
// verifier replaces and applies the deltas of a reply, as any connection
// does; nothing is ever exchanged on it.
class MemoryConnection : public ServerConnection {
public:
    MemoryConnection() : ServerConnection(nullptr) {}
    int exchange(PendingRequest *) override { return SEND_FAILED; }
};

// The server's side of the stream: the fuzz bytes, handed out as a socket
// would, in the pieces the record layer asks for; their end is the server
// closing the connection.
struct Feed {
    uint8_t const *data;
    size_t size;
    size_t at;
};

int readFeed(void *owner, void *to, int wanted) {
    Feed *feed = static_cast<Feed *>(owner);
    if (wanted <= 0)
        return 0;
    size_t n = feed->size - feed->at;
    if (n == 0)
        return -1;
    if (n > static_cast<size_t>(wanted))
        n = static_cast<size_t>(wanted);
    std::memcpy(to, feed->data + feed->at, n);
    feed->at += n;
    return static_cast<int>(n);
}

int refuseWrite(void *, void *, int) { return -1; }

int streamFailed(ORB_streamBase const &stream) {
    return (stream.state() & (ORB_streamBase::CODING_FAILED | ORB_streamBase::TRANSPORT_FAILED)) != 0;
}

uint32_t const REPLY_ID = 7;

void overStream(uint8_t const *data, size_t size, fuzz::ResultsCall &caller) {
    MemoryConnection connection;
    Feed feed{data, size, 0};
    ORB_RecordStream stream(&feed, readFeed, refuseWrite);
    stream.startDecoding();
    ReplyHeader header;
    int answered = 0;
    // A peer can send any number of replies to other calls; the input's
    // length bounds them.
    for (;;) {
        stream.clearState();
        if (!stream.skipRecord())
            return;
        stream >> header;
        if (streamFailed(stream))
            return;
        if (header.replyId() != REPLY_ID)
            continue;
        if (header.kind() == ReplyHeader::INFO) {
            connection.showInfo(header);
            continue;
        }
        answered = 1;
        break;
    }
    if (!answered)
        return;
    std::vector<char> results;
    int haveResults = 0;
    if (!header.accepted()) {
        header.reportRejection();
    } else if (AcceptedReply *body = header.acceptedBody()) {
        if (connection.credentials().acceptVerifier(body->verifier) == ClientAuth::VERIFIER_ACCEPTED) {
            connection.applyDeltas(body->deltas);
            haveResults = ORB_keepCounted(stream, results, ORB_MAX_COUNTED);
        }
    }
    ExceptionHandler list;
    stream.clearState();
    if (stream.skipRecord())
        stream >> list;
    if (haveResults) {
        FixedMemStream in(results.data(), static_cast<unsigned int>(results.size()), FixedMemStream::DECODE);
        caller.decode(in);
    }
    ExceptionHandler::instance()->append(list);
}

void asDatagram(uint8_t const *data, size_t size, fuzz::ResultsCall &caller) {
    int const DATAGRAM = 4096;
    int const OFFSET_WORD = 4;
    if (size > static_cast<size_t>(DATAGRAM))
        size = DATAGRAM;
    if (size < static_cast<size_t>(OFFSET_WORD))
        return;
    // A copy of exactly the datagram's size, so that a read past its end
    // shows as one.
    std::vector<char> in(data, data + size);
    unsigned int room = static_cast<unsigned int>(size) - OFFSET_WORD;
    MemoryConnection connection;
    ReplyHeader header;
    {
        FixedMemStream reply(in.data() + OFFSET_WORD, room, FixedMemStream::DECODE);
        reply >> header;
        if (streamFailed(reply) || header.kind() == ReplyHeader::INFO) {
            if (!streamFailed(reply))
                connection.showInfo(header);
            return;
        }
    }
    if (!header.accepted()) {
        header.reportRejection();
    } else if (AcceptedReply *body = header.acceptedBody()) {
        if (connection.credentials().acceptVerifier(body->verifier) == ClientAuth::VERIFIER_ACCEPTED) {
            FixedMemStream reply(in.data() + OFFSET_WORD, room, FixedMemStream::DECODE);
            ReplyHeader again;
            reply >> again;
            if (streamFailed(reply) || again.replyId() != header.replyId() || again.kind() != header.kind())
                fault("a datagram's reply header read differently the second time");
            connection.applyDeltas(body->deltas);
            caller.decode(reply);
        }
    }
    uint32_t offset = 0;
    FixedMemStream word(in.data(), OFFSET_WORD, FixedMemStream::DECODE);
    word >> offset;
    if (word.good() && offset <= room) {
        ExceptionHandler list;
        FixedMemStream listStream(in.data() + OFFSET_WORD + offset, room - offset, FixedMemStream::DECODE);
        listStream >> list;
        ExceptionHandler::instance()->append(list);
    }
}

}  // namespace

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    if (size == 0)
        return 0;
    HandlerGuard guard;
    int const mode = data[0];
    fuzz::ResultsCall caller(mode & 2);
    if (mode & 1)
        asDatagram(data + 1, size - 1, caller);
    else
        overStream(data + 1, size - 1, caller);
    return 0;
}
