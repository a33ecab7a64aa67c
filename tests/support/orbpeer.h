#pragma once

// The ORB responder: a server on a loopback address that reads the client's
// request records, keeps each one as a plain OrbRequest, and answers as the
// test's script says, over TCP and UDP on one port number. It is written on
// the host's sockets with the tests' own XDR (tests/support/xdrbytes.h),
// apart from orb/, so that a fault in the client's marshalling shows up as a
// difference rather than cancelling itself out.
//
// Wire layout it assumes (every item XDR: big-endian words, texts and counted
// bytes padded to four):
//
//   request record   int 101, u_int request id, credentials, verifier,
//                    int delta count and per delta an identity and an int
//                    kind, then int request kind and its body:
//                      1 method call:   identity, u_int method id, text class
//                                       name, counted bytes (the arguments as
//                                       one record with record marks)
//                      2 file request:  identity, int method (1 upload,
//                                       2 download), counted bytes (a record
//                                       holding the transfer mode)
//                      3 name service:  counted bytes (the arguments' record)
//   credentials,     int flavour, counted bytes of at most 400; the client's
//   verifier         own flavour 0x204F5242 carries u_int stamp, int process
//                    id, int 0, text host, text user
//   identity         u_int serial, u_int host, int time, text class name,
//                    u_int implementation, int extra
//   reply header     u_int reply id, int kind, then by kind
//                      0 accepted:  int status (1 executed), verifier, delta
//                                   count and deltas, counted bytes holding
//                                   the results as one record with marks
//                      1 rejected:  int reason, and int detail when reason 1
//                      2 info:      text
//   message list     int count, then per message int severity, int number,
//                    text
//
// Over TCP the request is one record-marked record; the reply is one record,
// followed by a record with the message list after an accepted reply and
// after a rejection that the client reports (its last), not after one that
// it answers by sending again. Over UDP the request is the whole datagram
// and each reply one datagram: u_int message-list offset, the reply header
// and its body from byte 4, the message list from byte 4 + offset.
//
// The responder runs in its own thread from construction; the destructor
// stops and joins it and closes every socket. Every wait of the test side
// is bounded (WAIT_MS).

#include "tests/support/loopback_peer.h"
#include "tests/support/xdrbytes.h"

#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace peer {

constexpr int32_t RECORD_TAG = 101;
constexpr int32_t CLIENT_FLAVOUR = 0x204F5242;
constexpr int32_t SHORT_FLAVOUR = 2;  // the server's short-hand for the credentials
constexpr size_t AUTH_LIMIT = 400;

enum RequestKind : int32_t { METHOD_CALL = 1, FILE_REQUEST = 2, NAME_SERVICE = 3 };

// An object identity in its wire form; the default is the nil identity.
struct WireObid {
    uint32_t serial = 0;
    uint32_t host = 0;
    uint32_t time = 0;
    std::string className;
    uint32_t implementation = 0;
    uint32_t extra = 0;

    Bytes bytes() const;
    static WireObid read(XdrReader &in);
    bool operator==(WireObid const &o) const;

    // The text form: class name, ":", then "U" (20 bytes follow) and 28
    // characters of the alphabet A-Z a-z 0-9 _ . (six bits each, three bytes
    // to four characters) coding the host, time, serial, implementation and
    // extra words, each big-endian. fromText answers false on anything else.
    std::string text() const;
    static bool fromText(std::string const &text, WireObid &out);
};

struct WireAuth {
    int32_t flavour = 0;
    Bytes body;

    Bytes bytes() const { return xdrInt(flavour) + xdrCounted(body); }
    static WireAuth read(XdrReader &in) {
        WireAuth a;
        a.flavour = in.integer();
        a.body = in.counted(AUTH_LIMIT);
        return a;
    }
};

struct WireDelta {
    WireObid object;
    int32_t kind = 0;
};

struct WireMessage {
    int32_t severity = 0;
    int32_t number = 0;
    std::string text;
};

