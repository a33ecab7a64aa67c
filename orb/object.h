#pragma once

#include "base/rtti.h"

class OBID;
class ORB_istream;
class ORB_ostream;
class ORB_proxy;
class String;
struct ORB_ClassDescriptor;

// The untyped reference to a remote object, on which every generated
// handle class is modelled: one pointer to a proxy, null for nil. Each
// reference holds one count of the proxy; the last one let go deletes it.
// A const reference still names a proxy that may change: constness is the
// reference's, not the object's.
class ORB_object {
public:
    ORB_object() : proxy_(nullptr) {}
    // The proxy found or made for the identity; nil for the nil identity
    // and when none can be made (the registry's messages).
    explicit ORB_object(OBID const &id);
    ORB_object(ORB_proxy *proxy);
    ORB_object(ORB_object const &other);
    ~ORB_object();

    // The new proxy is counted before the old one is let go, so that
    // assigning a reference to itself keeps its proxy.
    ORB_object &operator=(ORB_object const &other);
    ORB_object &operator=(ORB_proxy *proxy);
    ORB_object &operator=(OBID const &id);

    bool operator==(ORB_object const &other) const { return proxy_ == other.proxy_; }
    bool operator==(ORB_proxy const *proxy) const { return proxy_ == proxy; }
    bool operator!=(ORB_object const &other) const { return proxy_ != other.proxy_; }

    bool isNil() const { return proxy_ == nullptr; }
    ORB_proxy *proxy() const { return proxy_; }
    // Null for nil, else the proxy seen as that type.
    void *_castTo(typeinfo const &type) const;

    // The identifier text of the identity; the nil identity's for nil.
    String toString() const;
    // The reference for an identifier text; when it does not parse, ERROR
    // 120015 with the text and nil.
    static ORB_object fromString(String const &text);

    // ORB_object's own class: name "ORB_class", key "ORB", no methods,
    // proxies plain ORB_proxy parts in state 1. It registers itself on
    // first use as well as before main, so a reference made from an
    // identity in another library's static initialiser finds it.
    static ORB_ClassDescriptor const &_descriptor();
    static int _register();
    static ORB_proxy *_factory(OBID const &id);
    static ORB_object _narrow(ORB_object const &other);

private:
    ORB_proxy *proxy_;  // one count held; null for nil
};

// A reference to a new object: a fresh identity of the descriptor's class
// (its key) with the two values of OBID::generate.
ORB_object ORB_bind(ORB_ClassDescriptor const &descriptor, long implem, long extra);

// The untyped handle on an ORB stream, as every handle travels: the
// identity, and the packed image after it on a stream that carries
// objects. Reading takes the proxy of the identity's own class (a plain
// one when that class is not registered); when the identity cannot be
// read the handle stays as it was.
ORB_ostream &operator<<(ORB_ostream &out, ORB_object const &object);
ORB_istream &operator>>(ORB_istream &in, ORB_object &object);
