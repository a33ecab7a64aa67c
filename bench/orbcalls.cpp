// The cost of a remote call, run by hand:
//
//   vy_bench_orbcalls [-s] [N]
//
// N (default 2000) calls of resize(640, "wide") -> int through the real
// administration, over TCP and over UDP, to a loopback responder in a
// thread of this process; against a raw round trip of the same bytes: a
// plain socket that sends exactly the request the ORB sent (the record the
// responder received, with its record mark, or the datagram) and reads the
// reply the same responder sends (over TCP the reply record and the
// message-list record after it, over UDP the one datagram). The broker, a
// second responder, is asked for the implementation and the address once,
// during the warm-up; after it every call goes straight to the server.
//
// The four kinds of call run interleaved in rounds, each round starting
// with another kind, so that a change of clock speed or load touches all
// alike. Each call is timed alone; the figures are medians per call, and
// the ratio per transport is the median of the rounds' ratios of ORB over
// raw (a burst of load on the machine touches a few rounds, not the
// figure), beside the plain ratio of the two medians.
//
// The process keeps to the processor it starts on, so that a round trip
// costs two thread switches on one processor: the wake-up of another
// processor is the bulk of a loopback round trip otherwise, and in a
// virtual machine its price swings from run to run by a factor of four,
// drowning what the ORB adds. -s (spread) leaves the threads to the kernel.
//
// A benchmark, not a test: it prints figures and judges nothing, but it
// stops at the first call that fails or answers wrongly, since a figure of
// failed calls says nothing.

#include "bench/benchfiles.h"
#include "bench/benchorb.h"
#include "orb/admin.h"
#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/impvalues.h"
#include "orb/obid.h"
#include "orb/request.h"
#include "base/exchandler.h"
#include "base/msgmodule.h"
#include "base/pathname.h"
#include "environ/environ.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "tests/support/orbpeer.h"
#include "tests/support/xdrbytes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int DEFAULT_CALLS = 2000;
// The responder keeps every request it received, some hundreds of bytes
// each, four per N: beyond this the run would be about memory, not calls.
const int MAX_CALLS = 100000;
const int WARM_UP = 200;   // calls of each kind before anything is timed
const int ROUND = 50;      // calls of one kind in a row
const int WAIT_MS = 5000;  // a raw reply that takes longer is lost

const uint32_t GET_IMP_BY_ID = 2;
const uint32_t GET_ADDR_FOR = 4;
const uint32_t RESIZE = 1;
const implemId_t TCP_SERVER = 0x00090001;
const implemId_t UDP_SERVER = 0x00090002;
const uint32_t LOOPBACK = 0x7f000001;

ORB_MethodEntry const widgetMethods[] = {
    {"_packObject()", 0, 0},
    {"int resize(int width, String const & label)", RESIZE, 0},
};
ORB_ClassDescriptor const widgetClass = {"Widget", "Widget", 2, widgetMethods};

using bench::median;
using bench::now;
using bench::processCpuNow;
using bench::threadCpuNow;
using peer::OrbPeer;
using peer::OrbRequest;

[[noreturn]] void fail(char const *what) {
    std::fprintf(stderr, "vy_bench_orbcalls: %s\n", what);
    std::exit(1);
}


// Keeps this thread, and the threads it starts from now on, to the
// processor it runs on; the processor's number, or -1 when it cannot.
int keepToOneProcessor() {
    int cpu = sched_getcpu();
    if (cpu < 0)
        return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}


// A server on this host as the broker describes it, host fixed.
Bytes descriptorBytes(implemId_t id, char const *name, char const *protocol) {
    return words({id}) + xdrText(name) + xdrText("127.0.0.1") + xdrText(protocol) +
           words({POLICY_SHARED, 1, 60, 0, 0, ImpDescriptor::HOST_FIXED});
}

// What the server answers resize: twice the width, read from the request
// itself, so that a call whose arguments went wrong answers wrongly.
Bytes resizeAnswer(OrbRequest const &r) {
    Bytes args = r.argumentData();
    XdrReader in(args);
    return xdrInt(2 * in.integer());
}

// One call of resize(width, "wide") through the administration, as a stub
// makes it; false unless it completed with the right answer and no message.
bool orbCall(OBID const &target, int width) {
    int result = -7;
    String label("wide");
    ORB_Arg<int> resultArg(ORB_AbstractArgument::RETURNED);
    ORB_Arg<int> widthArg(ORB_AbstractArgument::SENT);
    ORB_Arg<String> labelArg(ORB_AbstractArgument::SENT);
    resultArg.value = &result;
    widthArg.value = &width;
    labelArg.value = &label;
    ORB_AbstractArgument *list[4] = {&resultArg, &widthArg, &labelArg, nullptr};
    ORB_Args args(list, 0);
    ORB_Request request(target, widgetClass, 1, args);
    return request.invoke(0) == 0 && result == 2 * width && ExceptionHandler::instance()->count() == 0;
}

