/*
 * Plays the server side of the ORB protocol for tests, answering real sockets from a script. One
 * thread runs the poll loop: it frames TCP bytes into records, or takes a datagram whole, decodes
 * the request, picks the next scripted action and turns it into chunks that are sent at once or
 * held back until their time. The test side shares the script, the handlers and the request log
 * with that thread under mutex_. The connections and held-back answers belong to the thread alone,
 * and the destructor touches the connections after joining it. The encoders and decoders above the
 * class are plain functions without shared state.
 */
#include "tests/support/orbpeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace peer {

namespace {

using Clock = std::chrono::steady_clock;

// A request record larger than this is not a request: the connection is
// dropped rather than the responder growing without bound.
constexpr size_t RECORD_LIMIT = 1 << 20;

Bytes headerOf(uint32_t id, int32_t kind) { return words({id, static_cast<uint32_t>(kind)}); }

// A given count replaces just the count word: one delta with a count of 5 goes out as the word 5
// followed by that single delta.
Bytes deltaBytes(std::vector<WireDelta> const &deltas, std::optional<int32_t> count) {
    Bytes b = xdrInt(count ? *count : static_cast<int32_t>(deltas.size()));
    for (auto const &d : deltas)
        b = b + d.object.bytes() + xdrInt(d.kind);
    return b;
}

// The reply header and body; withResults false stops before the results.
Bytes replyBytes(uint32_t id, Action const &a, Bytes const &results, bool withResults = true) {
    // A rejection ends here, with no verifier, deltas or results, so withResults makes no
    // difference to it.
    if (a.reply == Action::REJECT) {
        Bytes b = headerOf(id, 1) + xdrInt(a.reason);
        return a.reason == 1 ? b + xdrInt(a.detail) : b;
    }
    // The results are wrapped twice: first as a record with its marks, then as counted bytes
    // around that record.
    Bytes b = headerOf(id, 0) + xdrInt(a.status) + a.verifier.bytes() + deltaBytes(a.deltas, a.deltaCount);
    return withResults ? b + xdrCounted(xdrRecord(results)) : b;
}

// A well-formed accepted reply that differs from a real one by its id. The subtraction is
// unsigned, so id 0 gives 0xffffffff.
Bytes staleBytes(uint32_t id) { return headerOf(id - 1, 0) + xdrInt(1) + WireAuth().bytes() + xdrInt(0) + xdrCounted(xdrRecord({})); }

// The offset is counted from the byte after the offset word: with a 24-byte reply, offset 24 puts
// the list at byte 28.
Bytes datagram(Bytes const &reply, Bytes const &list, uint32_t offset) { return words({offset}) + reply + list; }

void sendAll(int fd, Bytes const &b) { writeAll(fd, b.data(), b.size()); }

}  // namespace

// The field order here must stay the same as in read(). The text form uses another order, host and
// time first.
Bytes WireObid::bytes() const {
    return words({serial, host, time}) + xdrText(className) + words({implementation, extra});
}

// A short input is not reported here; the caller has to ask the reader with ok() afterwards.
WireObid WireObid::read(XdrReader &in) {
    WireObid o;
    o.serial = in.word();
    o.host = in.word();
    o.time = in.word();
    o.className = in.text();
    o.implementation = in.word();
    o.extra = in.word();
    return o;
}

bool WireObid::operator==(WireObid const &o) const {
    return serial == o.serial && host == o.host && time == o.time && className == o.className &&
           implementation == o.implementation && extra == o.extra;
}

namespace {

// A character's index is its six-bit value: A is 0, a is 26, 0 is 52, _ is 62 and . is 63.
char const ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";

// strchr also finds the terminating zero, which would give 64, so a zero character is ruled out
// separately.
int valueOf(char c) {
    char const *p = std::strchr(ALPHABET, c);
    return c != 0 && p ? int(p - ALPHABET) : -1;
}

}  // namespace

