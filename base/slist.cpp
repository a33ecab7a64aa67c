/*
 * Keeps items on a chain that starts at a head link held inside the list object, so linking in at
 * the front needs no special case. Additions come down to splice, which joins a ready chain behind
 * a given link and keeps tail_ right; the list operations get that chain from copyChain. Removals
 * walk from the head to the link before the one to go and mend tail_ themselves. An iterator holds
 * a bare link pointer, so the positional operations search a non-empty list for it to find their
 * place.
 */
#include "base/slist.h"

SingleLinkedList::SingleLinkedList(SingleLinkedList const &other) : head_(nullptr, nullptr), tail_(nullptr)
{
    appendList(other);
}

SingleLinkedList &SingleLinkedList::operator=(SingleLinkedList const &other)
{
    // Without this test, clear would free the very links that appendList is about to copy.
    if (this != &other) {
        clear();
        appendList(other);
    }
    return *this;
}

void SingleLinkedList::clear()
{
    SingleLink *link = head_.next_;
    while (link) {
        SingleLink *next = link->next_;
        delete link;
        link = next;
    }
    head_.next_ = nullptr;
    tail_ = nullptr;
}

SingleLink *SingleLinkedList::takeLinks()
{
    SingleLink *first = head_.next_;
    head_.next_ = nullptr;
    tail_ = nullptr;
    return first;
}

SingleLink *SingleLinkedList::copyChain(SingleLinkedList const &list, SingleLink *&last)
{
    SingleLink *first = nullptr;
    last = nullptr;
    // Stops at a null item as well as at the end: from A, null, B only A is copied.
    for (SingleLink *from = list.head_.next_; from && from->item_; from = from->next_) {
        SingleLink *link = new SingleLink(from->item_, nullptr);
        if (last)
            last->next_ = link;
        else
            first = link;
        last = link;
    }
    return first;
}

void SingleLinkedList::splice(SingleLink *after, SingleLink *first, SingleLink *last)
{
    if (!first)
        return;
    last->next_ = after->next_;
    after->next_ = first;
    // With items A, B and a chain put after the head, tail_ stays on B; put after B, or into an
    // empty list, the chain's last link becomes the tail.
    if (tail_ == nullptr || after == tail_)
        tail_ = last;
}

void SingleLinkedList::append(void *item)
{
    SingleLink *link = new SingleLink(item, nullptr);
    splice(tail_ ? tail_ : &head_, link, link);
}

void SingleLinkedList::prepend(void *item)
{
    SingleLink *link = new SingleLink(item, nullptr);
    splice(&head_, link, link);
}

void SingleLinkedList::appendList(SingleLinkedList const &other)
{
    SingleLink *last;
    SingleLink *first = copyChain(other, last);
    splice(tail_ ? tail_ : &head_, first, last);
}

void SingleLinkedList::prependList(SingleLinkedList const &other)
{
    SingleLink *last;
    SingleLink *first = copyChain(other, last);
    splice(&head_, first, last);
}

SingleLink *SingleLinkedList::predecessor(SingleLink const *link) const
{
    // Null would otherwise match the next pointer of the last link, which would then pass for a
    // predecessor.
    if (!link)
        return nullptr;
    for (SingleLink const *l = &head_; l; l = l->next_)
        if (l->next_ == link)
            return const_cast<SingleLink *>(l);
    return nullptr;
}

SingleLink *SingleLinkedList::positionOf(SingleLinkedListIterator const &iter) const
{
    SingleLink *current = iter.current_;
    if (!current || current == &head_)
        return const_cast<SingleLink *>(&head_);
    // The search serves only as a membership test; the link itself is the position.
    return predecessor(current) ? current : nullptr;
}

void SingleLinkedList::insertBefore(SingleLinkedListIterator const &iter, void *item)
{
    SingleLink *link = new SingleLink(item, nullptr);
    if (isEmpty()) {
        splice(&head_, link, link);
        return;
    }
    // An iterator on the head or before its first step gets no predecessor and so falls to the
    // tail, whereas insertAfter takes both to mean the front.
    SingleLink *pred = iter.current_ == &head_ ? nullptr : predecessor(iter.current_);
    splice(pred ? pred : tail_, link, link);
}

void SingleLinkedList::insertListBefore(SingleLinkedListIterator const &iter, SingleLinkedList const &other)
{
    SingleLink *last;
    SingleLink *first = copyChain(other, last);
    if (!first)
        return;
    if (isEmpty()) {
        splice(&head_, first, last);
        return;
    }
    SingleLink *pred = iter.current_ == &head_ ? nullptr : predecessor(iter.current_);
    splice(pred ? pred : tail_, first, last);
}

void SingleLinkedList::insertAfter(SingleLinkedListIterator &iter, void *item)
{
    SingleLink *link = new SingleLink(item, nullptr);
    SingleLink *at = isEmpty() ? &head_ : positionOf(iter);
    splice(at ? at : tail_, link, link);
}

void SingleLinkedList::insertListAfter(SingleLinkedListIterator const &iter, SingleLinkedList const &other)
{
    SingleLink *last;
    SingleLink *first = copyChain(other, last);
    if (!first)
        return;
    SingleLink *at = isEmpty() ? &head_ : positionOf(iter);
    splice(at ? at : tail_, first, last);
}

void SingleLinkedList::remove(void *item)
{
    for (SingleLink *pred = &head_; pred->next_; pred = pred->next_) {
        SingleLink *link = pred->next_;
        if (link->item_ == item) {
            pred->next_ = link->next_;
            // With pred on the head the removed link was the only one, so tail_ goes back to null,
            // not to the head.
            if (link == tail_)
                tail_ = pred == &head_ ? nullptr : pred;
            delete link;
            return;
        }
    }
}

void SingleLinkedList::removeAt(SingleLinkedListIterator &iter)
{
    SingleLink *link = iter.current_;
    if (isEmpty() || !link || link == &head_ || !link->item_)
        return;
    SingleLink *pred = predecessor(link);
    if (!pred)
        return;  // a link of some other list
    pred->next_ = link->next_;
    if (link == tail_)
        tail_ = pred == &head_ ? nullptr : pred;
    delete link;
    // When the first link goes this is the head, whose next link is the new first one.
    iter.current_ = pred;
}

void *SingleLinkedList::find(void *item) const
{
    // Compares addresses, not contents, and hands back the argument itself.
    for (SingleLink *link = head_.next_; link; link = link->next_)
        if (link->item_ == item)
            return item;
    return nullptr;
}

unsigned int SingleLinkedList::count() const
{
    unsigned int n = 0;
    for (SingleLink *link = head_.next_; link; link = link->next_)
        ++n;
    return n;
}