// The body of the client's own credentials flavour.
struct ClientCredentials {
    uint32_t stamp = 0;
    uint32_t pid = 0;
    uint32_t third = 0;
    std::string host;
    std::string user;
};
// False when the flavour is another or the body is not exactly this record.
bool decodeCredentials(WireAuth const &auth, ClientCredentials &out);

// One received request record, decoded field by field as far as it goes.
struct OrbRequest {
    bool udp = false;
    Bytes raw;              // the record's content (TCP: its fragments joined) or the datagram
    bool decoded = false;   // every field read and no byte left over
    int32_t tag = 0;
    uint32_t id = 0;
    WireAuth credentials;
    WireAuth verifier;
    std::vector<WireDelta> deltas;
    int32_t kind = 0;
    WireObid target;        // kinds 1 and 2
    uint32_t method = 0;    // kinds 1 and 2
    std::string className;  // kind 1
    Bytes arguments;        // the counted bytes as sent: a record with its marks

    // The arguments' record content; empty when its marks do not hold.
    Bytes argumentData() const;
};
// Decodes a request record's content; answers out.decoded.
bool decodeRequest(Bytes const &content, OrbRequest &out);

// What the responder does with one received request record. Each record,
// a resend included, takes the next action of the script, over either
// transport; with the script used up a record is accepted. An accepted
// reply without results of its own takes them from the handler of its class
// and method (or of its kind), else sends an empty results record.
struct Action {
    enum Reply { ACCEPT, REJECT };
    enum Fault {
        NO_FAULT,
        CLOSE,               // TCP: close the connection without a word (UDP: as DROP)
        CLOSE_AFTER_HEADER,  // TCP: the header (no results) as a non-last fragment, then close
        CLOSE_MID_REPLY,     // TCP: the mark of the whole reply, half its bytes, then close
        BAD_HEADER,          // a reply of kind 7 with the right id, nothing after it
        RAW,                 // send raw as it stands (TCP: no marks added), nothing else
        DROP,                // no answer (the connection stays)
        DUPLICATE,           // the reply (and its message list) twice
        SHORT_DATAGRAM,      // UDP: a 3-byte datagram before the reply
        BAD_OFFSET,          // UDP: the reply with a message-list offset past its end
    };

    // Traffic that never ends, sent every repeatMs (1 when 0) until
    // ENDLESS_LIMIT items have gone or the responder stops.
    enum Endless {
        NOT_ENDLESS,
        ENDLESS_INFO,       // information replies with the request's id, never the reply
        ENDLESS_STALE,      // accepted replies for id - 1, never the reply
        ENDLESS_FRAGMENTS,  // TCP: the reply as a fragment that is not the last, then more such fragments
    };
    static constexpr int ENDLESS_LIMIT = 100000;

    Reply reply = ACCEPT;
    Fault fault = NO_FAULT;
    Endless endless = NOT_ENDLESS;
    int stallMs = 0;  // > 0: the answer goes out that much later; < 0: never (until the responder stops)
    int repeatMs = 0;     // > 0: the answer goes out again every that many ms until the responder stops
    bool foreign = false; // UDP: the answer comes from another socket (another port) of this host

    int32_t status = 1;
    WireAuth verifier;
    std::vector<WireDelta> deltas;
    std::optional<Bytes> results;  // the results record's content; unset: a handler's, or empty
    int32_t reason = 1;
    int32_t detail = 1;

    std::vector<std::string> info;      // information replies sent first, with the request's id
    bool staleFirst = false;            // first an accepted reply for id - 1 (no message list)
    bool messageList = true;            // over TCP: the message-list record after the reply
    std::vector<WireMessage> messages;  // that list (over UDP always in the datagram)
    std::optional<int32_t> deltaCount;  // the change list's count word as sent, whatever deltas holds
    std::optional<int32_t> listCount;   // the message list's count word as sent, whatever messages holds
    Bytes raw;

