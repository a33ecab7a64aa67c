/*
 * Hands a file copy to copyFileInPlace, with keepMode as 1 or 0.
 */
#include "client/tempcopy.h"

#include "base/filesys.h"

int copyInPlace(PathName const &from, PathName const &to, bool keepMode) {
    return copyFileInPlace(from, to, keepMode ? 1 : 0);
}
