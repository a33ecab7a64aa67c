#include "orb/proxy.h"

#include "orb/admin.h"
#include "orb/classdesc.h"
#include "orb/impldef.h"
#include "orb/implementation.h"
#include "orb/memrec.h"
#include "orb/objcache.h"
#include "orb/object.h"
#include "orb/orbmsgs.h"
#include "orb/registry.h"
#include "orb/stream.h"
#include "orb/subscriber.h"
#include "base/exchandler.h"
#include "base/string.h"

ORB_proxy::ORB_proxy(OBID const &id, int state) : loadState_(NIL) { _init(id, state); }

ORB_proxy::ORB_proxy(ORB_ClassDescriptor const &descriptor, long implem, long extra) : loadState_(NIL) {
    _init(OBID::generate(String(descriptor.key), static_cast<unsigned long>(implem),
                         static_cast<unsigned long>(extra)),
          LOADED);
}

ORB_proxy::~ORB_proxy() {
    // The references handed to the subscribers below must not bring the
    // count to 0 a second time.
    ref();
    _notify(RELEASED);
    {
        ORB_object self(this);
        while (!subscribers_.isEmpty()) {
            Subscriber *last = subscribers_.last();
            if (last->unsubscribe(self) != 0)
                subscribers_.removeLast();  // not in its set: drop the stray entry
        }
    }
    ObjectCache &table = ORB_proxyTable();
    if (table.find(identity_) == this)
        table.remove(identity_);
}

typeinfo const &ORB_proxy::_type() const { return typeid(ORB_proxy); }

void *ORB_proxy::_castTo(typeinfo const &type) {
    if (type == typeid(ORB_proxy))
        return this;
    return RTTI::_castTo(type);
}

void ORB_proxy::_init(OBID const &id, int state) {
    ObjectCache &table = ORB_proxyTable();
    if (!identity_.isNil() && table.find(identity_) == this)
        table.remove(identity_);
    identity_ = id;
    loadState_ = state;
    table.enter(this);
}

ORB_interface *ORB_proxy::_local() const { return nullptr; }

void ORB_proxy::_packObject(ORB_ostream &) {
    if (Implementation *implementation = _implementation())
        implementation->registerProxy(this);
}

void ORB_proxy::_unpackObject(ORB_istream &) {
    if (Implementation *implementation = _implementation())
        implementation->registerProxy(this);
}

int ORB_proxy::_state() const { return loadState_; }

int ORB_proxy::_fetch() { return loadState_; }

void ORB_proxy::_ensureLoaded() {
    // Counted before anything is said: a message older than this load
    // does not explain its failure.
    ExceptionHandler *before = ExceptionHandler::instance();
    int pending = static_cast<int>(before->count());
    if (loadState_ == DELETED) {
        String text = identity_.asString();
        before->raise(ERROR, ORB_MSG_OBJECT_DELETED) << text;
        before->raise(ERROR, ORB_MSG_BAD_IDENTITY) << text;
    }
    loadState_ = _fetch();
    // Asked again: the fetch's request may have changed the current one,
    // and then everything that one holds came after the load began.
    ExceptionHandler *handler = ExceptionHandler::instance();
    int now = static_cast<int>(handler->count());
    int added = handler == before ? now - pending : now;
    if (loadState_ != LOADED && added <= 0)
        handler->raise(ERROR, ORB_MSG_NOT_LOADED);
}

void ORB_proxy::_clearCache() {}

Implementation *ORB_proxy::_implementation() const {
    ORB_admin *admin = ORB_admin::current();
    if (admin == nullptr || identity_.isNil())
        return nullptr;
    return admin->implementation(identity_.implem());
}

std::unique_ptr<ImplementationDef> ORB_proxy::_implementationDef() const {
    Implementation *implementation = _implementation();
    if (implementation == nullptr)
        return nullptr;
    return std::unique_ptr<ImplementationDef>(new ImplementationDef(implementation->id()));
}

