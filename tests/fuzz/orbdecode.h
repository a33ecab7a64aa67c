#pragma once

#include <cstddef>
#include <cstdint>

class ORB_istream;

// The values an ORB peer may send, for the decoding targets: decodeValue
// reads one of them, chosen by kind (any number; it is taken modulo the
// count of kinds), from the stream. Values that decode are encoded again
// and decoded once more, and must come back the same, so a decoder that
// accepts a form its encoder cannot reproduce shows as an abort. Answers
// whether the stream is still good.
namespace fuzz {

int const DECODE_KINDS = 24;

bool decodeValue(ORB_istream &in, int kind);

}  // namespace fuzz
