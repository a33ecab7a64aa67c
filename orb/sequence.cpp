#include "orb/sequence.h"

#include "base/exchandler.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A fault met while printing the pending messages must not print them again.
bool inFault = false;

}  // namespace

void ORB_sequenceIndexError(int index, int length) {
    fprintf(stderr, "ORB_Sequence: index %d outside the sequence of length %d\n", index, length);
    fflush(stderr);
    if (!inFault) {
        inFault = true;
        ExceptionHandler::instance()->print();
    }
    abort();
}
