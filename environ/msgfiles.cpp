#include "environ/msgfiles.h"

#include "base/msgmodule.h"
#include "environ/ubenv.h"
#include "environ/vypath.h"

#include <cstdlib>

namespace {

// Plain flags, no objects: the locator may be reached from a static
// destructor, after anything with a destructor of its own has gone.
bool exiting_ = false;

void setAside() { exiting_ = true; }

}  // namespace

PathName vyMessageFileName(int module) {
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
