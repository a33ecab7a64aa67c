/*
 * Turns a block of bytes into printable text and back. The encoder writes the byte count as a
 * recursive radix-63 prefix, then packs three bytes at a time into four six-bit characters. The
 * decoder reads the prefix, checks the announced count against the text and the buffer, and only
 * then unpacks. Both directions rest on one alphabet, which the decoder reads through a lookup
 * table built on first use.
 */
#include "base/idcodec.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";

const int PREFIX_BASE = 63;        // value of "." and the radix of the prefix
const int MAX_PREFIX_DEPTH = 12;   // an int needs 6; more is garbage

// Value of every 7-bit code, -1 outside the alphabet.
struct DecodeTable {
    int32_t value[128];
    DecodeTable() {
        for (int i = 0; i < 128; ++i)
            value[i] = -1;
        // Stopping at 64 leaves out the array's own terminating NUL, so value[0] stays -1 and the
        // end of a text is not taken for a prefix digit.
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(ALPHABET[i])] = i;
    }
};

const DecodeTable &decodeTable() {
    static const DecodeTable table;
    return table;
}

// A byte with its top bit set is not an alphabet character: masking it to
// seven bits would let a foreign byte pass for a letter.
int valueOf(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 128)
        return -1;
    return decodeTable().value[byte];
}

// Inside the groups a foreign character carries no error; it counts as 0
// so that garbage decodes the same way every time.
int groupValue(char c) {
    int v = valueOf(c);
    return v < 0 ? 0 : v;
}

// A value below 63 is the count itself; 63 announces two nested prefixes, the high part and then
// the low part. In ".Bl" the B gives 1 and the l gives 37, so the result is 1 * 63 + 37 = 100.
char const *decodePrefix(char const *text, int64_t *count, int depth) {
    if (depth > MAX_PREFIX_DEPTH)
        return nullptr;
    int v = valueOf(*text);
    if (v < 0)                      // the terminating NUL lands here too
        return nullptr;
    ++text;
    if (v < PREFIX_BASE) {
        *count = v;
        return text;
    }
    int64_t high = 0;
    int64_t low = 0;
    text = decodePrefix(text, &high, depth + 1);
    if (text == nullptr)
        return nullptr;
    text = decodePrefix(text, &low, depth + 1);
    if (text == nullptr)
        return nullptr;
    // Both parts are at most INT_MAX, so the sum stays far inside 64 bits and the test below sees
    // its true value.
    int64_t total = high * PREFIX_BASE + low;
    if (total > INT_MAX)
        return nullptr;
    *count = total;
    return text;
}

}  // namespace

char *encodeLength(int count, char *out) {
    if (count < 0)
        count = 0;
    if (count < PREFIX_BASE) {
        *out++ = ALPHABET[count];
        return out;
    }
    *out++ = ALPHABET[PREFIX_BASE];
    // The remainder is below 63 and takes one character, so only the quotient nests: 4000 splits
    // into 63 and 31 and is written "..BAf".
    out = encodeLength(count / PREFIX_BASE, out);
    return encodeLength(count % PREFIX_BASE, out);
}

char const *decodeLength(char const *text, int *count) {
    if (text == nullptr)
        return nullptr;
    int64_t value = 0;
    char const *after = decodePrefix(text, &value, 0);
    if (after != nullptr)
        *count = static_cast<int>(value);
    return after;
}

String binaryToText(void const *data, int count) {
    if (count < 0 || data == nullptr)
        count = 0;
    size_t groups = (static_cast<size_t>(count) + 2) / 3;
    // Rounding up to whole groups lets the loop below read three bytes every time; 4 bytes become
    // 2 groups, ending in two zero bytes.
    std::vector<unsigned char> bytes(groups * 3, 0);
    if (count > 0)
        memcpy(bytes.data(), data, static_cast<size_t>(count));

    std::vector<char> text(16 + groups * 4 + 1);
    char *out = encodeLength(count, text.data());
    for (size_t g = 0; g < groups; ++g) {
        unsigned b0 = bytes[3 * g], b1 = bytes[3 * g + 1], b2 = bytes[3 * g + 2];
        *out++ = ALPHABET[b0 >> 2];
        *out++ = ALPHABET[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = ALPHABET[((b1 & 15) << 2) | (b2 >> 6)];
        *out++ = ALPHABET[b2 & 63];
    }
    *out = '\0';
    return String(text.data());
}

int textToBinary(String const &text, void *buffer, int capacity) {
    char const *start = text;
    int count = 0;
    char const *groupsStart = decodeLength(start, &count);
    if (groupsStart == nullptr)
        return -1;
    int64_t needed = 4 * ((static_cast<int64_t>(count) + 2) / 3);
    int64_t available = static_cast<int64_t>(text.length()) - (groupsStart - start);
    if (available < needed)
        return -1;
    if (count > capacity)
        return -1;
    // This comes before the null test, so an empty block decodes successfully without a buffer.
    if (count == 0)
        return 0;
    if (buffer == nullptr)
        return -1;

    unsigned char *out = static_cast<unsigned char *>(buffer);
    char const *in = groupsStart;
    int written = 0;
    while (written < count) {
        unsigned x0 = groupValue(in[0]), x1 = groupValue(in[1]);
        unsigned x2 = groupValue(in[2]), x3 = groupValue(in[3]);
        in += 4;
        unsigned char group[3] = {
            static_cast<unsigned char>((x0 << 2) | (x1 >> 4)),
            static_cast<unsigned char>((x1 << 4) | (x2 >> 2)),
            static_cast<unsigned char>((x2 << 6) | x3)};
        // The count ends the last group early, which drops the encoder's padding bytes.
        for (int i = 0; i < 3 && written < count; ++i)
            out[written++] = group[i];
    }
    return 0;
}
