#pragma once

#include <cstdint>

#include "base/clist.h"
#include "base/hashtab.h"
#include "base/pathname.h"
#include "base/string.h"

// One name in a directory. Entries compare and hash ignoring letter case,
// as the original file system does.
class DirEntry {
public:
    explicit DirEntry(String const &name) : name_(name) {}
    String const &name() const { return name_; }

private:
    String name_;
};

bool operator==(DirEntry const &a, DirEntry const &b);
uint32_t hashDirEntry(DirEntry const &entry);

// The names in one directory, read once at construction ("." and ".."
// left out), looked up ignoring case. A directory that cannot be read
// gives an empty listing and adds only the system error to the current
// handler.
//
// Linux opens names exactly, so a name found here is opened by the
// spelling the directory holds (entry()); when the directory holds two
// spellings of one name, the exact spelling answers if it is there, else
// the first listed.
class LocationContents {
public:
    explicit LocationContents(Location const &dir);
    ~LocationContents();
    LocationContents(LocationContents const &) = delete;
    LocationContents &operator=(LocationContents const &) = delete;

    Location const &directory() const { return dir_; }
    CList<DirEntry> const &entries() const { return entries_; }

    // By plain byte comparison of the names.
    void sort();
    // The last component of the path, or the path's file name, is an entry.
    int contains(Location const &path) const;
    int contains(PathName const &path) const;
    // The entry that name stands for, null when there is none.
    DirEntry const *entry(String const &name) const;

private:
    Location dir_;
    Dictionary<DirEntry, DirEntry> index_;  // owns the entries it maps to
    CList<DirEntry> entries_;               // all entries; spellings the index
                                            // does not map to are owned here
    int32_t caseTwins_;                     // 1 when two names differ only in case
};

// Listings by directory, for the whole process: each directory is read
// once and answers every later question from memory, ignoring letter case;
// it is never read again. Keys compare ignoring case too.
class DirCache : public HashTable {
public:
    DirCache();
    ~DirCache() override;
    DirCache(DirCache const &) = delete;
    DirCache &operator=(DirCache const &) = delete;

    uint32_t hash(void const *key) const override;
    void const *keyOf(void *element) const override;
    int equal(void const *key1, void const *key2) const override;
    void *copyElement(void *element, int mode) override;
    void destroyElement(void *element, int mode) override;

    // The listing of a directory, read now when it is not cached. Messages
    // raised while reading are dropped; an unreadable directory is cached
    // as an empty listing.
    LocationContents &contentsOf(Location const &dir);
    int exists(Location const &path);
    int exists(PathName const &path);
    // The path with its file name spelled as the directory holds it, so
    // that Linux opens what the cache found; the path itself when the cache
    // does not hold it.
    PathName resolve(PathName const &path);
};

// The process's cache, made on first use, destroyed at exit.
DirCache &processDirCache();
