#include "environ/msgfiles.h"

#include "base/msgmodule.h"
#include "environ/ubenv.h"
#include "environ/vypath.h"
#include "platform/winerr.h"

#include <cstdlib>

namespace {

// Plain flags, no objects: the locator may be reached from a static
// destructor, after anything with a destructor of its own has gone.
bool exiting_ = false;

void setAside() { exiting_ = true; }

PathName search(int module) {
    if (exiting_ || VyUBEnvironment::composing())
        return MessageModule::defaultFileName(module);
    Vy_MsgName name(module);
    // Registered after the search: exit handlers run in the reverse order
    // of registration, so this one turns the locator aside before the
    // destructors of the layout's objects that the search has made. Each
    // module is searched once, so the registrations stay few.
    std::atexit(&setAside);
    return name;
}

}  // namespace

// The caller opens the file next and reports the system error if that
// fails: the folders looked into on the way, and a missing VY_HOME, must
// not leave their own error in its place.
PathName vyMessageFileName(int module) {
    win::DWORD error = win::GetLastError();
    int socketError = win::WSAGetLastError();
    PathName path = search(module);
    win::SetLastError(error);
    win::WSASetLastError(socketError);
    return path;
}
