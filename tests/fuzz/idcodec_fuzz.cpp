// The identifier codec. The input is taken twice: as a text to decode into
// buffers of several capacities (a decode must never write past the
// capacity, nor touch the buffer when it fails), and as bytes to encode,
// which must decode back to themselves with the prefix read as written.
#include "base/idcodec.h"
#include "base/string.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/support/handler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fault(char const *what, size_t size) {
    std::fprintf(stderr, "idcodec: %s (input of %zu bytes)\n", what, size);
    std::abort();
}

unsigned char const GUARD = 0xA5;

}  // namespace

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    HandlerGuard guard;
    std::string textBytes(reinterpret_cast<char const *>(data), size);
    String text(textBytes.c_str());  // up to the first NUL, as every text is

    int announced = -1;
    char const *after = decodeLength(text, &announced);
    if (after != nullptr && (announced < 0 || after < text.chars() || after > text.chars() + text.length()))
        fault("prefix read outside the text", size);

    int const capacities[] = {0, 1, 3, 16, 64, static_cast<int>(size)};
    for (int capacity : capacities) {
        // Guard bytes on both sides and in every byte the decode may not use.
        std::vector<unsigned char> buffer(static_cast<size_t>(capacity) + 32, GUARD);
        int rc = textToBinary(text, buffer.data() + 16, capacity);
        size_t used = rc == 0 && after != nullptr ? static_cast<size_t>(announced) : 0;
        if (rc == 0 && (after == nullptr || announced > capacity))
            fault("decode accepted a text whose prefix it should refuse", size);
        for (size_t i = 0; i < buffer.size(); ++i) {
            bool inside = i >= 16 && i < 16 + used;
            if (!inside && buffer[i] != GUARD)
                fault(rc == 0 ? "decode wrote past the announced count" : "failed decode wrote into the buffer",
                      size);
        }
    }

    // Bytes to text and back.
    String encoded = binaryToText(data, static_cast<int>(size));
    int count = -1;
    char const *body = decodeLength(encoded, &count);
    if (body == nullptr || count != static_cast<int>(size))
        fault("the prefix of an encoded text does not read back", size);
    for (char const *c = encoded.chars(); *c; ++c)
        if (std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.", *c) == nullptr)
            fault("encoded text holds a character outside the alphabet", size);
    std::vector<unsigned char> back(size + 1, GUARD);
    if (textToBinary(encoded, back.data(), static_cast<int>(size)) != 0)
        fault("an encoded text does not decode", size);
    if (size > 0 && std::memcmp(back.data(), data, size) != 0)
        fault("bytes changed on the way through the text", size);
    if (back[size] != GUARD)
        fault("decode wrote past the count", size);

    char prefix[32];
    std::memset(prefix, 0, sizeof prefix);
    char *end = encodeLength(static_cast<int>(size), prefix);
    if (end - prefix > 16)
        fault("a length prefix longer than 16 bytes", size);
    return 0;
}
