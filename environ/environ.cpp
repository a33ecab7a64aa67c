#include "environ/environ.h"

#include "base/string.h"
#include "platform/procenv.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

char const *const Environ::MARKER = "__QUORVANTIS_PROCESS__";

void EnvironSubscriber::variableSet(char const *) {}
void EnvironSubscriber::variableRemoved(char const *) {}

namespace {

constexpr size_t MARKER_LENGTH = 22;

// The copy: count_ - 1 owned texts and a null pointer; count_ 0 until made.
// The array has room for capacity_ pointers and grows by doubling, so that
// setting many new variables does not copy it for each.
char **copy_ = nullptr;
unsigned int count_ = 0;
unsigned int capacity_ = 0;

CList<EnvironSubscriber> &subscribers() {
    static CList<EnvironSubscriber> list;
    return list;
}

// Only a-z change: the name's letters as the system compares them.
void upcaseName(char *text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

// The upper-cased name, or null when it is no name.
char *upcasedName(char const *name) {
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr)
        return nullptr;
    size_t length = std::strlen(name);
    char *upper = static_cast<char *>(checkedMalloc(static_cast<unsigned int>(length + 1)));
    std::memcpy(upper, name, length + 1);
    upcaseName(upper, length);
    return upper;
}

// The slot of the entry NAME=..., or -1.
int slotOf(char const *name) {
    size_t length = std::strlen(name);
    for (unsigned int i = 0; i + 1 < count_; ++i)
        if (std::strncmp(copy_[i], name, length) == 0 && copy_[i][length] == '=')
            return static_cast<int>(i);
    return -1;
}

char *joined(char const *name, char const *value) {
    size_t nameLength = std::strlen(name);
    size_t valueLength = std::strlen(value);
    char *text = static_cast<char *>(
        checkedMalloc(static_cast<unsigned int>(nameLength + valueLength + 2)));
    std::memcpy(text, name, nameLength);
    text[nameLength] = '=';
    std::memcpy(text + nameLength + 1, value, valueLength + 1);
    return text;
}

uint32_t nameHash(char const *name, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h;
}

// The names taken into the copy while it is made, by hash: an entry is
// checked against those before it without a walk over all of them, which
// made a large environment cost the square of its size.
class NameIndex {
public:
    explicit NameIndex(unsigned int entries) : mask_(1) {
        while (mask_ < 2 * entries + 1)
            mask_ = mask_ * 2 + 1;
        slots_ = static_cast<unsigned int *>(checkedMalloc((mask_ + 1) * sizeof(unsigned int)));
        std::memset(slots_, 0, (mask_ + 1) * sizeof(unsigned int));
    }
    ~NameIndex() { std::free(slots_); }
    NameIndex(NameIndex const &) = delete;
    NameIndex &operator=(NameIndex const &) = delete;

    // Whether the copy holds the name that ends at text's "=" already; if
    // not, the slot of the copy where the caller puts text is entered.
    bool seenElseEnter(char const *text, size_t nameLength, unsigned int slot) {
        uint32_t i = nameHash(text, nameLength) & mask_;
        for (; slots_[i] != 0; i = (i + 1) & mask_)
            if (std::strncmp(copy_[slots_[i] - 1], text, nameLength + 1) == 0)
                return true;  // the same name, and its "=" at the same place
        slots_[i] = slot + 1;
        return false;
    }

private:
    uint32_t mask_;
    unsigned int *slots_;  // owned; a slot of the copy plus one, 0 when empty
};

void makeCopy() {
    if (count_ != 0)
        return;
    char const *const *system = win::runtimeEnvironment();
    unsigned int n = 0;
    while (system[n] != nullptr)
        ++n;
    copy_ = static_cast<char **>(checkedMalloc((n + 1) * sizeof(char *)));
    capacity_ = n + 1;
    count_ = 1;
    copy_[0] = nullptr;
    NameIndex names(n);
    for (unsigned int i = 0; i < n; ++i) {
        char const *entry = system[i];
        char const *eq = std::strchr(entry, '=');
        if (entry[0] == '=' || eq == nullptr)
            continue;
        size_t length = std::strlen(entry);
        char *text = static_cast<char *>(checkedMalloc(static_cast<unsigned int>(length + 1)));
        std::memcpy(text, entry, length + 1);
        size_t nameLength = static_cast<size_t>(eq - entry);
        upcaseName(text, nameLength);
        // The marker is compared upper-cased: in any spelling it is the one
        // variable the program must not see.
        bool marker = std::strncmp(text, Environ::MARKER, MARKER_LENGTH) == 0;
        // Two spellings on Linux: the first wins.
        bool seen = marker || names.seenElseEnter(text, nameLength, count_ - 1);
        if (seen) {
            std::free(text);
            continue;
        }
        copy_[count_ - 1] = text;
        copy_[count_] = nullptr;
        ++count_;
    }
}

}  // namespace

