// Writes the seeds of the reply, exchange, image and sequence targets into
// the corpus folder given (tests/fuzz/corpus), one folder per target, with
// the tests' own XDR helpers, so that each seed is a wire form written by
// hand and not by the code under test. Run by hand after a change of the
// forms; the files it writes are committed.
//     build-fuzz/tests/fuzz/vy_fuzz_orbseeds tests/fuzz/corpus
#include "tests/support/xdrbytes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string root;

// One seed: the target's mode byte, then the wire.
void put(char const *target, char const *name, unsigned char mode, Bytes const &b) {
    std::filesystem::create_directories(root + "/" + target);
    std::string p = root + "/" + target + "/" + name;
    FILE *f = std::fopen(p.c_str(), "wb");
    if (f == nullptr || std::fputc(mode, f) == EOF || std::fwrite(b.data(), 1, b.size(), f) != b.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "orbseeds: cannot write %s\n", p.c_str());
        std::exit(1);
    }
}

Bytes obid(uint32_t serial, char const *cls) {
    return xdrInt(serial) + xdrInt(0x7f000001) + xdrInt(1700000000) + xdrText(cls) + xdrInt(4) + xdrInt(5);
}
Bytes nilObid() { return xdrInt(0) + xdrInt(0) + xdrInt(0) + xdrText("") + xdrInt(0) + xdrInt(0); }
Bytes image(std::initializer_list<char const *> sections) {
    Bytes records;
    for (char const *s : sections)
        records = records + xdrRecord(xdrText(s));
    return xdrCounted(records);
}
Bytes msgList() {
    return xdrInt(2) + xdrInt(1) + xdrInt(120036) + xdrText("from the server") + xdrInt(9) + xdrInt(5) + xdrText("odd");
}
Bytes noAuth() { return xdrInt(0) + xdrCounted(Bytes()); }
Bytes serverRecord(char const *name, char const *host) {
    return xdrText(name) + xdrInt(12) + xdrInt(1) + xdrInt((12 << 16) | 1) + xdrInt(0) + xdrText("tcp") +
           xdrText("/opt/vy/bin/server") + xdrText("-x") + xdrText(host) + xdrInt(2);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vy_fuzz_orbseeds CORPUS-FOLDER\n");
        return 2;
    }
    root = argv[1];
    // Results of the call: a number and a sequence of handles with images.
    Bytes handles = xdrInt(2) + obid(21, "BrokerImplem") + image({"BrokerImplem"}) + nilObid();
    Bytes callResults = xdrCounted(xdrRecord(xdrInt(3) + handles));
    Bytes imageResults = xdrCounted(xdrRecord(image({"ORBProcess", "BrokerImplemServer", "BrokerImplem"})));
    Bytes delta = xdrInt(1) + obid(21, "BrokerImplem") + xdrInt(3);
    Bytes deleted = xdrInt(2) + obid(22, "BrokerImplem") + xdrInt(4) + obid(23, "Stranger") + xdrInt(3);
    Bytes accepted = xdrInt(7) + xdrInt(0) + xdrInt(1) + noAuth() + xdrInt(0);

    std::filesystem::create_directories(root + "/orbexchange");
    put("orbreply", "tcp-accepted", 0, xdrRecord(accepted + callResults) + xdrRecord(msgList()));
    put("orbreply", "tcp-info-stale-deltas", 0,
        xdrRecord(xdrInt(7) + xdrInt(2) + xdrText("busy")) + xdrRecord(xdrInt(6) + xdrInt(1) + xdrInt(0)) +
            xdrRecord(xdrInt(7) + xdrInt(0) + xdrInt(1) + xdrInt(2) + xdrCounted(Bytes(8, 'k')) + deleted +
                          callResults, 12) +
            xdrRecord(msgList()));
    // A rejection is sent again three times with fresh credentials; only
    // the last one is followed by the server's message list.
    auto rejection = [](int32_t detail) { return xdrRecord(xdrInt(7) + xdrInt(1) + xdrInt(1) + xdrInt(detail)); };
    put("orbreply", "tcp-rejected", 0,
        rejection(1) + rejection(2) + rejection(3) + rejection(5) + xdrRecord(msgList()));
    put("orbreply", "tcp-rejected-then-accepted", 0,
        rejection(4) + xdrRecord(accepted + callResults) + xdrRecord(msgList()));
    put("orbreply", "tcp-image", 2,
        xdrRecord(xdrInt(7) + xdrInt(0) + xdrInt(1) + noAuth() + delta + imageResults) + xdrRecord(xdrInt(0)));
    // Past the limits: a change list announcing more changes than are
    // taken, a message list announcing more than it carries, and more
    // information replies than are shown.
    put("orbreply", "tcp-changes-over-count", 0,
        xdrRecord(xdrInt(7) + xdrInt(0) + xdrInt(1) + noAuth() + xdrInt((1 << 18) + 1) + callResults) +
            xdrRecord(msgList()));
    put("orbreply", "tcp-list-short-of-count", 0, xdrRecord(accepted + callResults) + xdrRecord(xdrInt(0x7fffffff)));
    Bytes infos;
    for (int i = 0; i < 12; ++i)
        infos = infos + xdrRecord(xdrInt(7) + xdrInt(2) + xdrText("working"));
    put("orbreply", "tcp-many-info", 0, infos + xdrRecord(accepted + callResults) + xdrRecord(msgList()));
    Bytes udpReply = accepted + callResults;
    put("orbreply", "udp-list-short-of-count", 1,
        xdrInt(static_cast<int32_t>(udpReply.size())) + udpReply + xdrInt(0x7fffffff));
    put("orbreply", "udp-accepted", 1, xdrInt(static_cast<int32_t>(udpReply.size())) + udpReply + msgList());
    Bytes udpImage = xdrInt(7) + xdrInt(0) + xdrInt(1) + noAuth() + delta + imageResults;
    put("orbreply", "udp-image-bad-offset", 3, xdrInt(100000) + udpImage + msgList());
    Bytes udpRejected = xdrInt(7) + xdrInt(1) + xdrInt(0);
    put("orbreply", "udp-rejected", 1, xdrInt(static_cast<int32_t>(udpRejected.size())) + udpRejected + msgList());

    // Images alone (mode: class << 2 | counted << 1), and runs of handles.
    put("orbimage", "broker", 0 << 2, image({"ORBProcess", "BrokerImplemServer", "Broker"}));
    put("orbimage", "nameserver-counted", (4 << 2) | 2,
        xdrRecord(xdrText("ORBProcess")) + xdrRecord(xdrText("BrokerImplemServer")) + xdrRecord(xdrText("NameServer")));
    put("orbimage", "implem-missing-section", 1 << 2, image({"Other"}));
    put("orbimage", "handles", (1 << 2) | 3,
        obid(31, "BrokerImplem") + image({"BrokerImplem"}) + obid(32, "BrokerImplem") + xdrCounted(Bytes()) +
            obid(33, "Broker") + image({"ORBProcess", "BrokerImplemServer", "Broker"}) + nilObid() + xdrInt(77));
    put("orbimage", "handles-bare", (5 << 2) | 1,
        obid(34, "ORBClient") + obid(35, "NoSuchClass") + nilObid() + obid(34, "ORBClient") + xdrInt(77));

    // Sequences (mode: kind, 8 for handles with images).
    put("orbsequence", "ints", 0, xdrInt(3) + xdrInt(1) + xdrInt(-2) + xdrInt(0x7fffffff) + xdrInt(0) + xdrInt(1) + xdrInt(9));
    put("orbsequence", "texts", 1, xdrInt(3) + xdrText("") + xdrText("one") + xdrText("three") + xdrInt(0x7fffffff));
    put("orbsequence", "identities", 2, xdrInt(2) + obid(41, "Broker") + nilObid() + xdrInt(1) + obid(42, "X"));
    put("orbsequence", "server-records", 3,
        xdrInt(2) + serverRecord("vy_config", "HostA") + serverRecord("", "") + xdrInt(-1));
    put("orbsequence", "handles", 4, xdrInt(3) + obid(51, "BrokerImplem") + obid(52, "Broker") + nilObid());
    put("orbsequence", "handles-images", 4 | 8,
        xdrInt(2) + obid(53, "BrokerImplem") + image({"BrokerImplem"}) + obid(54, "BrokerImplem") + xdrCounted(Bytes()) +
            xdrInt(1) + obid(53, "BrokerImplem") + xdrCounted(Bytes()));
    // The exchange reads the same replies, through the connections' sockets.
    for (auto const &entry : std::filesystem::directory_iterator(root + "/orbreply"))
        std::filesystem::copy_file(entry.path(), root + "/orbexchange/" + entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    return 0;
}
