#pragma once

#include "orb/args.h"
#include "orb/memrec.h"
#include "orb/fetch.h"
#include "orb/object.h"
#include "orb/proxy.h"
#include "orb/registry.h"

class OBID;
struct ORB_ClassDescriptor;

// What the generated classes are made of. A handle class is a few
// declarations over ORB_Handle, a stub a few lines over ORB_stub with the
// argument makers below: the stub generator writes nothing that is not
// tested here.

// A handle on a proxy of class P: one counted pointer, null when empty.
// A new proxy is counted before the old one is let go, so a handle
// assigned to itself keeps its proxy.
template <class P>
class ORB_Handle {
public:
    ORB_Handle() : proxy_(nullptr) {}
    ORB_Handle(P *proxy) : proxy_(nullptr) { repoint(proxy); }
    ORB_Handle(ORB_Handle const &other) : proxy_(nullptr) { repoint(other.proxy_); }
    ~ORB_Handle() { repoint(nullptr); }

    ORB_Handle &operator=(ORB_Handle const &other) {
        repoint(other.proxy_);
        return *this;
    }
    ORB_Handle &operator=(P *proxy) {
        repoint(proxy);
        return *this;
    }

    // The proxy; one whose state is to be asked (1) takes _state() first.
    // An empty handle answers null: callers test isNil() first.
    P *operator->() const {
        if (proxy_ != nullptr && proxy_->loadState() == ORB_proxy::ASK_STATE)
            proxy_->setLoadState(proxy_->_state());
        return proxy_;
    }
    P *_proxy() const { return proxy_; }
    bool isNil() const { return proxy_ == nullptr; }
    // The object's identity; the nil identity for an empty handle.
    OBID const &_identity() const { return proxy_ != nullptr ? proxy_->identity() : OBID::nil(); }
    bool operator==(ORB_Handle const &other) const { return proxy_ == other.proxy_; }
    bool operator!=(ORB_Handle const &other) const { return proxy_ != other.proxy_; }
    // The untyped reference to the same proxy.
    ORB_object _object() const { return ORB_object(static_cast<ORB_proxy *>(proxy_)); }

protected:
    // The proxy of the identity for the class's descriptor (nil for the
    // nil identity and when none can be made, with the registry's messages).
    void assign(ORB_ClassDescriptor const &descriptor, OBID const &id) {
        repoint(static_cast<P *>(ORB_findOrCreateTyped(descriptor, id)));
    }
    // The handle's stream form: ORB_readHandle, then this proxy. A handle
    // whose identity could not be read stays as it was.
    ORB_istream &read(ORB_istream &in, ORB_ClassDescriptor const &descriptor) {
        ORB_object held;
        void *typed = nullptr;
        if (ORB_readHandle(in, descriptor, held, typed) == 0)
            repoint(static_cast<P *>(typed));
        return in;
    }
    ORB_ostream &write(ORB_ostream &out) const { return ORB_writeHandle(out, proxy_); }

    // The narrowed handle's proxy: the reference's proxy seen as P, or null.
    static P *narrowed(ORB_object const &object) { return static_cast<P *>(object._castTo(typeid(P))); }

private:
    void repoint(P *proxy) {
        if (proxy != nullptr)
            proxy->ref();
        P *old = proxy_;
        proxy_ = proxy;
        if (old != nullptr)
            old->unref();
    }

    P *proxy_;  // one count held; null when empty
};

// A handle of class H as an argument: the nil identity without a value;
// with the must-not-be-nil flag an empty handle is ERROR 120038 with the
// parameter's name and fails the request's encoding.
template <class H>
class ORB_ObjArg : public ORB_AbstractArgument {
public:
    explicit ORB_ObjArg(int direction, H *handle = nullptr, char const *name = nullptr, int notNil = 0)
        : ORB_AbstractArgument(direction), value(handle), name_(name), notNil_(notNil) {}

