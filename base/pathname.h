#pragma once

#include <cstdint>

#include "base/string.h"

// A directory path held as one text, never empty ("." stands for the
// current directory). Paths are written with "\" and may start with a
// drive ("C:\dir"); "/" is taken as a separator wherever one is looked
// for, so a POSIX path ("/home/ann") is a Location as it is. Pure text:
// only makeAbsolute() looks at the file system.
class Location {
public:
    Location();
    // A null or empty text gives ".".
    Location(char const *text);
    // The first text, then "\" and each further text up to a null pointer
    // (the list must end with one). Nothing is normalised.
    Location(char const *first, char const *second, ...);
    ~Location();

    String const &text() const { return dir_; }

    // Position of the first and of the last separator, -1 when none.
    int firstSeparator() const;
    int lastSeparator() const;

    // 0 for "C:\..." and for a text starting with a separator; 1 for the
    // rest, a drive-relative "C:x" included.
    int isRelative() const;

    // Appends a subdirectory: a plus b, .\b or \b gives a\b; a plus .. gives
    // a\..; a plus . gives a.
    Location &operator+=(Location const &sub);

    // The text before the last separator; "." without one; the root alone
    // when the only separator starts the text.
    Location parent() const;
    // The text after the last separator; the whole text without one; the
    // root when the last separator starts the text.
    Location lastComponent() const;

    // Puts the current directory in front of a relative text. 0 when the
    // text is or has been made absolute; -1, text unchanged, when the
    // current directory cannot be read.
    int makeAbsolute();

private:
    String dir_;
};

Location operator+(Location const &a, Location const &b);

// A file path held as directory, base name and extension (without its
// dot), with the full text built on demand and cached. Every change drops
// the cached text; copies never take it over.
class PathName {
public:
    PathName();
    PathName(PathName const &other);
    // (base name, extension) in the directory ".".
    PathName(String const &base, String const &extension);
    PathName(Location const &directory, String const &base, String const &extension);
    // Splits a full text at its last separator and the last "." of the name
    // ("C:\x\y.tar.gz" gives C:\x, y.tar, gz) and keeps the text as its
    // full text. A null text counts as empty.
    PathName(char const *text);
    // Texts up to a null pointer: with two, base name and extension; with
    // more, the directory, subdirectories appended in turn, then base name
    // and extension; with one, the base name.
    PathName(char const *first, char const *second, char const *third, ...);
    ~PathName();

    PathName &operator=(PathName const &other);

    Location const &directory() const { return dir_; }
    String const &baseName() const { return base_; }
    String const &extension() const { return ext_; }

    // The full text, valid until this path next changes.
    char const *fullPath() const;
    // base.ext, or the base alone without an extension; one text shared by
    // all path names, valid until the next call from any of them.
    String const &fileName() const;
    // The directory, then "\" and the base name when there is one; a second
    // shared text with the same validity.
    String const &pathWithoutExtension() const;

    int makeAbsolute();
    void setExtension(String const &extension);

    // Paths that differ only in letter case hash alike.
    uint32_t hash() const;

private:
    void dropCache();

    Location dir_;
    String base_;
    String ext_;
    mutable char *full_;  // owned; null until built after a change
};
