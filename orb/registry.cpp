#include "orb/registry.h"

#include "orb/classdesc.h"
#include "orb/obid.h"
#include "orb/objcache.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "base/exchandler.h"
#include "base/hashtab.h"
#include "base/string.h"

#include <cassert>
#include <cstring>

namespace {

// Both live in function-local statics that are constant-initialised (a
// pointer and a count), so a registration from the first static
// initialiser of the program finds them ready.
struct Registrations {
    BindingDef const *head;
    int count;
};

Registrations &registrations() {
    static Registrations list = {nullptr, 0};
    return list;
}

// The class table by key over the registration list. It is made on first
// look-up and filled again whenever classes were registered since, and it is
// never destroyed, so look-ups work before main and after it.
class ClassTable {
public:
    ClassTable() : table_(&hashString, 128), entered_(0) {}

    BindingDef const *find(String const &key) {
        Registrations &list = registrations();
        if (entered_ != list.count)
            refill(list);
        return table_.find(key);
    }

private:
    // Newest first, each node over the one before it: the first registered
    // of one key is what stays.
    void refill(Registrations const &list) {
        table_.clear(1);
        for (BindingDef const *node = list.head; node; node = node->next())
            table_.put(String(node->descriptor().key), const_cast<BindingDef *>(node));
        entered_ = list.count;
    }

    Dictionary<String, BindingDef> table_;  // owns its entries, not the nodes
    int entered_;                           // registrations the table holds
};

// Descriptors are written by the stub generator, which checks the same:
// a table where it says it is, and method 0 in it.
[[maybe_unused]] bool wellFormed(ORB_ClassDescriptor const &descriptor) {
    if (descriptor.methodCount < 0 || (descriptor.methodCount > 0 && !descriptor.methods))
        return false;
    for (int i = 0; i < descriptor.methodCount; ++i)
        if (descriptor.methods[i].index == 0)
            return std::strcmp(descriptor.methods[i].signature, "_packObject()") == 0;
    return descriptor.methodCount == 0;
}

ClassTable &classTable() {
    static ClassTable *table = new ClassTable;  // lives to the end: see above
    return *table;
}

}  // namespace

ORB_proxy *BindingDef::createProxy(OBID const &id) const {
    ORB_proxy *proxy = nullptr;
    if (!factory_)
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NO_FACTORY) << id.asString();
    else
        proxy = factory_(id);
    if (!proxy)
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NO_PROXY) << id.asString();
    return proxy;
}

int ORB_registerClass(ORB_ClassDescriptor const &descriptor, typeinfo const &proxyType,
                      ORB_ProxyFactory factory) {
    assert(descriptor.key && descriptor.name && wellFormed(descriptor));
    Registrations &list = registrations();
    list.head = new BindingDef(factory, descriptor, proxyType, list.head);
    ++list.count;
    return 1;
}

ORB_ProxyFactory ORB_replaceFactory(BindingDef const &node, ORB_ProxyFactory factory) {
    // Every node was made writable by ORB_registerClass; the list hands
    // them out const so that nothing else changes them.
    BindingDef &writable = const_cast<BindingDef &>(node);
    ORB_ProxyFactory previous = writable.factory_;
    writable.factory_ = factory;
    return previous;
}

BindingDef const *ORB_registrations() { return registrations().head; }

BindingDef const *ORB_findClass(String const &key) { return classTable().find(key); }

ObjectCache &ORB_proxyTable() {
    static ObjectCache *table = new ObjectCache;  // lives to the end: see the header
    return *table;
}

void *ORB_findOrCreateProxy(ORB_ClassDescriptor const &descriptor, OBID const &id) {
    if (id.isNil())
        return nullptr;
    BindingDef const *asked = ORB_findClass(String(descriptor.key));
    if (!asked) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NOT_REGISTERED) << descriptor.name;
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NO_PROXY) << id.asString();
        return nullptr;
    }
    ORB_proxy *proxy = ORB_proxyTable().find(id);
    if (!proxy) {
        BindingDef const *own = ORB_findClass(id.className());
        proxy = (own ? own : asked)->createProxy(id);
        if (!proxy)
            return nullptr;
    }
    return proxy->_castTo(asked->proxyType());
}
