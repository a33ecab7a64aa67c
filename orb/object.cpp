/*
 * Implements the untyped handle as a single counted proxy pointer. Construction, assignment and
 * destruction all go through repoint, so the counting rule lives in one place. An identity becomes
 * a proxy through the registry's look-up under this class's descriptor, and asking for that
 * descriptor is what registers the class and its factory. Text and stream input both end in such a
 * look-up.
 */
#include "orb/object.h"

#include "orb/classdesc.h"
#include "orb/obid.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "orb/registry.h"
#include "base/exchandler.h"
#include "base/string.h"

namespace {

ORB_ClassDescriptor const objectDescriptor = {"ORB_class", "ORB", 0, nullptr};

// Counts the new proxy first, then lets the old one go.
void repoint(ORB_proxy *&slot, ORB_proxy *proxy) {
    if (proxy)
        proxy->ref();
    // The slot changes before the old proxy is let go, because the last unref runs the proxy's
    // destructor, which calls subscribers. On self-assignment a count of 1 goes to 2 and back to
    // 1, never to 0.
    ORB_proxy *old = slot;
    slot = proxy;
    if (old)
        old->unref();
}

ORB_proxy *findOrCreate(OBID const &id) {
    return static_cast<ORB_proxy *>(ORB_findOrCreateProxy(ORB_object::_descriptor(), id));
}

int const registeredBeforeMain = ORB_object::_register();

}  // namespace

// The pointer must start null here, since repoint takes whatever the slot holds for a counted
// proxy and would unref it.
ORB_object::ORB_object(OBID const &id) : proxy_(nullptr) { repoint(proxy_, findOrCreate(id)); }

ORB_object::ORB_object(ORB_proxy *proxy) : proxy_(nullptr) { repoint(proxy_, proxy); }

ORB_object::ORB_object(ORB_object const &other) : proxy_(nullptr) { repoint(proxy_, other.proxy_); }

ORB_object::~ORB_object() { repoint(proxy_, nullptr); }

ORB_object &ORB_object::operator=(ORB_object const &other) {
    repoint(proxy_, other.proxy_);
    return *this;
}

ORB_object &ORB_object::operator=(ORB_proxy *proxy) {
    repoint(proxy_, proxy);
    return *this;
}

ORB_object &ORB_object::operator=(OBID const &id) {
    repoint(proxy_, findOrCreate(id));
    return *this;
}

void *ORB_object::_castTo(typeinfo const &type) const { return proxy_ ? proxy_->_castTo(type) : nullptr; }

String ORB_object::toString() const { return (proxy_ ? proxy_->identity() : OBID::nil()).asString(); }

ORB_object ORB_object::fromString(String const &text) {
    OBID id;
    if (id.fromString(text) != 0) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_BAD_IDENTITY) << text;
        return ORB_object();
    }
    return ORB_object(id);
}

ORB_ClassDescriptor const &ORB_object::_descriptor() {
    // The function-local static makes the registration run once, on whichever call comes first.
    static int const registered = ORB_registerClass(objectDescriptor, typeid(ORB_proxy), &_factory);
    (void)registered;
    return objectDescriptor;
}

int ORB_object::_register() {
    _descriptor();
    return 1;
}

ORB_proxy *ORB_object::_factory(OBID const &id) { return new ORB_proxy(id, ORB_proxy::ASK_STATE); }

ORB_object ORB_object::_narrow(ORB_object const &other) {
    // The void pointer was made from an ORB_proxy pointer, so it must be cast back to exactly that
    // type. A nil reference gives nil.
    return ORB_object(static_cast<ORB_proxy *>(other._castTo(typeid(ORB_proxy))));
}

ORB_object ORB_bind(ORB_ClassDescriptor const &descriptor, long implem, long extra) {
    return ORB_object(OBID::generate(String(descriptor.key), static_cast<unsigned long>(implem),
                                     static_cast<unsigned long>(extra)));
}

ORB_ostream &operator<<(ORB_ostream &out, ORB_object const &object) {
    return ORB_writeHandle(out, object.proxy());
}

ORB_istream &operator>>(ORB_istream &in, ORB_object &object) {
    ORB_object held;
    void *typed = nullptr;
    // A failed read leaves the target untouched. A successful one without a proxy makes it nil.
    if (ORB_readHandle(in, ORB_object::_descriptor(), held, typed) == 0)
        object = held;
    return in;
}
