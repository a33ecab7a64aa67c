#include "orb/sequence.h"

#include <cstdio>
#include <cstdlib>

void ORB_sequenceIndexError(int index, int length) {
    fprintf(stderr, "ORB_Sequence: index %d outside the sequence of length %d\n", index, length);
    abort();
}