std::string WireObid::text() const {
    Bytes b = words({host, time, serial, implementation, extra});
    // The padding byte makes the last group whole; as it is zero, the text ends in A whatever the
    // identity.
    b.push_back(0);  // 21 bytes: seven whole groups
    std::string t = className + ":U";
    for (size_t i = 0; i < b.size(); i += 3) {
        // Three bytes become four six-bit indexes. For 7F 00 00 these are 31, 48, 0 and 0, which
        // gives fwAA.
        t += ALPHABET[b[i] >> 2];
        t += ALPHABET[((b[i] & 3) << 4) | (b[i + 1] >> 4)];
        t += ALPHABET[((b[i + 1] & 15) << 2) | (b[i + 2] >> 6)];
        t += ALPHABET[b[i + 2] & 63];
    }
    return t;
}

// out is written after all 28 characters have been decoded, so a false answer leaves it as it was.
bool WireObid::fromText(std::string const &text, WireObid &out) {
    size_t colon = text.find(':');
    // The missing colon is tested first because npos + 30 would wrap round; the length test then
    // makes the look at colon + 1 and the loop below stay inside the text.
    if (colon == std::string::npos || text.size() < colon + 30 || text[colon + 1] != 'U')
        return false;
    Bytes b;
    for (size_t i = colon + 2; i < colon + 30; i += 4) {
        int x[4];
        for (int k = 0; k < 4; ++k)
            if ((x[k] = valueOf(text[i + size_t(k)])) < 0)
                return false;
        // The casts cut each value to its low eight bits. For fwAA, 31 << 2 with 48 >> 4 gives 7F,
        // and 48 << 4 is 0x300, of which 00 is kept.
        b.push_back(static_cast<unsigned char>((x[0] << 2) | (x[1] >> 4)));
        b.push_back(static_cast<unsigned char>((x[1] << 4) | (x[2] >> 2)));
        b.push_back(static_cast<unsigned char>((x[2] << 6) | x[3]));
    }
    XdrReader in(b);
    out.className = text.substr(0, colon);
    out.host = in.word();
    out.time = in.word();
    out.serial = in.word();
    out.implementation = in.word();
    out.extra = in.word();
    return true;
}

// Another flavour leaves out alone, but a body that fails later may have filled some of its fields
// already.
bool decodeCredentials(WireAuth const &auth, ClientCredentials &out) {
    if (auth.flavour != CLIENT_FLAVOUR)
        return false;
    XdrReader in(auth.body);
    out.stamp = in.word();
    out.pid = in.word();
    out.third = in.word();
    out.host = in.text();
    out.user = in.text();
    return in.atEnd();
}

// Peels off two layers: the count around the bytes, then the record marks. A record that is truly
// empty and one that cannot be read both answer empty bytes.
Bytes OrbRequest::argumentData() const {
    XdrReader in(arguments);
    Bytes record = in.counted();
    Bytes content;
    if (!in.ok() || !xdrRecordContent(record, content))
        return Bytes();
    return content;
}

// Expects a fresh OrbRequest, since deltas are appended. The raw bytes are stored first, so a
// request that fails to decode can still be looked at whole, along with the fields read before the
// failure.
bool decodeRequest(Bytes const &content, OrbRequest &out) {
    XdrReader in(content);
    out.raw = content;
    out.tag = in.integer();
    out.id = in.word();
    out.credentials = WireAuth::read(in);
    out.verifier = WireAuth::read(in);
    // The smallest delta is five identity words, the length word of an empty class name and the
    // kind: 7 * 4 = 28 bytes. With 60 bytes left at most 2 are accepted.
    int32_t count = in.integer();
    // Each delta takes at least 28 bytes: a count beyond what is left is
    // refused before anything is reserved.
    if (count < 0 || size_t(count) > in.left() / 28)
        return out.decoded = false;
    // Stops at the first failed read, so deltas holds complete entries and nothing half read.
    for (int32_t i = 0; i < count && in.ok(); ++i) {
        WireDelta d;
        d.object = WireObid::read(in);
        d.kind = in.integer();
        if (in.ok())
            out.deltas.push_back(d);
    }
    out.kind = in.integer();
    // Marks where the counted bytes begin, before their count word. counted() is called below just
    // to step over them, so that arguments can be copied exactly as sent, count and padding
    // included.
    size_t argumentsAt = 0;
    switch (out.kind) {
    case METHOD_CALL:
        out.target = WireObid::read(in);
        out.method = in.word();
        out.className = in.text();
        argumentsAt = in.position();
        in.counted();
        break;
    case FILE_REQUEST:
        out.target = WireObid::read(in);
        out.method = in.word();
        argumentsAt = in.position();
        in.counted();
        break;
    case NAME_SERVICE:
        argumentsAt = in.position();
        in.counted();
        break;
    // The body of an unknown kind has no known layout, so its arguments stay empty.
    default:
        return out.decoded = false;
    }
    if (in.ok())
        out.arguments.assign(content.begin() + static_cast<std::ptrdiff_t>(argumentsAt),
                             content.begin() + static_cast<std::ptrdiff_t>(in.position()));
    // The tag is judged last, so that a record with a wrong tag still shows all its other fields.
    return out.decoded = in.atEnd() && out.tag == RECORD_TAG;
}

