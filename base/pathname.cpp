/*
 * Splits path texts at their separators and joins parts again with "\". A PathName leaves its
 * directory part to a Location and holds the base name and extension beside it. fullPath() joins
 * the three on first request and keeps the result in full_, which the methods that change a part
 * must drop through dropCache(), or callers would go on seeing the old path. The conversions work
 * on text alone, apart from making a path absolute, which asks the system for the current
 * directory.
 */
#include "base/pathname.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/path.h"

namespace {

char const SEP = '\\';

bool isRoot(String const &text) { return text.length() == 1 && platform::isSeparator(text[0u]); }

String lowered(String const &text) {
    String copy(text);
    copy.toLower();
    return copy;
}

// The text's first n characters.
String head(String const &text, int n) { return String(text(0, n)); }

// The text after position at.
String tail(String const &text, int at) {
    // Skips the separator or dot at position at itself: with "ab.c" and at 2, one character from
    // position 3 is taken, giving "c".
    return String(text(at + 1, static_cast<int>(text.length()) - at - 1));
}

}  // namespace

Location::Location() : dir_(".") {}

Location::Location(char const *text) : dir_(text && *text ? text : ".") {}

Location::Location(char const *first, char const *second, ...) : dir_(first && *first ? first : ".") {
    va_list args;
    va_start(args, second);
    // The list begins with second itself, so a null second ends it before any unnamed argument is
    // read.
    for (char const *next = second; next; next = va_arg(args, char const *)) {
        dir_ += SEP;
        dir_ += next;
    }
    va_end(args);
}

Location::~Location() {}

int Location::firstSeparator() const {
    for (unsigned i = 0; i < dir_.length(); ++i)
        if (platform::isSeparator(dir_[i])) return static_cast<int>(i);
    return -1;
}

int Location::lastSeparator() const {
    for (int i = static_cast<int>(dir_.length()) - 1; i >= 0; --i)
        if (platform::isSeparator(dir_[i])) return i;
    return -1;
}

int Location::isRelative() const {
    char const *t = dir_;
    // The length test comes first so that t[1] and t[2] are read only within the text. "C:x" fails
    // on t[2] and falls through to the last test, where "C" is no separator, so it counts as
    // relative.
    if (dir_.length() >= 3 && t[1] == ':' && platform::isSeparator(t[2])) return 0;
    return platform::isSeparator(t[0]) ? 0 : 1;
}

Location &Location::operator+=(Location const &sub) {
    // Taken by value: appending a location to itself reads its old text.
    String t(sub.dir_);
    char const *s = t;
    if (std::strcmp(s, ".") == 0) return *this;
    if (s[0] == '.' && platform::isSeparator(s[1])) {
        // Skips the dot but keeps its separator: "a" plus ".\b" appends "\b".
        dir_ += s + 1;
    } else if (platform::isSeparator(s[0])) {
        dir_ += t;
    } else {
        dir_ += SEP;
        dir_ += t;
    }
    return *this;
}

Location operator+(Location const &a, Location const &b) {
    Location sum(a);
    sum += b;
    return sum;
}

Location Location::parent() const {
    int last = lastSeparator();
    if (last < 0) return Location();
    // With the separator at 0 the text before it is empty, which would turn into "."; keeping one
    // character leaves the root as its own parent.
    if (last == 0) return Location(String(dir_(0, 1)));
    return Location(head(dir_, last));
}

Location Location::lastComponent() const {
    int last = lastSeparator();
    if (last < 0) return *this;
    if (last == 0) return Location(String(dir_(0, 1)));
    return Location(tail(dir_, last));
}

int Location::makeAbsolute() {
    if (!isRelative()) return 0;
    // The directory is read at whatever length it has: a Linux path is not
    // bound by the 260 characters of the original platform.
    win::DWORD needed = win::GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return -1;
    // The first call, given no buffer, answers the size needed.
    std::vector<char> buffer(needed + 1);
    win::DWORD length = win::GetCurrentDirectoryA(static_cast<win::DWORD>(buffer.size()), buffer.data());
    // A length that does not fit means the directory changed to a longer one between the two
    // calls, so the buffer holds no usable text.
    if (length == 0 || length >= buffer.size()) return -1;
    String cwd(buffer.data());
    // At the root the current directory already ends in its separator.
    bool cwdEndsInSep = platform::isSeparator(cwd[cwd.length() - 1]);
    char const *t = dir_;
    // Built apart from dir_, because t still reads the old text until the assignment at the end.
    String result(cwd);
    if (std::strcmp(t, ".") == 0) {
        // the current directory alone
    } else if (t[0] == '.' && platform::isSeparator(t[1])) {
        // For ".\x", a current directory "C:\" takes "x" and "C:\w" takes "\x", so exactly one
        // separator stands between them.
        result += cwdEndsInSep ? t + 2 : t + 1;
    } else {
        if (!cwdEndsInSep) result += SEP;
        result += t;
    }
    dir_ = result;
    return 0;
}

