// Memory records: the bytes of the input arrive as the counted bytes of a
// reply (their count first, as readFrom takes them) and are then read as
// record-marked fragments, section by section, with the values inside
// chosen by the first bytes. What readFrom took must also travel on
// through writeTo unchanged.
#include "orb/memrec.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/fuzz/orbdecode.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fault(char const *what) {
    std::fprintf(stderr, "orbmemrec: %s\n", what);
    std::abort();
}

}  // namespace

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    if (size < 2)
        return 0;
    HandlerGuard guard;
    int const mode = data[0];
    size_t kinds = 1 + data[1] % 8;
    if (size < 2 + kinds)
        return 0;
    uint8_t const *kind = data + 2;
    Bytes content(data + 2 + kinds, data + size);

    // Either the count the bytes really have, or the count the input itself
    // begins with, so that announcements the bytes do not meet arrive too.
    Bytes wire = (mode & 1) ? content : words({static_cast<uint32_t>(content.size())}) + content;
    while (wire.size() % 4)
        wire.push_back(0);
    DecodeStream source(wire);
    MemRecStream stream(MemRecStream::DECODE);
    if (stream.readFrom(source) != 0)
        return 0;

    // What arrived moves on as counted bytes and arrives the same.
    {
        EncodeStream out(stream.unread() + 64);
        if (stream.writeTo(out) == 0) {
            DecodeStream back(out.bytes());
            MemRecStream copy(MemRecStream::DECODE);
            if (copy.readFrom(back) != 0 || copy.unread() != stream.unread() ||
                (stream.unread() > 0 && std::memcmp(copy.unreadBytes(), stream.unreadBytes(), stream.unread()) != 0))
                fault("counted bytes changed on their way through writeTo and readFrom");
        }
    }

    if (mode & 2) {
        // Class sections, as an object image is unpacked.
        char const *sections[] = {"ControlledObject", "Config", "Config"};
        for (char const *name : sections) {
            if (!stream.findRecord(name))
                break;
            for (size_t i = 0; i < kinds && fuzz::decodeValue(stream, kind[i]); ++i) {
            }
        }
    } else {
        stream.skipRecord();
        for (size_t i = 0; i < kinds && fuzz::decodeValue(stream, kind[i]); ++i) {
        }
        if (mode & 4) {
            stream.clearState();
            stream.skipRecord();
            fuzz::decodeValue(stream, kind[0]);
        }
    }
    if (mode & 8) {
        stream.reset(MemRecStream::RELEASE);
        stream.reset(MemRecStream::DECODE);
    }
    return 0;
}
