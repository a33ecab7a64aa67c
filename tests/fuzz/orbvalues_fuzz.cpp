// The ORB's value decoders on bytes from an untrusted peer. The first byte
// says how many values follow (1 to 8), the next bytes which kinds they
// are; the rest is the wire, decoded value after value until one fails.
#include "tests/fuzz/fuzzing.h"
#include "tests/fuzz/orbdecode.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    if (size == 0)
        return 0;
    HandlerGuard guard;
    size_t kinds = 1 + data[0] % 8;
    if (size < 1 + kinds)
        return 0;
    DecodeStream in(Bytes(data + 1 + kinds, data + size));
    for (size_t i = 0; i < kinds && fuzz::decodeValue(in, data[1 + i]); ++i) {
    }
    return 0;
}