Bytes addrDescriptor(uint32_t address, uint16_t port) {
    // Starting from zeros supplies the last eight bytes, which nothing below writes.
    Bytes raw(16, 0);
    uint16_t family = AF_INET;
    std::memcpy(raw.data(), &family, 2);  // machine order, as the serving host writes it
    // High byte first whatever the machine: port 8080 is 0x1F90 and becomes 1F 90.
    raw[2] = static_cast<unsigned char>(port >> 8);
    raw[3] = static_cast<unsigned char>(port);
    Bytes a = words({address});
    std::copy(a.begin(), a.end(), raw.begin() + 4);
    return xdrInt(2) + xdrCounted(raw);
}

// Sections go out in the order given, so the caller has to put the base class first. The count
// covers all the records together.
Bytes packedImage(std::vector<std::pair<std::string, Bytes>> const &sections) {
    Bytes records;
    for (auto const &s : sections)
        records = records + xdrRecord(xdrText(s.first) + s.second);
    return xdrCounted(records);
}

// The count is the first four bytes, also for an empty list; handle() relies on this when it
// replaces the count.
Bytes messageList(std::vector<WireMessage> const &messages) {
    Bytes b = xdrInt(static_cast<int32_t>(messages.size()));
    for (auto const &m : messages)
        b = b + xdrInt(m.severity) + xdrInt(m.number) + xdrText(m.text);
    return b;
}

// One accepted stream: the bytes not yet framed and the record being joined.
struct OrbPeer::Connection {
    // Ids start at 1 and are not reused, unlike descriptors, so a held-back answer cannot reach a
    // later client that was given the same descriptor number.
    int id;
    int fd;
    Bytes input;
    Bytes record;
};

// An answer held back by a stall: sent at its time (never when it has none).
struct OrbPeer::Deferred {
    bool forever;
    Clock::time_point at;
    int connection;  // 0: a datagram
    ::sockaddr_in to;
    // Each chunk is one datagram over UDP, or one writeAll over TCP.
    std::vector<Bytes> chunks;
    bool closeAfter;
    int repeatMs;
    bool foreign;
    int repeatLeft = -1;  // sends left of an endless answer; -1 without a limit
};

// On any failure ok_ stays false and no thread is started; the destructor copes with whatever was
// opened until then.
OrbPeer::OrbPeer(char const *ip) : ip_(ip) {
    ::in_addr a;
    if (::inet_pton(AF_INET, ip, &a) != 1)
        return;
    address_ = ntohl(a.s_addr);
    // The pipe lets the destructor wake a poll that may be waiting without a time limit.
    if (::pipe(stop_) != 0) {
        stop_[0] = stop_[1] = -1;
        return;
    }
    // The kernel picks the TCP port; the datagram socket takes the same
    // number, so one port serves a broker of either protocol. A number taken
    // for UDP by someone else is given back and another tried.
    for (int attempt = 0; attempt < 32 && !ok_; ++attempt) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        udp_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::sockaddr_in s;
        // The zeroed port is what asks the kernel to choose one.
        std::memset(&s, 0, sizeof s);
        s.sin_family = AF_INET;
        s.sin_addr = a;
        if (listen_ >= 0 && udp_ >= 0 && ::bind(listen_, reinterpret_cast<::sockaddr *>(&s), sizeof s) == 0 &&
            ::listen(listen_, 8) == 0) {
            port_ = portOf(listen_);
            s.sin_port = htons(port_);
            ok_ = ::bind(udp_, reinterpret_cast<::sockaddr *>(&s), sizeof s) == 0;
        }
        if (!ok_) {
            if (listen_ >= 0)
                ::close(listen_);
            if (udp_ >= 0)
                ::close(udp_);
            // Forgetting the closed descriptors keeps the destructor from closing them again after
            // the last failed attempt.
            listen_ = udp_ = -1;
            port_ = 0;
        }
    }
    // The thread reads the sockets without a lock, so it may start only when they are final.
    if (ok_)
        thread_ = std::thread([this] { run(); });
}