// A plain client of the server responder: it sends bytes prepared once and
// reads the reply with as few calls as the kernel allows.
class RawClient {
public:
    RawClient(OrbPeer const &server, bool udp) : udp_(udp) {
        fd_ = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
        ::sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(server.port());
        a.sin_addr.s_addr = htonl(server.address());
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<::sockaddr *>(&a), sizeof a) != 0)
            fail("the raw client cannot reach the responder");
        buffer_.resize(65536);
    }
    RawClient(RawClient const &) = delete;
    RawClient &operator=(RawClient const &) = delete;
    ~RawClient() { ::close(fd_); }

    // The request the responder recorded, as it travels: over TCP behind
    // its record mark (one fragment, as the ORB writes it), over UDP the
    // datagram itself.
    void prepare(OrbRequest const &request) { out_ = udp_ ? request.raw : xdrRecord(request.raw); }

    // One round trip; false when the reply did not come whole.
    bool call() {
        if (::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out_.size()))
            return false;
        if (udp_)
            return receive() > 4;
        // The reply record, then the message-list record: two last
        // fragments. Bytes past them would belong to another reply.
        size_t at = 0, lasts = 0;
        held_ = 0;
        while (lasts < 2) {
            while (held_ - at < 4 || held_ - at - 4 < (mark(at) & 0x7fffffffu)) {
                ssize_t k = receive();
                if (k <= 0)
                    return false;
            }
            uint32_t m = mark(at);
            at += 4 + (m & 0x7fffffffu);
            if (m & 0x80000000u)
                ++lasts;
        }
        return at == held_;
    }

private:
    uint32_t mark(size_t at) const {
        return (uint32_t(buffer_[at]) << 24) | (uint32_t(buffer_[at + 1]) << 16) |
               (uint32_t(buffer_[at + 2]) << 8) | uint32_t(buffer_[at + 3]);
    }
    // Appends what comes (a datagram replaces); bounded by WAIT_MS.
    ssize_t receive() {
        ::pollfd p = {fd_, POLLIN, 0};
        if (::poll(&p, 1, WAIT_MS) <= 0)
            return -1;
        if (udp_)
            held_ = 0;
        if (held_ == buffer_.size())
            return -1;
        ssize_t k = ::recv(fd_, buffer_.data() + held_, buffer_.size() - held_, 0);
        if (k > 0)
            held_ += static_cast<size_t>(k);
        return k;
    }

    bool udp_;
    int fd_ = -1;
    Bytes out_;
    Bytes buffer_;
    size_t held_ = 0;
};

// One kind of call and the time of each of its timed calls.
struct Kind {
    char const *name;
    bool raw;
    OBID target;           // ORB calls
    RawClient *client;     // raw calls; borrowed
    std::vector<double> times;
    std::vector<double> cpuTimes;        // of the calling thread, kernel included
    std::vector<double> responderTimes;  // of the other threads: the responders'
    std::vector<double> roundMedians;

    bool once(int width) { return raw ? client->call() : orbCall(target, width); }
};

// The last resize the server received over the transport.
OrbRequest lastResize(OrbPeer const &server, bool udp) {
    std::vector<OrbRequest> got = server.requests();
    for (size_t i = got.size(); i-- > 0;)
        if (got[i].decoded && got[i].udp == udp && got[i].className == "Widget" && got[i].method == RESIZE)
            return got[i];
    fail("the server received no resize");
}

}  // namespace

