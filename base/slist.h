#pragma once

class SingleLinkedList;
class SingleLinkedListIterator;

// One link of a SingleLinkedList: the next link (null at the end) and the
// item, which the link never owns.
class SingleLink {
public:
    SingleLink(void *item, SingleLink *next) : next_(next), item_(item) {}
    ~SingleLink() = default;

    SingleLink *next() const { return next_; }
    void *item() const { return item_; }

private:
    friend class SingleLinkedList;
    friend class SingleLinkedListIterator;
    SingleLink *next_;
    void *item_;
};

// A singly linked list of untyped pointers with a tail pointer, so that an
// append is constant; a removal searches the predecessor from the head.
// The list owns its links, never the items; a walk ends at the first null
// item, so the list holds no null items. SList<T> adds deleting.
class SingleLinkedList {
public:
    SingleLinkedList() : head_(nullptr, nullptr), tail_(nullptr) {}
    SingleLinkedList(SingleLinkedList const &other);
    SingleLinkedList &operator=(SingleLinkedList const &other);
    ~SingleLinkedList() { clear(); }

    void clear();
    void append(void *item);
    void prepend(void *item);
    // The list operations copy the other's items first, so a list may be
    // given itself: it then takes in its items as they were before the call.
    void appendList(SingleLinkedList const &other);
    void prependList(SingleLinkedList const &other);
    // Before the iterator's current link; appends when the iterator stands
    // on no link of this list.
    void insertBefore(SingleLinkedListIterator const &iter, void *item);
    void insertListBefore(SingleLinkedListIterator const &iter, SingleLinkedList const &other);
    // After the iterator's current link; an iterator before the first item
    // (or left on the head by a removal) inserts in front, one that stands
    // on no link of this list appends.
    void insertAfter(SingleLinkedListIterator &iter, void *item);
    void insertListAfter(SingleLinkedListIterator const &iter, SingleLinkedList const &other);
    // The first link holding this address; nothing when absent.
    void remove(void *item);
    // Removes the iterator's current link and leaves the iterator on its
    // predecessor, so that the next step yields the item that followed.
    void removeAt(SingleLinkedListIterator &iter);
    void *find(void *item) const;

    int isEmpty() const { return head_.next_ == nullptr; }
    unsigned int count() const;  // walks the list
    void *first() const { return head_.next_ ? head_.next_->item_ : nullptr; }
    void *last() const { return tail_ ? tail_->item_ : nullptr; }

protected:
    // Detaches every link and hands the chain to the caller, who frees it.
    SingleLink *takeLinks();

private:
    friend class SingleLinkedListIterator;

    // The link whose successor is `link`, or null when `link` is not in
    // this list (the head for the first link).
    SingleLink *predecessor(SingleLink const *link) const;
    // Whether the iterator stands on a link of this list (the head counts).
    SingleLink *positionOf(SingleLinkedListIterator const &iter) const;
    // A new chain holding the items of `list` in order, built before
    // anything is linked in; null when the list is empty.
    static SingleLink *copyChain(SingleLinkedList const &list, SingleLink *&last);
    // Links the chain first .. last in after `after`, moving the tail.
    void splice(SingleLink *after, SingleLink *first, SingleLink *last);

    SingleLink head_;   // its next link is the first link; its item is null
    SingleLink *tail_;  // the last link, null when the list is empty
};

// Walks a SingleLinkedList. Before the first step it stands on nothing; a
// step from the last link stays there and yields null.
class SingleLinkedListIterator {
public:
    explicit SingleLinkedListIterator(SingleLinkedList const &list) : list_(&list), current_(nullptr) {}
    SingleLinkedListIterator(SingleLinkedListIterator const &other) = default;
    SingleLinkedListIterator &operator=(SingleLinkedListIterator const &other) = default;
    ~SingleLinkedListIterator() = default;

    void *first()
    {
        current_ = list_->head_.next_;
        return current_ ? current_->item_ : nullptr;
    }
    void *next()
    {
        if (!current_)
            return first();
        if (!current_->next_)
            return nullptr;
        current_ = current_->next_;
        return current_->item_;
    }
    // The item of the current link; null before the first step.
    void *current() const { return current_ ? current_->item_ : nullptr; }
    void reset() { current_ = nullptr; }

private:
    friend class SingleLinkedList;
    SingleLinkedList const *list_;  // borrowed
    SingleLink *current_;           // null before the first step; may be the head
};

template <class T>
class SListIter;

// A linked list of pointers to T; the deleting operations are for lists
// that own their items.
template <class T>
class SList : public SingleLinkedList {
public:
    SList() = default;
    SList(SList const &other) = default;
    SList &operator=(SList const &other) = default;
    ~SList() = default;

    void append(T *item) { SingleLinkedList::append(item); }
    void prepend(T *item) { SingleLinkedList::prepend(item); }
    void appendList(SList const &other) { SingleLinkedList::appendList(other); }
    void prependList(SList const &other) { SingleLinkedList::prependList(other); }
    void insertBefore(SListIter<T> const &iter, T *item) { SingleLinkedList::insertBefore(iter, item); }
    void insertListBefore(SListIter<T> const &iter, SList const &other) { SingleLinkedList::insertListBefore(iter, other); }
    void insertAfter(SListIter<T> &iter, T *item) { SingleLinkedList::insertAfter(iter, item); }
    void insertListAfter(SListIter<T> const &iter, SList const &other) { SingleLinkedList::insertListAfter(iter, other); }
    void remove(T *item) { SingleLinkedList::remove(item); }
    void removeAt(SListIter<T> &iter) { SingleLinkedList::removeAt(iter); }
    T *find(T *item) const { return static_cast<T *>(SingleLinkedList::find(item)); }
    T *first() const { return static_cast<T *>(SingleLinkedList::first()); }
    T *last() const { return static_cast<T *>(SingleLinkedList::last()); }

    // The links are taken out before the items are deleted, so that an item
    // whose destructor takes itself out of the list finds nothing to unlink.
    void destroyAll()
    {
        SingleLink *link = takeLinks();
        while (link) {
            SingleLink *next = link->next();
            delete static_cast<T *>(link->item());
            delete link;
            link = next;
        }
    }
    void destroy(T *item)
    {
        SingleLinkedList::remove(item);
        delete item;
    }
    // Deletes the iterator's current item and removes its link; the
    // iterator goes back to the predecessor, as with removeAt.
    void destroyAt(SListIter<T> &iter)
    {
        T *item = iter.current();
        SingleLinkedList::removeAt(iter);
        delete item;
    }
};

template <class T>
class SListIter : public SingleLinkedListIterator {
public:
    explicit SListIter(SList<T> const &list) : SingleLinkedListIterator(list) {}

    T *first() { return static_cast<T *>(SingleLinkedListIterator::first()); }
    T *next() { return static_cast<T *>(SingleLinkedListIterator::next()); }
    T *current() const { return static_cast<T *>(SingleLinkedListIterator::current()); }
};
