#include "orb/orbinit.h"

#include "orb/admin.h"
#include "environ/envargs.h"
#include "environ/ubenv.h"
#include "environ/varnames.h"
#include "environ/vyvar.h"
#include "ipc/tracelog.h"
#include "base/pathname.h"
#include "base/string.h"

#include <memory>
#include <string>

namespace {

int initialised = 0;
// The log keeps the pointer, so the text lives until the next ORB_init has
// opened the log with its successor.
std::unique_ptr<std::string> programName;
std::unique_ptr<std::string> loggerKey;

enum { LOG_KEY_KNOWN = 4, LOG_NO_KEY = 5, LOG_NEW_KEY = 6 };

}  // namespace

int ORB_init(int &argc, char **argv) {
    applyEnvironmentArguments(argc, argv);

    auto name = std::make_unique<std::string>();
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
        PathName path(argv[0]);
        *name = static_cast<char const *>(path.fileName());
    }

    int flags = LOG_KEY_KNOWN;
    if (loggerKey == nullptr) {
        VyVar *key = VyUBEnvironment::instance()->get(String(Vy_logger_key));
        if (key == nullptr) {
            flags = LOG_NO_KEY;
        } else {
            loggerKey = std::make_unique<std::string>(static_cast<char const *>(key->value));
            flags = LOG_NEW_KEY;
        }
    }
    Trace_Log::open(name->c_str(), flags);
    programName = std::move(name);

    if (ORB_admin::instance()->init() == -1)
        return -1;
    initialised = 1;
    return 0;
}

void ORB_close() {
    ORB_admin::destroy();
    initialised = 0;
}

int ORB_initialized() { return initialised; }

char const *ORB_loggerKey() { return loggerKey != nullptr ? loggerKey->c_str() : nullptr; }
