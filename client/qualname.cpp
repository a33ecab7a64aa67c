#include "client/qualname.h"

#include "client/clientmsgs.h"
#include "client/common.h"
#include "model/base/item.h"
#include "model/base/wrkitem.h"
#include "model/system/file.h"
#include "base/exchandler.h"

#include <vector>

namespace {

// The generated accessors load a proxy whenever it is not loaded, so after
// a failed load each further read would send the request again and repeat
// its messages. A view loads at most once (when asked to) and then lets the
// accessors answer what the proxy holds, putting the real state back when
// it goes. Nothing but reads of cached fields may run while it lives.
class CachedView {
public:
    CachedView(ORB_proxy &proxy, bool load) : proxy_(proxy) {
        if (load && proxy.loadState() != ORB_proxy::LOADED)
            proxy._ensureLoaded();
        state_ = proxy.loadState();
        proxy.setLoadState(ORB_proxy::LOADED);
    }
    CachedView(CachedView const &) = delete;
    CachedView &operator=(CachedView const &) = delete;
    ~CachedView() { proxy_.setLoadState(state_); }

private:
    ORB_proxy &proxy_;
    int state_;
};

// The first item's text for a message about its chain; no load of its own.
String textOf(Item_proxy &item) {
    CachedView view(item, false);
    return item.objectName();
}

// Walked outwards with the names collected, then joined outermost first:
// no recursion, so a long chain costs no stack.
String qualifiedNameOf(Item_proxy &first, char separator) {
    std::vector<Item> chain;  // holds every proxy of the chain until the walk ends
    std::vector<String> names;
    Item current(&first);
    while (!current.isNil()) {
        Item_proxy *item = current._proxy();
        for (Item const &seen : chain) {
            if (seen._proxy() == item) {
                ExceptionHandler::instance()->raise(ERROR, CLM_MSG_QUALIFIER_LOOP) << textOf(first);
                return String();
            }
        }
        if (chain.size() >= static_cast<size_t>(QUALIFIER_DEPTH_LIMIT)) {
            ExceptionHandler::instance()->raise(ERROR, CLM_MSG_QUALIFIER_TOO_DEEP)
                << textOf(first) << QUALIFIER_DEPTH_LIMIT;
            return String();
        }
        chain.push_back(current);
        Item next;
        {
            CachedView view(*item, true);
            names.push_back(item->itemName());
            next = item->qualifier();
        }
        current = next;
    }
    String result;
    for (size_t i = names.size(); i-- > 0;) {
        result += names[i];
        if (i > 0)
            result += separator;
    }
    return result;
}

String qualifiedNameOf(Item const &item, char separator) {
    return item.isNil() ? String() : qualifiedNameOf(*item._proxy(), separator);
}

class ItemClient : public client::Installed<Item_proxy, Item_client> {
public:
    String qualifiedName(Item_proxy &self, char separator) override { return qualifiedNameOf(self, separator); }
};

class WorkItemClient : public client::Installed<WorkItem_proxy, WorkItem_client> {
public:
    String qualifiedName(WorkItem_proxy &self, char separator) override {
        Item item;
        {
            CachedView view(self, true);
            item = self.item();
        }
        return qualifiedNameOf(item, separator);
    }
};

// Classes 1 and 2 are the diagram classes, 3 and 4 the external ones.
class FileClient : public client::Installed<File_proxy, File_client> {
public:
    int isDiagram(File_proxy &self) override {
        long kind = fileClass(self);
        return kind == 1 || kind == 2 ? 1 : 0;
    }
    int isExternal(File_proxy &self) override {
        long kind = fileClass(self);
        return kind == 3 || kind == 4 ? 1 : 0;
    }
    String qualifiedName(File_proxy &self, char separator) override {
        Item item;
        {
            CachedView view(self, true);
            item = self.item();
        }
        return qualifiedNameOf(item, separator);
    }

private:
    static long fileClass(File_proxy &self) {
        CachedView view(self, true);
        return static_cast<long>(self.fileKind());
    }
};

ItemClient theItemClient;
WorkItemClient theWorkItemClient;
FileClient theFileClient;

}  // namespace