PathName::PathName() : full_(nullptr) {}

// full_ starts null because each object deletes its own buffer; a copied pointer would be freed
// twice.
PathName::PathName(PathName const &other)
    : dir_(other.dir_), base_(other.base_), ext_(other.ext_), full_(nullptr) {}

PathName::PathName(String const &base, String const &extension)
    : base_(base), ext_(extension), full_(nullptr) {}

PathName::PathName(Location const &directory, String const &base, String const &extension)
    : dir_(directory), base_(base), ext_(extension), full_(nullptr) {}

PathName::PathName(char const *text) : full_(nullptr) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    // The text is cached as given, so "a/b" comes back unchanged from fullPath(); once the cache
    // is dropped, the rebuilt text is "a\b".
    full_ = new char[length + 1];
    std::memcpy(full_, text, length + 1);

    String whole(text);
    Location asLocation(text);
    int last = asLocation.lastSeparator();
    String name;
    if (last < 0) {
        name = whole;
    } else {
        dir_ = last == 0 ? Location(String(whole(0, 1))) : Location(head(whole, last));
        name = tail(whole, last);
    }
    int dot = name.rindex('.');
    // A name ending in a dot stays whole in the base: "y." split into "y" and an empty extension
    // would lose its dot when joined again.
    if ((length > 0 && text[length - 1] == '.') || dot < 0) {
        base_ = name;
    } else {
        base_ = head(name, dot);
        ext_ = tail(name, dot);
    }
}

PathName::PathName(char const *first, char const *second, char const *third, ...) : full_(nullptr) {
    std::vector<char const *> texts;
    // Reading stops at the first null among the named parameters, since the caller need not have
    // passed anything after it.
    if (first) {
        texts.push_back(first);
        if (second) {
            texts.push_back(second);
            if (third) {
                texts.push_back(third);
                va_list args;
                va_start(args, third);
                for (char const *next = va_arg(args, char const *); next; next = va_arg(args, char const *))
                    texts.push_back(next);
                va_end(args);
            }
        }
    }
    size_t n = texts.size();
    if (n == 1) {
        base_ = texts[0];
    } else if (n == 2) {
        base_ = texts[0];
        ext_ = texts[1];
    } else if (n > 2) {
        dir_ = Location(texts[0]);
        // Stops before the last two texts: with five, indexes 1 and 2 extend the directory, 3 is
        // the base name and 4 the extension.
        for (size_t i = 1; i + 2 < n; ++i) dir_ += Location(texts[i]);
        base_ = texts[n - 2];
        ext_ = texts[n - 1];
    }
}

PathName::~PathName() { dropCache(); }

PathName &PathName::operator=(PathName const &other) {
    // Self-assignment keeps the cached text, so a pointer obtained from fullPath() stays valid.
    if (this == &other) return *this;
    dropCache();
    dir_ = other.dir_;
    base_ = other.base_;
    ext_ = other.ext_;
    return *this;
}

void PathName::dropCache() {
    delete[] full_;
    full_ = nullptr;
}

char const *PathName::fullPath() const {
    if (full_) return full_;
    String text(dir_.text());
    if (!base_.isEmpty() || !ext_.isEmpty()) {
        // A root directory already is a separator: "\" and "x" give "\x".
        if (!isRoot(dir_.text())) text += SEP;
        text += base_;
        if (!ext_.isEmpty()) {
            text += '.';
            text += ext_;
        }
    }
    full_ = new char[text.length() + 1];
    std::memcpy(full_, text.chars(), text.length() + 1);
    return full_;
}

String const &PathName::fileName() const {
    static String name;
    name = base_;
    if (!ext_.isEmpty()) {
        name += '.';
        name += ext_;
    }
    return name;
}

String const &PathName::pathWithoutExtension() const {
    static String path;
    path = dir_.text();
    // Without a base name the result is the directory alone, even when there is an extension.
    if (!base_.isEmpty()) {
        if (!isRoot(dir_.text())) path += SEP;
        path += base_;
    }
    return path;
}

int PathName::makeAbsolute() {
    dropCache();
    return dir_.makeAbsolute();
}

void PathName::setExtension(String const &extension) {
    dropCache();
    ext_ = extension;
}

uint32_t PathName::hash() const {
    // XOR disregards order, so "a.b" and "b.a" in one directory hash alike; equal hashes do not
    // prove equal paths.
    return lowered(dir_.text()).hash() ^ lowered(base_).hash() ^ lowered(ext_).hash();
}
