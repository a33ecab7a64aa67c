#pragma once

// Character storage for strings and the other buffers of the foundation
// library. Both yield memory or do not return: when none is to be had,
// outOfMemory() (base/string.h) runs (FATAL 10000 and ERROR 11001 on the
// current ExceptionHandler), the process's new-handler gets one chance to
// free some, and when the retry still fails the pending messages are
// printed and the process aborts. Callers never see a null result.
// Released with free().
void *checkedMalloc(unsigned int size);
void *checkedRealloc(void *memory, unsigned int size);
