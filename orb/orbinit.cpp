#include "orb/orbinit.h"

#include "orb/admin.h"
#include "orb/objcache.h"
#include "orb/object.h"
#include "orb/proxy.h"
#include "orb/registry.h"
#include "environ/envargs.h"
#include "environ/ubenv.h"
#include "environ/varnames.h"
#include "environ/vyvar.h"
#include "ipc/tracelog.h"
#include "base/pathname.h"
#include "base/string.h"

#include <memory>
#include <string>
#include <vector>

namespace {

int initialised = 0;
// The log keeps the pointer, so the text lives until the next ORB_init has
// opened the log with its successor.
std::unique_ptr<std::string> programName;
std::unique_ptr<std::string> loggerKey;

enum { LOG_KEY_KNOWN = 4, LOG_NO_KEY = 5, LOG_NEW_KEY = 6 };

// Cached handles hold each other in cycles (every section its corporate,
// every list its holder), which no count breaks: each proxy left in the
// table lets go of its cached attributes, so that the proxies nothing else
// holds go now. The table changes as they go, so its proxies are gathered
// and held first. A proxy nobody counts is owned by whoever made it and
// is left alone.
void clearCaches() {
    std::vector<ORB_object> held;
    ObjectCache &table = ORB_proxyTable();
    HashTableIter walk(table);
    for (void *element = walk.first(); element != nullptr; element = walk.next()) {
        ORB_proxy *proxy = static_cast<ORB_proxy *>(element);
        if (proxy->refCount() > 0)
            held.push_back(ORB_object(proxy));
    }
    for (ORB_object const &object : held)
        object.proxy()->_clearCache();
}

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
    clearCaches();
    ORB_admin::destroy();
    initialised = 0;
}

int ORB_initialized() { return initialised; }

char const *ORB_loggerKey() { return loggerKey != nullptr ? loggerKey->c_str() : nullptr; }