// The order matters: wake the thread, join it, then close. Closing earlier would take descriptors
// away from a poll still using them.
OrbPeer::~OrbPeer() {
    if (stop_[1] >= 0) {
        char x = 1;
        if (::write(stop_[1], &x, 1) < 0) {
        }
    }
    if (thread_.joinable())
        thread_.join();
    for (auto &c : connections_)
        ::close(c->fd);
    if (listen_ >= 0)
        ::close(listen_);
    if (udp_ >= 0)
        ::close(udp_);
    if (stop_[0] >= 0)
        ::close(stop_[0]);
    if (stop_[1] >= 0)
        ::close(stop_[1]);
}

// Used actions stay in script_ and next_ moves past them, so actions added after the script ran
// out are taken from the next request on.
void OrbPeer::script(std::vector<Action> actions) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.insert(script_.end(), actions.begin(), actions.end());
}

// A second handler for the same class and method replaces the first.
void OrbPeer::onMethod(std::string const &className, uint32_t method, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    methods_[{className, method}] = std::move(handler);
}

void OrbPeer::oneWay(std::string const &className, uint32_t method) {
    std::lock_guard<std::mutex> lock(mutex_);
    oneWay_.insert({className, method});
}

void OrbPeer::onKind(int32_t kind, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    kinds_[kind] = std::move(handler);
}

void OrbPeer::writeApart(bool apart) {
    std::lock_guard<std::mutex> lock(mutex_);
    apart_ = apart;
}

// The answer is built now and captured by value, so server must already have its port but need not
// outlive the handler.
OrbPeer::Handler OrbPeer::answerAddress(OrbPeer const &server, int32_t result) {
    Bytes answer = xdrInt(result) + server.addrDescriptor();
    return [answer](OrbRequest const &) { return answer; };
}

std::vector<OrbRequest> OrbPeer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Counts all requests since construction, including one-way calls and those that did not decode.
// Returns at once if enough have already come.
bool OrbPeer::waitForRequests(size_t n, int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return requests_.size() >= n; });
}

// Counts TCP connections ever accepted, including those closed since.
int OrbPeer::connectionsAccepted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

