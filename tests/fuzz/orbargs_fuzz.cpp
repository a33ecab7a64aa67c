// Argument lists of a reply (or a request, on the serving side). The first
// byte picks the mask and whether the list owns its values, the next ones
// (up to eight, ended by a byte of 0xFF) the argument kinds in wire order;
// the rest is the wire. Every kind the stubs use is here: numbers, texts,
// sequences of both, identities, an enumeration and a packed image.
#include "orb/args.h"
#include "orb/memrec.h"
#include "orb/obid.h"
#include "orb/sequence.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <memory>
#include <vector>

namespace {

enum Phase : int { PHASE_NONE = 0, PHASE_OPEN = 1, PHASE_FROZEN = 2 };

// Each argument gets a value of its own; with OWNS_VALUES the list
// releases them, else they go with the holder.
ORB_AbstractArgument *makeArgument(int kind, int direction) {
    switch (kind % 8) {
    case 0: { auto *a = new ORB_IntArg(direction); a->value = new int(7); return a; }
    case 1: { auto *a = new ORB_StringArg(direction); a->value = new String("before"); return a; }
    case 2: { auto *a = new ORB_IntSeqArg(direction); a->value = new ORB_Sequence<int>; return a; }
    case 3: { auto *a = new ORB_StringSeqArg(direction); a->value = new ORB_Sequence<String>; return a; }
    case 4: { auto *a = new ORB_Arg<OBID>(direction); a->value = new OBID; return a; }
    case 5: { auto *a = new ORB_Arg<Phase>(direction); a->value = new Phase(PHASE_OPEN); return a; }
    case 6: { auto *a = new ORB_Arg<PackedObject>(direction); a->value = new PackedObject(MemRecStream::DECODE); return a; }
    default: { auto *a = new ORB_Arg<long>(direction); a->value = new long(-1); return a; }
    }
}

}  // namespace

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    if (size == 0)
        return 0;
    HandlerGuard guard;
    int const mode = data[0];
    int const mask = 1 + (mode & 1);
    bool const owns = (mode & 2) != 0;
    size_t at = 1;
    std::vector<std::unique_ptr<ORB_AbstractArgument>> held;
    while (at < size && data[at] != 0xFF && held.size() < 8) {
        int direction = 1 + (data[at] >> 3) % 3;  // sent, returned or both
        held.emplace_back(makeArgument(data[at], direction));
        ++at;
    }
    if (at < size)
        ++at;  // the end mark
    std::vector<ORB_AbstractArgument *> array;
    for (auto &a : held)
        array.push_back(a.get());
    array.push_back(nullptr);

    {
        ORB_Args args(array.data(), owns ? ORB_Args::OWNS_VALUES : 0);
        DecodeStream in(Bytes(data + at, data + size));
        args.unmarshal(in, mask);
        if (in.good()) {
            // What was read can be sent on.
            EncodeStream out(static_cast<unsigned int>(size) * 4 + 256);
            args.marshal(out, mask);
        }
    }
    if (!owns)
        for (auto &a : held)
            a->release();
    return 0;
}
