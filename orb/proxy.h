#pragma once

#include "orb/obid.h"
#include "base/refcount.h"

// The part that every client-side proxy has in common, as far as the proxy
// table needs it: the remote object's identity, the load state of the
// attributes cached in the proxy (0 nil, 1 ask _state(), 2 loaded, 3 not
// loaded, 4 deleted on the server) and the count of the handles that hold
// it. The proxy base builds the rest on it.
class ORB_proxy : public virtual RefCounted {
public:
    enum { NIL = 0, ASK_STATE = 1, LOADED = 2, NOT_LOADED = 3, DELETED = 4 };

    ORB_proxy() : loadState_(NIL) {}
    virtual ~ORB_proxy();

    OBID const &identity() const { return identity_; }
    int loadState() const { return loadState_; }
    void setLoadState(int state) { loadState_ = state; }

protected:
    OBID identity_;
    int loadState_;

private:
    ORB_proxy(ORB_proxy const &) = delete;
    ORB_proxy &operator=(ORB_proxy const &) = delete;
};
