#include "client/tempcopy.h"

#include "base/exchandler.h"
#include "base/filesys.h"
#include "base/message.h"
#include "base/tempname.h"
#include "platform/files.h"

#include <cerrno>

namespace {

int const TEMP_ATTEMPTS = 16;

ExceptionHandler *handler() { return ExceptionHandler::instance(); }

}  // namespace

int copyInPlace(PathName const &from, PathName const &to, bool keepMode) {
    PathName made;
    int created = 0;
    for (int attempt = 0; attempt < TEMP_ATTEMPTS && !created; ++attempt) {
        made = tempPathName(to.directory(), "copy");
        if (win::_createNew(made.fullPath()) == 0)
            created = 1;
        else if (errno != EEXIST)
            break;
    }
    if (!created) {
        handler()->add(Message::systemError());
        return -1;
    }
    int ok = copyFile(from, made) == 0;
    win::FileInfo info;
    if (keepMode && ok && win::_stat(to.fullPath(), &info) == 0 &&
        win::_chmod(made.fullPath(), info.mode & 07777) != 0) {
        handler()->add(Message::systemError());
        ok = 0;
    }
    if (ok && win::_replace(made.fullPath(), to.fullPath()) != 0) {
        handler()->add(Message::systemError());
        ok = 0;
    }
    if (!ok) {
        int const saved = errno;
        // The mode taken from the target may not let the owner remove it.
        if (keepMode) win::_chmod(made.fullPath(), 0600);
        win::_unlink(made.fullPath());
        errno = saved;
        return -1;
    }
    return 0;
}
