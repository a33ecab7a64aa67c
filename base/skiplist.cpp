#include "base/skiplist.h"

#include <cstdlib>
#include <ctime>

namespace {

// The block of a node: its forward pointers, then the offset from the
// block's start to the node, then the node. The offset sits outside the
// node so that it is still there when operator delete runs, after the
// node's lifetime has ended.
size_t prefixFor(unsigned short levels)
{
    size_t align = alignof(std::max_align_t);
    size_t raw = levels * sizeof(SkipNode *) + sizeof(size_t);
    return (raw + align - 1) / align * align;
}

size_t &offsetOf(void *node)
{
    return reinterpret_cast<size_t *>(node)[-1];
}

}  // namespace

SkipNode::SkipNode()
    : forward_(reinterpret_cast<SkipNode **>(reinterpret_cast<char *>(this) - offsetOf(this)))
{
}

SkipNode::~SkipNode() = default;

void *SkipNode::operator new(size_t size, unsigned short levels) noexcept
{
    if (levels == 0)
        levels = 1;
    size_t prefix = prefixFor(levels);
    char *block = static_cast<char *>(std::malloc(prefix + size));
    if (!block)
        return nullptr;
    SkipNode **forward = reinterpret_cast<SkipNode **>(block);
    for (unsigned short i = 0; i < levels; ++i)
        forward[i] = nullptr;
    void *node = block + prefix;
    offsetOf(node) = prefix;
    return node;
}

void SkipNode::operator delete(void *node)
{
    if (node)
        std::free(static_cast<char *>(node) - offsetOf(node));
}

void SkipNode::operator delete(void *node, unsigned short)
{
    operator delete(node);
}

GSkipList::GSkipList(int allowEqual, int mode)
    : header_(new (MAX_LEVELS) GSLHeaderNode), level_(1),
      flags_(static_cast<uint8_t>((allowEqual ? ALLOW_EQUAL : 0) | (mode == 1 ? COMPARE_MODE : 0)))
{
    // Out of memory for 16 pointers: what a plain new would do, without
    // the exception this code base does not use.
    if (!header_)
        std::abort();
}

GSkipList::~GSkipList()
{
    clear();
    delete header_;
}

int GSkipList::search(void const *key, SkipNode *&found, SkipNode **preds)
{
    if (!key) {
        found = header_->forward_[0];
        if (preds)
            for (int l = 0; l < level_; ++l)
                preds[l] = header_;
        return found != nullptr;
    }
    int m = mode();
    SkipNode *cursor = header_;
    for (int l = level_ - 1; l >= 0; --l) {
        while (cursor->forward_[l] && compare(cursor->forward_[l], key, m) < 0)
            cursor = cursor->forward_[l];
        if (preds)
            preds[l] = cursor;
    }
    found = cursor->forward_[0];
    return found && compare(found, key, m) == 0;
}

int GSkipList::search(void const *key, void *value, SkipNode *&found, SkipNode **preds)
{
    int m = mode();
    SkipNode *cursor = header_;
    for (int l = level_ - 1; l >= 0; --l) {
        for (SkipNode *next; (next = cursor->forward_[l]) != nullptr; cursor = next) {
            int c = key ? compare(next, key, m) : 0;
            if (c > 0 || (c == 0 && next->hasValue(value)))
                break;
        }
        if (preds)
            preds[l] = cursor;
    }
    found = cursor->forward_[0];
    return found && (key ? compare(found, key, m) == 0 : 1) && found->hasValue(value);
}

int GSkipList::insert(void const *key, void *value)
{
    SkipNode *preds[MAX_LEVELS];
    SkipNode *found = nullptr;
    int levels;
    if (search(key, found, preds)) {
        if (!(flags_ & ALLOW_EQUAL))
            return 1;
        // Only the first node of a key reaches above level 0, which keeps the
        // search for a key and a value right.
        levels = 1;
        preds[0] = found;
    } else {
        levels = randomLevel();
        for (int l = level_; l < levels; ++l)
            preds[l] = header_;
    }
    SkipNode *node = makeNode(key, value, static_cast<unsigned short>(levels));
    if (!node)
        return -1;
    if (levels > level_)
        level_ = static_cast<uint16_t>(levels);
    for (int l = 0; l < levels; ++l) {
        node->forward_[l] = preds[l]->forward_[l];
        preds[l]->forward_[l] = node;
    }
    return 0;
}

void *GSkipList::remove(void const *key, void *value)
{
    SkipNode *preds[MAX_LEVELS];
    SkipNode *node = nullptr;
    int found = value ? search(key, value, node, preds) : search(key, node, preds);
    if (!found)
        return nullptr;
    for (int l = 0; l < level_ && preds[l]->forward_[l] == node; ++l)
        preds[l]->forward_[l] = node->forward_[l];
    void *taken = node->value();
    delete node;
    while (level_ > 1 && !header_->forward_[level_ - 1])
        --level_;
    return taken;
}

void GSkipList::clear()
{
    SkipNode *node = header_->forward_[0];
    for (int l = 0; l < MAX_LEVELS; ++l)
        header_->forward_[l] = nullptr;
    level_ = 1;
    while (node) {
        SkipNode *next = node->forward_[0];
        delete node;
        node = next;
    }
}

int GSkipList::randomLevel()
{
    static bool seeded = false;
    if (!seeded) {
        std::srand(static_cast<unsigned>(std::time(nullptr)) | 1u);
        seeded = true;
    }
    // Fifteen bits, whatever the C library's RAND_MAX: each further level
    // comes with a chance just under one half.
    int level = 1;
    while (level < MAX_LEVELS && (std::rand() & 0x7fff) < 16383)
        ++level;
    return level;
}