void OrbPeer::run() {
    // Larger than the biggest UDP payload over IPv4, so no datagram is cut short.
    Bytes datagramBuffer(65536);
    for (;;) {
        // The places are fixed: stop pipe, listener, datagram socket, then connection i at place i
        // + 3.
        std::vector<::pollfd> fds = {{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}, {udp_, POLLIN, 0}};
        for (auto &c : connections_)
            fds.push_back({c->fd, POLLIN, 0});
        // Without a timed answer the poll waits until something arrives.
        int timeout = -1;
        for (auto const &d : deferred_) {
            if (d.forever)
                continue;
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d.at - Clock::now()).count();
            // The cast drops the fraction, so one is added: 2.7 ms left becomes 2, then 3. Without
            // it the poll would wake too early and spin until the time came.
            int wait = ms < 0 ? 0 : int(ms) + 1;
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stopping comes before any traffic that is also ready.
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd >= 0) {
                // A client that stops reading must not hold the responder.
                ::timeval t = {WAIT_MS / 1000, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
                // Appended after fds was built, so the places of the older connections still
                // match; the new one is polled from the next round.
                connections_.push_back(std::unique_ptr<Connection>(new Connection{nextConnection_++, fd, {}, {}}));
                std::lock_guard<std::mutex> lock(mutex_);
                ++accepted_;
            }
        }
        if (fds[2].revents & POLLIN) {
            ::sockaddr_in from;
            socklen_t len = sizeof from;
            ssize_t k = ::recvfrom(udp_, datagramBuffer.data(), datagramBuffer.size(), 0,
                                   reinterpret_cast<::sockaddr *>(&from), &len);
            // An empty datagram counts as well: it is recorded as a request that did not decode.
            if (k >= 0) {
                OrbRequest r;
                r.udp = true;
                decodeRequest(Bytes(datagramBuffer.begin(), datagramBuffer.begin() + k), r);
                handle(std::move(r), 0, &from);
            }
        }
        // Connections that ended are closed after the walk, with the answers
        // still held back for them.
        std::vector<int> gone;
        for (size_t i = 3; i < fds.size(); ++i) {
            // Hang-ups and errors also set revents; the recv in readConnection then reports the
            // end.
            if (!fds[i].revents)
                continue;
            Connection &c = *connections_[i - 3];
            if (!readConnection(c))
                gone.push_back(c.id);
        }
        // Taken once for the whole pass: an answer queued again below is due later than now, so
        // the pass skips it and ends.
        auto now = Clock::now();
        for (size_t i = 0; i < deferred_.size();) {
            Deferred &d = deferred_[i];
            if (d.forever || d.at > now) {
                ++i;
                continue;
            }
            // Moved out before the erase, which would leave d referring to another element. The
            // index stays, since the next answer slides into this place.
            Deferred due = std::move(d);
            deferred_.erase(deferred_.begin() + static_cast<std::ptrdiff_t>(i));
            send(due);
            if (due.closeAfter)
                gone.push_back(due.connection);
            // The limit is lowered after each send: with 3 left, the item goes out three times. A
            // negative limit is never counted down.
            if (due.repeatMs > 0 && (due.repeatLeft < 0 || --due.repeatLeft > 0)) {
                due.at = now + std::chrono::milliseconds(due.repeatMs);
                deferred_.push_back(std::move(due));
            }
        }
        // An id may be listed twice, by a failed read and by an answer that closes; the second
        // time it is not found and is passed over.
        for (int id : gone) {
            auto c = std::find_if(connections_.begin(), connections_.end(), [id](auto const &p) { return p->id == id; });
            if (c == connections_.end())
                continue;
            ::close((*c)->fd);
            connections_.erase(c);
            deferred_.erase(std::remove_if(deferred_.begin(), deferred_.end(),
                                           [id](Deferred const &d) { return d.connection == id; }),
                            deferred_.end());
        }
    }
}