int Environ::set(char const *name, char const *value) {
    char *upper = upcasedName(name);
    if (upper == nullptr)
        return -1;
    if (value == nullptr)
        value = "";
    makeCopy();
    win::SetEnvironmentVariableA(upper, value);
    int slot = slotOf(upper);
    // Built before the old entry goes: the value may be a text that
    // Environ::get handed out from that very entry.
    char *text = nullptr;
    if (slot >= 0) {
        if (std::strcmp(std::strchr(copy_[slot], '=') + 1, value) == 0) {
            std::free(upper);
            return 0;
        }
        text = joined(upper, value);
        std::free(copy_[slot]);
    } else {
        text = joined(upper, value);
        if (count_ == 1)
            win::SetEnvironmentVariableA(MARKER, nullptr);
        if (count_ + 1 > capacity_) {
            capacity_ = capacity_ * 2 > count_ + 1 ? capacity_ * 2 : count_ + 1;
            copy_ = static_cast<char **>(checkedRealloc(copy_, capacity_ * sizeof(char *)));
        }
        slot = static_cast<int>(count_) - 1;
        copy_[count_] = nullptr;
        ++count_;
    }
    copy_[slot] = text;
    CList<EnvironSubscriber> &list = subscribers();
    for (unsigned int i = 0; i < list.count(); ++i)
        list.at(static_cast<int>(i))->variableSet(upper);
    std::free(upper);
    return 0;
}

char const *Environ::get(char const *name) {
    char *upper = upcasedName(name);
    if (upper == nullptr)
        return nullptr;
    makeCopy();
    int slot = slotOf(upper);
    std::free(upper);
    return slot < 0 ? nullptr : std::strchr(copy_[slot], '=') + 1;
}

void Environ::unset(char const *name) {
    char *upper = upcasedName(name);
    if (upper == nullptr)
        return;
    makeCopy();
    int slot = slotOf(upper);
    if (slot < 0) {
        std::free(upper);
        return;
    }
    if (count_ == 2)
        win::SetEnvironmentVariableA(MARKER, "1");
    win::SetEnvironmentVariableA(upper, nullptr);
    std::free(copy_[slot]);
    std::memmove(copy_ + slot, copy_ + slot + 1, (count_ - slot - 1) * sizeof(char *));
    --count_;
    CList<EnvironSubscriber> &list = subscribers();
    for (unsigned int i = 0; i < list.count(); ++i)
        list.at(static_cast<int>(i))->variableRemoved(upper);
    std::free(upper);
}

int Environ::put(char const *text) {
    char const *eq = text != nullptr ? std::strchr(text, '=') : nullptr;
    if (eq == nullptr)
        return -1;
    size_t nameLength = static_cast<size_t>(eq - text);
    char *name = static_cast<char *>(checkedMalloc(static_cast<unsigned int>(nameLength + 1)));
    std::memcpy(name, text, nameLength);
    name[nameLength] = '\0';
    int rc = set(name, eq + 1);
    std::free(name);
    return rc;
}

void Environ::subscribe(EnvironSubscriber *subscriber) { subscribers().append(subscriber); }

void Environ::unsubscribe(EnvironSubscriber *subscriber) { subscribers().remove(subscriber); }

char const *const *Environ::entries() {
    return count_ != 0 ? copy_ : win::runtimeEnvironment();
}

char const *const *Environ::copy() {
    makeCopy();
    return copy_;
}

unsigned int Environ::count() { return count_; }

void Environ::discardCopy() {
    for (unsigned int i = 0; i + 1 < count_; ++i)
        std::free(copy_[i]);
    std::free(copy_);
    copy_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

namespace {

// The entry at a position, or null past the end: the array may have shrunk
// (or been replaced by the copy) since the iterator stood there. The copy
// knows its length; the runtime's array is walked up to the position.
char const *entryAt(int index) {
    if (Environ::count() != 0)
        return static_cast<unsigned int>(index) + 1 < Environ::count() ? Environ::copy()[index] : nullptr;
    char const *const *array = Environ::entries();
    for (int i = 0; i < index; ++i)
        if (array[i] == nullptr)
            return nullptr;
    return array[index];
}

}  // namespace

char const *EnvironIter::first() {
    index_ = 0;
    return entryAt(0);
}

char const *EnvironIter::next() {
    if (entryAt(index_) == nullptr)
        return nullptr;
    ++index_;
    return entryAt(index_);
}

char const *EnvironIter::current() const { return entryAt(index_); }