    static Action accept() { return Action(); }
    static Action accept(Bytes resultData) {
        Action a;
        a.results = std::move(resultData);
        return a;
    }
    // reported: the client's last rejection, after which it reads a message list.
    static Action reject(int32_t reason = 1, int32_t detail = 1, bool reported = false) {
        Action a;
        a.reply = REJECT;
        a.reason = reason;
        a.detail = detail;
        a.messageList = reported;
        return a;
    }
    static Action withFault(Fault fault, Bytes raw = Bytes()) {
        Action a;
        a.fault = fault;
        a.raw = std::move(raw);
        return a;
    }
    static Action stalled(int ms) {
        Action a;
        a.stallMs = ms;
        return a;
    }
};

// The results of getAddrFor and of a file request hold one of these: int
// family 2, counted 16 bytes: family (machine order), port and IPv4 address
// (network order), eight zeros. Address and port in host order here.
Bytes addrDescriptor(uint32_t address, uint16_t port);
// A packed image: counted bytes of one record per class section, each the
// class name and its fields, base class first.
Bytes packedImage(std::vector<std::pair<std::string, Bytes>> const &sections);
// A message list in its wire form.
Bytes messageList(std::vector<WireMessage> const &messages);

class OrbPeer {
public:
    // The results record's content for one request; runs in the responder's thread.
    using Handler = std::function<Bytes(OrbRequest const &)>;

    // ip: a loopback address ("127.0.0.2" for a second host). TCP and UDP
    // listen on one kernel-chosen port; ok() tells whether both are bound.
    explicit OrbPeer(char const *ip = "127.0.0.1");
    OrbPeer(OrbPeer const &) = delete;
    OrbPeer &operator=(OrbPeer const &) = delete;
    ~OrbPeer();

    bool ok() const { return ok_; }
    uint16_t port() const { return port_; }
    std::string const &ip() const { return ip_; }
    uint32_t address() const { return address_; }  // host order
    Bytes addrDescriptor() const { return peer::addrDescriptor(address_, port_); }

    // Appends actions to the script.
    void script(std::vector<Action> actions);
    // Results of method calls of this class and method index once the
    // script is used up (a broker's getAddrFor, image requests, ...).
    void onMethod(std::string const &className, uint32_t method, Handler handler);
    // Results of requests of a kind (file, name service) that no method
    // handler took.
    void onKind(int32_t kind, Handler handler);
    // Calls of this class and method are one-way: recorded, never
    // answered, and they take no action of the script.
    void oneWay(std::string const &className, uint32_t method);
    // A handler answering getAddrFor: result, then server's address.
    static Handler answerAddress(OrbPeer const &server, int32_t result = 0);
    // From now on, over TCP, a reply and its message list go out as two
    // writes, as servers commonly send them. Nagle's algorithm is on here
    // (never turned off), so the second waits for the client's
    // acknowledgement of the first.
    void writeApart(bool apart);

    std::vector<OrbRequest> requests() const;
    // Waits, bounded, until n requests have come; false when they did not.
    bool waitForRequests(size_t n, int ms = WAIT_MS) const;
    int connectionsAccepted() const;

private:
    struct Connection;
    struct Deferred;

    void run();
    // Records the request and answers it (or holds the answer back); false
    // when the action closes the connection now.
    bool handle(OrbRequest request, int connection, ::sockaddr_in const *from);
    void send(Deferred const &d);
    bool readConnection(Connection &c);

    std::string ip_;
    uint32_t address_ = 0;
    uint16_t port_ = 0;
    bool ok_ = false;
    int listen_ = -1;
    int udp_ = -1;
    int stop_[2] = {-1, -1};

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Action> script_;
    size_t next_ = 0;
    std::map<std::pair<std::string, uint32_t>, Handler> methods_;
    std::map<int32_t, Handler> kinds_;
    std::set<std::pair<std::string, uint32_t>> oneWay_;
    std::vector<OrbRequest> requests_;
    int accepted_ = 0;
    bool apart_ = false;

    // The responder thread's own state.
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Deferred> deferred_;
    int nextConnection_ = 1;

    std::thread thread_;  // last: starts when everything above is made
};

}  // namespace peer