// Reads what is there and answers every record it completes; false when the
// connection is to go (closed by the client, broken, or a record out of
// bounds, or closed by an action).
bool OrbPeer::readConnection(Connection &c) {
    // One recv for each round is enough, as poll reports the socket again while bytes remain.
    unsigned char buffer[8192];
    ssize_t k = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (k <= 0)
        return false;
    c.input.insert(c.input.end(), buffer, buffer + k);
    size_t at = 0;
    bool keep = true;
    while (keep && c.input.size() - at >= 4) {
        // The top bit marks the last fragment and the other 31 give the length: 0x80000010 is a
        // last fragment of 16 bytes.
        uint32_t mark = (uint32_t(c.input[at]) << 24) | (uint32_t(c.input[at + 1]) << 16) |
                        (uint32_t(c.input[at + 2]) << 8) | uint32_t(c.input[at + 3]);
        size_t n = mark & 0x7fffffffu;
        // Judged from the mark alone, before the bytes arrive, so an oversized fragment is never
        // collected.
        if (n > RECORD_LIMIT || c.record.size() + n > RECORD_LIMIT)
            return false;
        // An incomplete fragment stays in input together with its mark, which is read again when
        // more has come.
        if (c.input.size() - at - 4 < n)
            break;
        c.record.insert(c.record.end(), c.input.begin() + static_cast<std::ptrdiff_t>(at + 4),
                        c.input.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
        at += 4 + n;
        if (mark & 0x80000000u) {
            OrbRequest r;
            decodeRequest(c.record, r);
            c.record.clear();
            // Once an action closes the connection, records already received behind this one are
            // not answered.
            keep = handle(std::move(r), c.id, nullptr);
        }
    }
    c.input.erase(c.input.begin(), c.input.begin() + static_cast<std::ptrdiff_t>(at));
    return keep;
}

bool OrbPeer::handle(OrbRequest request, int connection, ::sockaddr_in const *from) {
    Action a;
    Handler handler;
    bool apart = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        apart = apart_;
        // Returns before next_ moves, so a one-way call leaves the script where it was.
        if (request.kind == METHOD_CALL && oneWay_.count({request.className, request.method}) != 0) {
            requests_.push_back(std::move(request));
            arrived_.notify_all();
            return true;
        }
        if (next_ < script_.size())
            a = script_[next_++];
        // The handler is looked up whatever the action does, so it also runs for a rejection or a
        // dropped answer, where its results go unused.
        if (!a.results) {
            auto m = methods_.find({request.className, request.method});
            if (request.kind == METHOD_CALL && m != methods_.end())
                handler = m->second;
            else if (kinds_.count(request.kind))
                handler = kinds_[request.kind];
        }
    }
    // Runs without the lock, so a handler may call this peer's own methods, which would otherwise
    // deadlock on mutex_.
    Bytes results = a.results ? *a.results : handler ? handler(request) : Bytes();
    uint32_t id = request.id;
    bool udp = connection == 0;
    {
        // Recorded before the answer is sent, so a client that has its reply finds the request
        // already in requests().
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
    }
    arrived_.notify_all();

    Deferred d{a.stallMs < 0, Clock::now() + std::chrono::milliseconds(a.stallMs > 0 ? a.stallMs : 0), connection,
               from ? *from : ::sockaddr_in(), {}, false, a.repeatMs, a.foreign};
    Bytes list = messageList(a.messages);
    // The first four bytes are the true count. With one message and a listCount of 3, the list
    // says 3 and carries one.
    if (a.listCount)
        list = xdrInt(*a.listCount) + Bytes(list.begin() + 4, list.end());
    Bytes reply = replyBytes(id, a, results);
    // This branch returns early, so fault, info and staleFirst play no part in an endless answer.
    if (a.endless != Action::NOT_ENDLESS) {
        // The first answer now, then the same item again and again.
        Bytes item;
        switch (a.endless) {
        case Action::ENDLESS_INFO:
            item = headerOf(id, 2) + xdrText("still busy");
            item = udp ? datagram(item, messageList({}), uint32_t(item.size())) : xdrRecord(item);
            break;
        case Action::ENDLESS_STALE:
            item = staleBytes(id);
            item = udp ? datagram(item, messageList({}), uint32_t(item.size())) : xdrRecord(item);
            break;
        default:
            if (udp) {
                d.chunks.push_back(datagram(reply, list, uint32_t(reply.size())));
                item = Bytes{0, 0, 0};
            } else {
                // The length without the top bit announces a fragment that is not the last, so the
                // client has to go on reading.
                d.chunks.push_back(words({uint32_t(reply.size())}) + reply);
                item = words({4}) + words({0});
            }
            break;
        }
        // For the information and stale kinds there are no chunks yet, so nothing is sent here.
        send(d);
        d.chunks = {item};
        d.at = Clock::now();
        // At least 1, because run() takes 0 to mean that an answer is sent once.
        d.repeatMs = a.repeatMs > 0 ? a.repeatMs : 1;
        d.repeatLeft = Action::ENDLESS_LIMIT;
        deferred_.push_back(std::move(d));
        return true;
    }
    if (udp) {
        for (auto const &text : a.info) {
            Bytes info = headerOf(id, 2) + xdrText(text);
            d.chunks.push_back(datagram(info, messageList({}), uint32_t(info.size())));
        }
        if (a.staleFirst) {
            Bytes stale = staleBytes(id);
            d.chunks.push_back(datagram(stale, messageList({}), uint32_t(stale.size())));
        }
        switch (a.fault) {
        case Action::CLOSE:
        case Action::CLOSE_AFTER_HEADER:
        case Action::CLOSE_MID_REPLY:
        case Action::DROP:
            // Information and stale replies gathered above are dropped too, as d is never sent.
            return true;
        case Action::BAD_HEADER:
            // The header is two words, so offset 8 points just past it, where no list follows.
            d.chunks.push_back(datagram(headerOf(id, 7), Bytes(), 8));
            break;
        case Action::RAW:
            d.chunks = {a.raw};
            break;
        case Action::SHORT_DATAGRAM:
            // Three bytes cannot even hold the offset word.
            d.chunks.push_back(Bytes{0, 0, 0});
            d.chunks.push_back(datagram(reply, list, uint32_t(reply.size())));
            break;
        case Action::BAD_OFFSET:
            d.chunks.push_back(datagram(reply, list, 0x7ffffff0u));
            break;
        case Action::DUPLICATE:
            d.chunks.push_back(datagram(reply, list, uint32_t(reply.size())));
            d.chunks.push_back(datagram(reply, list, uint32_t(reply.size())));
            break;
        case Action::NO_FAULT:
            d.chunks.push_back(datagram(reply, list, uint32_t(reply.size())));
            break;
        }
    } else {
        for (auto const &text : a.info)
            d.chunks.push_back(xdrRecord(headerOf(id, 2) + xdrText(text)));
        if (a.staleFirst)
            d.chunks.push_back(xdrRecord(staleBytes(id)));
        // Joined into one chunk so that the reply and its list go out in one write.
        Bytes whole = xdrRecord(reply) + (a.messageList ? xdrRecord(list) : Bytes());
        switch (a.fault) {
        case Action::CLOSE:
            d.chunks.clear();
            d.closeAfter = true;
            break;
        case Action::CLOSE_AFTER_HEADER: {
            Bytes header = replyBytes(id, a, results, false);
            d.chunks.push_back(words({uint32_t(header.size())}) + header);
            d.closeAfter = true;
            break;
        }
        case Action::CLOSE_MID_REPLY:
            // The mark promises more than is sent: a 40-byte reply gets the mark 0x80000028 and 20
            // bytes.
            d.chunks.push_back(words({uint32_t(reply.size()) | 0x80000000u}) +
                               Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(reply.size() / 2)));
            d.closeAfter = true;
            break;
        case Action::BAD_HEADER:
            d.chunks.push_back(xdrRecord(headerOf(id, 7)));
            break;
        case Action::RAW:
            d.chunks = {a.raw};
            break;
        case Action::DROP:
            return true;
        case Action::DUPLICATE:
            d.chunks.push_back(whole);
            d.chunks.push_back(whole);
            break;
        // The two UDP faults have no TCP form and are answered normally here.
        case Action::SHORT_DATAGRAM:
        case Action::BAD_OFFSET:
        case Action::NO_FAULT:
            if (apart && a.messageList) {
                d.chunks.push_back(xdrRecord(reply));
                d.chunks.push_back(xdrRecord(list));
            } else {
                d.chunks.push_back(whole);
            }
            break;
        }
    }
    // With a repeat but no stall the answer is already due, so run() sends it later in the same
    // round. A closing answer returns true here, because run() closes the connection after sending
    // it.
    if (a.stallMs != 0 || a.repeatMs > 0) {
        deferred_.push_back(std::move(d));
        return true;
    }
    send(d);
    return !d.closeAfter;
}

void OrbPeer::send(Deferred const &d) {
    int from = udp_;
    if (d.connection == 0 && d.foreign) {
        // The new socket is bound to the same address with port zero, so the answer differs from a
        // normal one in its source port. If the bind fails, nothing is sent.
        from = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_addr.s_addr = htonl(address_);
        if (from < 0 || ::bind(from, reinterpret_cast<::sockaddr *>(&s), sizeof s) != 0) {
            if (from >= 0)
                ::close(from);
            return;
        }
    }
    for (auto const &b : d.chunks) {
        if (d.connection == 0)
            ::sendto(from, b.data(), b.size(), 0, reinterpret_cast<::sockaddr const *>(&d.to), sizeof d.to);
        else
            for (auto &c : connections_)
                if (c->id == d.connection)
                    sendAll(c->fd, b);
    }
    // Closes the temporary socket; udp_ stays open for later requests.
    if (from != udp_)
        ::close(from);
}

}  // namespace peer