    void write(ORB_ostream &out) override {
        if (value == nullptr) {
            if (out.writable())
                out << OBID::nil();
            return;
        }
        if (notNil_ != 0 && ORB_checkNotNil(out, value->_object(), name_) != 0)
            return;
        out << *value;
    }
    void read(ORB_istream &in) override {
        if (value != nullptr)
            in >> *value;
    }
    void release() override {
        delete value;
        value = nullptr;
    }

    H *value;

private:
    char const *name_;  // for the message; may be null
    int notNil_;
};

// The argument makers of a stub: its result (or an out-parameter) read
// back into the stub's local (the caller's object), an in-parameter sent
// from the caller's object or the stub's own copy. They live to the end of
// the stub's one statement.
template <class T>
ORB_Arg<T> ORB_out(T &value) {
    ORB_Arg<T> arg(ORB_AbstractArgument::RETURNED);
    arg.value = &value;
    return arg;
}
template <class T>
ORB_Arg<T> ORB_in(T const &value) {
    ORB_Arg<T> arg(ORB_AbstractArgument::SENT);
    arg.value = const_cast<T *>(&value);  // only ever written out
    return arg;
}
template <class H>
ORB_ObjArg<H> ORB_outHandle(H &handle) {
    return ORB_ObjArg<H>(ORB_AbstractArgument::RETURNED, &handle);
}
template <class H>
ORB_ObjArg<H> ORB_inHandle(H const &handle, char const *name, int notNil) {
    return ORB_ObjArg<H>(ORB_AbstractArgument::SENT, const_cast<H *>(&handle), name, notNil);
}

// The packed image of a generated proxy: the proxy base's share once per
// image (a class without a proxy base of its own calls ORB_packBase, a
// derived class its base's _packObject), then one section per class, base
// class first, each its class name and the class's cached attributes. The
// stream of _packObject and _unpackObject is always a PackedObject; any
// other stream fails (CODING_FAILED) and takes nothing.
void ORB_packBase(ORB_proxy &proxy, ORB_ostream &out);
void ORB_unpackBase(ORB_proxy &proxy, ORB_istream &in);
// Opens the class's section: the image to write the attributes to, or null.
PackedObject *ORB_beginSection(ORB_ostream &out, char const *className);
// Ends the section begun on the image.
void ORB_endSection(PackedObject *image);
// Finds the class's section further on: the image to read the attributes
// from, or null (ERROR 120025 and the stream failed when it is missing).
PackedObject *ORB_findSection(ORB_istream &in, char const *className);
// Whether the part of an object (a virtual base shared by several bases)
// is still to be unpacked from this image; it is then marked done, so the
// part's section is read once however many bases lead to it. False on a
// stream that is no image (CODING_FAILED).
bool ORB_firstVisit(ORB_istream &in, void *part);

// Points an argument object at the caller's value (a parameter, or the
// stub's local result) and hands it on within the stub's one statement.
// Only the objects of the replies write into what they point at.
template <class A, class T>
A &ORB_over(A &&arg, T const &value) {
    arg.value = const_cast<T *>(&value);
    return arg;
}

// The body of an operation written by hand in a layer this program does
// not link: ERROR 120071 with the operation's name. The caller then
// returns its failure value.
void ORB_notAvailable(char const *operation);

enum { ORB_ONE_WAY = 0x10 };

// The wire half of every stub: a request to the proxy's identity for the
// method at that position of the declaring class's table, over the list
// (result first, then the parameters in declaration order), invoked with
// flags 0 or ORB_ONE_WAY. Its answer is invoke's, which stubs ignore: a
// failure is on the current handler, and the result keeps its failure
// value (the stub presets it).
int ORB_call(ORB_proxy const &proxy, ORB_ClassDescriptor const &cls, int method, int flags,
             ORB_AbstractArgument **list);

template <class... Args>
int ORB_stub(ORB_proxy const &proxy, ORB_ClassDescriptor const &cls, int method, int flags, Args &&...args) {
    ORB_AbstractArgument *list[] = {&args..., nullptr};
    return ORB_call(proxy, cls, method, flags, list);
}