int main(int argc, char **argv) {
    bool spread = argc > 1 && std::strcmp(argv[1], "-s") == 0;
    int first = spread ? 2 : 1;
    long calls = DEFAULT_CALLS;
    char *end = nullptr;
    if (argc == first + 1)
        calls = std::strtol(argv[first], &end, 10);
    if (argc > first + 1 ||
        (argc == first + 1 && (end == argv[first] || *end != 0 || calls < ROUND || calls > MAX_CALLS))) {
        std::fprintf(stderr, "usage: vy_bench_orbcalls [-s] [N], N from %d to %d (default %d)\n", ROUND,
                     MAX_CALLS, DEFAULT_CALLS);
        return 1;
    }
    // Before the responders start: their threads inherit it.
    int cpu = spread ? -1 : keepToOneProcessor();
    if (!spread && cpu < 0)
        std::fprintf(stderr, "vy_bench_orbcalls: cannot keep to one processor; the threads spread\n");
    int rounds = static_cast<int>(calls) / ROUND;

    MessageModule::setFileLocator(&shippedMessageFile);
    ExceptionHandler handler;
    ExceptionHandler *previousHandler = ExceptionHandler::setInstance(&handler);
    clearSuiteVariables();

    OrbPeer broker("127.0.0.1");
    OrbPeer server("127.0.0.1");
    if (!broker.ok() || !server.ok())
        fail("cannot start the responders");
    Bytes tcpServer = xdrInt(0) + descriptorBytes(TCP_SERVER, "widgets", "tcp");
    Bytes udpServer = xdrInt(0) + descriptorBytes(UDP_SERVER, "gadgets", "udp");
    broker.onMethod("Broker", GET_IMP_BY_ID, [tcpServer, udpServer](OrbRequest const &r) {
        Bytes args = r.argumentData();
        XdrReader in(args);
        uint32_t asked = in.word();
        return asked == TCP_SERVER ? tcpServer : asked == UDP_SERVER ? udpServer : xdrInt(-1);
    });
    broker.onMethod("Broker", GET_ADDR_FOR, OrbPeer::answerAddress(server));
    server.onMethod("Widget", RESIZE, resizeAnswer);

    set("Vy_imphost", "qv_broker", "127.0.0.1");
    set("Vy_brokerport", "127.0.0.1", std::to_string(broker.port()).c_str());
    set("Vy_orb_timeout", nullptr, "2000");
    ORB_admin *admin = ORB_admin::instance();
    if (admin->init() != 0) {
        handler.print();
        fail("the administration did not start");
    }

    OBID tcpTarget(1, LOOPBACK, 1000, String("Widget"), TCP_SERVER, 0);
    OBID udpTarget(2, LOOPBACK, 1000, String("Widget"), UDP_SERVER, 0);
    for (int i = 0; i < WARM_UP; ++i)
        if (!orbCall(tcpTarget, 640 + i) || !orbCall(udpTarget, 640 + i)) {
            handler.print();
            fail("a warm-up call failed");
        }
    size_t brokerCalls = broker.requests().size();

    RawClient tcpRaw(server, false), udpRaw(server, true);
    tcpRaw.prepare(lastResize(server, false));
    udpRaw.prepare(lastResize(server, true));
    for (int i = 0; i < WARM_UP; ++i)
        if (!tcpRaw.call() || !udpRaw.call())
            fail("a raw warm-up round trip failed");

    std::vector<Kind> kinds = {
        {"ORB over TCP", false, tcpTarget, nullptr, {}, {}, {}, {}},
        {"raw TCP round trip", true, OBID(), &tcpRaw, {}, {}, {}, {}},
        {"ORB over UDP", false, udpTarget, nullptr, {}, {}, {}, {}},
        {"raw UDP round trip", true, OBID(), &udpRaw, {}, {}, {}, {}},
    };
    for (Kind &k : kinds) {
        k.times.reserve(static_cast<size_t>(rounds * ROUND));
        k.cpuTimes.reserve(static_cast<size_t>(rounds * ROUND));
        k.responderTimes.reserve(static_cast<size_t>(rounds * ROUND));
    }
    for (int round = 0; round < rounds; ++round)
        for (size_t j = 0; j < kinds.size(); ++j) {
            Kind &k = kinds[(j + static_cast<size_t>(round)) % kinds.size()];
            std::vector<double> times;
            for (int i = 0; i < ROUND; ++i) {
                double processStart = processCpuNow();
                double cpuStart = threadCpuNow();
                double start = now();
                bool ok = k.once(640);
                double t = now() - start;
                double cpu = threadCpuNow() - cpuStart;
                k.cpuTimes.push_back(cpu);
                k.responderTimes.push_back(processCpuNow() - processStart - cpu);
                if (!ok) {
                    handler.print();
                    std::fprintf(stderr, "%s failed\n", k.name);
                    std::exit(1);
                }
                times.push_back(t);
            }
            k.times.insert(k.times.end(), times.begin(), times.end());
            k.roundMedians.push_back(median(times));
        }
    if (broker.requests().size() != brokerCalls)
        fail("the broker was asked again during the timed calls");

    std::printf("remote calls, median per call of %d interleaved calls each (rounds of %d), ", rounds * ROUND,
                ROUND);
    if (cpu >= 0)
        std::printf("every thread on processor %d:\n", cpu);
    else
        std::printf("threads spread by the kernel:\n");
    for (size_t p = 0; p < kinds.size(); p += 2) {
        Kind const &orb = kinds[p], &raw = kinds[p + 1];
        double o = median(orb.times), r = median(raw.times);
        std::vector<double> ratios;
        for (size_t i = 0; i < orb.roundMedians.size(); ++i)
            ratios.push_back(orb.roundMedians[i] / raw.roundMedians[i]);
        std::printf("  %-20s %8.2f us\n", orb.name, o * 1e6);
        std::printf("  %-20s %8.2f us  ORB %5.2f x raw (median of the rounds' ratios; of the medians %5.2f)\n",
                    raw.name, r * 1e6, median(ratios), o / r);
    }
    // The times above hold the responder's work and the thread switches
    // too; the processor time of each side shows where the ORB's share goes:
    // its own work in the caller, and what its requests cost the server
    // (the same bytes, so only a colder cache would make a difference).
    std::printf("processor time per call (median), caller and responder:\n");
    for (size_t p = 0; p < kinds.size(); p += 2) {
        double o = median(kinds[p].cpuTimes), r = median(kinds[p + 1].cpuTimes);
        double so = median(kinds[p].responderTimes), sr = median(kinds[p + 1].responderTimes);
        std::printf("  %-20s caller %6.2f us, raw %6.2f us (%+5.2f); responder %6.2f us, raw %6.2f us (%+5.2f)\n",
                    kinds[p].name, o * 1e6, r * 1e6, (o - r) * 1e6, so * 1e6, sr * 1e6, (so - sr) * 1e6);
    }

    ORB_admin::destroy();
    ExceptionHandler::setInstance(previousHandler);
    return 0;
}
