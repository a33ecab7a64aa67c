#include "orb/subscriber.h"

#include "orb/obid.h"
#include "orb/object.h"
#include "orb/proxy.h"
#include "orb/registry.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Every notification any subscriber hears, in order: "name:kind".
std::vector<std::string> heard;

// A subscriber that records what it hears and may act on cue, from within
// the notification.
class Recorder : public Subscriber {
public:
    explicit Recorder(char const *name) : name_(name) {}

    void objectChanged(ORB_object const &object) override { hear("changed", object); }
    void objectDeleted(ORB_object const &object) override { hear("deleted", object); }
    void proxyReleased(ORB_object const &object) override { hear("released", object); }

    std::function<void(ORB_object const &)> onNotice;

private:
    void hear(char const *kind, ORB_object const &object) {
        EXPECT_FALSE(object.isNil());
        heard.push_back(name_ + ":" + kind);
        if (onNotice)
            onNotice(object);
    }

    std::string name_;
};

// A proxy off the table: its identity is nil, and the test owns it.
struct Proxies : ::testing::Test {
    void SetUp() override { heard.clear(); }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(Proxies, SubscribeOnceAndNewestHearsFirst) {
    ORB_object proxy(new ORB_proxy);
    Recorder a("a"), b("b");
    EXPECT_EQ(0, a.subscribe(proxy));
    EXPECT_EQ(-1, a.subscribe(proxy));
    EXPECT_EQ(0, b.subscribe(proxy));
    EXPECT_EQ(-1, a.subscribe(ORB_object()));
    EXPECT_EQ(2u, proxy.proxy()->_subscribers().count());
    EXPECT_TRUE(a.isSubscribed(proxy.proxy()));

    proxy.proxy()->_notifyChanged();
    EXPECT_EQ((Strings{"b:changed", "a:changed"}), heard);
    heard.clear();
    proxy.proxy()->_invalidate();
    EXPECT_EQ(ORB_proxy::DELETED, proxy.proxy()->loadState());
    EXPECT_EQ((Strings{"b:deleted", "a:deleted"}), heard);
    heard.clear();
    proxy.proxy()->_notifyChanged();  // a deleted object does not change
    EXPECT_TRUE(heard.empty());

    EXPECT_EQ(0, a.unsubscribe(proxy));
    EXPECT_EQ(-1, a.unsubscribe(proxy));
    EXPECT_EQ(-1, a.unsubscribe(ORB_object()));
    EXPECT_FALSE(a.isSubscribed(proxy.proxy()));
    EXPECT_EQ(1u, proxy.proxy()->_subscribers().count());
}

TEST_F(Proxies, ReleasedProxyTellsEverySubscriberAndLeavesTheirSets) {
    Recorder a("a"), b("b");
    {
        ORB_object proxy(new ORB_proxy);
        a.subscribe(proxy);
        b.subscribe(proxy);
    }
    EXPECT_EQ((Strings{"b:released", "a:released"}), heard);
    IdentSetIter<ORB_proxy> ofA = a.proxies();
    IdentSetIter<ORB_proxy> ofB = b.proxies();
    EXPECT_EQ(nullptr, ofA.first());
    EXPECT_EQ(nullptr, ofB.first());
}

TEST_F(Proxies, SubscriberDestroyedWhileSubscribedUnhooks) {
    ORB_object first(new ORB_proxy), second(new ORB_proxy), third(new ORB_proxy);
    Recorder stays("stays");
    stays.subscribe(second);
    {
        Recorder goes("goes");
        for (ORB_object const *p : {&first, &second, &third})
            EXPECT_EQ(0, goes.subscribe(*p));
        EXPECT_EQ(2u, second.proxy()->_subscribers().count());
    }
    for (ORB_object const *p : {&first, &third})
        EXPECT_TRUE(p->proxy()->_subscribers().isEmpty());
    EXPECT_EQ(1u, second.proxy()->_subscribers().count());
    // Nothing dangles: notifying reaches the one that stays only.
    second.proxy()->_notifyChanged();
    first.proxy()->_notifyChanged();
    EXPECT_EQ((Strings{"stays:changed"}), heard);
}

// A notified subscriber unsubscribes itself or another, or destroys another,
// or subscribes a newcomer: the walk goes over the list as it was, skipping
// those that left meanwhile and not reaching those that came.
TEST_F(Proxies, ListChangedDuringANotification) {
    struct {
        char const *name;
        std::function<void(ORB_object const &, Recorder &, Recorder &, Recorder &, Recorder &)> act;
        Strings heard;
        unsigned int left;  // subscribers on the list afterwards
    } cases[] = {
        {"c unsubscribes itself",
         [](ORB_object const &o, Recorder &, Recorder &, Recorder &c, Recorder &) { c.unsubscribe(o); },
         {"c:changed", "b:changed", "a:changed"}, 2},
        {"c unsubscribes b",
         [](ORB_object const &o, Recorder &, Recorder &b, Recorder &c, Recorder &) {
             (void)c;
             b.unsubscribe(o);
         },
         {"c:changed", "a:changed"}, 2},
        {"c subscribes a newcomer",
         [](ORB_object const &o, Recorder &, Recorder &, Recorder &, Recorder &n) { n.subscribe(o); },
         {"c:changed", "b:changed", "a:changed"}, 4},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        ORB_object proxy(new ORB_proxy);
        Recorder a("a"), b("b"), cc("c"), n("n");
        a.subscribe(proxy);
        b.subscribe(proxy);
        cc.subscribe(proxy);
        auto act = c.act;
        cc.onNotice = [&](ORB_object const &o) { act(o, a, b, cc, n); };
        proxy.proxy()->_notifyChanged();
        EXPECT_EQ(c.heard, heard);
        EXPECT_EQ(c.left, proxy.proxy()->_subscribers().count());
        cc.onNotice = nullptr;
    }
}

TEST_F(Proxies, SubscriberDestroyedByAnotherDuringANotification) {
    ORB_object proxy(new ORB_proxy);
    Recorder *doomed = new Recorder("doomed");
    Recorder a("a"), killer("killer");
    a.subscribe(proxy);
    doomed->subscribe(proxy);
    killer.subscribe(proxy);
    killer.onNotice = [&](ORB_object const &) {
        delete doomed;
        doomed = nullptr;
    };
    proxy.proxy()->_invalidate();
    EXPECT_EQ((Strings{"killer:deleted", "a:deleted"}), heard);
    EXPECT_EQ(2u, proxy.proxy()->_subscribers().count());
}

// The last reference let go from within proxyReleased, or an unsubscribe
// there, must not destroy the proxy twice or stop the others hearing.
TEST_F(Proxies, ReleasedProxyWhoseSubscribersActOnIt) {
    Recorder a("a"), b("b");
    {
        ORB_object proxy(new ORB_proxy);
        a.subscribe(proxy);
        b.subscribe(proxy);
        b.onNotice = [&](ORB_object const &o) {
            ORB_object kept(o);
            kept = ORB_object();
            a.unsubscribe(o);
        };
    }
    EXPECT_EQ((Strings{"b:released"}), heard);
    EXPECT_EQ(nullptr, a.proxies().first());
    EXPECT_EQ(nullptr, b.proxies().first());
}

// A proxy whose state is to be asked (one with an in-process servant) is
// settled before it enters or leaves a set.
TEST_F(Proxies, SubscribingSettlesAnAskedState) {
    struct Served : ORB_proxy {
        int answer = LOADED;
        int _state() const override { return answer; }
    };
    Served *served = new Served;
    ORB_object proxy(served);
    Recorder a("a");
    served->setLoadState(ORB_proxy::ASK_STATE);
    EXPECT_EQ(0, a.subscribe(proxy));
    EXPECT_EQ(ORB_proxy::LOADED, served->loadState());
    served->setLoadState(ORB_proxy::ASK_STATE);
    served->answer = ORB_proxy::NOT_LOADED;
    EXPECT_EQ(0, a.unsubscribe(proxy));
    EXPECT_EQ(ORB_proxy::NOT_LOADED, served->loadState());
}
