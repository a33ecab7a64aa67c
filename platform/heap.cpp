#include "platform/heap.h"

#include <malloc.h>

namespace platform {

void mapLargeBlocksApart() {
    // Setting the threshold also turns off its rising with use.
    (void)::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace platform
