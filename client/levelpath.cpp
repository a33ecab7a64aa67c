/*
 * Holds the names in a fixed array, with depth_ saying how many of them count, and turns them into
 * "/" text and back. Shortening a path just lowers depth_: the old names stay in their slots,
 * unread, until push or parse writes over them. Changes are checked before anything is written,
 * which is how a failed call leaves the path as it was. Comparison goes through the text form and
 * not through the slots.
 */
#include "client/levelpath.h"

#include "client/clientmsgs.h"
#include "base/exchandler.h"

#include <cstring>

LevelPath::LevelPath() : depth_(0) {}

// The depth is set first because parse leaves it alone when the text is refused.
LevelPath::LevelPath(String const &text) : depth_(0) { parse(text); }

// After a text that does not parse, both this path and the copy returned still hold the old names.
LevelPath LevelPath::operator=(String const &text) {
    parse(text);
    return *this;
}

LevelPath::~LevelPath() {}

typeinfo const &LevelPath::_type() const { return typeid(LevelPath); }

void *LevelPath::_castTo(typeinfo const &type) {
    if (type == typeid(LevelPath))
        return this;
    return RTTI::_castTo(type);
}

String LevelPath::text() const {
    String result;
    // Writing the "/" before the name keeps a path of one empty name, "/", apart from the empty
    // path, "".
    for (int i = 1; i <= depth_; ++i) {
        result += '/';
        result += names_[i];
    }
    return result;
}

String LevelPath::nameAt(int level) const {
    if (level < 1 || level > depth_) {
        ExceptionHandler::instance()->raise(ERROR, CC_MSG_NO_LEVEL) << levelName(level);
        return String();
    }
    return names_[level];
}

String LevelPath::levelName(int level) {
    switch (level) {
    case CORPORATE:
        return "Corporate";
    case PROJECT:
        return "Project";
    case CONFIG_VERSION:
        return "ConfigVersion";
    case PHASE_VERSION:
        return "PhaseVersion";
    case SYSTEM_VERSION:
        return "SystemVersion";
    case FILE_VERSION:
        return "FileVersion";
    default:
        return "Invalid";
    }
}

LevelPath LevelPath::parent() const {
    LevelPath result(*this);
    if (depth_ == 0) {
        ExceptionHandler::instance()->raise(ERROR, CC_MSG_PATH_EMPTY);
        return result;
    }
    // Only the copy gets shorter; the dropped name stays in its slot but is out of reach.
    --result.depth_;
    return result;
}

LevelPath LevelPath::prefix(int n) const {
    LevelPath result(*this);
    // A count below 0 would make a negative depth that every later loop
    // and check takes for a path; it cuts to the empty path instead.
    if (n < depth_)
        result.depth_ = n < 0 ? 0 : n;
    return result;
}

int LevelPath::compare(LevelPath const &other) const {
    // Byte-wise, so that a name holding a NUL byte or a byte above 127
    // sorts by its bytes and not by the C library's idea of characters.
    String mine = text();
    String theirs = other.text();
    unsigned int shorter = mine.length() < theirs.length() ? mine.length() : theirs.length();
    // With equal leading bytes the shorter text sorts first: "/a" and "/a/b" agree in 2 bytes, and
    // lengths 2 and 4 then give -1. The empty path has no bytes to compare and is settled by
    // length alone.
    int order = shorter == 0 ? 0 : std::memcmp(mine.chars(), theirs.chars(), shorter);
    if (order != 0)
        return order;
    if (mine.length() == theirs.length())
        return 0;
    return mine.length() < theirs.length() ? -1 : 1;
}

int LevelPath::push(String const &name) {
    if (depth_ >= MAX_DEPTH) {
        ExceptionHandler::instance()->raise(ERROR, CC_MSG_PATH_FULL) << name;
        return -1;
    }
    // Incrementing first skips slot 0: the first name goes to slot 1 and the sixth to slot 6, the
    // last of the array.
    names_[++depth_] = name;
    return 0;
}

// The result of push is dropped, so on a full path the raised message is the sole sign that
// nothing was added.
LevelPath &LevelPath::operator+=(String const &name) {
    push(name);
    return *this;
}

int LevelPath::pop() {
    if (depth_ == 0) {
        ExceptionHandler::instance()->raise(ERROR, CC_MSG_PATH_EMPTY);
        return -1;
    }
    --depth_;
    return 0;
}

LevelPath &LevelPath::setLast(String const &name) {
    if (depth_ == 0) {
        ExceptionHandler::instance()->raise(ERROR, CC_MSG_NO_LEVEL) << levelName(0);
        return *this;
    }
    names_[depth_] = name;
    return *this;
}

int LevelPath::setNameAt(int level, String const &name) {
    if (level < 1 || level > depth_) {
        ExceptionHandler::instance()->raise(ERROR, CC_MSG_NO_LEVEL) << levelName(level);
        return -1;
    }
    names_[level] = name;
    return 0;
}

int LevelPath::parse(String const &text) {
    int p = text.index('/');
    if (p < 0) {
        if (text.isEmpty()) {
            depth_ = 0;
            return 0;
        }
        ExceptionHandler::instance()->raise(ERROR, CC_MSG_BAD_LEVEL_PATH) << text;
        return -1;
    }
    // Collected apart, so that this path is only changed once the whole
    // text is read.
    String found[MAX_DEPTH + 1];
    int count = 0;
    int const length = static_cast<int>(text.length());
    while (p >= 0) {
        int start = p + 1;
        // A "/" at the very end has no text left to search; it still yields an empty name, so
        // "/a/" gives "a" and "".
        int next = start < length ? text.index('/', static_cast<unsigned int>(start)) : -1;
        // With five names found, the sixth takes all that is left: "/a/b/c/d/e/f/g" ends in the
        // name "f/g".
        int end = next < 0 || count == MAX_DEPTH - 1 ? length : next;
        found[++count] = String(text.chars() + start, static_cast<unsigned int>(end - start));
        p = count == MAX_DEPTH ? -1 : next;
    }
    depth_ = count;
    for (int i = 1; i <= count; ++i)
        names_[i] = found[i];
    return 0;
}

// Splitting "1.2.3" at '.' finds index 3 and gives "1.2" and "3". The text is read again for tail
// after head is assigned, so head must not be the same String as text.
int LevelPath::splitLast(String const &text, char sep, String &head, String &tail) {
    int at = text.rindex(sep);
    if (at < 0)
        return -1;
    unsigned int cut = static_cast<unsigned int>(at);
    head = String(text.chars(), cut);
    tail = String(text.chars() + cut + 1, text.length() - cut - 1);
    return 0;
}
