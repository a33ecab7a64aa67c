#pragma once

// Pieces shared by the stream files of the ORB; not for other users.

#include "orb/stream.h"
#include "orb/obid.h"
#include "base/hashtab.h"

#include <cstdint>
#include <vector>

// Identities whose packed state already went out on one stream.
class OBIDVisitedSet : public ValueSet<OBID> {
public:
    OBIDVisitedSet() : ValueSet<OBID>(hashOBID, 2) {}
};

namespace orbstream {

// Opaque data from the wire is taken in pieces of this size (a multiple of
// 4, so no padding falls between pieces).
const unsigned int OPAQUE_PIECE = 64u << 10;

// Each sets CODING_FAILED and answers false on failure; none checks
// readable(), the caller has.
bool readOpaque(ORB_istream &in, void *buffer, unsigned int length);
bool readLength(ORB_istream &in, uint32_t &length);
// length bytes and their padding into bytes, which grows with what arrives.
bool readOpaqueInto(ORB_istream &in, unsigned int length, std::vector<char> &bytes);

}  // namespace orbstream
