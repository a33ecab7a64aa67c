#pragma once

#include <cstddef>
#include <cstdint>

// A node of a GSkipList. A node and its forward pointers are one block:
// the pointers come first, the node after them. Make every node with
// `new (levels) NodeType(...)`; a node that cannot be allocated comes back
// null, never as an exception.
class SkipNode {
public:
    SkipNode();
    virtual ~SkipNode();
    // Non-zero when the node holds the value.
    virtual int hasValue(void *value) const = 0;
    virtual void *value() const = 0;

    static void *operator new(size_t size, unsigned short levels) noexcept;
    static void operator delete(void *node);
    // Only reached when a constructor fails half-way.
    static void operator delete(void *node, unsigned short levels);

    SkipNode *forward(int level) const { return forward_[level]; }
    SkipNode *next() const { return forward_[0]; }

private:
    friend class GSkipList;
    SkipNode **forward_;  // one per level of the node, inside the node's block
};

// The list head: 16 forward pointers, no key, no value.
class GSLHeaderNode : public SkipNode {
public:
    int hasValue(void *) const override { return 0; }
    void *value() const override { return nullptr; }
};

// An ordered list of nodes with up to 16 levels of express links; the
// derived list makes its nodes and compares their keys. Keys and values are
// untyped pointers that the list does not own.
class GSkipList {
public:
    enum { MAX_LEVELS = 16 };

    // The comparison mode (1 or not) is handed to every compare call.
    GSkipList(int allowEqual, int mode);
    GSkipList(GSkipList const &) = delete;
    GSkipList &operator=(GSkipList const &) = delete;
    virtual ~GSkipList();

    // Answers null when no node can be made.
    virtual SkipNode *makeNode(void const *key, void *value, unsigned short levels) = 0;
    // Below 0, 0 or above 0 as the node's key is less than, equal to or
    // greater than the key.
    virtual int compare(SkipNode *node, void const *key, int mode) const = 0;

    // 1 when a node with the key exists; `found` is the first node not less
    // than the key. `preds`, when given, has MAX_LEVELS entries and receives
    // the last node before that position on each level in use. A null key
    // stands for the first node.
    int search(void const *key, SkipNode *&found, SkipNode **preds);
    // The same for a node that has the key and holds the value.
    int search(void const *key, void *value, SkipNode *&found, SkipNode **preds);
    // 0 when inserted; 1 when the key exists and equal keys are not allowed;
    // -1 when no node could be made.
    int insert(void const *key, void *value);
    // With a null value the first node of the key goes, otherwise the node
    // of the key holding the value; answers its value, or null when there
    // is no such node.
    void *remove(void const *key, void *value);
    void clear();
    int randomLevel();

    SkipNode *first() const { return header_->forward_[0]; }
    SkipNode *header() const { return header_; }
    unsigned short level() const { return level_; }
    int allowsEqual() const { return flags_ & ALLOW_EQUAL; }

private:
    enum { ALLOW_EQUAL = 1, COMPARE_MODE = 2 };

    int mode() const { return (flags_ & COMPARE_MODE) ? 1 : 0; }

    GSLHeaderNode *header_;  // owned
    uint16_t level_;         // levels in use, 1 to 16
    uint8_t flags_;
};
