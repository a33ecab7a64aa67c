// Sequences from an untrusted peer: numbers, texts, identities, server
// records and handles. The first byte picks the element kind and, for
// handles, whether the stream carries objects; the rest is the wire, read
// sequence after sequence into the same one until a read fails. A failed
// read must leave the sequence as it was; one that succeeds is encoded and
// read again, and must come back the same.
#include "orb/brokerimplem.h"
#include "orb/obid.h"
#include "orb/sequence.h"
#include "orb/serverrecord.h"
#include "orb/stream.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fault(char const *what) {
    std::fprintf(stderr, "orbsequence: %s\n", what);
    std::abort();
}

bool sameText(String const &a, String const &b) {
    return a.length() == b.length() && std::memcmp(a.chars(), b.chars(), a.length()) == 0;
}

bool same(int a, int b) { return a == b; }
bool same(String const &a, String const &b) { return sameText(a, b); }
bool same(OBID const &a, OBID const &b) {
    return a.serial() == b.serial() && a.host() == b.host() && a.time() == b.time() &&
           sameText(a.className(), b.className()) && a.implem() == b.implem() && a.extra() == b.extra();
}
bool same(ServerRecord const &a, ServerRecord const &b) {
    return sameText(a.name(), b.name()) && a.id() == b.id() && a.version() == b.version() &&
           a.fullId() == b.fullId() && a.policy() == b.policy() && sameText(a.protocol(), b.protocol()) &&
           sameText(a.executable(), b.executable()) && sameText(a.commandLine(), b.commandLine()) &&
           sameText(a.host(), b.host()) && a.life() == b.life();
}
// Handles compare by the proxy they hold: the proxy table gives one proxy
// per identity, so the same identity read again is the same proxy.
bool same(BrokerImplem const &a, BrokerImplem const &b) { return a == b; }

template <class T>
bool sameSequence(ORB_Sequence<T> const &a, ORB_Sequence<T> const &b) {
    if (a.length() != b.length())
        return false;
    for (int i = 0; i < a.length(); ++i)
        if (!same(a.at(i), b.at(i)))
            return false;
    return true;
}

template <class T>
void readAll(Bytes const &wire, int carry) {
    DecodeStream in(wire);
    if (carry)
        in.carryObjects(1);
    ORB_Sequence<T> sequence;
    for (int round = 0; round < 4; ++round) {
        ORB_Sequence<T> before(sequence);
        in >> sequence;
        if (!in.good()) {
            if (!sameSequence(before, sequence))
                fault("a failed read changed the sequence");
            return;
        }
        // Room for any element the wire could have held, and then some:
        // an element that read is written back in no more than its bytes,
        // but for numbers held wider than they travel.
        EncodeStream out(static_cast<unsigned int>(wire.size()) * 2 + static_cast<unsigned int>(sequence.length()) * 64 + 64);
        if (carry)
            out.carryObjects(1);
        out << sequence;
        if (!out.good())
            continue;  // the encoder may refuse what a peer could send
        DecodeStream back(out.bytes());
        if (carry)
            back.carryObjects(1);
        ORB_Sequence<T> again;
        back >> again;
        if (!back.good() || !sameSequence(sequence, again))
            fault("a sequence does not survive encoding and decoding again");
    }
}

}  // namespace

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    if (size == 0)
        return 0;
    HandlerGuard guard;
    int const mode = data[0];
    Bytes wire(data + 1, data + size);
    int const carry = (mode & 8) != 0;
    switch (mode % 8 % 5) {
    case 0: readAll<int>(wire, 0); break;
    case 1: readAll<String>(wire, 0); break;
    case 2: readAll<OBID>(wire, 0); break;
    case 3: readAll<ServerRecord>(wire, 0); break;
    default: readAll<BrokerImplem>(wire, carry); break;
    }
    return 0;
}