ORB_ostream &ORB_proxy::_write(ORB_ostream &out) {
    if (!out.writable())
        return out;
    out << identity_;
    // A proxy without an identity refers to nothing, and a reader takes no
    // image after the nil identity.
    if (!out.carriesObjects() || identity_.isNil())
        return out;
    PackedObject image(PackedObject::ENCODE);
    if (out.firstVisit(identity_)) {
        // Only a held implementation can serve the object in this process:
        // writing a handle never makes the broker a question.
        ORB_admin *admin = ORB_admin::current();
        Implementation *implementation = admin != nullptr ? admin->heldImplementation(identity_.implem()) : nullptr;
        if (implementation != nullptr && implementation->localImp() != nullptr) {
            // Marked first: a reference back to this object inside its own
            // image then travels as a bare identity.
            out.markVisited(identity_);
            _packObject(image);
        }
    }
    if (image.good())
        out << image;
    else
        out.setState(ORB_streamBase::CODING_FAILED);
    return out;
}

ORB_istream &ORB_proxy::_readState(ORB_istream &in) {
    if (!in.carriesObjects() || !in.readable())
        return in;
    PackedObject image(PackedObject::DECODE);
    in >> image;
    if (in.good() && image.unread() > 0) {
        _unpackObject(image);
        loadState_ = image.good() ? LOADED : NOT_LOADED;
    }
    return in;
}

void ORB_proxy::_invalidate() {
    loadState_ = DELETED;
    _notify(DELETED_ON_SERVER);
}

void ORB_proxy::_notifyChanged() {
    if (loadState_ != DELETED)
        _notify(CHANGED);
}

void ORB_proxy::_addSubscriber(Subscriber *subscriber) { subscribers_.insert(0, subscriber); }

void ORB_proxy::_removeSubscriber(Subscriber *subscriber) { subscribers_.remove(subscriber); }

void ORB_proxy::_notify(Notification what) {
    if (subscribers_.isEmpty())
        return;
    CList<Subscriber> walk(subscribers_);
    ORB_object self(this);
    for (unsigned int i = 0; i < walk.count(); ++i) {
        Subscriber *subscriber = walk.at(int(i));
        if (!subscribers_.contains(subscriber))
            continue;
        switch (what) {
        case CHANGED: subscriber->objectChanged(self); break;
        case DELETED_ON_SERVER: subscriber->objectDeleted(self); break;
        case RELEASED: subscriber->proxyReleased(self); break;
        }
    }
}

ORB_ostream &ORB_writeHandle(ORB_ostream &out, ORB_proxy *proxy) {
    if (proxy != nullptr)
        return proxy->_write(out);
    if (out.writable())
        out << OBID::nil();
    return out;
}

void *ORB_findOrCreateTyped(ORB_ClassDescriptor const &descriptor, OBID const &id) {
    if (id.isNil())
        return nullptr;
    ObjectCache &table = ORB_proxyTable();
    ORB_proxy *before = table.find(id);
    void *found = ORB_findOrCreateProxy(descriptor, id);
    if (found == nullptr) {
        // A proxy made by this look-up that is of another class than asked
        // for: nobody holds it, so it goes now instead of staying in the
        // table for ever.
        ORB_proxy *made = table.find(id);
        if (made != nullptr && made != before && made->refCount() == 0)
            ORB_object drop(made);
    }
    return found;
}

int ORB_readHandle(ORB_istream &in, ORB_ClassDescriptor const &descriptor, ORB_object &held, void *&typed) {
    if (!in.readable())
        return -1;
    OBID id;
    in >> id;
    if (!in.good())
        return -1;
    void *found = ORB_findOrCreateTyped(descriptor, id);
    // The proxy the look-up answered is the one in the table under the
    // identity; a reference to it keeps a proxy made just now alive while
    // it unpacks.
    ORB_object proxy(found != nullptr ? ORB_proxyTable().find(id) : nullptr);
    if (!proxy.isNil()) {
        proxy.proxy()->_readState(in);
    } else if (!id.isNil() && in.carriesObjects()) {
        // No proxy takes the image, but it is on the stream all the same.
        PackedObject image(PackedObject::DECODE);
        in >> image;
    }
    held = proxy;
    typed = proxy.isNil() ? nullptr : found;
    return 0;
}
