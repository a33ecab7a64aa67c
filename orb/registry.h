#pragma once

#include "base/rtti.h"

class ObjectCache;
class OBID;
class ORB_proxy;
class String;
struct ORB_ClassDescriptor;

// Makes the proxy of a class for an identity and answers its ORB_proxy
// part; the new proxy enters the proxy table itself. Null when it cannot.
typedef ORB_proxy *(*ORB_ProxyFactory)(OBID const &);

// What a remote class registers: how to make its proxy, its descriptor and
// the type of its proxy class, which the registry casts to. Nodes are made
// once before main, chained newest first and never freed.
class BindingDef {
public:
    BindingDef(ORB_ProxyFactory factory, ORB_ClassDescriptor const &descriptor,
               typeinfo const &proxyType, BindingDef const *next)
        : factory_(factory), descriptor_(&descriptor), proxyType_(&proxyType), next_(next) {}

    // The factory's proxy. Without a factory ERROR 120044, and when there is
    // no proxy ERROR 120041, each with the identifier text; null.
    ORB_proxy *createProxy(OBID const &id) const;

    ORB_ProxyFactory factory() const { return factory_; }
    ORB_ClassDescriptor const &descriptor() const { return *descriptor_; }
    typeinfo const &proxyType() const { return *proxyType_; }
    // The node registered before this one.
    BindingDef const *next() const { return next_; }

private:
    friend ORB_ProxyFactory ORB_replaceFactory(BindingDef const &, ORB_ProxyFactory);
    BindingDef(BindingDef const &) = delete;
    BindingDef &operator=(BindingDef const &) = delete;

    ORB_ProxyFactory factory_;                // may be null
    ORB_ClassDescriptor const *descriptor_;   // constant data, borrowed
    typeinfo const *proxyType_;
    BindingDef const *next_;                  // borrowed: nodes live to the end
};

// Announces a remote class; always 1, which the class keeps in a static of
// its own. Safe from any static initialiser of any library, in any order:
// the list lives in a function-local static. Of two registrations under one
// key the first one made is the one found.
int ORB_registerClass(ORB_ClassDescriptor const &descriptor, typeinfo const &proxyType,
                      ORB_ProxyFactory factory);

// Gives a registered class another factory; answers the one it had.
ORB_ProxyFactory ORB_replaceFactory(BindingDef const &node, ORB_ProxyFactory factory);

// The registration list, newest first.
BindingDef const *ORB_registrations();

// The registration under a key, or null; nothing is reported. The class
// table behind it takes in registrations made after an earlier look-up, so
// a look-up from a static initialiser does not hide classes registered
// later.
BindingDef const *ORB_findClass(String const &key);

// The process's table of live proxies by identity. It is made on first use
// and never destroyed, so that a proxy released by a static handle at exit
// still finds it to leave.
ObjectCache &ORB_proxyTable();

// The one road from an identity to a live proxy: the proxy already entered
// for the identity, or a new one made by the factory of the identity's own
// class (so a subclass's identity gets its subclass's proxy), or, when that
// class is not registered, by the factory of the class asked for. Answers
// the proxy as the proxy type of the class asked for (what that class's
// _castTo gives, so the caller static_casts it back to its own proxy type),
// with no reference taken.
// - The nil identity: null, nothing reported.
// - The class asked for not registered: ERROR 120042 with its name, ERROR
//   120041 with the identifier text; null.
// - No proxy made: the messages of BindingDef::createProxy; null.
// - A proxy not of the class asked for: null, nothing reported; a proxy
//   made for the call stays in the table for the next look-up.
void *ORB_findOrCreateProxy(ORB_ClassDescriptor const &descriptor, OBID const &id);
